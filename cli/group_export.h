// A whole File Group written out: in the builder's source format (so that lumebuild makes the
// same group of it again), or as JSON or CSV.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

#include "lib/words/group_items.h"
#include "lib/block.h"

namespace lume::cli {

// The builder's source of the group loaded into the block and its items. Empty, or why the
// group cannot be written in that format (naming the item).
Str writeSource(SharedBlock& b, const std::vector<words::Item>& items, std::ostream& out);

}  // namespace lume::cli
