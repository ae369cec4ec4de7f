// The text and key-extension files of each TEXT floppy of a group (XRTEXT.nnn, XRKEXT.nnn):
// one chain per item - title, music lines, text lines, alternate-subject records, reference
// records - and the continuation records of its subjects longer than the key width.
#pragma once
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

struct TextFloppiesWritten {
    std::vector<ItemPlace> places;  // one per item of the plan, in its order
    std::vector<TextFloppy> floppies;
};

// Lays out every TEXT floppy's records (numbered as allocations in a new file number them) and
// adds its files to `files`. false with err set: a TEXT floppy that cannot take its items (err
// names the item that no longer fitted) or a file that could not be written (line 0).
bool writeTextFloppies(const GroupPlan& plan, store::GroupReplacement& files, TextFloppiesWritten& out,
                       SourceError& err);

// Bytes a TEXT floppy's files take with an empty pending-changes index, as the search program
// works it out when it opens the floppy to decide whether it is full.
double textFloppyBytes(const GroupDescription& g, const TextFloppy& f);

}  // namespace lume::lumebuild
