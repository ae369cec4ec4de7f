// The search of lumen: the search program's index search without its screen. The criteria
// bound one contiguous range of index entries of one INDEX floppy (the entries beginning with
// the subject, or the entries of the reference's book or chapter), every entry of it is
// examined in key order with the same filters (a deleted entry passed over, the reference
// against the item's references, the word in the item's text), and the items that pass are
// the result, in the order the search program shows them when it does not group them by TEXT
// floppy.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/group_items.h"
#include "lib/block.h"

namespace lume::cli {

struct SearchCriteria {
    Str subject;    // CP437, in capitals, "" = none
    Str reference;  // packed (parseReference), "" = none
    Str word;       // CP437, in capitals, "" = none
    bool newMode = false;  // each item once (the search program's New mode)
};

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

// Searches the group loaded into the block (openGroupForReading). A word alone is no
// criterion of the index search: it is refused, as the search program refuses it.
SearchResult searchIndex(SharedBlock& b, const SearchCriteria& c);

// Whether the item's text, from the title to its first alternate-subject record, holds the
// word (in capitals), as the search program's word filter tells it; the walk's problem is
// added to the notices.
bool itemHoldsWord(SharedBlock& b, Int title, const Str& word, std::vector<Str>& notices);

}  // namespace lume::cli
