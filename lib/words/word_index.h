// The word index of a File Group, kept beside the group as XRWORDS.DB ("XR" the group's
// abbreviation), a SQLite file: every item's terms (word_terms.h) in a full-text table (FTS5,
// document lists only), the distinct terms, each item's text as the word filter compares it
// (lines in capitals, as wide as the text field) and what a line of the search's list shows
// (the item's address, subject and title). A word is looked up as the terms that can hold it,
// the items holding those terms, and for a word with more than letters and digits in it the
// text of each such item; the items listed need not be read. The index is derived: made from
// the group's files, never written to by anything else, and made again whole (a new file, then
// renamed over the old) when any of the group's content files changed since.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "lib/words/search_result.h"
#include "lib/block.h"

namespace lume::words {

// The word index's file for the group loaded into the block.
std::filesystem::path wordIndexPath(SharedBlock& b);

// What the group's content files look like now: name, size and time of change of each, one
// line each. The index holds the stamp it was made from; another stamp makes it stale.
std::string groupStamp(SharedBlock& b);

// Makes the index again from the group's items. Empty, or why it could not be made (the old
// index, if any, is left as it was).
Str rebuildWordIndex(SharedBlock& b);

// The items whose text holds the word (in capitals), in TEXT floppy and record order. Served
// from the word index, made again first when stale, with each hit's subject and title; when it
// is stale and cannot be made again every item is read instead, with a notice saying why (and
// so, without a notice, for a word with no letter or digit in it).
SearchResult searchWord(SharedBlock& b, const Str& word);

}  // namespace lume::words
