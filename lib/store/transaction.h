// A change to a File Group that touches more than one record, made all or nothing.
//
// While a transaction is active every write this program makes to a record file passes its
// guard (platform/files/durable.h): before the first byte of a range is overwritten, the old
// bytes (and, at a file's first write, its drive letter, name and old size) are appended to
// the group's rollback journal and flushed. Only the group's own files, reached through the
// drives, are written: any other write is refused. The first such write also sets the group's
// power-down flag PWRDN to "Y". Commit flushes every file written (and the folder of each
// outside the journal's, where a file the change made would otherwise have no name on the disk
// once the journal is gone), sets PWRDN back to what it was (unless the change wrote the flag
// itself: then it stays as written) and removes the journal;
// rollback puts every old byte back. A process ended at any instant leaves the journal, and
// whoever opens the group next rolls it back (recoverGroup): the old state, never half of one.
// PWRDN then stays "Y", so the menu asks its power-down question.
//
// The transaction holds the group's Writing lock from begin to end (a second writer is told)
// and keeps each file it wrote locked for writing until the end, so that no reader of another
// program opens a file half changed. Files the program has open read-only are reopened for
// writing under their file numbers with openForWriting, and read-only again at the end.
#pragma once
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lib/block.h"
#include "lib/store/group_lock.h"
#include "lib/store/group_place.h"
#include "lib/store/journal.h"
#include "platform/files/durable.h"
#include "platform/files/file_lock.h"
#include "platform/files/result.h"

namespace lume::store {

// How long a change waits for another program's lock before it tells the user.
inline constexpr std::chrono::milliseconds kWriteWait{2000};

class Transaction : private WriteGuard {
public:
    Transaction() = default;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();  // rolls back what was not committed

    // Rolls back a journal left by a cut-off save first. Locked: another program is changing
    // the group (or a transaction of this program is already active).
    FileResult begin(const GroupPlace& place);
    bool active() const { return active_; }

    // The file open under `number` in the program's file table, closed and opened again for
    // reading and writing (Locked when another program has it open); read-only again at the
    // end of the transaction when it is still open under that number.
    FileResult openForWriting(int number);

    FileResult commit();
    // Puts every byte written back; PWRDN as it was before.
    void rollback();

    // Why the last failing call failed, in words for a message box.
    const Str& problem() const { return problem_; }
    // What the change wrote so far (for the tests, the trace and the benchmarks): files, bytes
    // of data, bytes of journal. They stay readable after the end of the change.
    std::size_t filesWritten() const { return filesCount_; }
    long long dataBytes() const { return dataBytes_; }
    long long journalBytes() const { return journalBytes_; }

    // The same counts of the last transaction of this program that ended (committed or rolled
    // back), for a change made inside a writer.
    struct Counts {
        std::size_t files = 0;
        long long dataBytes = 0, journalBytes = 0;
        bool committed = false;
    };
    static Counts lastEnded();

private:
    struct Touched {
        std::uint32_t index = 0;
        int fd = -1;            // a descriptor of our own, for flushing
        FileLock pin;           // keeps the file locked for writing to the end
        long long oldSize = 0;
        std::filesystem::path folder;  // where its name is, flushed at the commit
        std::vector<std::pair<long long, long long>> saved;  // ranges journaled, [from, to)
    };
    struct Reopened {
        int number = 0;
        std::filesystem::path path;
        int recordLength = 0;
    };

    FileResult beforeWrite(int fd, long long offset, long long len) override;
    FileResult startJournal();
    FileResult append(const std::string& entry);
    FileResult setPowerDown(char flag);
    void finish();
    void restoreReadOnly();

    bool active_ = false;
    bool inGuard_ = false;
    GroupPlace place_;
    GroupLock writing_;
    WriteGuard* previousGuard_ = nullptr;
    int journalFd_ = -1;
    Journal journal_;
    std::map<std::pair<unsigned long long, unsigned long long>, std::unique_ptr<Touched>> files_;
    std::vector<Reopened> reopened_;
    char powerDownBefore_ = 'N';
    bool powerDownSet_ = false;
    bool powerDownWritten_ = false;  // the change wrote the flag's byte of the reference file
    bool committing_ = false;
    std::size_t filesCount_ = 0;
    long long dataBytes_ = 0, journalBytes_ = 0;
    Str problem_;
};

// What the next opener of a group does first: when a journal was left by a cut-off save, and
// no program is saving, the change is rolled back. Costs one look at the folder otherwise.
struct Recovery {
    FileResult result = FileResult::Ok;  // Locked: another program is saving right now
    bool rolledBack = false;
    Str problem;
    // The journal is no journal (Journal::damaged) or cannot be trusted (`untrusted` says what
    // it names): nothing was put back, and the journal is left as it was found for the
    // check-and-repair program (result IoError).
    bool journalDamaged = false;
    Str untrusted;
};
Recovery recoverGroup(const GroupPlace& place, std::chrono::milliseconds wait = kWriteWait);

// What stands in the group's folder as its journal, looked at without changing anything (for
// the check): none, a journal a rollback would apply, or one it would refuse.
struct JournalLook {
    bool present = false;
    bool damaged = false;
    Str untrusted;   // what it names that cannot be trusted ("it names ...")
    Str problem;     // a file it names that cannot be looked at, with the reason
};
JournalLook lookAtJournal(const GroupPlace& place);

}  // namespace lume::store
