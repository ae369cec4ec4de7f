// Records of deleted items given back to the free lists of their TEXT floppy: the text records
// of status -4 that no index entry and no record still in use points at, and the key-extension
// records that carried the rest of their subjects (reached from the records' extension links
// and from pointer 3 of the deleted index entries), unless something still in use reaches them.
// The records go to the head of the free list lowest first, so that the allocation rule hands
// out the lowest first; nothing else of a record changes but its first field.
#pragma once
#include <string>
#include <vector>

#include "lib/record_formats.h"
#include "lib/store/index_maintenance_plan.h"

namespace lume::store::maintenance {

struct ReclaimCounts {
    long text = 0, ext = 0;
};

// Whether the text file (whole) holds a record of status -4 that is not on its free list, or a
// free list that cannot be followed: only then can the reclaim give anything back, and only
// the whole index tells what still points at such a record.
bool holdsDeletedRecords(const RecordWidths& w, int textLength, const std::string& text);

// `text` and `ext` are the whole files (ext empty when the floppy has none), changed in place.
// `live` are the index entries of the floppy that stay, `deleted` those taken out. Empty, or
// what makes a file untrustworthy (a free list that leaves the file or runs in a circle).
Str reclaimRecords(const RecordWidths& w, int textLength, int extLength, std::string& text, std::string& ext,
                   const std::vector<const KeyedEntry*>& live, const std::vector<const KeyedEntry*>& deleted,
                   const Str& textName, const Str& extName, ReclaimCounts& counts);

}  // namespace lume::store::maintenance
