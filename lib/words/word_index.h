// The word index of a File Group, kept beside the group as XRWORDS.DB ("XR" the group's
// abbreviation), a SQLite file: every item's terms (word_terms.h) in a full-text table (FTS5,
// document lists only), the distinct terms, each item's text as the word filter compares it
// (lines in capitals, as wide as the text field) and what a line of the search's list shows
// (the item's address, subject and title). A word is looked up as the terms that can hold it,
// the items holding those terms, and for a word with more than letters and digits in it the
// text of each such item; the items listed need not be read. The index is derived: made from
// the group's files, never written to by anything else, and made again whole (a new file, then
// renamed over the old) when any of the group's content files changed since, or brought up to
// date in place after a maintenance run (updateWordIndex).
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "lib/item/item.h"
#include "lib/words/search_result.h"
#include "lib/block.h"
#include "lib/store/index_maintenance.h"

namespace lume::words {

// The word index's file for the group loaded into the block.
std::filesystem::path wordIndexPath(SharedBlock& b);

// What the group's content files look like now: name, size and time of change of each, one
// line each. The index holds the stamp it was made from; another stamp makes it stale. A file
// is named by its drive and name ("C:XRTEXT.001"; a file of the group's folder that no drive
// of the group is set to by its name alone), so that a library copied or restored elsewhere
// with its files' times keeps its index.
std::string groupStamp(SharedBlock& b);

// A stamp an index holds, in the form groupStamp gives now: one that names its files by their
// full paths has each file of a folder the group uses now named by that folder's drive, and
// the make-up of an index this program reads as its own is named as its own.
std::string comparableStamp(SharedBlock& b, const std::string& stored);

// The index is there and was made from the group's files as they are now.
bool wordIndexIsCurrent(SharedBlock& b);

// Makes the index again from the group's items. Empty, or why it could not be made (the old
// index, if any, is left as it was).
Str rebuildWordIndex(SharedBlock& b);

// An existing index brought up to date after the group changed (the maintenance, after its
// run), and what the run's summary says of it.
struct WordIndexUpkeep {
    bool present = false;  // the group had an index
    bool current = false;  // it is current now
    Str note;              // for the summary; empty when there is nothing to say
};

// Up to this many items an index that cannot be brought up to date in place is made again whole
// at once (about a second); above, it is left stale for the next word search to make again.
inline constexpr std::size_t kQuickRemakeItems = 20000;

// What a maintenance run did to the items the index names, for the update after it: the files
// the run opened for writing as they were before it (the only files it can have changed), and
// the items the run's merge named (with their first alternate-subject records); the run names
// no other item and takes out only entries already marked deleted. With it, when nothing else
// changed the INDEX floppies since the index was made (the stamp of now, those files' lines
// put back as they were, names them as the index's stamp does), the update reads only those
// items and the items of the TEXT floppies whose files changed.
struct IndexChanges {
    bool given = false;
    std::vector<store::MaintenanceReport::FileBefore> opened;
    std::vector<std::pair<ItemId, Int>> named;
};

// The names the stamp gives files of the group ("C:XRKEYS.002"), one for each file; empty for
// a file it does not name.
std::vector<std::string> stampNames(SharedBlock& b, const std::vector<std::filesystem::path>& files);

// Brings the index of the group loaded into the block up to date: in place, one transaction,
// from the items of the TEXT floppies whose files changed and the items the index gained or
// lost; when that cannot be done, made again whole for a group of at most kQuickRemakeItems
// items, otherwise left stale. A group without an index gets none.
WordIndexUpkeep updateWordIndex(SharedBlock& b, const IndexChanges* changes = nullptr);

// The same two for a program that has the group loaded its own way (the maintenance) or not at
// all (the builder): the group is read into a block of its own through the installed platform.
// A program that held the group's Open lock holds it again afterwards.
Str makeWordIndexOf(const Str& group);
WordIndexUpkeep updateWordIndexOf(const Str& group, const IndexChanges* changes = nullptr);

// The items whose text holds the word (in capitals), in TEXT floppy and record order. Served
// from the word index, made again first when stale, with each hit's subject and title; when it
// is stale and cannot be made again every item is read instead, with a notice saying why (and
// so, without a notice, for a word with no letter or digit in it).
SearchResult searchWord(SharedBlock& b, const Str& word);

}  // namespace lume::words
