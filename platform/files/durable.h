// The steps by which a change reaches the disk, in one place: every write of a record file,
// every flush, rename and removal made to keep a File Group whole passes through here.
//
// - A write guard, when one is set, sees every write before it is made (the file, the byte
//   range) and may refuse it; the rollback journal of a change is kept this way, so that no
//   byte of a group file is overwritten before its old contents are safe on disk.
// - A disk-step hook, when one is set, is called before every write, flush, rename and
//   removal, and told what the step is. The crash tests end a child process there at its Nth
//   step and show that the next start brings the group back whole; the power-cut test notes
//   what each step leaves unflushed, to lay out what a cut of the power could leave.
// - Whole files are replaced by writing a new file beside the old one, flushing it, renaming
//   it over the old one and flushing the folder: a reader, or a start after a crash, finds the
//   old file or the new one, never a mixture.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/files/result.h"

namespace lume {

class WriteGuard {
public:
    virtual ~WriteGuard() = default;
    // Called before `len` bytes are written at byte `offset` of the file open as `fd`. A result
    // other than Ok refuses the write (it is not made, and the writer reports the result).
    virtual FileResult beforeWrite(int fd, long long offset, long long len) = 0;
};

// One guard for the process at a time; nullptr removes it. Returns the guard it replaced.
WriteGuard* setWriteGuard(WriteGuard* guard);
WriteGuard* writeGuard();
// What the record-file layer calls before each write: the disk-step hook, then the guard.
FileResult guardWrite(int fd, long long offset, long long len);

// One step by which a change reaches the disk, as the disk-step hook is told of it. Nothing is
// copied: the paths are the caller's, valid for the call only.
enum class DiskStepKind {
    Write,        // fd, offset (-1: where the file stands), length
    Truncate,     // fd cut to `offset` bytes
    FlushFile,    // fd's data (fsync or fdatasync)
    FlushFolder,  // fd, path: the folder's names
    Create,       // path: a new file made (or an old one emptied)
    MakeFolder,   // path: a new folder made (for a folder of a made-up name, its pattern)
    Rename,       // path to `to`
    Remove,       // path: a file's name
    RemoveTree,   // path: a folder and everything in it
};
struct DiskStep {
    DiskStepKind kind = DiskStepKind::Write;
    int fd = -1;
    const std::filesystem::path* path = nullptr;
    const std::filesystem::path* to = nullptr;
    long long offset = -1, length = -1;
};

// The hook called before every disk step; an empty function removes it. Without one a step
// costs a test of one flag.
void setDiskStepHook(std::function<void(const DiskStep&)> hook);
void diskStep(const DiskStep& step);
// Flushes this program made so far (syncFile, syncFolder, and the journal's data flushes), for
// the benchmarks.
long long diskFlushes();
void countFlush();

// Flushes a file's data (and, for a new file, the folder entry: see syncFolder) to the disk.
FileResult syncFile(int fd);
FileResult syncPath(const std::filesystem::path& path);
// Flushes a folder, so that files created, renamed or removed in it stay so after a crash.
FileResult syncFolder(const std::filesystem::path& folder);
// rename(), unlink() and ftruncate() as disk steps, each flushed where it must be.
FileResult renameDurably(const std::filesystem::path& from, const std::filesystem::path& to);
FileResult removeDurably(const std::filesystem::path& path);
// The same steps with no flush of their folders, for a run of them that is flushed once at its
// end (syncFolder of each folder they changed) before anything counts on them: a cut before
// that flush may have kept any of them or none.
FileResult renameUnflushed(const std::filesystem::path& from, const std::filesystem::path& to);
FileResult removeUnflushed(const std::filesystem::path& path);
// Cuts the file open as `fd` to `size` bytes. The bytes cut off pass the write guard first,
// as a write over them would, so that a change's journal keeps them and a rollback puts them
// back; a file already no longer than `size` is left alone.
FileResult truncateGuarded(int fd, long long size);

// Writes `bytes` as the whole new content of `path`: a file "<name>.new" beside it (made
// afresh: whatever had that name, a link too, is removed first), flushed, renamed over the
// old one, the folder flushed. On a failure the old file is as it was and
// the new one is removed.
FileResult replaceFile(const std::filesystem::path& path, std::string_view bytes);

// Writes all of `bytes` at byte `offset` of the file open as `fd`, a short write taken up
// again; a refusal is noted with the file (disk_failure.h). The caller has passed the write
// guard or the disk-step hook first, as the write needs.
FileResult pwriteAll(int fd, std::string_view bytes, long long offset);

// Reads a whole small file; NotFound when it is missing, IsLink for a link (never followed),
// BadName for what is no regular file, TooLarge (and nothing read) when it holds more than
// `cap` bytes: no length on the disk decides what is held in memory. The default is for the
// files that are read whole (a group's configuration, its index files, a plan, a journal);
// a caller that knows how large its file can be passes that. The bytes go straight into
// `out`'s storage: a caller reading many files keeps one string for them all.
inline constexpr long long kWholeFileCap = 256LL << 20;
FileResult readWholeFile(const std::filesystem::path& path, std::string& out, long long cap = kWholeFileCap);

}  // namespace lume
