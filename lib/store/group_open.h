// What every program of the suite does when it opens a File Group, and again before it opens
// a floppy's files: it holds the group's Open lock (so the builder cannot replace the files
// under it) and rolls back a change that a program cut off part-way left in the journal, so
// that nobody reads half a save.
#pragma once
#include "lib/block.h"
#include "lib/store/group_place.h"

namespace lume::store {

// The Open lock of the block's group (released from the group opened before) and the
// recovery. Empty, or the words for a message box when the group could not be put right
// (another program is saving at this moment, or the journal could not be applied).
Str openGroup(SharedBlock& b);
// The recovery alone; costs one look for the journal when there is none (and one for a
// build's replacement plan when this program does not hold the group open).
Str recoverIfNeeded(SharedBlock& b);
// The place of the block's group, looked up once per group.
const GroupPlace& currentGroupPlace(SharedBlock& b);

}  // namespace lume::store
