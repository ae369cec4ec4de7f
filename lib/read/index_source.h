// Where an index walk reads its entries: the index of one INDEX floppy, as a sorted key file of
// three pointers and a key of K + 1 bytes (the key text and the TEXT floppy byte).
#pragma once
#include "lib/block.h"

namespace lume::read {

struct IndexEntryRead {
    Str key;  // K + 1 bytes
    Int pointer1 = 0, pointer2 = 0, pointer3 = 0;
};

class IndexSource {
public:
    virtual ~IndexSource() = default;
    // The entry at a record position; false at the end key, past the last record or when the
    // record cannot be read.
    virtual bool entry(int position, IndexEntryRead& out) = 0;
    // The binary search of the key: the record found (exact) or the last record whose key is
    // below it (2 when there is none).
    virtual int find(const Str& key, bool& exact) = 0;
};

}  // namespace lume::read
