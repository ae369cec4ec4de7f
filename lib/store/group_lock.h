// The lock of a whole File Group, held on its lock file (group_place.h) with byte-range locks
// of the open file (they end with the process, and a second open in the same process is told
// like another program):
//
// - Open: shared, by every program that has the group open (the menu, the search, the
//   maintenance programs). The builder cannot replace the files under them.
// - Writing: exclusive, for a change in progress (a transaction). A second writer is told,
//   and a journal found while no writer holds this lock was left by a cut-off save.
// - Replacing: both bytes exclusive, for the builder putting a new group in place: refused
//   while any program has the group open or is writing.
//
// A lock held elsewhere is waited for up to the bound given, then refused with Locked: never
// a hang.
#pragma once
#include <chrono>

#include "lib/store/group_place.h"
#include "platform/files/result.h"

namespace lume::store {

enum class GroupLockKind { Open, Writing, Replacing };

class GroupLock {
public:
    GroupLock() = default;
    GroupLock(const GroupLock&) = delete;
    GroupLock& operator=(const GroupLock&) = delete;
    GroupLock(GroupLock&& o) noexcept;
    GroupLock& operator=(GroupLock&& o) noexcept;
    ~GroupLock() { release(); }

    FileResult acquire(const GroupPlace& place, GroupLockKind kind,
                       std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The Open lock of the group the running program works on: taken by each program at its start
// and when it changes group, held until it ends or hands over. A builder replacing the
// group's files at that moment is waited for up to `wait`.
FileResult holdGroupOpen(const GroupPlace& place, std::chrono::milliseconds wait = std::chrono::milliseconds(2000));
void releaseGroupOpen();
// This program holds the Open lock of that group.
bool holdsGroupOpen(const GroupPlace& place);

}  // namespace lume::store
