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
#include "search/search_program.h"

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
    if (Str why = openIndexFloppy(b, floppy); !why.empty()) {
        err << "lumen: " << u8(why) << "\n";
        return 2;
    }
    position = ktx250::findKey(b, o.references ? ktx250::referenceStartKey(start, K) : start);
    if (b.Y4 != 0) ++position;
    std::vector<std::pair<Str, long>> shown;
    for (;;) {
        if (!readIndexEntry(b, position)) break;
        const Str key = b.YFK;
        ++position;
        if (key.empty() || static_cast<unsigned char>(key[0]) == 200 || key[0] == '\0') {
            if (next < 1 || next > std::min<Int>(b.IXCNT, kIndexTableSize)) break;
            if (Str why = openIndexFloppy(b, b.IXVOL[static_cast<std::size_t>(next)]); !why.empty()) {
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
