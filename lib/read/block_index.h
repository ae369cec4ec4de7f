// The index of the INDEX floppy open as file 32 of the program's file table, searched and read
// through X7000 and the block, as the search program's screens keep it: its traces show the
// block's key fields after each call. One program thread only.
#pragma once
#include "lib/block.h"
#include "lib/read/index_source.h"

namespace lume::read {

// The key sought in the index open as file 32: YH the record found or the last one below the
// key, Y4 0 when found exactly.
Int findIndexKey(SharedBlock& b, const Str& key);

class BlockIndex : public IndexSource {
public:
    explicit BlockIndex(SharedBlock& b) : b_(b) {}
    bool entry(int position, IndexEntryRead& out) override;
    int find(const Str& key, bool& exact) override;

private:
    SharedBlock& b_;
};

}  // namespace lume::read
