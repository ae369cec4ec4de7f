/*
 * Keeps one process-wide record of failed disk calls, a running count and the latest failure,
 * behind a mutex. Both reporting functions go through note(), which updates the record and hands
 * back the matching FileResult, so a caller can report and return in one statement. The text
 * functions work on a copy of the record.
 */
#include "platform/files/disk_failure.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace lume {
namespace {

struct Noted {
    std::mutex m;
    unsigned long long count = 0;
    DiskFailure last;
};

Noted& noted() {
    static Noted n;
    return n;
}

FileResult note(std::filesystem::path path, int err) {
    Noted& n = noted();
    std::lock_guard<std::mutex> g(n.m);
    ++n.count;
    n.last = {std::move(path), err, resultFromErrno(err)};
    return n.last.result;
}

}  // namespace

FileResult diskFailed(int fd, int err) {
    std::error_code ec;
    // Where the link cannot be read, descriptor 7 is noted as "file 7".
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    if (ec) path = "file " + std::to_string(fd);
    return note(std::move(path), err);
}

FileResult diskFailedAt(const std::filesystem::path& path, int err) { return note(path, err); }

unsigned long long diskFailureCount() {
    Noted& n = noted();
    std::lock_guard<std::mutex> g(n.m);
    return n.count;
}

// Returns a copy made under the lock. The count is read under a separate lock, so another thread
// may note a failure between the two calls.
DiskFailure lastDiskFailure() {
    Noted& n = noted();
    std::lock_guard<std::mutex> g(n.m);
    return n.last;
}

std::string systemReason(int err) {
    switch (err) {
        case ENOSPC: return "no space left on the drive";
        case EDQUOT: return "the disk quota is used up";
        case EFBIG: return "the file is too large for the drive";
        case EIO: return "input/output error on the drive";
        case EROFS: return "the drive is read-only";
        case EACCES:
        case EPERM: return "permission denied";
        default: break;
    }
    std::string why = std::strerror(err);
    // The cast matters: tolower() on a negative char is undefined.
    if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    return why;
}

std::string diskFailureText(const DiskFailure& f) {
    struct stat st {};
    const bool folder = ::stat(f.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    const std::string name = folder ? "the folder " + f.path.string() : f.path.filename().string();
    // The name is empty when the path ends in a separator; the whole path stands in.
    return (name.empty() ? f.path.string() : name) + ": " + systemReason(f.error);
}

}  // namespace lume
