// The names a folder holds, found without regard to the case of a..z, without listing the
// folder at every look: the search asks whether its floppy's files are there for every item it
// shows, and a library folder holds hundreds of files.
//
// A folder's listing is kept per process and listed again when the folder's modification or
// change time (or its identity) differs from the one seen at the listing: adding, removing or
// renaming an entry changes them. A listing taken while the folder's modification time is too
// close to the clock to tell a later change within the same tick (file systems keep times in
// ticks, some in whole seconds) is used for that one look only.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lume {

// The spellings of the entries of `dir` (host names) that read as `cp437Part` without regard
// to case, in name order; empty when there is none or the folder cannot be read.
std::vector<std::string> entriesNamed(const std::filesystem::path& dir, std::string_view cp437Part);

// What tells that a folder's entries may have changed: its identity and its times.
struct FolderStamp {
    unsigned long long dev = 0, ino = 0;
    long long mtime = 0, ctime = 0;
    bool operator==(const FolderStamp&) const = default;
};
// False when the folder cannot be looked at.
bool folderStamp(const std::filesystem::path& dir, FolderStamp& out);
// The stamp's modification time lies far enough behind the clock that any later change of
// the folder's entries shows in the stamp (see entriesNamed).
bool stampSettled(const FolderStamp& stamp);

}  // namespace lume
