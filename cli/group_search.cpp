#include "cli/group_search.h"

namespace lume::cli {

words::SearchResult searchIndex(SharedBlock& b, const SearchCriteria& c) {
    read::GroupReader reader(b);
    return read::searchGroup(reader, c);
}

}  // namespace lume::cli
