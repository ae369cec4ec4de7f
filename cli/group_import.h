// lumen import: the items of a source in the builder's format added to an existing File Group
// through the writing layer's addition, every item checked against the group first and all of
// them added as one change, then the index maintenance that merges their keys into the index.
#pragma once
#include <iosfwd>
#include <string>

#include "lib/block.h"

namespace lume::cli {

// Status 0 when every item was added and merged; 1 when the maintenance could not run (the
// items are added and their keys pending, as after KTX300); 2 when the source has a fault
// (nothing is added) or an addition was refused (nothing is added either: the item refused is
// named); 3 when the group cannot be loaded.
int runImport(SharedBlock& b, const std::string& group, const std::string& source, std::ostream& out, std::ostream& err);

}  // namespace lume::cli
