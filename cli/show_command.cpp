// lumen show: one item whole, by its id as the search lists it.
#include "cli/commands.h"

#include <sstream>

#include "cli/command_output.h"
#include "cli/verse_output.h"
#include "lib/item/item.h"
#include "lib/read/group_reader.h"
#include "lib/read/item_json.h"
#include "lib/read/item_lookup.h"
#include "lib/scripture_refs.h"
#include "lib/words/group_files_open.h"

namespace lume::cli {
using namespace words;

// Checks the form of the id before opening the group, so a mistyped id touches no file. The item
// is then looked up once, and all three formats are written from that one result.
int runShow(SharedBlock& b, const std::string& group, const std::string& idText, Format format, std::ostream& out,
            std::ostream& err, bool withVerses, const verses::ReaderOptions& bible) {
    if (std::string why = read::idTextProblem(idText); !why.empty()) {
        err << "lumen: " << why << "\n";
        return 2;
    }
    if (Str why = openGroupForReading(b, group); !why.empty()) return loadFailed(why, err);
    read::GroupReader reader(b);
    const read::ItemLookup found = read::lookUpItem(b, reader, idText);
    if (found.status != read::LookupStatus::Found) {
        for (const std::string& m : found.messages) err << "lumen: " << m << "\n";
        // A damaged item gives 1; every other failed lookup shares 2 with a malformed id.
        return found.status == read::LookupStatus::Damaged ? 1 : 2;
    }
    const Item& it = found.item;
    // The text of each reference, read only when asked for: the Bible is opened on first use.
    std::vector<std::pair<std::string, verses::ReferenceText>> texts;
    if (withVerses) {
        verses::VerseReader bibleText(bible);
        // A Bible text that cannot be used is reported once here, and the report for each
        // reference is then held back. The references still get their entries in texts, the item
        // is shown and the status stays 0.
        const std::string missing = bibleText.problem();
        if (!missing.empty()) err << "lumen: " << missing << "\n";
        for (const Str& r : it.references) {
            const std::string shown = u8(decodeReference(b, r));
            verses::ReferenceText text = bibleText.read(r);
            if (missing.empty()) reportVerseProblem(err, shown, text);
            texts.emplace_back(shown, std::move(text));
        }
    }
    if (format == Format::Json) {
        nlohmann::json j = read::itemJson(b, it);
        if (withVerses) {
            // Set to an array first, so an item without references gives an empty list and not a
            // missing key.
            j["verses"] = nlohmann::json::array();
            for (const auto& [shown, text] : texts) j["verses"].push_back(read::versesJson(shown, text));
        }
        out << j.dump(2) << "\n";
    } else if (format == Format::Csv) {
        std::vector<std::string> columns = kItemColumns;
        if (withVerses) columns.push_back("verses");
        csvRow(out, columns);
        std::ostringstream row;
        itemRow(b, it, row);
        std::string line = row.str();
        if (withVerses) {
            std::ostringstream all;
            for (std::size_t i = 0; i < texts.size(); ++i) {
                if (i > 0) all << "\n";
                writeVerses(all, texts[i].first, texts[i].second);
            }
            // One line end is cut from the end of the joined verses, so the field does not close
            // with an empty line. Without references the field is empty but still written, which
            // keeps the row as long as the header.
            std::string v = all.str();
            if (!v.empty() && v.back() == '\n') v.pop_back();
            // The finished row is reopened to take one more column: its last character, the line
            // end, is dropped and put back after the new field. A row "a,b" with its line end
            // becomes "a,b,v" with its line end.
            line = line.substr(0, line.size() - 1) + "," + csvField(v) + "\n";
        }
        out << line;
    } else {
        out << "Subject: " << u8(it.subject) << "\n";
        for (const Str& a : it.alternates) out << "Also:    " << u8(a) << "\n";
        for (const Str& r : it.references) out << "Ref:     " << u8(decodeReference(b, r)) << "\n";
        out << "Title:   " << u8(it.title) << "\n\n";
        for (const Str& l : it.lines) out << u8(l) << "\n";
        // Without withVerses texts is empty and this adds nothing.
        for (const auto& [shown, text] : texts) {
            out << "\n";
            writeVerses(out, shown, text);
        }
    }
    // An item that was found can still carry messages; they follow it on err and leave the status
    // at 0.
    for (const std::string& m : found.messages) err << "lumen: " << m << "\n";
    return 0;
}

}  // namespace lume::cli
