// lumen show: one item whole, by its id as the search lists it.
#include "cli/commands.h"

#include <sstream>

#include "cli/command_output.h"
#include "cli/verse_output.h"
#include "lib/index_table.h"
#include "lib/item/item.h"
#include "lib/read/group_reader.h"
#include "lib/record_formats.h"
#include "lib/scripture_refs.h"
#include "lib/sorted_keys.h"
#include "lib/words/group_files_open.h"

namespace lume::cli {
using namespace words;
namespace {

// Two whole numbers with a point between them: an id, though perhaps of no item ("300.1").
bool numberDotNumber(const std::string& text) {
    const std::size_t dot = text.find('.');
    auto digits = [](std::string_view t) {
        return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return dot != std::string::npos && digits(std::string_view(text).substr(0, dot)) &&
           digits(std::string_view(text).substr(dot + 1));
}

// Whether an entry of the index has the item as its title. Asked only of an id that could not
// be read; an item added since the last maintenance, whose keys are pending, is not found here.
bool indexNamesItem(SharedBlock& b, const ItemId& id) {
    for (Int i = 1; i <= std::min<Int>(b.IXCNT, kIndexTableSize); ++i) {
        if (!openIndexFloppy(b, b.IXVOL[static_cast<std::size_t>(i)]).empty()) continue;
        for (int pos = 3; pos <= kMaxRecordNumber && readIndexEntry(b, pos); ++pos) {
            if (endsEntries(b.YFK)) break;
            if (b.YRA[1] == kDeletedEntry) continue;
            const int floppy = static_cast<unsigned char>(b.YFK[static_cast<std::size_t>(b.RB15)]);
            if (floppy == id.floppy && b.YRA[1] == id.title) return true;
        }
    }
    return false;
}

}  // namespace

int runShow(SharedBlock& b, const std::string& group, const std::string& idText, Format format, std::ostream& out,
            std::ostream& err, bool withVerses, const verses::ReaderOptions& bible) {
    ItemId id;
    const bool parsed = parseItemId(idText, id);
    if (!parsed && !numberDotNumber(idText)) {
        err << "lumen: " << idText << " is no item: write it as the search lists it, FLOPPY.RECORD (\"1.2\").\n";
        return 2;
    }
    if (Str why = openGroupForReading(b, group); !why.empty()) return loadFailed(why, err);
    // An id that names no item is said so in the user's words; only an item the index names
    // that cannot be read is a fault of the group's files.
    auto noItem = [&] {
        err << "lumen: There is no item " << idText << " in " << u8(b.GRABB) << ".\n";
        return 2;
    };
    if (!parsed) return noItem();
    Item it;
    read::GroupReader reader(b);
    Str why = reader.openText(id.floppy);
    if (why.empty()) it = reader.item(id, 0, kWholeItem);
    const bool unread = !why.empty() || (it.title.empty() && it.subject.empty() && !it.problem.empty());
    if (unread && !indexNamesItem(b, id)) return noItem();
    if (!why.empty()) {
        err << "lumen: " << u8(why) << "\n";
        err << "lumen: the index names the item " << id.text() << "; run lumen check.\n";
        return 2;
    }
    if (unread) {
        err << "lumen: " << u8(it.problem) << "\n";
        err << "lumen: the index names the item " << id.text() << "; run lumen check.\n";
        return 1;
    }
    // The text of each reference, read only when asked for: the Bible is opened on first use.
    std::vector<std::pair<std::string, verses::ReferenceText>> texts;
    if (withVerses) {
        verses::VerseReader bibleText(bible);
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
        nlohmann::json j = itemJson(b, it);
        if (withVerses) {
            j["verses"] = nlohmann::json::array();
            for (const auto& [shown, text] : texts) j["verses"].push_back(versesJson(shown, text));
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
            std::string v = all.str();
            if (!v.empty() && v.back() == '\n') v.pop_back();
            line = line.substr(0, line.size() - 1) + "," + csvField(v) + "\n";
        }
        out << line;
    } else {
        out << "Subject: " << u8(it.subject) << "\n";
        for (const Str& a : it.alternates) out << "Also:    " << u8(a) << "\n";
        for (const Str& r : it.references) out << "Ref:     " << u8(decodeReference(b, r)) << "\n";
        out << "Title:   " << u8(it.title) << "\n\n";
        for (const Str& l : it.lines) out << u8(l) << "\n";
        for (const auto& [shown, text] : texts) {
            out << "\n";
            writeVerses(out, shown, text);
        }
    }
    if (!it.problem.empty()) err << "lumen: " << u8(it.problem) << "\n";
    return 0;
}

}  // namespace lume::cli
