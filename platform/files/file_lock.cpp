/*
 * Holds at most one registry entry per file, keyed by device and inode, which the FileLock objects
 * of this process share by counting users. acquire() makes one non-blocking attempt at a time
 * under the registry mutex and sleeps between attempts with the mutex free; release() lowers the
 * count, and the last user closes the descriptor. A FileLock carries just the key and a flag.
 */
#include "platform/files/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace lume {
namespace {

struct Held {
    int lockFd = -1;  // a duplicate of the first opener's descriptor: it carries the lock
    LockKind kind = LockKind::Shared;
    int users = 0;
};

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::map<std::pair<unsigned long long, unsigned long long>, Held>& registry() {
    static std::map<std::pair<unsigned long long, unsigned long long>, Held> r;
    return r;
}

enum class Try { Got, Busy, Unsupported, Failed };

// The caller holds the registry mutex, so LOCK_NB matters: a blocking call would stall every other
// lock and release in the process. Unsupported is kept apart from Failed because acquire() goes on
// without a lock in that case.
Try tryFlock(int fd, LockKind kind) {
    for (;;) {
        if (::flock(fd, (kind == LockKind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
            return Try::Got;
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return Try::Busy;
        if (errno == ENOLCK || errno == EINVAL || errno == ENOTSUP) return Try::Unsupported;
        return Try::Failed;
    }
}

}  // namespace

// The source gives up its flag, or both destructors would lower the count for one user.
FileLock::FileLock(FileLock&& o) noexcept : held_(o.held_), dev_(o.dev_), ino_(o.ino_) {
    o.held_ = false;
}

FileLock& FileLock::operator=(FileLock&& o) noexcept {
    if (this != &o) {
        release();
        held_ = std::exchange(o.held_, false);
        dev_ = o.dev_;
        ino_ = o.ino_;
    }
    return *this;
}

FileResult FileLock::acquire(int fd, LockKind kind, std::chrono::milliseconds wait) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return resultFromErrno(errno);
    return acquire(fd, static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino), kind, wait);
}

FileResult FileLock::acquire(int fd, unsigned long long dev, unsigned long long ino, LockKind kind,
                             std::chrono::milliseconds wait) {
    // An object counts as one user of one file, so an earlier hold ends first, even if this
    // attempt then fails.
    release();
    const auto key = std::make_pair(dev, ino);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(registryMutex());
            auto& reg = registry();
            auto it = reg.find(key);
            Try t = Try::Got;
            if (it == reg.end()) {
                // flock() belongs to the open file description, which the duplicate shares, so the
                // caller may close fd and the lock stays.
                int lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
                if (lockFd < 0) return resultFromErrno(errno);
                t = tryFlock(lockFd, kind);
                if (t == Try::Got || t == Try::Unsupported) {
                    reg[key] = Held{lockFd, kind, 1};
                } else {
                    ::close(lockFd);
                    if (t == Try::Failed) return FileResult::IoError;
                }
            } else if (it->second.kind == LockKind::Exclusive || kind == LockKind::Shared) {
                ++it->second.users;
            } else {
                // A writer joins readers of this process: the lock must become exclusive,
                // which waits for the readers of other programs.
                t = tryFlock(it->second.lockFd, LockKind::Exclusive);
                if (t == Try::Got || t == Try::Unsupported) {
                    it->second.kind = LockKind::Exclusive;
                    ++it->second.users;
                } else if (t == Try::Failed) {
                    return FileResult::IoError;
                }
            }
            if (t != Try::Busy) {
                held_ = true;
                dev_ = key.first;
                ino_ = key.second;
                return FileResult::Ok;
            }
        }
        // Tested after an attempt, so a wait of 0 still tries once.
        if (std::chrono::steady_clock::now() >= deadline) return FileResult::Locked;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void FileLock::release() {
    if (!held_) return;
    held_ = false;
    std::lock_guard<std::mutex> guard(registryMutex());
    auto& reg = registry();
    auto it = reg.find({dev_, ino_});
    if (it == reg.end()) return;
    // The kind is not lowered here: when a writer leaves a reader behind, users goes from 2 to 1
    // and the entry stays Exclusive.
    if (--it->second.users == 0) {
        ::close(it->second.lockFd);  // the last descriptor of the locked description: unlocks
        reg.erase(it);
    }
}

}  // namespace lume
