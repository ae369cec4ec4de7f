// The search of lumen: the search program's index search without its screen. The criteria
// bound one contiguous range of index entries of one INDEX floppy (the entries beginning with
// the subject, or the entries of the reference's book or chapter), every entry of it is
// examined in key order with the same filters (a deleted entry passed over, the reference
// against the item's references, the word in the item's text), and the items that pass are
// the result, in the order the search program shows them when it does not group them by TEXT
// floppy.
#pragma once
#include <string>

#include "lib/words/search_result.h"
#include "lib/block.h"

namespace lume::cli {

struct SearchCriteria {
    Str subject;    // CP437, in capitals, "" = none
    Str reference;  // packed (parseReference), "" = none
    Str word;       // CP437, in capitals, "" = none
    bool newMode = false;  // each item once (the search program's New mode)
};

// Searches the group loaded into the block (openGroupForReading). A word alone is no
// criterion of the index search: it is refused, as the search program refuses it.
words::SearchResult searchIndex(SharedBlock& b, const SearchCriteria& c);

}  // namespace lume::cli
