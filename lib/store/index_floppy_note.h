// A note beside the INDEX floppies' index files (XRIXSUM.DAT on the index drive) of what the
// last maintenance found in each of them: its size and time of change, how many entries it
// holds and the keys of its first and last. A file whose size and time are still those the
// note gives is as the maintenance left it: exactly as a run writes it, no entry marked
// deleted, none there twice. The next run takes those files from the note with one look at
// each (a stat) instead of reading them through, so a run that a few pending keys reach reads
// only the floppies they fall in.
//
// The note is derived, never the only copy of anything. Every file of it is checked against
// the file itself before it is believed, and a note that is damaged in any way (its checksum,
// its form, a number out of bounds, a size that is not whole records) is not used at all. A
// file changed since (a Delete marks entries in place, a repair writes the index again) has
// another time, and is read. A file whose time of change lay within two seconds of the note's
// making is never noted: a later change in the same tick of the file system's clock could not
// be told from it.
#pragma once
#include <filesystem>
#include <map>
#include <string>

#include "lib/block.h"

namespace lume::store::maintenance {

// What the note says of one floppy's index file.
struct NotedFloppy {
    long long size = 0;
    long long changed = 0;  // time of change, nanoseconds since the epoch
    long entries = 0;
    std::string firstKey, lastKey;  // key fields (keyLength bytes); empty for no entries
};

struct FloppyNote {
    std::map<int, NotedFloppy> floppies;  // by INDEX floppy number
    std::string text;                     // the note as read, empty when there was none fit to use
};

// The note's file for the index files of `folder`, of the group `abbreviation`.
std::filesystem::path floppyNotePath(const std::filesystem::path& folder, const Str& abbreviation);
// The name of the index file of INDEX floppy n in the note's folder ("XRKEYS.002").
std::string indexFileName(const Str& abbreviation, int n);

// The note of the folder, for index records of `length` bytes whose key fields are
// `keyLength` bytes; an empty note when there is none or it cannot be trusted whole.
FloppyNote readFloppyNote(const std::filesystem::path& folder, const Str& abbreviation, int keyLength, int length);

// The size and time of change of a regular file (never through a link); false otherwise.
bool fileLook(const std::filesystem::path& file, long long& size, long long& changed);

// Whether the file is as the note gives it: its size and time are the note's.
bool matchesNote(const NotedFloppy& noted, const std::filesystem::path& file, int length);

// The note's text for these floppies.
std::string floppyNoteText(const Str& abbreviation, int keyLength, int length, const std::map<int, NotedFloppy>& floppies);

// Writes the note (a new file renamed over the old): it is derived, so it is not flushed, and
// one cut off or torn fails its checksum and is not used. False when it could not be written.
bool writeFloppyNote(const std::filesystem::path& folder, const Str& abbreviation, const std::string& text);

// A file's time of change lies far enough behind the clock to be noted (see above).
bool settledForNote(long long changed);

}  // namespace lume::store::maintenance
