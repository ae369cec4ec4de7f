// A search of a File Group as a whole result, for the front-ends without a screen: the index
// walk over the range of the criteria on the INDEX floppy the index floppy table gives them,
// every hit in the walk's order (without floppy grouping: key order), each with the key or
// reference that matched. A word alone is no criterion of the index walk: it is refused.
#pragma once
#include "lib/block.h"
#include "lib/read/group_reader.h"
#include "lib/words/search_result.h"

namespace lume::read {

struct SearchCriteria {
    Str subject;    // CP437, in capitals, "" = none
    Str reference;  // packed, "" = none
    Str word;       // CP437, in capitals, "" = none
    bool newMode = false;  // each item once
};

words::SearchResult searchGroup(GroupReader& reader, const SearchCriteria& c);

}  // namespace lume::read
