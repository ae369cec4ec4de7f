// lumen groups: the groups of the library home with their counts.
#include "cli/commands.h"

#include <nlohmann/json.hpp>

#include "cli/command_output.h"
#include "lib/read/group_list.h"
#include "lib/words/group_files_open.h"
#include "platform/platform.h"

namespace lume::cli {
using namespace words;

// Loads the groups one after another into the same block and counts each while it is open. The
// status starts at 1 and turns 0 with the first group that opens, so 1 means that none did or that
// the library has none. A group that cannot be opened is named on err and passed over.
int runGroups(SharedBlock& b, Format format, std::ostream& out, std::ostream& err) {
    if (!platform().drives) return loadFailed("No library home.", err);
    nlohmann::json all = nlohmann::json::array();
    if (format == Format::Csv) csvRow(out, {"group", "name", "items", "entries", "text_floppies", "index_floppies"});
    int status = 1;
    for (const std::string& abb : read::libraryGroups()) {
        if (Str why = openGroupForReading(b, abb); !why.empty()) {
            err << "lumen: " << u8(why) << "\n";
            continue;
        }
        std::vector<std::string> notices;
        const read::GroupCounts g = read::countGroup(b, abb, notices);
        for (const std::string& n : notices) err << "lumen: " << n << "\n";
        status = 0;
        if (format == Format::Text) {
            out << abb << "\t" << g.name << "\t" << g.items << " items\t" << g.entries << " index entries\n";
        } else if (format == Format::Csv) {
            csvRow(out, {abb, g.name, std::to_string(g.items), std::to_string(g.entries), std::to_string(g.textFloppies),
                         std::to_string(g.indexFloppies)});
        } else {
            // Text and CSV rows go out as each group is counted; JSON is gathered and written
            // after the loop, so out holds one document, an empty array when no group opened.
            all.push_back(read::groupJson(g));
        }
        closeGroupFiles(b);
    }
    if (format == Format::Json) out << all.dump(2) << "\n";
    return status;
}

}  // namespace lume::cli
