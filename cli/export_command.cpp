// lumen export: the whole group in the builder's source format, JSON or CSV.
#include "cli/commands.h"

#include "cli/command_output.h"
#include "lib/read/item_json.h"
#include "lib/source/source_writer.h"
#include "lib/text_helpers.h"
#include "lib/words/group_files_open.h"
#include "lib/words/named_items.h"

namespace lume::cli {
using namespace words;
using nlohmann::json;

// Loads the group's items once and writes them in one of three formats. Source output is refused
// when the reading gave notices; JSON and CSV go out with what was read.
int runExport(SharedBlock& b, const std::string& group, ExportFormat format, std::ostream& out, std::ostream& err) {
    if (Str why = openGroupForReading(b, group); !why.empty()) return loadFailed(why, err);
    std::vector<Str> notices;
    const std::vector<Item> items = groupItems(b, notices);
    for (const Str& n : notices) err << "lumen: " << u8(n) << "\n";
    if (format == ExportFormat::Source) {
        // Only a group read whole gives the builder the same group back.
        if (!notices.empty()) {
            err << "lumen: the File Group " << u8(b.GRABB) << " was not read whole; run lumen check.\n";
            return 2;
        }
        if (Str why = words::writeGroupSource(b, items, out); !why.empty()) {
            err << "lumen: " << u8(why) << "\n";
            return 2;
        }
    } else if (format == ExportFormat::Json) {
        json all = json::array();
        // The items get the same JSON shape as elsewhere in the program, because read::itemJson
        // builds them.
        for (const Item& it : items) all.push_back(read::itemJson(b, it));
        // The name is trimmed of the blanks on its right before it is converted.
        out << json{{"group", u8(b.GRABB)}, {"name", u8(TrimRight(b.GRNAM))}, {"items", all}}.dump(2) << "\n";
    } else {
        csvRow(out, kItemColumns);
        for (const Item& it : items) itemRow(b, it, out);
    }
    // A status of 2 warns a script that the JSON or CSV it received may lack items.
    return notices.empty() ? 0 : 2;
}

}  // namespace lume::cli
