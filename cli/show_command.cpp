// lumen show: one item whole, by its id as the search lists it.
#include "cli/commands.h"

#include "cli/command_output.h"
#include "lib/item/item.h"
#include "lib/read/group_reader.h"
#include "lib/read/item_json.h"
#include "lib/read/item_lookup.h"
#include "lib/scripture_refs.h"
#include "lib/words/group_files_open.h"

namespace lume::cli {
using namespace words;

int runShow(SharedBlock& b, const std::string& group, const std::string& idText, Format format, std::ostream& out,
            std::ostream& err) {
    if (std::string why = read::idTextProblem(idText); !why.empty()) {
        err << "lumen: " << why << "\n";
        return 2;
    }
    if (Str why = openGroupForReading(b, group); !why.empty()) return loadFailed(why, err);
    read::GroupReader reader(b);
    const read::ItemLookup found = read::lookUpItem(b, reader, idText);
    if (found.status != read::LookupStatus::Found) {
        for (const std::string& m : found.messages) err << "lumen: " << m << "\n";
        return found.status == read::LookupStatus::Damaged ? 1 : 2;
    }
    const Item& it = found.item;
    if (format == Format::Json) {
        out << read::itemJson(b, it).dump(2) << "\n";
    } else if (format == Format::Csv) {
        csvRow(out, kItemColumns);
        itemRow(b, it, out);
    } else {
        out << "Subject: " << u8(it.subject) << "\n";
        for (const Str& a : it.alternates) out << "Also:    " << u8(a) << "\n";
        for (const Str& r : it.references) out << "Ref:     " << u8(decodeReference(b, r)) << "\n";
        out << "Title:   " << u8(it.title) << "\n\n";
        for (const Str& l : it.lines) out << u8(l) << "\n";
    }
    for (const std::string& m : found.messages) err << "lumen: " << m << "\n";
    return 0;
}

}  // namespace lume::cli
