// Criteria as a user types them (UTF-8, any case, a reference as people write it) read for the
// group loaded into a block, checked as the search program's fields check them, and the search
// they ask for: lumen's search and the web server's give the same answers through this.
#pragma once
#include <string>

#include "lib/block.h"
#include "lib/read/group_reader.h"
#include "lib/read/group_search.h"
#include "lib/words/search_result.h"

namespace lume::read {

// Typed text (UTF-8) in CP437 capitals, as the group's keys hold it.
Str capitals(const std::string& utf8);

// A typed reference (UTF-8) read as the builder reads one, by the system's own parse: true and
// the packed form, or false and the parser's own message. One parser per call: any thread.
bool parseTypedReference(const std::string& typed, Str& packed, std::string& message);

struct TypedSearch {
    std::string subject, reference, word;  // UTF-8, as typed
    bool newMode = false;
};

// The typed criteria for the group loaded into the block: empty and the criteria, or why they
// cannot be searched for (a subject or word longer than its field, a reference the parser
// refuses, nothing to search for).
std::string readCriteria(const SharedBlock& b, const TypedSearch& typed, SearchCriteria& c);

// The search of the criteria: a word alone in the word index (which the search program
// refuses), anything else by the index walk through the reader. The block is the one the group
// was loaded into; the word index uses its file table (see word_index.h).
words::SearchResult searchCriteria(SharedBlock& b, GroupReader& reader, const SearchCriteria& c);

}  // namespace lume::read
