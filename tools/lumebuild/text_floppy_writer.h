// The text and key-extension files of each TEXT floppy of a group (XRTEXT.nnn, XRKEXT.nnn):
// one chain per item - title, music lines, text lines, alternate-subject records, reference
// records - and the continuation records of its subjects longer than the key width.
#pragma once
#include <map>
#include <memory>
#include <vector>

#include "lib/store/group_replace.h"
#include "lib/source/group_plan.h"

namespace lume::lumebuild {

// Where an item's records came to lie; its index entries point there.
struct ItemPlace {
    int floppy = 0;
    Int title = 0;
    Int firstAlternate = 0;   // the first alternate-subject record
    Int subjectLink = 0;      // continuation of the main subject (0 = none)
    std::vector<Int> alternateLinks;
};

// What one TEXT floppy's files hold, for the capacity check.
struct TextFloppy {
    int floppy = 0;
    Int textNextNew = 0;  // of XRTEXT.nnn
    Int extNextNew = 0;   // of XRKEXT.nnn
};

// The TEXT floppies of a group written as its items come: each floppy's text file goes to the
// replacement in parts (a floppy's records are not all held at once), its key-extension file
// whole when the floppies are closed. Records are numbered as allocations in a new file number
// them, each floppy's items in the order given.
class TextFloppies {
public:
    TextFloppies(const GroupPlan& plan, store::GroupReplacement& files);
    ~TextFloppies();
    TextFloppies(const TextFloppies&) = delete;
    TextFloppies& operator=(const TextFloppies&) = delete;
    // Lays out the item's records on its floppy. False when they cannot all be written: the
    // floppy has no room for the item (kept, and reported by close, which names the first such
    // item of the lowest such floppy) or a file could not be written (err, line 0).
    bool add(const PlannedItem& it, ItemPlace& place, SourceError& err);
    // Ends every floppy's files, in floppy order. false with err as add gives it.
    bool close(std::vector<TextFloppy>& out, SourceError& err);

private:
    class Floppy;
    const GroupPlan& plan_;
    store::GroupReplacement& files_;
    std::map<int, std::unique_ptr<Floppy>> floppies_;
    Floppy* last_ = nullptr;
    bool full_ = false;       // a floppy had no room for an item
    SourceError failure_;     // a file that could not be written
};

// Bytes a TEXT floppy's files take with an empty pending-changes index, as the search program
// works it out when it opens the floppy to decide whether it is full.
double textFloppyBytes(const GroupDescription& g, const TextFloppy& f);

}  // namespace lume::lumebuild
