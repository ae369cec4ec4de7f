// The rollback journal of a change (XRSAVE.JNL beside the group reference file): for every
// file the change writes, its size before the change; for every range it overwrites, the
// bytes that stood there before. Each entry carries its own checksum and is flushed to the
// disk before the write it guards is made, so a journal cut off at any byte still restores
// every write that was made: entries are read up to the first one that is incomplete or
// damaged, and anything after it was never written to a data file.
//
// Rolling back puts the ranges back, last first (so that where ranges overlap the oldest
// bytes win), cuts every file to its old size (a file that did not exist is removed),
// flushes them and removes the journal. Doing it again after a crash half-way does the same.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/result.h"

namespace lume::store {

struct JournalFile {
    std::filesystem::path path;
    long long oldSize = -1;  // -1: the file did not exist
};
struct JournalRange {
    std::uint32_t file = 0;  // index into files
    long long offset = 0;
    std::string bytes;
};
struct Journal {
    std::vector<JournalFile> files;
    std::vector<JournalRange> ranges;
    // The file's beginning is not a journal's, nor what a journal cut off in its first append
    // leaves (a beginning of the header, or zeros): the journal itself is damaged, and what
    // it guarded cannot be put back.
    bool damaged = false;
};

// The bytes of a journal's beginning and of each entry, as appended.
std::string journalHeader();
std::string journalFileEntry(std::uint32_t index, const JournalFile& f);
std::string journalRangeEntry(const JournalRange& r);

// Reads what a journal holds up to its first incomplete or damaged entry. A file cut off
// before its header was whole reads as an empty journal (nothing was written yet); any other
// file whose beginning is not a journal's reads as an empty journal marked damaged.
FileResult readJournal(const std::filesystem::path& path, Journal& out);

// Puts every range back and every file to its old size, flushed; the journal file is left for
// the caller to remove. The first failure is the result (the rest is still tried).
FileResult applyJournal(const Journal& j);

}  // namespace lume::store
