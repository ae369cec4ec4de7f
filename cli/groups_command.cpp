// lumen groups: the groups of the library home with their counts.
#include "cli/commands.h"

#include "cli/command_output.h"
#include "lib/index_table.h"
#include "lib/item/item.h"
#include "lib/record_formats.h"
#include "lib/sorted_keys.h"
#include "lib/text_helpers.h"
#include "lib/words/group_files_open.h"
#include "platform/platform.h"

namespace lume::cli {
using namespace words;
using nlohmann::json;

int runGroups(SharedBlock& b, Format format, std::ostream& out, std::ostream& err) {
    if (!platform().drives) return loadFailed("No library home.", err);
    const std::set<std::string> abbreviations = libraryGroups();
    json all = json::array();
    if (format == Format::Csv) csvRow(out, {"group", "name", "items", "entries", "text_floppies", "index_floppies"});
    int status = 1;
    for (const std::string& abb : abbreviations) {
        if (Str why = openGroupForReading(b, abb); !why.empty()) {
            err << "lumen: " << u8(why) << "\n";
            continue;
        }
        // Every entry of every INDEX floppy, and the whole items they name.
        std::set<ItemId> items;
        std::set<int> floppies;
        long entries = 0;
        for (Int i = 1; i <= std::min<Int>(b.IXCNT, kIndexTableSize); ++i) {
            if (Str why = openIndexFloppy(b, b.IXVOL[static_cast<std::size_t>(i)]); !why.empty()) {
                err << "lumen: " << u8(why) << "\n";
                continue;
            }
            for (int pos = 3; pos <= kMaxRecordNumber && readIndexEntry(b, pos); ++pos) {
                if (endsEntries(b.YFK)) break;
                if (b.YRA[1] == kDeletedEntry) continue;
                ++entries;
                const int floppy = static_cast<unsigned char>(b.YFK[static_cast<std::size_t>(b.RB15)]);
                items.insert({floppy, b.YRA[1]});
                floppies.insert(floppy);
            }
        }
        status = 0;
        const std::string name = u8(TrimRight(b.GRNAM));
        if (format == Format::Text) {
            out << abb << "\t" << name << "\t" << items.size() << " items\t" << entries << " index entries\n";
        } else if (format == Format::Csv) {
            csvRow(out, {abb, name, std::to_string(items.size()), std::to_string(entries), std::to_string(floppies.size()),
                         std::to_string(b.IXCNT)});
        } else {
            all.push_back({{"group", abb}, {"name", name}, {"items", items.size()}, {"entries", entries},
                           {"text_floppies", floppies.size()}, {"index_floppies", b.IXCNT}});
        }
        closeGroupFiles(b);
    }
    if (format == Format::Json) out << all.dump(2) << "\n";
    return status;
}

}  // namespace lume::cli
