// Items of a File Group written out in the builder's source format (docs/builder.md), so that
// lumebuild or lumen import makes the same items of them again: the whole group for lumen
// export, one item at a time for the recycle file a deletion or a save appends to.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

#include "lib/block.h"
#include "lib/item/item.h"

namespace lume::words {

// Why the item cannot be written in the format (naming the item), or "".
Str itemSourceProblem(const Item& it);

// One item from [item] to [end] (UTF-8). `withFloppy`: with the TEXT floppy it lies on, so
// that a build puts it there again.
std::string itemSource(SharedBlock& b, const Item& it, bool withFloppy);

// The [group] section that names the group of the block, its widths and that its items are
// written as the group's files hold them (what lumen import needs to take them back).
std::string groupHead(SharedBlock& b);

// The builder's source of the group loaded into the block and its items. Empty, or why the
// group cannot be written in that format (naming the item); nothing is written then.
Str writeGroupSource(SharedBlock& b, const std::vector<Item>& items, std::ostream& out);

}  // namespace lume::words
