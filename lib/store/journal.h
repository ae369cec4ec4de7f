// The rollback journal of a change (XRSAVE.JNL beside the group reference file): the group it
// belongs to; for every file the change writes, its drive letter, its name in that drive's
// folder and its size before the change; for every range it overwrites, the bytes that stood
// there before. Each entry carries its own checksum and is flushed to the disk before the
// write it guards is made, so a journal cut off at any byte still restores every write that
// was made: entries are read up to the first one that is incomplete or damaged, and anything
// after it was never written to a data file.
//
// A journal names files by drive and name, never by a path of the host, so that a library
// copied or moved elsewhere is rolled back where it now is, and nothing a journal says can
// reach a file outside the library's drives. A journal is only applied when everything it
// says holds (openJournalFiles): the group is the group it is found in, each file is one the
// group's changes write, present, a regular file reached without a link, named once, and each
// size and range is one that file can have had. Anything else leaves it as found.
//
// Rolling back puts the ranges back, last first (so that where ranges overlap the oldest
// bytes win), cuts every file that grew back to its old size, and flushes them. Doing it again
// after a crash half-way does the same. It never creates, removes or grows a file past its
// old size.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/block.h"
#include "platform/files/result.h"

namespace lume {
class Drives;
}

namespace lume::store {

// The largest journal a change writes, and the largest one read: more than any change of a
// group's files needs, and a bound on what a damaged or crafted journal makes a reader hold.
inline constexpr long long kMaxJournalBytes = 256LL << 20;
// The most old bytes one range entry holds: a longer write is journaled in several.
inline constexpr std::uint32_t kMaxJournalRange = 64u << 20;

struct JournalFile {
    char drive = 0;    // A..Z; 0 in a journal of the first version, whose name is a host path
    std::string name;  // the name in the drive's folder, as spelt on the disk ("XRTEXT.001")
    long long oldSize = 0;
};
struct JournalRange {
    std::uint32_t file = 0;  // index into files
    long long offset = 0;
    std::string bytes;
};
struct Journal {
    int version = 0;
    Str group;  // the abbreviation of the group whose change it guards (version 2)
    std::vector<JournalFile> files;
    std::vector<JournalRange> ranges;
    // The file's beginning is not a journal's, nor what a journal cut off in its first append
    // leaves (a beginning of the header, or zeros): the journal itself is damaged, and what
    // it guarded cannot be put back.
    bool damaged = false;
    // What makes a journal that reads as one untrustworthy ("it names ..."): not applied.
    Str untrusted;
};

// The bytes of a journal's beginning and of each entry, as appended.
std::string journalHeader(const Str& group);
std::string journalFileEntry(std::uint32_t index, const JournalFile& f);
std::string journalRangeEntry(const JournalRange& r);

// Reads what a journal holds up to its first incomplete or damaged entry. A file cut off
// before its header was whole reads as an empty journal (nothing was written yet); any other
// file whose beginning is not a journal's reads as an empty journal marked damaged. The
// journal is opened without following a link and read only when it is a regular file within
// kMaxJournalBytes; a journal of another group, or a link, is marked untrusted.
FileResult readJournal(const std::filesystem::path& path, const Str& group, Journal& out);

// The files a journal names, resolved through the drives and opened for its rollback (read
// and write, or read-only for a check), one descriptor per file entry; closed when it ends.
struct JournalFiles {
    JournalFiles() = default;
    JournalFiles(const JournalFiles&) = delete;
    JournalFiles& operator=(const JournalFiles&) = delete;
    JournalFiles(JournalFiles&& o) noexcept;
    JournalFiles& operator=(JournalFiles&& o) noexcept;
    ~JournalFiles();

    Str untrusted;                         // what the journal names that cannot be trusted
    FileResult result = FileResult::Ok;    // a file that could not be opened for another reason
    Str failed;                            // that file, as the journal names it
    std::vector<int> fds;
    bool ok() const { return untrusted.empty() && result == FileResult::Ok; }
};
// Checks every entry of the journal of group `group` against the files as they stand. Nothing
// is opened (and ok() is false) unless every entry holds.
JournalFiles openJournalFiles(const Journal& j, const Str& group, const Drives* drives, bool forWriting);

// Whether a change of group `group` journals the file called `name` (any case): the group's
// reference file, display settings, index floppy file, pending-changes index and the index,
// text and key-extension files of its floppies.
bool isJournaledFile(std::string_view name, const Str& group);

// Puts every range back and every file that grew to its old size, flushed, through the
// descriptors of the files (one per file entry, open for writing); the journal file is left
// for the caller to remove. The first failure is the result (the rest is still tried).
FileResult applyJournal(const Journal& j, const std::vector<int>& fds);

}  // namespace lume::store
