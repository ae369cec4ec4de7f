// The index search of the search program: the read core's index walk (lib/read/index_walk.h)
// over the index of the INDEX floppy open as file 32, with the screen around it - the
// criteria in the panel, the count of entries to go, Esc, the prompts for a TEXT floppy, the
// traces and the message that ends the range.
#include <algorithm>

#include "lib/cursor.h"
#include "lib/file_numbers.h"
#include "lib/lowlevel.h"
#include "lib/messages.h"
#include "lib/read/block_index.h"
#include "lib/read/index_walk.h"
#include "lib/read/reference_range.h"
#include "lib/record_formats.h"
#include "lib/text_helpers.h"
#include "lib/trace.h"
#include "platform/console.h"
#include "platform/files/file_table.h"
#include "platform/files/numbers.h"
#include "platform/files/record_file.h"
#include "platform/platform.h"
#include "search/search_program.h"

namespace lume::ktx250 {
namespace {

// Shows the entries still to go at row 3, column 70. lastToGo keeps the value of examined at the
// last redraw, not the number shown, so the screen is touched only when examined has changed. With
// rangeCount 12 and examined 5 it shows 8; a negative result is not drawn.
void updateToGo(SharedBlock& b, SearchState& s) {
    SearchRun& r = s.run;
    const int toGo = r.rangeCount + 1 - r.examined;
    if (r.examined != r.lastToGo && toGo >= 0) {
        showCount(b, 370, toGo);
        r.lastToGo = r.examined;
    }
}

bool groupingOn(const SharedBlock& b) { return b.CFOPT111 == "Y"; }

const Str kStopPrompt = "Press <Esc> to stop search.";

// The screen around the walk.
class ScreenHooks : public read::WalkHooks {
public:
    // Keeps references only: all lasting state is in b and s, so the hooks can be built anew for
    // each step of the search.
    ScreenHooks(SharedBlock& b, SearchState& s) : b_(b), s_(s) {}

