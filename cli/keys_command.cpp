// lumen keys: the index keys from a subject or a reference on, as the pick list shows them.
#include "cli/commands.h"

#include "cli/command_output.h"
#include "lib/floppy_select.h"
#include "lib/index_table.h"
#include "lib/item/item.h"
#include "lib/pick_list.h"
#include "lib/record_formats.h"
#include "lib/text_helpers.h"
#include "lib/words/group_files_open.h"
#include "lib/read/group_reader.h"
#include "lib/read/reference_range.h"

namespace lume::cli {
using namespace words;
using nlohmann::json;

int runKeys(SharedBlock& b, const KeysOptions& o, std::ostream& out, std::ostream& err) {
    if (Str why = openGroupForReading(b, o.group); !why.empty()) return loadFailed(why, err);
    const int K = b.RB15;
    Str start;
    int position = 0;
    if (!o.references) {
        start = PadRight(o.start.empty() ? Str("1") : capitals(o.start), K);
    } else {
        Str packed = "\x82";  // Genesis when there is nothing to start from
        if (!o.start.empty()) {
            std::string message;
            if (parseTypedReference(b, o.start, packed, message) != 0) {
                err << "lumen: " << message << "\n";
                return 2;
            }
        }
        start = packed;
    }
    // The INDEX floppy of the start and the ones after it in the table.
    Int floppy = 0, next = 0;
    Str low, high;
    selectIndexFloppy(b, PadRight(start, K), floppy, low, high, next);
    read::GroupReader reader(b);
    if (Str why = reader.openIndex(floppy); !why.empty()) {
        err << "lumen: " << u8(why) << "\n";
        return 2;
    }
    bool exact = false;
    position = reader.index().find(o.references ? read::referenceStartKey(start, K) : start, exact);
    if (!exact) ++position;
    std::vector<std::pair<Str, long>> shown;
    for (read::IndexEntryRead entry;;) {
        if (!reader.index().entry(position, entry)) break;
        const Str key = entry.key;
        ++position;
        if (key.empty() || static_cast<unsigned char>(key[0]) == 200 || key[0] == '\0') {
            if (next < 1 || next > std::min<Int>(b.IXCNT, kIndexTableSize)) break;
            if (Str why = reader.openIndex(b.IXVOL[static_cast<std::size_t>(next)]); !why.empty()) {
                err << "lumen: " << u8(why) << "\n";
                break;
            }
            ++next;
            position = 3;
            continue;
        }
        if (!o.references && static_cast<unsigned char>(key[0]) > 127) break;
        const Str text = pickEntryText(b, key, K);
        if (!shown.empty() && shown.back().first == text) {
            ++shown.back().second;
            continue;
        }
        if (o.count > 0 && static_cast<long>(shown.size()) == o.count) break;
        shown.emplace_back(text, 1);
    }
    json all = json::array();
    if (o.format == Format::Csv) csvRow(out, {"key", "entries"});
    for (const auto& [text, n] : shown) {
        if (o.format == Format::Text) out << u8(text) << "\t" << n << "\n";
        else if (o.format == Format::Csv) csvRow(out, {u8(text), std::to_string(n)});
        else all.push_back({{"key", u8(text)}, {"entries", n}});
    }
    if (o.format == Format::Json) out << all.dump(2) << "\n";
    if (shown.empty()) nothingFoundIn(b, o.group, err);
    return shown.empty() ? 1 : 0;
}

}  // namespace lume::cli
