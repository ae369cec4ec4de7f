// What the index maintenance makes of the INDEX floppies, worked out in memory before a byte
// is written: the pending entries merged into the floppies they belong to, deleted and
// doubled entries taken out, and floppies grown past their capacity cut into parts.
#pragma once
#include <string>
#include <vector>

#include "lib/block.h"
#include "lib/record_formats.h"

namespace lume::store::maintenance {

// An index entry as the maintenance moves it: its sort key and the record it is written as.
struct KeyedEntry {
    Str key;             // K + 1 bytes: key text, TEXT floppy byte (the index's order)
    Int title = 0;       // pointer 1; -4 marks an entry deleted
    Int alternates = 0;  // pointer 2
    Int extension = 0;   // pointer 3
    Int textFloppy = 0;
    std::string record;  // the bytes of its index record
    bool fromPending = false;
};

// An index record taken as the maintenance moves it.
KeyedEntry keyedEntry(const IndexLayout& layout, std::string record);

// One INDEX floppy: its table entry and what its index holds, in key order.
struct Floppy {
    Str name;                // the table entry's one-character name
    int volume = 0;          // its INDEX floppy number
    Str low, high;           // the table's lowest and highest key, K characters
    std::string header;      // record 1 and record 2 of its file, kept as they are
    std::string lowerBound;
    std::vector<KeyedEntry> entries;
    // A floppy the run only looked at, its entries not taken apart (nothing comes to it and
    // nothing of it goes): how many entries it holds and the key texts of its first and last.
    bool looked = false;
    long heldEntries = 0;
    Str firstKey, lastKey;
    long count() const { return looked ? heldEntries : static_cast<long>(entries.size()); }
    long tableEntries = -1;  // the entries the index floppy table counts for it (IXN1 - 3)
    // A floppy looked at that pending entries go to, its entries kept as the bytes of its file
    // (exactly as a run writes it): the file's bytes, and what the merge makes of them.
    const std::string* fileBytes = nullptr;
    std::string fresh;
    bool held() const { return looked && fileBytes != nullptr; }
};

struct PendingEntry {
    int indexFloppy = 0;     // the floppy the entry's first byte names
    KeyedEntry entry;        // converted to an index record
};

// An item a merged entry names: its TEXT floppy, title record and first alternate-subject record.
struct NamedItem {
    int textFloppy = 0;
    Int title = 0, firstAlternate = 0;
};

struct MergeCounts {
    long merged = 0, dropped = 0, duplicates = 0;
    std::vector<KeyedEntry> deleted;  // the entries taken out as deleted, for the reclaim
    std::vector<NamedItem> named;     // the items of the entries merged, once each
};

// Which floppy (a position in `floppies`, which are in key order) a pending key text goes to:
// the one whose entries hold its key text in their range; between two floppies the one its
// first byte names when that is either of them, otherwise the later one when the key's lead
// word occurs in that floppy's lowest key (as INDEX floppy selection chooses).
std::size_t floppyFor(const std::vector<Floppy>& floppies, const Str& keyText, int namedVolume, int K);

// How many of the pending entries (those not marked deleted) go to each floppy.
std::vector<long> incomingCounts(const std::vector<Floppy>& floppies, const std::vector<PendingEntry>& pending, int K);

// Every floppy's entries with the pending entries merged in, key order kept (an entry equal
// to one already there goes after it), deleted entries (-4) and doubles (same key, same title
// record) taken out. A floppy only looked at is left as it is: nothing may go to it.
// A floppy whose entries are held as its file's bytes gets its pending entries put in among
// them, in the same places and with the same doubles left out, and its `fresh` bytes are those
// the file would be written as from the merged entries (records of `length` bytes, `layout`).
MergeCounts merge(std::vector<Floppy>& floppies, std::vector<PendingEntry> pending, int K, const IndexLayout& layout = {},
                  int length = 0);

// The entries of one floppy cut into as few parts as keep each within `maxEntries`, cut only
// where the key text (its first K bytes) changes, the parts as even as the cuts allow. A key
// text with more entries than `maxEntries` gets a part of its own, larger than the limit:
// `oversized` names it.
std::vector<std::vector<KeyedEntry>> splitEntries(const std::vector<KeyedEntry>& entries, long maxEntries, int K,
                                                  std::vector<Str>& oversized);

}  // namespace lume::store::maintenance
