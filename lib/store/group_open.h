// What every program of the suite does when it opens a File Group, and again before it opens
// a floppy's files: it holds the group's Open lock (so the builder cannot replace the files
// under it) and rolls back a change that a program cut off part-way left in the journal, so
// that nobody reads half a save.
#pragma once
#include "lib/block.h"
#include "lib/store/group_place.h"
#include "platform/files/folder_names.h"

namespace lume::store {

// The Open lock of the block's group (released from the group opened before) and the
// recovery. Empty, or the words for a message box when the group could not be put right
// (another program is saving at this moment, or the journal could not be applied).
Str openGroup(SharedBlock& b);
// The recovery alone; costs one look for the journal when there is none (and one for a
// build's replacement plan when this program does not hold the group open).
Str recoverIfNeeded(SharedBlock& b);
// The same for a caller that has just stamped a folder (folderStamp, before this call): when
// it is the group's folder and its entries are as they were at a look of this kind that
// found nothing to put right, nothing can have come since - a journal or a plan appearing
// would have changed the stamp - and nothing is looked at. The search stamps the folder of
// its TEXT floppy for every entry it examines; the group's files mostly lie beside it.
Str recoverIfNeeded(SharedBlock& b, const std::filesystem::path& stamped, const FolderStamp& stamp);
// The place of the block's group, looked up once per group.
const GroupPlace& currentGroupPlace(SharedBlock& b);

}  // namespace lume::store
