// The index search: the criteria turned into one contiguous range of index entries, bounded
// by binary searches before the scan, and the scan over it entry by entry with the seen
// pre-check, the reference and text-word filters, Esc, and the grouping of the records by
// TEXT floppy so that each floppy is asked for once.
#include <algorithm>
#include <array>

#include "lib/cursor.h"
#include "lib/file_numbers.h"
#include "lib/lowlevel.h"
#include "lib/record_formats.h"
#include "lib/scripture_refs.h"
#include "lib/sorted_keys.h"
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

unsigned byteAt(const Str& s, std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; }

void stepOn(SearchRun& r) { r.position += r.backward ? -1 : 1; }

void updateToGo(SharedBlock& b, SearchState& s) {
    SearchRun& r = s.run;
    const int toGo = r.rangeCount + 1 - r.examined;
    if (r.examined != r.lastToGo && toGo >= 0) {
        showCount(b, 370, toGo);
        r.lastToGo = r.examined;
    }
}

void clearGrouping(SearchRun& r) {
    r.grouping = false;
    r.secondPass = r.secondPassStarted = false;
    r.firstFloppy = 0;
    r.furthestFirst = 0;
    r.deferred.clear();
    r.deferredPositions.clear();
    r.positionsMade = false;
    r.deferredIndex = 0;
    r.nextFloppy = r.onlyOne = r.allDone = r.deferMark = false;
}

bool groupingOn(const SharedBlock& b) { return b.CFOPT111 == "Y"; }

// First pass: the entry is shown now when it lies on the first floppy met, otherwise its
// floppy is noted for the second pass (defer mark set).
void groupingStep(SearchRun& r, int floppy, int position) {
    r.deferMark = false;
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
    --r.examined;
}

// The entries of each deferred floppy from its first to its last position, in one pass over
// the range; again after a record file of this program was written.
void collectPositions(SharedBlock& b, SearchRun& r) {
    if (r.positionsMade && r.positionsChanges == RecordFile::changeCount()) return;
    const int K = keyWidth(b);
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
        if (!readEntry(b, p)) continue;
        const int i = slot[byteAt(b.YFK, static_cast<std::size_t>(K))];
        if (i < 0) continue;
        const DeferredFloppy& d = r.deferred[static_cast<std::size_t>(i)];
        if (p >= d.first && p <= d.last) r.deferredPositions[static_cast<std::size_t>(i)].push_back(p);
    }
    r.positionsMade = true;
    r.positionsChanges = RecordFile::changeCount();
}

