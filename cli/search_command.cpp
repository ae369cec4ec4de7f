// lumen search: the items of a subject, a reference or a word, listed as the search finds them.
#include "cli/commands.h"

#include <charconv>
#include <ostream>
#include <sstream>

#include "cli/command_output.h"
#include "lib/item/item.h"
#include "lib/read/group_reader.h"
#include "lib/read/item_json.h"
#include "lib/read/typed_criteria.h"
#include "lib/words/group_files_open.h"

namespace lume::cli {
using namespace words;

int runSearch(SharedBlock& b, const SearchOptions& o, std::ostream& out, std::ostream& err) {
    if (Str why = openGroupForReading(b, o.group); !why.empty()) return loadFailed(why, err);
    read::SearchCriteria c;
    if (std::string why = read::readCriteria(b, {o.subject, o.reference, o.word, o.newMode}, c); !why.empty()) {
        err << "lumen: " << why << "\n";
        return 2;
    }
    read::GroupReader reader(b);
    const SearchResult r = read::searchCriteria(b, reader, c);
    if (!r.problem.empty()) {
        err << "lumen: " << u8(r.problem) << "\n";
        return 2;
    }
    for (const Str& n : r.notices) err << "lumen: " << u8(n) << "\n";
    if (o.format == Format::Json) {
        out << read::searchJson(b, reader, r).dump(2) << "\n";
        if (r.hits.empty()) nothingFoundIn(b, o.group, err);
        return r.hits.empty() ? 1 : 0;
    }
    // The list is written at once: a long list is one write, not one for each line.
    std::string list;
    if (o.format == Format::Text) list.reserve(r.shown.size() + r.hits.size() * (24 + c.word.size()));
    std::ostringstream rows;
    if (o.format == Format::Csv) csvRow(rows, {"id", "matched", "subject", "title"});
    // The parts of the items the list shows that the result does not hold itself: the title
    // alone for a text list, the main subject too for CSV. Their text lines are not shown: not
    // read.
    const std::vector<Item> items = read::readHitItems(reader, r, o.format == Format::Text ? kItemTitle : kItemTitle | kItemSubject, false);
    read::MatchedText matchedText(b);
    for (std::size_t i = 0; i < r.hits.size(); ++i) {
        const SearchHit& h = r.hits[i];
        const std::string& matched = matchedText.of(h);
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
        if (h.listed) {
            csvRow(rows, {h.id.text(), matched, std::string(r.subjectOf(h)), std::string(r.titleOf(h))});
            continue;
        }
        const Item& it = items[i];
        if (o.format == Format::Text) {
            list += h.id.text();
            list += '\t';
            list += matched;
            list += '\t';
            list += u8(it.title);
            list += '\n';
        } else {
            csvRow(rows, {h.id.text(), matched, u8(it.subject), u8(it.title)});
        }
    }
    if (o.format == Format::Csv) out << rows.str();
    else out.write(list.data(), static_cast<std::streamsize>(list.size()));
    if (r.hits.empty()) nothingFoundIn(b, o.group, err);
    return r.hits.empty() ? 1 : 0;
}

}  // namespace lume::cli
