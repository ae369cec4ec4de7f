// A File Group of many made-up items, as the source lumebuild builds it from.
#pragma once
#include <string>

namespace lume::lumegen {

// The source of group GEN (GENERATED) with `items` items, the same for the same seed: a main
// subject and up to three alternate subjects each from a few thousand ("HOPE, IN TRIALS",
// "GRACE"), one to four scripture references the verse tables accept, and 4 to 24 lines of
// text; 1000 items to a TEXT floppy, and index breaks so that no INDEX floppy holds more than
// 28000 keys.
std::string generatedGroupSource(long items, unsigned long seed);

}  // namespace lume::lumegen
