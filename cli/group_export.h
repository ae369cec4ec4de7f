// A whole File Group written out: in the builder's source format (so that lumebuild makes the
// same group of it again), or as JSON or CSV.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/group_items.h"
#include "lib/block.h"

namespace lume::cli {

// Every whole item the index names, in TEXT floppy and record order, each with its first
// alternate-subject record. Problems go to the notices.
std::vector<Item> groupItems(SharedBlock& b, std::vector<Str>& notices);

// The builder's source of the group loaded into the block and its items. Empty, or why the
// group cannot be written in that format (naming the item).
Str writeSource(SharedBlock& b, const std::vector<Item>& items, std::ostream& out);

}  // namespace lume::cli
