// The check-and-repair program's screen: the title line with the group, the report a page
// at a time, the question, and what the repair did.
#include <algorithm>

#include "lib/cursor.h"
#include "lib/edit_keys.h"
#include "lib/file_params.h"
#include "lib/messages.h"
#include "lib/store/group_lock.h"
#include "lib/store/group_open.h"
#include "lib/text_helpers.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "lib/upkeep/check_batch.h"
#include "repair/repair_program.h"

namespace lume::ktx160 {
namespace {

constexpr int kWidth = 78;  // the text of a row, columns 2 to 79

// The report's lines cut to the screen's width at blanks, continued lines indented. A word
// longer than a row is cut where the row ends.
std::vector<Str> screenLines(const std::vector<Str>& lines) {
    std::vector<Str> out;
    for (const Str& line : lines) {
        Str rest = line;
        bool first = true;
        do {
            const Str lead = first ? Str() : Str("    ");
            const std::size_t room = static_cast<std::size_t>(kWidth) - lead.size();
            std::size_t cut = rest.size() <= room ? rest.size() : rest.rfind(' ', room);
            // A line's own indent is no place to cut it.
            if (cut != Str::npos && cut < rest.size() && rest.find_first_not_of(' ') >= cut) cut = Str::npos;
            if (cut == Str::npos) cut = std::min(rest.size(), room);
            out.push_back(lead + TrimField(rest.substr(0, cut)));
            rest = TrimField(rest.substr(cut));
            rest.erase(0, std::min(rest.find_first_not_of(' '), rest.size()));
            first = false;
        } while (!rest.empty());
    }
    return out;
}

void clearReport(SharedBlock& b) {
    for (int r = kFirstReportRow; r <= kPageRow; ++r) showRow(b, r, "");
}

// Shows the lines a page at a time: Enter, PgDn (or any other key) the next page, PgUp the
// one before; Esc or F10 leaves the pages. The last page waits for no key.
void pages(SharedBlock& b, const std::vector<Str>& lines) {
    const std::vector<Str> shown = screenLines(lines);
    const std::size_t per = static_cast<std::size_t>(kReportRows);
    const std::size_t count = std::max<std::size_t>(1, (shown.size() + per - 1) / per);
    for (std::size_t page = 0; page < count;) {
        clearReport(b);
        for (std::size_t i = 0; i < per && page * per + i < shown.size(); ++i)
            showRow(b, kFirstReportRow + static_cast<int>(i), shown[page * per + i], i == 0 && page == 0 ? "023000004" : "023");
        if (page + 1 == count) break;
        const Str more = "Page " + std::to_string(page + 1) + " of " + std::to_string(count) +
                         "  [More]  Enter: next page  " + editKeyName(b, 8) + ": back  Esc: to the question";
        showRow(b, kPageRow, more, "02300000H");
        refreshScreen();
        readAt(b, kPageRow * 100 + 2 + static_cast<int>(more.size()) + 1, "", -1, "C030000001");
        if (b.zexit == 5 || b.zesc == 1) break;
        if (b.zexit == 1)
            page = page == 0 ? 0 : page - 1;
        else
            ++page;
    }
    refreshScreen();
}

}  // namespace

Step startUp(SharedBlock& b, RepairState& s) {
    (void)s;
    showAt(b, 101, "", "0030000A");  // a clear screen
    Str title = "Check and Repair";
    X9300(b, title);
    showAt(b, 170, "[" + TrimRight(b.GRNAM) + "]", "023000004");
    b.GRLAST = b.GRABB;
    showRow(b, kFirstReportRow, "Checking the File Group " + TrimRight(b.GRNAM) + " (" + b.GRABB + ")...", "02300000H");
    refreshScreen();
    return Step::Check;
}

Step check(SharedBlock& b, RepairState& s) {
    // The session's parameter table holds what the program that handed over wanted (the
    // search's has no display settings): the check reads the entry of every file it checks.
    const std::vector<Str>& wanted = upkeep::checkWantedFiles();
    for (std::size_t i = 0; i < wanted.size(); ++i) b.XPWANT[i + 1] = wanted[i];
    b.XPWANT[wanted.size() + 1] = "";
    b.XPMAX = static_cast<Int>(wanted.size());
    X9150(b);
    // Held open, but nothing rolled back yet: a journal left by a cut-off save is reported.
    store::holdGroupOpen(store::currentGroupPlace(b));
    s.check = store::checkGroup(b, false);
    s.lines = store::checkReportLines(s.check, b);
    std::filesystem::path written;
    const Str why = store::writeCheckReport(b, s.lines, written);
    s.lines.push_back("");
    if (why.empty()) {
        s.reportFile = written.filename().string();
        s.lines.push_back("This report is also in " + s.reportFile + ".");
    } else {
        s.lines.push_back(why);
    }
    return Step::Report;
}

Step report(SharedBlock& b, RepairState& s) {
    pages(b, s.lines);
    return Step::Question;
}

Step question(SharedBlock& b, RepairState& s) {
    (void)s;
    const Str ask = "Repair the File Group now? [Y/N]";
    showAt(b, 2402, Str(78, ' '), "02300000");
    showAt(b, 2402, ask, "023000004");
    for (;;) {
        readAt(b, 2402 + static_cast<int>(ask.size()) + 1, "N", -1, "C034000044");
        if (b.z == "Y") return Step::Repair;
        if (b.z == "N" || b.zexit == 5) return Step::HandOver;
    }
}

Step repair(SharedBlock& b, RepairState& s) {
    showAt(b, 2402, Str(78, ' '), "02300000");
    clearReport(b);
    showRow(b, kFirstReportRow, "Repairing: the files as they are go into a backup folder first...", "02300000H");
    refreshScreen();
    s.result = store::repairGroup(b);
    std::vector<Str> lines = store::repairReportLines(s.result);
    const store::GroupCheck again = store::checkGroup(b, false);
    if (!again.whole()) {
        lines.push_back("Still wrong after the repair:");
        for (const store::GroupProblem& p : again.problems) lines.push_back("  " + store::problemLine(p));
        s.exitCode = 1;
    }
    std::vector<Str> all = s.lines;
    all.push_back("");
    all.insert(all.end(), lines.begin(), lines.end());
    std::filesystem::path written;
    store::writeCheckReport(b, all, written);
    pages(b, lines);
    Str message = s.result.repaired && again.whole() ? "The File Group is whole again." : "The repair could not finish.";
    X1900(b, message);
    return Step::HandOver;
}

}  // namespace lume::ktx160