// Second pass: moves the entry position to the next entry of the deferred floppy being
// visited, on to the next (or previous) floppy when it has none left.
void secondPassStep(SharedBlock& b, SearchRun& r) {
    for (;;) {
        r.allDone = false;
        const int count = static_cast<int>(r.deferred.size());
        if (r.nextFloppy) {
            r.nextFloppy = false;
            r.deferredIndex += r.backward ? -1 : 1;
            if (!r.backward) {
                if (r.deferredIndex > count) {
                    r.allDone = true;
                    return;
                }
                r.position = r.deferred[static_cast<std::size_t>(r.deferredIndex - 1)].first;
                return;
            }
            if (r.deferredIndex <= 0) {
                r.secondPass = false;
                r.position = r.furthestFirst;
                return;
            }
            if (r.deferredIndex > count) r.deferredIndex = count;
            r.position = r.deferred[static_cast<std::size_t>(r.deferredIndex - 1)].last;
            return;
        }
        if (r.deferredIndex < 1 || r.deferredIndex > count) {
            r.nextFloppy = true;
            continue;
        }
        collectPositions(b, r);
        const auto at = static_cast<std::size_t>(r.deferredIndex - 1);
        const DeferredFloppy& d = r.deferred[at];
        const std::vector<int>& mine = r.deferredPositions[at];
        // The floppy's next entry one way or the other, where a step at a time would stop.
        if (!r.backward) {
            const auto next = std::upper_bound(mine.begin(), mine.end(), r.position);
            if (next == mine.end() || *next > d.last) {
                r.position = std::max(r.position, d.last) + 1;
                r.nextFloppy = true;
                continue;
            }
            r.position = *next;
        } else {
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

// The item's reference records hold a reference the criterion accepts: it becomes the
// found reference.
bool referenceFilter(SharedBlock& b, SearchState& s) {
    RecordFile* f = platform().files ? platform().files->record(kTextFileNo) : nullptr;
    if (!f) return false;
    const RecordWidths w = recordWidths(b);
    const Str& q = s.criteria.reference;
    SubjectWalk walk = walkSubjects(*f, w, s.run.alternates);
    if (!walk.problem.empty()) showMessage(b, "TEXT floppy" + std::to_string(s.run.textFloppy) + ": " + walk.problem);
    const int slots = referenceSlots(w.W);
    for (const ChainRecord& rec : walk.references)
        for (int i = 0; i < slots; ++i) {
            Str slot = referenceSlot(rec.record.text, i);
            if (!slot.empty() && !q.empty() && slot[0] == q[0] && matchReference(q, slot)) {
                s.run.foundRef = slot;
                return true;
            }
        }
    return false;
}

// The text of the item, from the title to its first alternate-subject record, holds the word.
// One pass over its records, each turned to capitals in one buffer kept for the run.
bool wordFilter(SharedBlock& b, SearchState& s) {
    RecordFile* f = platform().files ? platform().files->record(kTextFileNo) : nullptr;
    if (!f) return false;
    static Str line;
    bool found = false;
    const Str problem = visitTextLines(*f, recordWidths(b), s.run.title, [&](std::string_view text) {
        line.assign(text);
        UPS(line);
        found = line.find(s.criteria.word) != Str::npos;
        return found;
    });
    if (!problem.empty()) showMessage(b, "TEXT floppy" + std::to_string(s.run.textFloppy) + ": " + problem);
    return found;
}

}  // namespace

bool referenceInRange(const Str& c, const Str& k) {
    const unsigned c1 = byteAt(c, 0), c2 = byteAt(c, 1), c3 = byteAt(c, 2), c4 = byteAt(c, 3), c5 = byteAt(c, 4);
    const unsigned k1 = byteAt(k, 0), k2 = byteAt(k, 1), k3 = byteAt(k, 2);
    if (k1 != c1) return false;
    if (c2 != 1 && k2 != c2) return false;
    if (c4 != 1 && c4 < k3) return false;
    if (c5 == 2 || (c3 == 1 && c4 == 1)) return true;
    const unsigned m = c3 == c4 ? 0 : std::max(c3, c4);
    return m >= k3;
}

Str referenceStartKey(const Str& reference, int K) {
    const Str r = reference + Str(2, '\x01');
    if (byteAt(r, 1) == 1) return r.substr(0, 1) + Str(static_cast<std::size_t>(K), '\x01');
    return r.substr(0, 2) + Str(static_cast<std::size_t>(std::max(K - 1, 0)), '\x01');
}

Str recordTag(int textFloppy, Int title) { return Str(1, static_cast<char>(textFloppy & 0xFF)) + int16ToBytes(title); }

std::size_t tagAt(const Str& list, const Str& tag) {
    // The bytes of two neighbouring tags can spell a third; only a match on a tag boundary
    // counts, and an unaligned one must not hide an aligned one further on.
    for (std::size_t p = list.find(tag); p != Str::npos; p = list.find(tag, p + 1))
        if (p % 3 == 0) return p;
    return Str::npos;
}

Int findKey(SharedBlock& b, const Str& key) {
    b.Y0 = kIndexFileNo;
    b.YNI = 3;
    b.YL = static_cast<Int>(keyWidth(b) + 1);
    b.YK = key;
    Int code = 7000;
    X7000(b, code);
    return b.YH;
}

bool readEntry(SharedBlock& b, int position) {
    if (position < 1 || position > kMaxRecordNumber) return false;
    b.Y0 = kIndexFileNo;
    b.YNI = 3;
    b.YL = static_cast<Int>(keyWidth(b) + 1);
    b.YH = static_cast<Int>(position);
    Int code = 7100;
    X7000(b, code);
    return b.Y4 == 0 && static_cast<int>(b.YFK.size()) == keyWidth(b) + 1;
}

void resetRunState(SearchState& s) {
    s.run.backward = false;
    clearGrouping(s.run);
}

Step searchStart(SharedBlock& b, SearchState& s) {
    if (b.zexit2 == 5) return Step::HandOver;
    const int K = keyWidth(b);
    SearchRun& r = s.run;
    Criteria& c = s.criteria;
    r.examined = 0;
    s.view.found = 0;
    modeWord(b, "Wait    ");
    ClearMessageLines(b);
    showAt(b, 302, PadRight(shownForm(c.subject), K), "023000004");
    showAt(b, 304 + K, PadRight(c.referenceShown, 25), "023000004");
    showAt(b, 331 + K, PadRight(shownForm(c.word), 15), "023000004");
    showCount(b, 370, 0);
    showCount(b, 376, 0);
    r.lastToGo = 0;
    s.view.foundShown = 0;
    showMode(b, s);
    if (!c.newMode) s.view.seen.clear();
    b.zexit2 = 0;
    const Str stop = "Press <Esc> to stop search.";
    showAt(b, 2500 + CentreColumn(stop), stop, "023000004");
    clearGrouping(r);
    r.prepared = false;
    r.foundKey.clear();
    r.foundRef.clear();

    if (!c.subject.empty()) {
        r.subjectRange = true;
        r.prefixLength = std::min(static_cast<int>(c.subject.size()), K);
        r.PKY = PadRight(c.subject, K);
        selectAndOpenIndex(b, s, r.PKY);
        if (b.zexit2 != 0) return b.zexit2 == 5 ? Step::HandOver : Step::Entry;

        // The upper bound: the last key below the subject with its last character one up.
        Str upper = c.subject.substr(0, static_cast<std::size_t>(r.prefixLength));
        int hi = 0;
        if (static_cast<unsigned char>(upper.back()) == 0xFF) {
            findKey(b, Str(static_cast<std::size_t>(K + 1), '\xFF'));
            hi = b.YH;
        } else {
            upper.back() = static_cast<char>(static_cast<unsigned char>(upper.back()) + 1);
            hi = findKey(b, upper);
        }
        if (dbg(b, 'K')) {
            traceLine({"In 300: keycnt%= ", long{hi}});
            traceWait();
        }
        int pos = findKey(b, r.PKY);
        if (b.Y4 == 0) --pos;
        r.rangeCount = hi - pos - 1;

        // Back up over entries that still begin with the subject.
        const Str prefix = r.PKY.substr(0, static_cast<std::size_t>(r.prefixLength));
        int yh = std::max(pos, 2);
        for (;;) {
            const bool ok = readEntry(b, yh);
            if (dbg(b, 'I')) {
                traceLine({"IN 310.2, YH%=", long{b.YH}, "   YFK$/PKY$:"});
                traceLine({b.YFK, r.PKY});
                traceWait();
            }
            if (ok && yh > 2 && b.YFK.compare(0, prefix.size(), prefix) == 0) {
                --yh;
                continue;
            }
            r.position = yh + 1;
            break;
        }
        return Step::Scan;
    }

    r.subjectRange = false;
    r.prefixLength = 0;
    r.PKY.clear();
    if (c.reference.empty() || c.reference == Str(5, ' ')) {
        modeWord(b, "Message ");
        showMessage(b, "Cannot search for text word only.");
        return Step::Entry;
    }
    selectAndOpenIndex(b, s, PadRight(c.reference, K));
    if (b.zexit2 != 0) return b.zexit2 == 5 ? Step::HandOver : Step::Entry;
    int pos = findKey(b, referenceStartKey(c.reference, K));
    if (b.Y4 != 0) ++pos;
    r.position = pos;
    int yh = pos;
    while (readEntry(b, yh) && referenceInRange(c.reference, b.YFK.substr(0, 5))) ++yh;
    r.rangeCount = (yh + 1) - pos - 2;
    return Step::Scan;
}

Step scan(SharedBlock& b, SearchState& s) {
    const int K = keyWidth(b);
    SearchRun& r = s.run;
    const Criteria& c = s.criteria;
    // Every pass moves the position or ends the range; the bound only guards against a file
    // that changes under the search.
    for (long pass = 0; pass < 8L * kMaxRecordNumber; ++pass) {
        if (b.CFOPT194 == "Y") {
            const std::string key = platform().console->pollKey();
            if (key == "\x1b") return Step::Entry;
        }
        if (!r.prepared) {
            const Str stop = "Press <Esc> to stop search.";
            showAt(b, 2500 + CentreColumn(stop), stop, "023000004");
            showAt(b, 601, Str(6, ' '), "02300000H");
            showAt(b, 649, Str(6, ' '), "02300000H");
            showAt(b, moreTextMarkerAt(b), Str(6, '\xCD'), "023");
            modeWord(b, "Wait    ");
            r.prepared = true;
        }
        bool endOfRange = false;
        if (r.secondPass) {
            secondPassStep(b, r);
            if (r.allDone) endOfRange = true;
        }
        // Record 2 is the lower bound: never an entry, whatever its key.
        if (!endOfRange && (r.position < 3 || !readEntry(b, r.position))) endOfRange = true;

        if (!endOfRange) {
            const Str key = b.YFK;
            if (dbg(b, 'I') && r.subjectRange) {
                traceLine({"IN 312.10, YH%=", long{b.YH}, "   YR%(1)=", long{b.YRA[1]}, "   YFK$/PKY$:"});
                traceLine({key, r.PKY});
                traceWait();
            }
            r.title = b.YRA[1];
            r.alternates = b.YRA[2];
            r.keyCont = b.YRA[3];
            r.textFloppy = static_cast<int>(byteAt(key, static_cast<std::size_t>(K)));
            r.entryRecord = r.position;

            if (!r.backward && tagAt(s.view.seen, recordTag(r.textFloppy, r.title)) != Str::npos) {
                if (r.secondPass) continue;
                ++r.position;
                ++r.examined;
                updateToGo(b, s);
                continue;
            }
            if (r.title == kDeletedEntry) {
                if (!r.secondPass) stepOn(r);
                continue;
            }
            ++r.examined;
            updateToGo(b, s);
            if (dbg(b, 'I') && r.subjectRange) {
                traceLine({"RB15%,RB16%,RB17%=", long{b.RB15}, long{b.RB16}, long{b.RB17}});
                traceWait();
            }
            if (r.subjectRange) {
                r.foundKey = key.substr(0, static_cast<std::size_t>(K));
                if (key.compare(0, static_cast<std::size_t>(r.prefixLength), r.PKY, 0, static_cast<std::size_t>(r.prefixLength)) != 0)
                    endOfRange = true;
            } else {
                r.foundRef = key.substr(0, 5);
                if (!referenceInRange(c.reference, r.foundRef)) endOfRange = true;
            }
        }

        if (endOfRange) {
            if (dbg(b, 'E')) {
                traceLine({"In 700: ssx%;sszz%;snfp%", long{r.allDone}, long{r.onlyOne}, long{r.secondPass}});
                traceWait();
            }
            r.nextFloppy = true;
            const bool grouped = !r.onlyOne && !r.allDone && groupingOn(b);
            if (grouped && !r.backward && !r.secondPassStarted) {
                r.secondPass = r.secondPassStarted = true;
                --r.examined;  // the entry that ended the range is none of it
                continue;
            }
            if (grouped && r.secondPassStarted) s.view.found = 0;
            modeWord(b, "Message ");
            showMessage(b, s.view.found != 0 ? "No more in selected range." : "Nothing found in selected range.");
            modeWord(b, Str(8, ' '));
            return Step::Entry;
        }

        if (groupingOn(b) && !r.secondPass) {
            groupingStep(r, r.textFloppy, r.position);
            if (r.deferMark) {
                stepOn(r);
                continue;
            }
        }
        auto skip = [&] {
            if (!r.secondPass) stepOn(r);
        };
        if (!r.subjectRange && !matchReference(c.reference, r.foundRef)) {
            skip();
            continue;
        }
        textFloppyOpen(b, s, r.textFloppy);
        if (b.zexit2 != 0) {
            b.zexit2 = 0;
            return Step::Entry;
        }
        if (r.subjectRange && !c.reference.empty() && c.reference != Str(5, ' ') && !referenceFilter(b, s)) {
            skip();
            continue;
        }
        if (!c.word.empty() && !wordFilter(b, s)) {
            skip();
            continue;
        }
        return Step::Display;
    }
    return Step::Entry;
}

Step display(SharedBlock& b, SearchState& s) {
    showFoundRecord(b, s);
    s.run.prepared = false;
    if (b.zexit2 != 0) return Step::Entry;
    if (!s.run.secondPass) stepOn(s.run);
    return Step::Scan;
}

}  // namespace lume::ktx250
