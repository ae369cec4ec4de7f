// One TEXT floppy taken apart for the check and repair of its group: its text and
// key-extension files read whole, every chain walked from its title with a bound, the free
// lists followed, and in memory the files as they should be: back links and headers put
// right, a forward link that leads nowhere reconnected to the record whose back link names
// it, key-extension chains cut where they leave the file or run in a circle, free lists
// rebuilt, key-extension records that no subject reaches any more given back to them. An
// item that cannot be read to its end is kept as far as it could be read (for the salvage
// file), its records marked deleted so that nothing points at them, and it is left out of the
// index. Nothing here reads or writes a file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/block.h"
#include "lib/record_formats.h"
#include "lib/store/index_maintenance_plan.h"

namespace lume::store {

// One problem found, in words: the file as the group names it, the record (0 when the
// problem is not of one record), and what is wrong.
struct GroupProblem {
    Str file;
    long record = 0;
    Str what;
};
Str problemLine(const GroupProblem& p);

// A whole item. The keys the index should hold for it are its floppy's keys
// firstKey .. firstKey + keyCount - 1 (TextFloppyScan::key); its title's text, trimmed, is
// the floppy's (TextFloppyScan::titleText).
struct ScannedItem {
    Int title = 0, firstAlternate = 0;
    std::uint32_t firstKey = 0, keyCount = 0;
    std::uint32_t titleAt = 0, titleLength = 0;  // of TextFloppyScan::titles
};

// What could be read of an item (or of records belonging to none) that cannot be mended.
struct SalvagedItem {
    int floppy = 0;
    Int first = 0;     // its first record
    Str subject, title;
    std::vector<Str> lines;
    Str why;
};

struct TextFloppyScan {
    int floppy = 0;
    Str textName, extName;     // as the group names them ("C:XRTEXT.001")
    bool extThere = false;
    // Whether the files as the repair leaves them differ from what was read, and then those
    // files (whole records); empty when a file stays as it is.
    bool textChanged = false, extChanged = false;
    std::string fixedText, fixedExt;
    std::vector<ScannedItem> items;
    std::string titles;        // the items' title texts, one after the other
    std::string_view titleText(const ScannedItem& it) const { return std::string_view(titles).substr(it.titleAt, it.titleLength); }
    std::vector<SalvagedItem> salvaged;
    std::vector<GroupProblem> problems;
    long records = 0, freeRecords = 0;
    long extFreed = 0;         // key-extension records the repair gives back to the free list
    // The index keys of the items, in item order: each its key text (K characters) and this
    // floppy's number as one byte, as an index record holds them; and the key-extension
    // record that carries its rest (0: none).
    int keyLength = 0;         // K + 1
    std::string keyBytes;
    std::vector<Int> keyExtension;
    std::string_view key(std::size_t i) const {
        return std::string_view(keyBytes).substr(i * static_cast<std::size_t>(keyLength), static_cast<std::size_t>(keyLength));
    }
};

// The index entries the items of `f` should have, records of `indexLength` bytes, appended.
void appendItemKeys(const TextFloppyScan& f, int K, int indexLength, std::vector<maintenance::PendingEntry>& into);

struct TextFloppyInput {
    RecordWidths w;
    int floppy = 0;
    int textLength = 0, extLength = 0, indexLength = 0;  // from the file-parameter table
    Str textName, extName;
    // The files as read. The scan mends them where they lie and hands what changed on in its
    // result; the caller reads the next floppy's files into the same strings.
    std::string text, ext;
    bool extThere = false;
    std::vector<Int> titlesNamed;  // title records the index names on this floppy
    // Pointer 3 of the index and pending entries of this floppy, those marked deleted too: the
    // continuation of a subject a Modify replaced stays reached by its deleted entry until the
    // index maintenance gives it back.
    std::vector<Int> extNamed;
};

TextFloppyScan scanTextFloppy(TextFloppyInput& in);

}  // namespace lume::store
