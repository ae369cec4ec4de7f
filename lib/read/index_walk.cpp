/*
 * Walks one range of a sorted index and hands back the entries whose items pass the criteria.
 * start() finds the range and its first position; next() then reads, groups and filters entries
 * until it has a hit or must end. Progress lives in the caller's WalkState, so start() comes
 * before next(), and after a hit the caller must call stepOn(), because the position still stands
 * on that hit. With grouping, the first pass takes the entries of one floppy and notes the other
 * floppies, which secondPassStep() then visits one by one.
 */
#include "lib/read/index_walk.h"

#include <algorithm>
#include <array>

#include "lib/read/reference_range.h"
#include "lib/scripture_refs.h"
#include "lib/text_helpers.h"
#include "lib/item/item.h"
#include "platform/files/record_file.h"

namespace lume::read {
namespace {

// A position past the end reads as 0, and the cast through unsigned char keeps a floppy byte such
// as 200 from turning negative.
unsigned byteAt(const Str& s, std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; }

// Every pass of the main loop moves the position or ends the range; the bound only guards
// against a file that changes under the walk.
constexpr long kMaxPasses = 8L * kMaxRecordNumber;

}  // namespace

// Leaves the position, range and examined count alone. The direction is cleared too, which is why
// start() saves it around this call.
void resetWalk(WalkState& s) {
    s.backward = false;
    s.grouping = false;
    s.secondPass = s.secondPassStarted = false;
    s.firstFloppy = 0;
    s.furthestFirst = 0;
    s.deferred.clear();
    s.deferredPositions.clear();
    s.positionsMade = false;
    s.deferredIndex = 0;
    s.nextFloppy = s.onlyOne = s.allDone = s.deferMark = false;
    s.endedGrouped = false;
}

IndexWalk::IndexWalk(WalkState& state, IndexSource& index, WalkHooks& hooks, const WalkCriteria& criteria,
                     const RecordWidths& widths, bool grouping)
    : s_(state), index_(index), hooks_(hooks), c_(criteria), w_(widths), grouping_(grouping) {}

// Success means entry_ holds exactly K + 1 key bytes, which callers need before they take the key
// text or the floppy byte at K. Another call overwrites entry_, so what must outlast it is copied
// into the state.
bool IndexWalk::readEntry(int position) {
    if (position < 1 || position > kMaxRecordNumber) return false;
    return index_.entry(position, entry_) && static_cast<int>(entry_.key.size()) == w_.K + 1;
}

bool IndexWalk::start() {
    const bool backward = s_.backward;
    resetWalk(s_);
    s_.backward = backward;
    s_.examined = 0;
    s_.foundKey.clear();
    s_.foundRef.clear();
    if (!c_.subject.empty()) {
        startSubject();
        return true;
    }
    s_.subjectRange = false;
    s_.prefixLength = 0;
    s_.PKY.clear();
    if (!hasReference(c_.reference)) return false;
    startReference();
    return true;
}

void IndexWalk::startSubject() {
    const int K = w_.K;
    s_.subjectRange = true;
    s_.prefixLength = std::min(static_cast<int>(c_.subject.size()), K);
    s_.PKY = PadRight(c_.subject, K);
    bool exact = false;
    const int hi = index_.find(subjectUpperKey(c_.subject, s_.prefixLength, K), exact);
    hooks_.upperBound(hi);
    int pos = index_.find(s_.PKY, exact);
    // Either outcome leaves pos on the record before the range. With entries at 10 to 14, an exact
    // find gives 10, less one is 9; a miss gives 9 directly. An upper bound of 14 then makes 14 -
    // 9 - 1 = 4, the five entries less one; an empty range gives -1.
    if (exact) --pos;
    s_.rangeCount = hi - pos - 1;
    // Back up over entries that still begin with the subject.
    const Str prefix = s_.PKY.substr(0, static_cast<std::size_t>(s_.prefixLength));
    // At record 2 the loop stops, so the walk begins at 3 at the earliest. A record that cannot be
    // read also ends the backing up.
    int yh = std::max(pos, 2);
    for (;;) {
        const bool ok = readEntry(yh);
        hooks_.backingUp();
        if (ok && yh > 2 && entry_.key.compare(0, prefix.size(), prefix) == 0) {
            --yh;
            continue;
        }
        s_.position = yh + 1;
        break;
    }
}

void IndexWalk::startReference() {
    bool exact = false;
    int pos = index_.find(referenceStartKey(c_.reference, w_.K), exact);
    // A miss returns the last record below the key, so one more reaches the first record above it.
    if (!exact) ++pos;
    s_.position = pos;
    int yh = pos;
    while (readEntry(yh) && referenceInRange(c_.reference, entry_.key.substr(0, 5))) ++yh;
    // yh is the first record outside the range. For entries 20 to 24 it is 25, and 26 - 20 - 2 =
    // 4, again the count less one.
    s_.rangeCount = (yh + 1) - pos - 2;
}

// First pass: the entry is taken now when it lies on the first floppy met, otherwise its
// floppy is noted for the second pass (defer mark set).
void IndexWalk::groupingStep(int floppy, int position) {
    WalkState& r = s_;
    r.deferMark = false;
    // Example: floppies 1, 2, 1, 2 at positions 10 to 13 leave firstFloppy 1, furthestFirst 12 and
    // one deferred floppy 2 with first 11 and last 13.
    if (!r.grouping) {
        r.grouping = true;
        r.firstFloppy = floppy;
        r.deferred.clear();
        r.furthestFirst = position;
        r.deferredIndex = 0;
        r.onlyOne = true;
        return;
    }
    r.onlyOne = false;
    if (floppy == r.firstFloppy) {
        r.furthestFirst = std::max(r.furthestFirst, position);
        return;
    }
    r.positionsMade = false;
    auto it = std::find_if(r.deferred.begin(), r.deferred.end(), [&](const DeferredFloppy& d) { return d.floppy == floppy; });
    if (it == r.deferred.end()) {
        r.deferred.push_back({floppy, position, position});
    } else {
        it->last = std::max(it->last, position);
    }
    r.deferMark = true;
    // next() has already counted this entry; the count is taken back because the second pass
    // counts the entry when it comes to it.
    --r.examined;
}

// The entries of each deferred floppy from its first to its last position, in one pass over
// the range; again after a record file of this program was written.
void IndexWalk::collectPositions() {
    WalkState& r = s_;
    if (r.positionsMade && r.positionsChanges == RecordFile::changeCount()) return;
    // The floppy number is one key byte, so 256 slots cover it; -1 marks a floppy that is not
    // deferred, such as the first one. With nothing deferred, hi stays -1 and no record is read.
    std::array<int, 256> slot;
    slot.fill(-1);
    int lo = 0, hi = -1;
    for (std::size_t i = 0; i < r.deferred.size(); ++i) {
        const DeferredFloppy& d = r.deferred[i];
        slot[static_cast<std::size_t>(d.floppy & 0xFF)] = static_cast<int>(i);
        lo = i == 0 ? d.first : std::min(lo, d.first);
        hi = i == 0 ? d.last : std::max(hi, d.last);
    }
    r.deferredPositions.assign(r.deferred.size(), {});
    for (int p = std::max(lo, 1); p <= hi; ++p) {
        if (!readEntry(p)) continue;
        const int i = slot[byteAt(entry_.key, static_cast<std::size_t>(w_.K))];
        if (i < 0) continue;
        const DeferredFloppy& d = r.deferred[static_cast<std::size_t>(i)];
        // Rising p keeps each list sorted, which the binary searches in secondPassStep() rely on.
        // The scan overwrites entry_, but next() reads the chosen position afterwards.
        if (p >= d.first && p <= d.last) r.deferredPositions[static_cast<std::size_t>(i)].push_back(p);
    }
    r.positionsMade = true;
    r.positionsChanges = RecordFile::changeCount();
}

// Second pass: moves the entry position to the next entry of the deferred floppy being
// visited, on to the next (or previous) floppy when it has none left.
void IndexWalk::secondPassStep() {
    WalkState& r = s_;
    for (;;) {
        r.allDone = false;
        const int count = static_cast<int>(r.deferred.size());
        if (r.nextFloppy) {
            r.nextFloppy = false;
            // deferredIndex counts from 1: 0 stands before the first deferred floppy, count + 1
            // after the last.
            r.deferredIndex += r.backward ? -1 : 1;
            if (!r.backward) {
                if (r.deferredIndex > count) {
                    r.allDone = true;
                    return;
                }
                r.position = r.deferred[static_cast<std::size_t>(r.deferredIndex - 1)].first;
                return;
            }
            // Backing out of the first deferred floppy returns to the first pass, at the furthest
            // entry met on the first floppy.
            if (r.deferredIndex <= 0) {
                r.secondPass = false;
                r.position = r.furthestFirst;
                return;
            }
            // Each forward call after the end raises the index again. With two floppies it can
            // stand at 4; one step back gives 3, which is cut to 2 before it is used.
            if (r.deferredIndex > count) r.deferredIndex = count;
            r.position = r.deferred[static_cast<std::size_t>(r.deferredIndex - 1)].last;
            return;
        }
        if (r.deferredIndex < 1 || r.deferredIndex > count) {
            r.nextFloppy = true;
            continue;
        }
        collectPositions();
        const auto at = static_cast<std::size_t>(r.deferredIndex - 1);
        const DeferredFloppy& d = r.deferred[at];
        const std::vector<int>& mine = r.deferredPositions[at];
        // The floppy's next entry one way or the other, where a step at a time would stop.
        if (!r.backward) {
            // Strictly after the current position: with entries at 11 and 13, 11 leads to 13,
            // while 13 finds nothing, so the position becomes 14 and the loop turns to the next
            // floppy.
            const auto next = std::upper_bound(mine.begin(), mine.end(), r.position);
            if (next == mine.end() || *next > d.last) {
                r.position = std::max(r.position, d.last) + 1;
                r.nextFloppy = true;
                continue;
            }
            r.position = *next;
        } else {
            // lower_bound gives the first entry not below the position, so the one before it is
            // the previous entry: 13 leads back to 11, and from 11 the position becomes 10 and the
            // floppy is left.
            const auto next = std::lower_bound(mine.begin(), mine.end(), r.position);
            if (next == mine.begin() || *std::prev(next) < d.first) {
                r.position = std::min(r.position, d.first) - 1;
                r.nextFloppy = true;
                continue;
            }
            r.position = *std::prev(next);
        }
        return;
    }
}

// The item's reference records hold a reference the criterion accepts: it becomes the found
// reference.
bool IndexWalk::referenceFilter() {
    RecordFile* f = hooks_.textFile();
    if (!f) return false;
    const Str& q = c_.reference;
    SubjectWalk walk = walkSubjects(*f, w_, s_.alternates);
    // A problem is reported, yet the references the walk did return are still tested.
    if (!walk.problem.empty()) hooks_.problem(s_.textFloppy, walk.problem);
    const int slots = referenceSlots(w_.W);
    for (const ChainRecord& rec : walk.references)
        for (int i = 0; i < slots; ++i) {
            Str slot = referenceSlot(rec.record.text, i);
            if (!slot.empty() && !q.empty() && slot[0] == q[0] && matchReference(q, slot)) {
                s_.foundRef = slot;
                return true;
            }
        }
    return false;
}

// The text of the item, from the title to its first alternate-subject record, holds the word.
bool IndexWalk::wordFilter() {
    RecordFile* f = hooks_.textFile();
    if (!f) return false;
    Str problem;
    const bool found = words::textHoldsWord(*f, w_, s_.title, c_.word, line_, problem);
    if (!problem.empty()) hooks_.problem(s_.textFloppy, problem);
    return found;
}

// In the second pass the position must stay, because secondPassStep() looks strictly beyond it:
// with entries at 11 and 12, a move from 11 to 12 would lose 12.
void IndexWalk::stepOn() {
    if (!s_.secondPass) move();
}

WalkStep IndexWalk::next() {
    const int K = w_.K;
    WalkState& r = s_;
    for (long pass = 0; pass < kMaxPasses; ++pass) {
        if (!hooks_.carryOn()) return WalkStep::Stopped;
        bool endOfRange = false;
        if (r.secondPass) {
            secondPassStep();
            if (r.allDone) endOfRange = true;
        }
        // Record 2 is the lower bound: never an entry, whatever its key.
        if (!endOfRange && (r.position < 3 || !readEntry(r.position))) endOfRange = true;

        if (!endOfRange) {
            hooks_.entryRead();
            const Str& key = entry_.key;
            r.title = entry_.pointer1;
            r.alternates = entry_.pointer2;
            r.keyCont = entry_.pointer3;
            r.textFloppy = static_cast<int>(byteAt(key, static_cast<std::size_t>(K)));
            r.entryRecord = r.position;

            // This test comes before the grouping, so a seen entry notes no floppy. The second
            // pass may meet it again inside a deferred floppy's span and then passes over it
            // without counting.
            if (!r.backward && hooks_.seen(r.textFloppy, r.title)) {
                if (r.secondPass) continue;
                ++r.position;
                ++r.examined;
                hooks_.counted();
                continue;
            }
            if (r.title == kDeletedEntry) {
                if (!r.secondPass) move();
                continue;
            }
            ++r.examined;
            hooks_.counted();
            hooks_.examining();
            if (r.subjectRange) {
                r.foundKey = key.substr(0, static_cast<std::size_t>(K));
                if (key.compare(0, static_cast<std::size_t>(r.prefixLength), r.PKY, 0, static_cast<std::size_t>(r.prefixLength)) != 0)
                    endOfRange = true;
            } else {
                r.foundRef = key.substr(0, 5);
                if (!referenceInRange(c_.reference, r.foundRef)) endOfRange = true;
            }
        }

        if (endOfRange) {
            hooks_.rangeEnds();
            r.nextFloppy = true;
            // onlyOne holds while a single entry has reached the grouping, and such a range needs
            // no second pass. Two entries on one floppy do start it, with nothing deferred: index
            // 1 exceeds a count of 0, and allDone ends the walk at once.
            const bool grouped = !r.onlyOne && !r.allDone && grouping_;
            if (grouped && !r.backward && !r.secondPassStarted) {
                r.secondPass = r.secondPassStarted = true;
                --r.examined;  // the entry that ended the range is none of it
                continue;
            }
            r.endedGrouped = grouped && r.secondPassStarted;
            return WalkStep::End;
        }

        // Grouping comes before openText(), so a deferred floppy is not asked for during the first
        // pass.
        if (grouping_ && !r.secondPass) {
            groupingStep(r.textFloppy, r.position);
            if (r.deferMark) {
                move();
                continue;
            }
        }
        // Being in the range is not yet a match. Testing the key here spares opening a floppy for
        // an entry that fails.
        if (!r.subjectRange && !matchReference(c_.reference, r.foundRef)) {
            stepOn();
            continue;
        }
        bool skip = false;
        if (!hooks_.openText(r.textFloppy, skip)) return WalkStep::GaveUp;
        if (skip) {
            stepOn();
            continue;
        }
        if (r.subjectRange && hasReference(c_.reference) && !referenceFilter()) {
            stepOn();
            continue;
        }
        if (!c_.word.empty() && !wordFilter()) {
            stepOn();
            continue;
        }
        return WalkStep::Hit;
    }
    return WalkStep::Stopped;
}

}  // namespace lume::read
