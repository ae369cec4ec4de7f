// A File Group of many made-up items, as the source lumebuild builds it from.
#pragma once
#include <ostream>
#include <string>

namespace lume::lumegen {

// The source of group GEN (GENERATED) with `items` items, the same for the same seed: a main
// subject and up to two alternate subjects each from a few thousand ("HOPE, IN TRIALS",
// "GRACE"), one to three scripture references the verse tables accept, and 4 to 24 lines of
// text; 1000 items to a TEXT floppy, and index breaks so that an INDEX floppy holds 28000 keys
// or so, more for a group whose keys would otherwise need more INDEX floppies than the index
// floppy table holds (some 4 keys an item: 200,000 items fit).
std::string generatedGroupSource(long items, unsigned long seed);
// The same source written to `out` as it is made, not held whole in memory.
void writeGeneratedGroupSource(std::ostream& out, long items, unsigned long seed);

}  // namespace lume::lumegen
