// Write text lines: Modify rewrites the records of the page on screen in place, from the
// record its first line came from, stepping over music lines the page did not show; lines
// beyond the item's last text line, and every line of an Extend, are inserted as new records
// between the last text line and the first alternate-subject record, linked both ways.
#include <algorithm>

#include "lib/file_numbers.h"
#include "lib/store/item_edits_run.h"
#include "lib/text_helpers.h"
#include "lib/tune_lines.h"

namespace lume::store::edits {
namespace {

bool musicLine(const TextRecord& r) { return isTuneLine(r.text); }

// Line `text` as a new record after `previous`, before the first alternate-subject record.
bool insertLine(Run& r, ItemEdit& item, Int& previous, const Str& text) {
    const Int firstAlternate = item.firstAlternate;
    TextRecord before, alternate;
    if (!readText(r, previous, 5822.2f, before)) return false;
    Int n = 0;
    if (!allocateText(r, n)) return false;
    const Int line = static_cast<Int>(std::min(before.lineNumber + 10, 32767));
    const TextRecord rec{kTextLine, before.key, before.extLink, line, PadRight(text, r.w.W), previous, firstAlternate};
    if (!writeText(r, n, 5822.0f, rec, true)) return false;
    before.forward = n;
    if (!writeText(r, previous, 5822.3f, before)) return false;
    if (!readText(r, firstAlternate, 5834.0f, alternate)) return false;
    alternate.back = n;
    if (!writeText(r, firstAlternate, 5834.1f, alternate)) return false;
    previous = n;
    item.lastText = n;
    return true;
}

}  // namespace

bool writeTextLines(Run& r, ItemEdit& item, ItemChain& chain, int last) {
    auto line = [&](int n) { return item.lines[static_cast<std::size_t>(n)]; };
    if (item.operation == EditOperation::Extend) {
        Int previous = item.lastText;
        for (int n = 1; n <= last; ++n)
            if (!insertLine(r, item, previous, line(n))) return false;
        return headerWritten(r, kTextFileNo, 5844.0f);
    }

    const bool onPage = std::any_of(chain.lines.begin(), chain.lines.end(),
                                    [&](const ChainRecord& c) { return c.number == item.pageStart; });
    if (!onPage) return r.refuse("The page on screen is not part of the item's text.");
    const bool musicShown = r.b.CFOPT198 == "Y";
    Int at = item.pageStart, previous = 0;
    const std::size_t bound = chain.lines.size() + 1;  // the records the walk may step over
    for (int n = item.pageStart == item.title ? 0 : 1; n <= last; ++n) {
        TextRecord rec;
        if (at != item.firstAlternate) {
            if (!readText(r, at, 5800.0f, rec)) return false;
            for (std::size_t steps = 0; n > 0 && !musicShown && rec.status >= kTextLine && musicLine(rec); ++steps) {
                if (steps == bound) return r.refuse("The item's records are damaged: its text lines go round.");
                previous = at;
                at = rec.forward;
                if (at == item.firstAlternate) break;
                if (!readText(r, at, 5800.0f, rec)) return false;
            }
        }
        if (at == item.firstAlternate) {
            if (previous == 0) return r.refuse("The item's records are damaged: its text has no title record.");
            if (!insertLine(r, item, previous, line(n))) return false;
            continue;
        }
        if (rec.status < kTextLine) return r.refuse("The item's records are damaged: its text ends before its alternate subjects.");
        rec.text = PadRight(line(n), r.w.W);
        if (!writeText(r, at, 5806.0f, rec)) return false;
        previous = at;
        at = rec.forward;
    }
    return headerWritten(r, kTextFileNo, 5844.0f);
}

}  // namespace lume::store::edits
