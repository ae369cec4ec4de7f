// The File Groups of the library home with their counts, as lumen's groups and the web server
// list them.
#pragma once
#include <nlohmann/json.hpp>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "lib/block.h"

namespace lume::read {

// The abbreviations of the groups whose reference file (XXREFR.DDF) is in the library home of
// the installed drives, in order.
std::set<std::string> libraryGroups();

struct GroupCounts {
    std::string abbreviation, name;  // UTF-8
    std::size_t items = 0;           // whole items the index names
    long entries = 0;                // index entries, deleted ones left out
    std::size_t textFloppies = 0;    // TEXT floppies those items lie on
    int indexFloppies = 0;           // INDEX floppies of the index floppy table
};

// The counts of the group loaded into the block, from every entry of every INDEX floppy, each
// opened as the block's file 32 (the block and its file table are the caller's thread's). An
// INDEX floppy that cannot be read is left out, and named in the notices.
// `abbreviation`: the group as the library home names it (libraryGroups).
GroupCounts countGroup(SharedBlock& b, const std::string& abbreviation, std::vector<std::string>& notices);

// As `lumen groups --format json` prints one group: group, name, items, entries,
// text_floppies, index_floppies.
nlohmann::json groupJson(const GroupCounts& g);

}  // namespace lume::read
