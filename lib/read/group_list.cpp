/*
 * Finds groups by their reference files and counts what a loaded group holds by walking the INDEX
 * floppies of its table. Items and TEXT floppies go into sets, so an item with five keys adds five
 * entries but one item. The walk overwrites the block's key fields.
 */
#include "lib/read/group_list.h"

#include <algorithm>
#include <filesystem>

#include "lib/index_table.h"
#include "lib/item/item.h"
#include "lib/record_formats.h"
#include "lib/text_helpers.h"
#include "lib/words/group_files_open.h"
#include "platform/cp437.h"
#include "platform/files/drives.h"
#include "platform/platform.h"

namespace lume::read {
using namespace words;

std::set<std::string> libraryGroups() {
    std::set<std::string> abbreviations;
    const Drives* drives = platform().drives;
    if (!drives) return abbreviations;
    std::error_code ec;
    // A home that cannot be listed sets ec instead of throwing, and gives no groups.
    for (const auto& e : std::filesystem::directory_iterator(drives->home(), ec)) {
        const std::string name = e.path().filename().string();
        // The ending takes eight characters, which leaves one to four for the abbreviation:
        // ABREFR.DDF gives AB, and REFR.DDF alone is passed over.
        if (name.size() > 8 && name.size() <= 12 && name.compare(name.size() - 8, 8, "REFR.DDF") == 0)
            abbreviations.insert(name.substr(0, name.size() - 8));
    }
    return abbreviations;
}

GroupCounts countGroup(SharedBlock& b, const std::string& abbreviation, std::vector<std::string>& notices) {
    GroupCounts g;
    std::set<ItemId> items;
    std::set<int> floppies;
    for (Int i = 1; i <= std::min<Int>(b.IXCNT, kIndexTableSize); ++i) {
        if (Str why = openIndexFloppy(b, b.IXVOL[static_cast<std::size_t>(i)]); !why.empty()) {
            notices.push_back(cp437ToUtf8(why));
            continue;
        }
        for (int pos = 3; pos <= kMaxRecordNumber && readIndexEntry(b, pos); ++pos) {
            if (endsEntries(b.YFK)) break;
            if (b.YRA[1] == kDeletedEntry) continue;
            ++g.entries;
            // The byte after the key's RB15 characters is the TEXT floppy; without the unsigned
            // cast, floppy 200 could come out as -56.
            const int floppy = static_cast<unsigned char>(b.YFK[static_cast<std::size_t>(b.RB15)]);
            items.insert({floppy, b.YRA[1]});
            floppies.insert(floppy);
        }
    }
    g.abbreviation = abbreviation;
    g.name = cp437ToUtf8(TrimRight(b.GRNAM));
    g.items = items.size();
    g.textFloppies = floppies.size();
    g.indexFloppies = b.IXCNT;
    return g;
}

nlohmann::json groupJson(const GroupCounts& g) {
    return {{"group", g.abbreviation}, {"name", g.name},           {"items", g.items},
            {"entries", g.entries},    {"text_floppies", g.textFloppies}, {"index_floppies", g.indexFloppies}};
}

}  // namespace lume::read
