// The search of lumen: the read core's index walk over the group loaded into the block, as a
// whole result (lib/read/group_search.h).
#pragma once
#include "lib/block.h"
#include "lib/read/group_search.h"
#include "lib/words/search_result.h"

namespace lume::cli {

using SearchCriteria = read::SearchCriteria;

// Searches the group loaded into the block (openGroupForReading) through a reader of its own.
words::SearchResult searchIndex(SharedBlock& b, const SearchCriteria& c);

}  // namespace lume::cli
