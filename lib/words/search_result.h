// What a search of a File Group found: the items, each with the key or reference that matched
// and, when the search had it at hand, what a line of the list shows; the files that could not
// be read to their end; why nothing could be searched.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/block.h"
#include "lib/item/item.h"

namespace lume::words {

struct SearchHit {
    ItemId id;
    Int firstAlternate = 0;
    Str key;        // the subject key text of the entry (subject search) ...
    Str reference;  // ... or the packed reference that matched
    // What a line of the list shows, when the search had it at hand (the word index holds it):
    // the subject and title in UTF-8, as spans of the result's `shown`, so that neither the
    // item is read nor a string made for each hit to list it.
    bool listed = false;
    std::uint32_t subjectAt = 0, subjectSize = 0, titleAt = 0, titleSize = 0;
};

struct SearchResult {
    std::vector<SearchHit> hits;
    std::vector<Str> notices;  // files that could not be read to their end
    Str problem;               // why nothing could be searched
    std::string shown;         // the listed hits' subjects and titles, one after another

    std::string_view subjectOf(const SearchHit& h) const { return std::string_view(shown).substr(h.subjectAt, h.subjectSize); }
    std::string_view titleOf(const SearchHit& h) const { return std::string_view(shown).substr(h.titleAt, h.titleSize); }
};

}  // namespace lume::words
