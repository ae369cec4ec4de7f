// lumen keys: the index keys from a subject or a reference on, as the pick list shows them.
#include "cli/commands.h"

#include "cli/command_output.h"
#include "lib/read/key_list.h"
#include "lib/words/group_files_open.h"

namespace lume::cli {
using namespace words;

// Returns 2 when the listing itself reports a problem, with nothing written to out, and 1 when it
// ran but found no key, so a script can tell the two apart.
int runKeys(SharedBlock& b, const KeysOptions& o, std::ostream& out, std::ostream& err) {
    if (Str why = openGroupForReading(b, o.group); !why.empty()) return loadFailed(why, err);
    const read::KeyListing listing = read::listKeys(b, o.start, o.references, o.count);
    if (!listing.problem.empty()) {
        err << "lumen: " << listing.problem << "\n";
        return 2;
    }
    for (const std::string& n : listing.notices) err << "lumen: " << n << "\n";
    if (o.format == Format::Json) out << read::keysJson(listing).dump(2) << "\n";
    if (o.format == Format::Csv) csvRow(out, {"key", "entries"});
    // JSON has already gone out whole above, so this loop writes only text and CSV lines.
    for (const auto& [text, n] : listing.keys) {
        if (o.format == Format::Text) out << u8(text) << "\t" << n << "\n";
        else if (o.format == Format::Csv) csvRow(out, {u8(text), std::to_string(n)});
    }
    // The note goes to err: out still gets its JSON document or CSV header when there are no keys.
    if (listing.keys.empty()) nothingFoundIn(b, o.group, err);
    return listing.keys.empty() ? 1 : 0;
}

}  // namespace lume::cli
