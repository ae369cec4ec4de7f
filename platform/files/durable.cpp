#include "platform/files/durable.h"

#include "platform/files/no_links.h"
#include "platform/files/disk_failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

namespace lume {
namespace {

// Returns a reference so that one accessor serves reading and setting. A static inside a function
// is built on first use, whatever order other statics start in.
WriteGuard*& guardSlot() {
    static WriteGuard* g = nullptr;
    return g;
}

long long& flushCount() {
    static long long n = 0;
    return n;
}

std::function<void(const DiskStep&)>& hookSlot() {
    static std::function<void(const DiskStep&)> h;
    return h;
}
bool hookSet = false;

FileResult writeAll(int fd, std::string_view bytes) {
    diskStep({.kind = DiskStepKind::Write, .fd = fd, .offset = 0, .length = static_cast<long long>(bytes.size())});
    return pwriteAll(fd, bytes, 0);
}

}  // namespace

FileResult pwriteAll(int fd, std::string_view bytes, long long offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + static_cast<long long>(done)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return diskFailed(fd, errno);
        }
        if (n == 0) return diskFailed(fd, EIO);
        done += static_cast<std::size_t>(n);
    }
    return FileResult::Ok;
}

// Hands back the previous guard so a caller can restore it later. Ownership stays with the caller.
WriteGuard* setWriteGuard(WriteGuard* guard) {
    WriteGuard* old = guardSlot();
    guardSlot() = guard;
    return old;
}

WriteGuard* writeGuard() { return guardSlot(); }

FileResult guardWrite(int fd, long long offset, long long len) {
    diskStep({.kind = DiskStepKind::Write, .fd = fd, .offset = offset, .length = len});
    if (WriteGuard* g = guardSlot()) return g->beforeWrite(fd, offset, len);
    return FileResult::Ok;
}

void setDiskStepHook(std::function<void(const DiskStep&)> hook) {
    hookSlot() = std::move(hook);
    hookSet = static_cast<bool>(hookSlot());
}

void diskStep(const DiskStep& step) {
    if (hookSet) hookSlot()(step);
}

long long diskFlushes() { return flushCount(); }
void countFlush() { ++flushCount(); }

FileResult syncFile(int fd) {
    diskStep({.kind = DiskStepKind::FlushFile, .fd = fd});
    countFlush();
    if (::fsync(fd) != 0) return diskFailed(fd, errno);
    return FileResult::Ok;
}

FileResult syncPath(const std::filesystem::path& path) {
    FileResult why = FileResult::Ok;
    int fd = openNoLinks(path, O_RDONLY | O_NOCTTY | O_NONBLOCK, 0, why);
    if (fd < 0) return why;
    FileResult r = syncFile(fd);
    ::close(fd);
    return r;
}

FileResult syncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return resultFromErrno(errno);
    diskStep({.kind = DiskStepKind::FlushFolder, .fd = fd, .path = &folder});
    countFlush();
    // Some file systems cannot flush a folder; the rename itself has still been made.
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0 && err != EINVAL && err != EROFS) return diskFailedAt(folder.empty() ? "." : folder, err);
    return FileResult::Ok;
}

FileResult renameUnflushed(const std::filesystem::path& from, const std::filesystem::path& to) {
    diskStep({.kind = DiskStepKind::Rename, .path = &from, .to = &to});
    if (::rename(from.c_str(), to.c_str()) != 0) return diskFailedAt(to, errno);
    return FileResult::Ok;
}

FileResult renameDurably(const std::filesystem::path& from, const std::filesystem::path& to) {
    FileResult r = renameUnflushed(from, to);
    if (r == FileResult::Ok) r = syncFolder(to.parent_path());
    if (r == FileResult::Ok && from.parent_path() != to.parent_path()) r = syncFolder(from.parent_path());
    return r;
}

FileResult removeUnflushed(const std::filesystem::path& path) {
    diskStep({.kind = DiskStepKind::Remove, .path = &path});
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return resultFromErrno(errno);
    return FileResult::Ok;
}

FileResult removeDurably(const std::filesystem::path& path) {
    diskStep({.kind = DiskStepKind::Remove, .path = &path});
    if (::unlink(path.c_str()) != 0) {
        if (errno == ENOENT) return FileResult::Ok;
        return resultFromErrno(errno);
    }
    return syncFolder(path.parent_path());
}

FileResult truncateGuarded(int fd, long long size) {
    struct stat st {};
    if (size < 0) return FileResult::BadRecordNumber;
    if (::fstat(fd, &st) != 0) return resultFromErrno(errno);
    const long long old = static_cast<long long>(st.st_size);
    if (old <= size) return FileResult::Ok;
    if (FileResult r = guardWrite(fd, size, old - size); r != FileResult::Ok) return r;
    diskStep({.kind = DiskStepKind::Truncate, .fd = fd, .offset = size});
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return diskFailed(fd, errno);
    return FileResult::Ok;
}

FileResult replaceFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path fresh = path;
    fresh += ".new";
    diskStep({.kind = DiskStepKind::Create, .path = &fresh});
    // A "<name>.new" left by a replacement cut off is ours to remove; one that is a link or a
    // pipe planted there is never written through.
    if (::unlink(fresh.c_str()) != 0 && errno != ENOENT && errno != EISDIR) return diskFailedAt(fresh, errno);
    FileResult why = FileResult::Ok;
    int fd = openNoLinks(fresh, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0666, why);
    if (fd < 0) return why;
    FileResult r = writeAll(fd, bytes);
    if (r == FileResult::Ok) r = syncFile(fd);
    ::close(fd);
    if (r == FileResult::Ok) r = renameDurably(fresh, path);
    if (r != FileResult::Ok) ::unlink(fresh.c_str());
    return r;
}

FileResult readWholeFile(const std::filesystem::path& path, std::string& out, long long cap) {
    FileResult why = FileResult::Ok;
    // O_NONBLOCK: the open of a pipe planted under the name does not wait for a writer.
    int fd = openNoLinks(path, O_RDONLY | O_NOCTTY | O_NONBLOCK, 0, why);
    if (fd < 0) {
        out.clear();
        return why;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        out.clear();
        return FileResult::BadName;
    }
    if (st.st_size > cap) {
        ::close(fd);
        out.clear();
        return FileResult::TooLarge;
    }
    // Read straight into the string's own storage, which a caller reading one file after
    // another keeps: only bytes beyond its present size are zeroed first, and no fresh pages
    // are touched for a file no larger than the last. One byte more than the file held when
    // it was looked at shows that it grew while it was read.
    std::size_t have = 0;
    std::size_t want = static_cast<std::size_t>(st.st_size) + 1;
    // Room for a somewhat larger file next time, made afresh: the old bytes are not kept.
    if (want > out.capacity()) {
        out.clear();
        out.reserve(want + want / 4);
    }
    out.resize(want);
    for (;;) {
        if (have == want) {
            // A file that grows while it is read is held to the cap all the same.
            if (static_cast<long long>(have) > cap) {
                ::close(fd);
                out.clear();
                return FileResult::TooLarge;
            }
            want = std::min<std::size_t>(2 * want, static_cast<std::size_t>(cap) + 1);
            out.resize(want);
        }
        const ssize_t n = ::pread(fd, out.data() + have, want - have, static_cast<off_t>(have));
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            out.clear();
            return resultFromErrno(err);
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (static_cast<long long>(have) > cap) {
        out.clear();
        return FileResult::TooLarge;
    }
    out.resize(have);
    return FileResult::Ok;
}

}  // namespace lume
