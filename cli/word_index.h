// The word index of a File Group: a full-text index (SQLite FTS5, trigram) of every item's
// text, kept beside the group as XRWORDS.DB ("XR" the group's abbreviation). It is derived:
// made from the group's files, never written to by anything else, and made again whole (a new
// file, then renamed over the old) when any of the group's content files changed since. It
// holds each item's text as the search program's word filter compares it (lines in capitals,
// as wide as the text field), so a phrase of the word's trigrams finds exactly the items that
// filter accepts; without the index every item is read and tested with that filter.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "cli/group_items.h"
#include "cli/group_search.h"
#include "lib/block.h"

namespace lume::cli {

// The word index's file for the group loaded into the block.
std::filesystem::path wordIndexPath(SharedBlock& b);

// What the group's content files look like now: name, size and time of change of each, one
// line each. The index holds the stamp it was made from; another stamp makes it stale.
std::string groupStamp(SharedBlock& b);

// Makes the index again from the group's items. Empty, or why it could not be made (the old
// index, if any, is left as it was).
Str rebuildWordIndex(SharedBlock& b);

// The items whose text holds the word (in capitals), in TEXT floppy and record order. Served
// from the word index, made again first when stale; when it is stale and cannot be made again
// (or the word is shorter than the index's three characters) every item is read instead, with
// a notice saying why.
SearchResult searchWord(SharedBlock& b, const Str& word);

}  // namespace lume::cli
