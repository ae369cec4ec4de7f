// The INDEX floppy of a program with a screen: the one the index floppy table gives a key,
// its index opened as file 32 of the program's file table (with the prompt for its diskette,
// the roll-back of a cut-off save first, and a header that names no record it holds named as
// damage), and the check, once for each change of the file, that its keys are in order. The
// search program and the pick list of the search and add programs open their INDEX floppies
// so; the table position after the floppy is where a run through the following floppies goes
// on. One program thread only.
#pragma once
#include <cstdint>
#include <filesystem>

#include "lib/block.h"

namespace lume::read {

// The last order check of an INDEX floppy's index: its answer holds while the file and this
// program's writes stay as they were.
struct IndexOrderCheck {
    std::filesystem::path path;  // empty: nothing checked, or nothing to know the file again by
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written{};
    unsigned long long changes = 0;  // RecordFile::changeCount() then
    int fault = 0;                   // the first key out of order, 0 for none
};

struct IndexFloppies {
    int indexFloppy = 0;  // the current INDEX floppy
    int indexNext = 1;    // table position after it
    IndexOrderCheck indexOrder;
};

// Opens the index of the current INDEX floppy as file 32; zexit2 = 0, or the code the user
// gave up with (1 or 5).
void indexOpen(SharedBlock& b, IndexFloppies& f);
// Selects the INDEX floppy for a key and opens its index. Keys out of order are said once,
// before the search's result, and the search goes on (zexit2 = 0 unless the user ended with 5).
void selectAndOpenIndex(SharedBlock& b, IndexFloppies& f, const Str& key);

}  // namespace lume::read
