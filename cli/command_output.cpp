#include "cli/command_output.h"

#include <ostream>
#include <set>

#include "lib/read/group_list.h"
#include "lib/scripture_refs.h"
#include "lib/text_helpers.h"
#include "platform/cp437.h"

namespace lume::cli {
using namespace words;

std::string u8(const Str& cp437) { return cp437ToUtf8(cp437); }

std::string csvField(const std::string& s) {
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

void csvRow(std::ostream& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) out << (i ? "," : "") << csvField(fields[i]);
    out << "\n";
}

int loadFailed(const Str& why, std::ostream& err) {
    err << "lumen: " << u8(why) << "\n";
    return 3;
}

const std::vector<std::string> kItemColumns = {"id", "subject", "title", "alternates", "references", "text"};

// An item in one CSV row: alternates and references separated by "; ", the text lines by
// line feeds.
void itemRow(SharedBlock& b, const Item& it, std::ostream& out) {
    std::string alts, refs, text;
    for (const Str& a : it.alternates) alts += (alts.empty() ? "" : "; ") + u8(a);
    for (const Str& r : it.references) refs += (refs.empty() ? "" : "; ") + u8(decodeReference(b, r));
    for (const Str& l : it.lines) text += (text.empty() ? "" : "\n") + u8(l);
    csvRow(out, {it.id.text(), u8(it.subject), u8(it.title), alts, refs, text});
}

// Nothing found in the default group, with no group named: the user is told which group was
// searched, where the library holds others.
void nothingFoundIn(const SharedBlock& b, const std::string& group, std::ostream& err) {
    if (!group.empty()) return;
    std::set<std::string> others = read::libraryGroups();
    others.erase(u8(b.GRABB));
    if (others.empty()) return;
    std::string list;
    for (auto it = others.begin(); it != others.end(); ++it)
        list += (it == others.begin() ? "" : std::next(it) == others.end() ? " and " : ", ") + *it;
    err << "lumen: nothing found in the default File Group " << u8(b.GRABB) << " (" << u8(TrimRight(b.GRNAM))
        << "); the library holds " << list << " too: name one with --group.\n";
}

}  // namespace lume::cli
