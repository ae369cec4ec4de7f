// The group's recycle file: XRDELETED.TXT beside the group reference file, in the library home
// ("XR" replaced by the group's abbreviation, as for every group file). Before a Delete, and
// before a Modify or Extend save, the item as its files hold it is appended there in the
// builder's source format, under a comment line with the date and the change, so that
// `lumen import XRDELETED.TXT` (or a part of it cut out) brings it back. The file begins with
// the [group] section lumen import needs, written when the file is made (or found empty).
//
// The append is part of the change's transaction: it passes the write guard like any write
// of the change, so that a rollback, or the recovery after a crash, cuts the file back to the
// bytes it had, and the file and the group are old together or new together.
#pragma once
#include <filesystem>

#include "lib/block.h"
#include "lib/store/group_place.h"
#include "lib/store/transaction.h"
#include "lib/item/item.h"

namespace lume::store {

inline constexpr const char* kRecycleKind = "DELETED.TXT";

// Where the group's recycle file is (its spelling on the disk when there is one).
std::filesystem::path recycleFile(const GroupPlace& place);

// The entry one change appends: the comment lines with the date and the change, then the item.
std::string recycleEntry(SharedBlock& b, const words::Item& item, const Str& change);

// Appends the entry to the group's recycle file inside the active transaction `tx`, whose write
// guard sees the write first. "" when appended, else why not, for the message box: nothing is
// written then, and the change must not go on.
Str appendToRecycleFile(SharedBlock& b, Transaction& tx, const GroupPlace& place, const std::string& entry);

}  // namespace lume::store
