#include "lib/store/group_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/files/no_links.h"

namespace lume::store {
namespace {

// Two separate bytes, so that a writer and the programs that merely have the group open do not
// shut each other out; Replacing locks both as one range and so collides with either.
constexpr off_t kOpenByte = 0, kWritingByte = 1;

bool lockRange(int fd, short type, off_t start, off_t len) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = start;
    l.l_len = len;
    // Locks of the open file demand a zero pid; another value fails with EINVAL, which acquire
    // takes for a file system without such locks.
    l.l_pid = 0;
    return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

bool take(int fd, GroupLockKind kind) {
    switch (kind) {
    case GroupLockKind::Open: return lockRange(fd, F_RDLCK, kOpenByte, 1);
    case GroupLockKind::Writing: return lockRange(fd, F_WRLCK, kWritingByte, 1);
    case GroupLockKind::Replacing: return lockRange(fd, F_WRLCK, kOpenByte, 2);
    }
    return false;
}

}  // namespace

GroupLock::GroupLock(GroupLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }

GroupLock& GroupLock::operator=(GroupLock&& o) noexcept {
    if (this != &o) {
        release();
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

FileResult GroupLock::acquire(const GroupPlace& place, GroupLockKind kind, std::chrono::milliseconds wait) {
    release();
    if (!place.valid()) return FileResult::NotFound;
    // Never through a link: a lock file made through a dangling one would lie outside the drives.
    FileResult why = FileResult::Ok;
    int fd = openNoLinks(place.lockFile, O_RDWR | O_CREAT | O_NOCTTY | O_NONBLOCK, 0666, why);
    if (fd < 0 && why != FileResult::IsLink) fd = openNoLinks(place.lockFile, O_RDONLY | O_NOCTTY | O_NONBLOCK, 0, why);
    if (fd < 0) return why;
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (take(fd, kind)) {
            fd_ = fd;
            return FileResult::Ok;
        }
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
            // A file system without these locks: the group is used unlocked.
            if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) {
                fd_ = fd;
                return FileResult::Ok;
            }
            const int err = errno;
            ::close(fd);
            return resultFromErrno(err);
        }
        if (std::chrono::steady_clock::now() >= until) {
            ::close(fd);
            return FileResult::Locked;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void GroupLock::release() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor of the open file ends its locks
    fd_ = -1;
}

namespace {
// The Open lock this process holds on its current group: a fact of the process, not a cache.
// A lock on the lock file belongs to the process (a second one of the same kind would only
// stand in its own way), so there is one, whichever reader or program step took it. Readers
// on several threads ask for it and look at it: a mutex keeps the lock and its name together.
struct HeldOpen {
    std::mutex guard;
    GroupLock lock;
    std::filesystem::path lockFile;  // of the group it is held on
};
HeldOpen& openLock() {
    static HeldOpen held;
    return held;
}
}  // namespace

FileResult holdGroupOpen(const GroupPlace& place, std::chrono::milliseconds wait) {
    HeldOpen& h = openLock();
    const std::lock_guard<std::mutex> hold(h.guard);
    h.lockFile.clear();
    FileResult r = h.lock.acquire(place, GroupLockKind::Open, wait);
    if (r == FileResult::Ok) h.lockFile = place.lockFile;
    return r;
}

void releaseGroupOpen() {
    HeldOpen& h = openLock();
    const std::lock_guard<std::mutex> hold(h.guard);
    h.lock.release();
    h.lockFile.clear();
}

bool holdsGroupOpen(const GroupPlace& place) {
    HeldOpen& h = openLock();
    const std::lock_guard<std::mutex> hold(h.guard);
    return h.lock.held() && place.valid() && h.lockFile == place.lockFile;
}

}  // namespace lume::store
