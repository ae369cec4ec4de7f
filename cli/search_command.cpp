// lumen search: the items of a subject, a reference or a word, listed as the search finds them.
#include "cli/commands.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <ostream>
#include <sstream>

#include "cli/command_output.h"
#include "cli/group_search.h"
#include "lib/item/item.h"
#include "lib/read/group_reader.h"
#include "lib/scripture_refs.h"
#include "lib/words/group_files_open.h"
#include "lib/words/word_index.h"

namespace lume::cli {
using namespace words;
using nlohmann::json;

int runSearch(SharedBlock& b, const SearchOptions& o, std::ostream& out, std::ostream& err) {
    SearchCriteria c;
    c.subject = capitals(o.subject);
    c.word = capitals(o.word);
    c.newMode = o.newMode;
    if (Str why = openGroupForReading(b, o.group); !why.empty()) return loadFailed(why, err);
    const int K = b.RB15;
    if (static_cast<int>(c.subject.size()) > K) {
        err << "lumen: a subject holds at most " << K << " characters in the File Group " << u8(b.GRABB) << ".\n";
        return 2;
    }
    if (c.word.size() > 15) {
        err << "lumen: a text word holds at most 15 characters.\n";
        return 2;
    }
    if (c.subject.find_first_not_of(' ') == Str::npos) c.subject.clear();
    if (c.word.find_first_not_of(' ') == Str::npos) c.word.clear();
    if (!o.reference.empty()) {
        std::string message;
        if (parseTypedReference(b, o.reference, c.reference, message) != 0) {
            err << "lumen: " << message << "\n";
            return 2;
        }
    }
    if (c.subject.empty() && c.reference.empty() && c.word.empty()) {
        err << "lumen: give a subject, a reference or a word to search for.\n";
        return 2;
    }
    // A word alone is looked up in the word index; the search program refuses it.
    read::GroupReader reader(b);
    SearchResult r = c.subject.empty() && c.reference.empty() ? searchWord(b, c.word) : read::searchGroup(reader, c);
    if (!r.problem.empty()) {
        err << "lumen: " << u8(r.problem) << "\n";
        return 2;
    }
    for (const Str& n : r.notices) err << "lumen: " << u8(n) << "\n";
    json all = json::array();
    // The list is written at once: a long list is one write, not one for each line.
    std::string list;
    if (o.format == Format::Text) list.reserve(r.shown.size() + r.hits.size() * (24 + c.word.size()));
    std::ostringstream rows;
    if (o.format == Format::Csv) csvRow(rows, {"id", "matched", "subject", "title"});
    // The parts of the items the list shows, read floppy by floppy (each floppy's files opened
    // once rather than at every change of floppy in the search's order), then listed in the
    // search's order: the title alone for a text list, the main subject too for CSV, and the
    // alternate subjects and references for JSON. Their text lines are not shown: not read.
    const unsigned parts = o.format == Format::Text  ? kItemTitle
                           : o.format == Format::Csv ? kItemTitle | kItemSubject
                                                     : kWholeItem & ~kItemLines;
    std::vector<Item> read(r.hits.size());
    {
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < r.hits.size(); ++i)
            if (!r.hits[i].listed || o.format == Format::Json) order.push_back(i);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return r.hits[x].id < r.hits[y].id; });
        for (std::size_t i : order) {
            const SearchHit& h = r.hits[i];
            read[i] = reader.item(h.id, h.firstAlternate, parts);
        }
    }
    std::string matched;
    Str matchedKey, matchedReference;
    for (std::size_t i = 0; i < r.hits.size(); ++i) {
        const SearchHit& h = r.hits[i];
        if (matched.empty() || h.key != matchedKey || h.reference != matchedReference) {
            matched = h.key.empty() ? u8(decodeReference(b, h.reference)) : u8(h.key);
            matchedKey = h.key;
            matchedReference = h.reference;
        }
        if (h.listed && o.format == Format::Text) {
            // Straight from the index: the subject and title are UTF-8 already.
            char number[24];
            list.append(number, std::to_chars(number, number + sizeof number, h.id.floppy).ptr);
            list += '.';
            list.append(number, std::to_chars(number, number + sizeof number, h.id.title).ptr);
            list += '\t';
            list += matched;
            list += '\t';
            list += r.titleOf(h);
            list += '\n';
            continue;
        }
        if (h.listed && o.format == Format::Csv) {
            csvRow(rows, {h.id.text(), matched, std::string(r.subjectOf(h)), std::string(r.titleOf(h))});
            continue;
        }
        const Item& it = read[i];
        if (o.format == Format::Text) {
            list += h.id.text();
            list += '\t';
            list += matched;
            list += '\t';
            list += u8(it.title);
            list += '\n';
        } else if (o.format == Format::Csv) {
            csvRow(rows, {h.id.text(), matched, u8(it.subject), u8(it.title)});
        } else {
            json j = itemJson(b, it);
            j.erase("text");
            j["matched"] = matched;
            all.push_back(j);
        }
    }
    if (o.format == Format::Json) out << all.dump(2) << "\n";
    else if (o.format == Format::Csv) out << rows.str();
    else out.write(list.data(), static_cast<std::streamsize>(list.size()));
    if (r.hits.empty()) nothingFoundIn(b, o.group, err);
    return r.hits.empty() ? 1 : 0;
}

}  // namespace lume::cli
