// Advisory locks on open files, so that two programs working on one File Group at once take
// turns instead of mixing their writes. A reader holds a shared lock while its file is open, a
// writer an exclusive one. Locks are flock() locks on the file (not on a byte range).
//
// Inside one process the same file may be open several times (under two file numbers, or as
// a text file and a record file): the lock is taken once per file and shared, so a program
// never waits for itself. A shared lock is turned into an exclusive one when a writer of the
// same process joins, and stays exclusive until the last user lets go.
//
// A lock another program holds is waited for up to a bound, then the open fails with
// FileResult::Locked: never a hang. On a file system without flock() the file is used unlocked.
#pragma once
#include <chrono>

#include "platform/files/result.h"

namespace lume {

enum class LockKind { Shared, Exclusive };

// How long an open waits for another program's lock before it gives up.
inline constexpr std::chrono::milliseconds kDefaultLockWait{2000};

class FileLock {
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    FileLock(FileLock&& o) noexcept;
    FileLock& operator=(FileLock&& o) noexcept;
    ~FileLock() { release(); }

    // Locks the file open as fd (the descriptor may be closed before the lock is released).
    FileResult acquire(int fd, LockKind kind, std::chrono::milliseconds wait = kDefaultLockWait);
    // The same for a file whose device and inode the caller has just read (fstat).
    FileResult acquire(int fd, unsigned long long dev, unsigned long long ino, LockKind kind,
                       std::chrono::milliseconds wait = kDefaultLockWait);
    void release();
    bool held() const { return held_; }

private:
    bool held_ = false;
    unsigned long long dev_ = 0, ino_ = 0;
};

}  // namespace lume