    // Esc is looked for only when CFOPT194 is "Y". The first call after searchStart() or display()
    // also puts back the stop prompt and the wait word and blanks two fields of row 6; prepared
    // keeps later calls from redrawing them for each entry.
    bool carryOn() override {
        if (b_.CFOPT194 == "Y") {
            const std::string key = platform().console->pollKey();
            if (key == "\x1b") return false;
        }
        SearchRun& r = s_.run;
        if (!r.prepared) {
            showAt(b_, 2500 + CentreColumn(kStopPrompt), kStopPrompt, "023000004");
            showAt(b_, 601, Str(6, ' '), "02300000H");
            showAt(b_, 649, Str(6, ' '), "02300000H");
            showAt(b_, moreTextMarkerAt(b_), Str(6, '\xCD'), "023");
            modeWord(b_, "Wait    ");
            r.prepared = true;
        }
        return true;
    }
    void upperBound(int hi) override {
        if (dbg(b_, 'K')) {
            traceLine({"In 300: keycnt%= ", long{hi}});
            traceWait();
        }
    }
    void backingUp() override {
        if (dbg(b_, 'I')) {
            traceLine({"IN 310.2, YH%=", long{b_.YH}, "   YFK$/PKY$:"});
            traceLine({b_.YFK, s_.run.PKY});
            traceWait();
        }
    }
    void entryRead() override {
        if (dbg(b_, 'I') && s_.run.subjectRange) {
            traceLine({"IN 312.10, YH%=", long{b_.YH}, "   YR%(1)=", long{b_.YRA[1]}, "   YFK$/PKY$:"});
            traceLine({b_.YFK, s_.run.PKY});
            traceWait();
        }
    }
    void counted() override { updateToGo(b_, s_); }
    void examining() override {
        if (dbg(b_, 'I') && s_.run.subjectRange) {
            traceLine({"RB15%,RB16%,RB17%=", long{b_.RB15}, long{b_.RB16}, long{b_.RB17}});
            traceWait();
        }
    }
    void rangeEnds() override {
        if (dbg(b_, 'E')) {
            const SearchRun& r = s_.run;
            traceLine({"In 700: ssx%;sszz%;snfp%", long{r.allDone}, long{r.onlyOne}, long{r.secondPass}});
            traceWait();
        }
    }
    // Floppy and title are looked up together, as the same title number can occur on more than one
    // floppy.
    bool seen(int floppy, Int title) override { return tagAt(s_.view.seen, recordTag(floppy, title)) != Str::npos; }
    // textFloppyOpen() reports failure in zexit2. That becomes the return value and is cleared
    // here, so that a later test of zexit2 does not take it for its own. skip stays false on both
    // paths.
    bool openText(int floppy, bool& skip) override {
        skip = false;
        textFloppyOpen(b_, s_, floppy);
        if (b_.zexit2 != 0) {
            b_.zexit2 = 0;
            return false;
        }
        return true;
    }
    RecordFile* textFile() override { return platform().files ? platform().files->record(kTextFileNo) : nullptr; }
    void problem(int floppy, const Str& what) override { showMessage(b_, "TEXT floppy" + std::to_string(floppy) + ": " + what); }

private:
    SharedBlock& b_;
    SearchState& s_;
};

// Builds a walk for a single step. Its progress is kept in s.run, so start(), next() and stepOn()
// can each be called on a new object. index and hooks are the caller's locals and must live as
// long as the walk.
read::IndexWalk walkOf(SharedBlock& b, SearchState& s, read::BlockIndex& index, ScreenHooks& hooks) {
    const Criteria& c = s.criteria;
    return read::IndexWalk(s.run, index, hooks, {c.subject, c.reference, c.word}, recordWidths(b), groupingOn(b));
}

}  // namespace

// Three bytes: the low byte of the floppy number, then the title as two. tagAt() relies on this
// length, and tags are distinct only for floppy numbers from 0 to 255.
Str recordTag(int textFloppy, Int title) { return Str(1, static_cast<char>(textFloppy & 0xFF)) + int16ToBytes(title); }

// For the tag 1 1 1 in the list 2 1 1, 1 1 1 the matches come at 1, 2 and then 3, the aligned one.
// Going on at p + 3 instead of p + 1 would jump from 1 to 4 and miss it.
std::size_t tagAt(const Str& list, const Str& tag) {
    // The bytes of two neighbouring tags can spell a third; only a match on a tag boundary
    // counts, and an unaligned one must not hide an aligned one further on.
    for (std::size_t p = list.find(tag); p != Str::npos; p = list.find(tag, p + 1))
        if (p % 3 == 0) return p;
    return Str::npos;
}

void resetRunState(SearchState& s) { read::resetWalk(s.run); }

// The order matters: the counters and their shown copies go to zero together, then the criteria
// are checked and the index opened, and only then is the walk started. Exit code 5 on entry leaves
// before anything is touched.
Step searchStart(SharedBlock& b, SearchState& s) {
    if (b.zexit2 == 5) return Step::HandOver;
    const int K = keyWidth(b);
    SearchRun& r = s.run;
    Criteria& c = s.criteria;
    r.examined = 0;
    s.view.found = 0;
    modeWord(b, "Wait    ");
    ClearMessageLines(b);
    // Positions are row times 100 plus column. The fields stand two columns apart: K wide from
    // column 2, 25 wide from K + 4, 15 wide from K + 31.
    showAt(b, 302, PadRight(shownForm(c.subject), K), "023000004");
    showAt(b, 304 + K, PadRight(c.referenceShown, 25), "023000004");
    showAt(b, 331 + K, PadRight(shownForm(c.word), 15), "023000004");
    showCount(b, 370, 0);
    showCount(b, 376, 0);
    r.lastToGo = 0;
    s.view.foundShown = 0;
    showMode(b, s);
    // In new mode the tags of earlier runs stay, so seen() still recognises those records.
    if (!c.newMode) s.view.seen.clear();
    b.zexit2 = 0;
    showAt(b, 2500 + CentreColumn(kStopPrompt), kStopPrompt, "023000004");
    r.prepared = false;

    if (c.subject.empty() && !read::hasReference(c.reference)) {
        modeWord(b, "Message ");
        showMessage(b, "Cannot search for text word only.");
        return Step::Entry;
    }
    // The range lies on the INDEX floppy of the subject, or of the reference.
    r.PKY = PadRight(c.subject.empty() ? c.reference : c.subject, K);
    read::selectAndOpenIndex(b, s.files, r.PKY);
    // No walk may start without an open index. Code 5 leaves the search program; any other code
    // only ends this run.
    if (b.zexit2 != 0) return b.zexit2 == 5 ? Step::HandOver : Step::Entry;
    read::BlockIndex index(b);
    ScreenHooks hooks(b, s);
    walkOf(b, s, index, hooks).start();
    return Step::Scan;
}

// A hit goes to display(), which comes back here, so the two alternate until the range ends or the
// user stops. Stopped and GaveUp return without the closing message.
Step scan(SharedBlock& b, SearchState& s) {
    read::BlockIndex index(b);
    ScreenHooks hooks(b, s);
    switch (walkOf(b, s, index, hooks).next()) {
        case read::WalkStep::Hit: return Step::Display;
        case read::WalkStep::Stopped: return Step::Entry;
        case read::WalkStep::GaveUp: return Step::Entry;
        case read::WalkStep::End: break;
    }
    // After a grouped end the message is the "Nothing found" one, whatever was counted.
    if (s.run.endedGrouped) s.view.found = 0;
    modeWord(b, "Message ");
    showMessage(b, s.view.found != 0 ? "No more in selected range." : "Nothing found in selected range.");
    modeWord(b, Str(8, ' '));
    return Step::Entry;
}

Step display(SharedBlock& b, SearchState& s) {
    showFoundRecord(b, s);
    // Makes the next carryOn() draw the prompt and the wait word again after the record display.
    s.run.prepared = false;
    if (b.zexit2 != 0) return Step::Entry;
    read::BlockIndex index(b);
    ScreenHooks hooks(b, s);
    walkOf(b, s, index, hooks).stepOn();
    return Step::Scan;
}

}  // namespace lume::ktx250
