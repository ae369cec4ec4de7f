// The key pick list (lib/pick_list.h) over the program's INDEX floppies: the floppy where the
// typed subject or reference would stand opened as the search opens it (with the prompt for
// its diskette), the keys found as the index walk finds them, and the next floppy of the table
// when the list runs past the end of one. The search program's fields and the add program's
// open it with Esc.
#pragma once
#include "lib/block.h"
#include "lib/pick_list.h"
#include "lib/read/index_floppy.h"

namespace lume::read {

class FloppyPickIndex : public PickIndex {
public:
    explicit FloppyPickIndex(IndexFloppies& floppies) : floppies_(floppies) {}
    bool start(SharedBlock& b, const Str& key, bool scripture, int& position) override;
    bool read(SharedBlock& b, int position) override;
    bool next(SharedBlock& b) override;

private:
    IndexFloppies& floppies_;
};

// The pick list over the INDEX floppies, as lume::pickList takes its arguments.
PickAnswer pickList(SharedBlock& b, IndexFloppies& floppies, bool scripture, const Str& start, const Str& packed,
                    bool emptyField);

}  // namespace lume::read
