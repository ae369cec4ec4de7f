// The one walk over an index range, for every front-end: the entries whose key begins with a
// subject, or the reference keys of a book or chapter, examined one at a time in key order
// (forward or backward), each entry's item passed through the criteria - not a deleted entry,
// not one already seen (New mode), the reference against the key (reference range) or against
// the item's references (subject range), the text word in the item's text - and, with floppy
// grouping, the items of the first TEXT floppy met first and then those of each other floppy
// met, in the order they were met, so that each floppy is asked for once.
//
// The walk is a cursor: next() examines entries until one passes (a hit), the range ends, or
// the front-end stops it. Between hits the front-end may turn the walk (WalkState::backward)
// and lower the examined count, as the search program's record display does when the user
// pages backward; the state is plain data for that.
//
// What a front-end shows while the walk runs (the count of entries to go, the traces, Esc, the
// prompts for a floppy) comes in through WalkHooks; the walk itself has no screen.
//
// Threads: an IndexWalk, its state, its source and its hooks belong to one thread. Nothing
// global is changed by a walk.
#pragma once
#include <string>
#include <vector>

#include "lib/block.h"
#include "lib/read/index_source.h"
#include "lib/record_formats.h"

namespace lume::read {

struct WalkCriteria {
    Str subject;    // in capitals, "" = none; may end in a blank
    Str reference;  // packed, "" = none
    Str word;       // in capitals, "" = none
};

// One TEXT floppy met by the floppy grouping, other than the first.
struct DeferredFloppy {
    int floppy = 0;
    int first = 0, last = 0;  // entry positions at which it was met
};

struct WalkState {
    bool subjectRange = true;
    int position = 0;       // index record of the entry to examine next
    int rangeCount = 0;     // entries of the range less one
    int examined = 0;       // entries of the range examined (a deferred one uncounted)
    bool backward = false;
    Str PKY;                // the subject padded to K
    int prefixLength = 0;
    Str foundKey;           // subject range: key text of the entry last examined
    Str foundRef;           // the 5-byte reference that matched
    // The item of the entry examined last (of the hit, after next() found one).
    Int title = 0, alternates = 0, keyCont = 0;
    int textFloppy = 0;
    int entryRecord = 0;    // its index record number
    // Floppy grouping.
    bool grouping = false;  // filled by the first entry that reached the grouping step
    bool secondPass = false, secondPassStarted = false;
    int firstFloppy = 0;
    int furthestFirst = 0;
    std::vector<DeferredFloppy> deferred;
    // The positions of each deferred floppy's entries from its first to its last, collected
    // in one pass over the range when the second pass first needs them, so that the second
    // pass goes from one entry of a floppy to the next without reading the entries between.
    std::vector<std::vector<int>> deferredPositions;
    bool positionsMade = false;
    unsigned long long positionsChanges = 0;  // RecordFile::changeCount() then
    int deferredIndex = 0;
    bool nextFloppy = false, onlyOne = false, allDone = false, deferMark = false;
    // The range ended after a second pass: the hits shown before it are no longer counted.
    bool endedGrouped = false;
};

// The grouping state and the direction back to a fresh search.
void resetWalk(WalkState& s);

class WalkHooks {
public:
    virtual ~WalkHooks() = default;
    // Before each entry: false stops the walk (the user pressed Esc).
    virtual bool carryOn() { return true; }
    // Subject range: the upper bound found; each entry read while backing up to the first.
    virtual void upperBound(int) {}
    virtual void backingUp() {}
    // The entry at the position was read (main loop).
    virtual void entryRead() {}
    // The examined count went up.
    virtual void counted() {}
    // An entry is about to be checked against the range.
    virtual void examining() {}
    // The range ended (before the second pass is decided on).
    virtual void rangeEnds() {}
    // Forward only: the item was shown before and is passed over without a look at its files.
    virtual bool seen(int /*floppy*/, Int /*title*/) { return false; }
    // The entry's TEXT floppy must be open before its item is looked at: false gives up the
    // walk (the user gave up, or the floppy cannot be opened and the walk cannot go on).
    // `skip` set: this entry is passed over and the walk goes on.
    virtual bool openText(int floppy, bool& skip) = 0;
    // The text file of the floppy opened last; null when there is none.
    virtual RecordFile* textFile() = 0;
    // An item's chain could not be read to its end.
    virtual void problem(int /*floppy*/, const Str& /*what*/) {}
};

enum class WalkStep { Hit, End, Stopped, GaveUp };

class IndexWalk {
public:
    IndexWalk(WalkState& state, IndexSource& index, WalkHooks& hooks, const WalkCriteria& criteria,
              const RecordWidths& widths, bool grouping);

    // The range of the criteria on the index of the source: a subject's entries, else the
    // reference's. False (and nothing set) when there is neither.
    bool start();
    // The next hit, or why there is none.
    WalkStep next();
    // After a hit: on to the entry after it in the walk's direction.
    void stepOn();

private:
    void startSubject();
    void startReference();
    bool readEntry(int position);
    void groupingStep(int floppy, int position);
    void collectPositions();
    void secondPassStep();
    bool referenceFilter();
    bool wordFilter();
    void move() { s_.position += s_.backward ? -1 : 1; }

    WalkState& s_;
    IndexSource& index_;
    WalkHooks& hooks_;
    WalkCriteria c_;
    RecordWidths w_;
    bool grouping_;
    IndexEntryRead entry_;
    Str line_;  // the text line being looked at, in capitals
};

}  // namespace lume::read
