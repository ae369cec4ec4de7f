// The open flags fo(1..45): whether the program holds a file open under a number. The
// program's file table (platform/files/file_table.h) is where that is known, so the table
// answers and nobody keeps a copy in step by hand. The shared block keeps its fo array for
// fo(0), which selects the open form of X8060, and for the block's stored form: a block
// handed to the next program carries the flags as the table holds its files at that moment.
#pragma once
#include "lib/block.h"

namespace lume {

// fo(number) for 1..45: the file table holds that number open (a kept file does not count:
// its number is free). 0 and numbers past 45 have no open flag: false.
bool fileOpen(Int number);

// The block as it is stored for the next program: fo(1..45) as the file table answers now,
// every other field as it is.
SharedBlock blockAsStored(const SharedBlock& b);

}  // namespace lume
