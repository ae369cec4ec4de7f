#include "platform/files/durable.h"

#include "platform/files/disk_failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

namespace lume {
namespace {

WriteGuard*& guardSlot() {
    static WriteGuard* g = nullptr;
    return g;
}

long long& flushCount() {
    static long long n = 0;
    return n;
}

std::function<void()>& hookSlot() {
    static std::function<void()> h;
    return h;
}

FileResult writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        diskStep();
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return diskFailed(fd, errno);
        }
        if (n == 0) return diskFailed(fd, EIO);
        done += static_cast<std::size_t>(n);
    }
    return FileResult::Ok;
}

}  // namespace

WriteGuard* setWriteGuard(WriteGuard* guard) {
    WriteGuard* old = guardSlot();
    guardSlot() = guard;
    return old;
}

WriteGuard* writeGuard() { return guardSlot(); }

FileResult guardWrite(int fd, long long offset, long long len) {
    diskStep();
    if (WriteGuard* g = guardSlot()) return g->beforeWrite(fd, offset, len);
    return FileResult::Ok;
}

void setDiskStepHook(std::function<void()> hook) { hookSlot() = std::move(hook); }

void diskStep() {
    if (hookSlot()) hookSlot()();
}

long long diskFlushes() { return flushCount(); }
void countFlush() { ++flushCount(); }

FileResult syncFile(int fd) {
    diskStep();
    countFlush();
    if (::fsync(fd) != 0) return diskFailed(fd, errno);
    return FileResult::Ok;
}

FileResult syncPath(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return resultFromErrno(errno);
    FileResult r = syncFile(fd);
    ::close(fd);
    return r;
}

FileResult syncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return resultFromErrno(errno);
    diskStep();
    countFlush();
    // Some file systems cannot flush a folder; the rename itself has still been made.
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0 && err != EINVAL && err != EROFS) return diskFailedAt(folder.empty() ? "." : folder, err);
    return FileResult::Ok;
}

FileResult renameDurably(const std::filesystem::path& from, const std::filesystem::path& to) {
    diskStep();
    if (::rename(from.c_str(), to.c_str()) != 0) return diskFailedAt(to, errno);
    FileResult r = syncFolder(to.parent_path());
    if (r == FileResult::Ok && from.parent_path() != to.parent_path()) r = syncFolder(from.parent_path());
    return r;
}

FileResult removeDurably(const std::filesystem::path& path) {
    diskStep();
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
    diskStep();
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return diskFailed(fd, errno);
    return FileResult::Ok;
}

FileResult replaceFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path fresh = path;
    fresh += ".new";
    diskStep();
    int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return diskFailedAt(fresh, errno);
    FileResult r = writeAll(fd, bytes);
    if (r == FileResult::Ok) r = syncFile(fd);
    ::close(fd);
    if (r == FileResult::Ok) r = renameDurably(fresh, path);
    if (r != FileResult::Ok) ::unlink(fresh.c_str());
    return r;
}

FileResult readWholeFile(const std::filesystem::path& path, std::string& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return resultFromErrno(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FileResult::BadName;
    }
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return resultFromErrno(errno);
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return FileResult::Ok;
}

}  // namespace lume
