#include "lib/store/transaction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

#include "lib/group_files.h"
#include "lib/messages.h"
#include "lib/store/group_replace.h"
#include "platform/files/disk_failure.h"
#include "platform/files/drives.h"
#include "platform/files/file_table.h"
#include "platform/files/record_file.h"
#include "platform/platform.h"

namespace lume::store {
namespace {

Recovery rollBackLeftJournal(const GroupPlace& place);

// What is said of a journal that is no journal (Journal::damaged).
Str damagedJournal(const GroupPlace& place) {
    return "The rollback journal " + place.journal.filename().string() +
           " is damaged: a change cut off earlier cannot be undone. " + kRepairWayOut;
}

// What is said of a journal that names what its group's changes cannot have written.
Str untrustedJournal(const GroupPlace& place, const Str& what) {
    return "The rollback journal " + place.journal.filename().string() + " of the File Group " + place.abbreviation +
           " cannot be trusted: " + what + ". " + kRepairWayOut;
}

// Whether anything stands under the journal's name: a link too, which is never followed.
bool journalThere(const GroupPlace& place) {
    struct stat st {};
    return place.valid() && ::lstat(place.journal.c_str(), &st) == 0;
}

// The counts of the last change this process ended, for the tests, the trace and the
// benchmarks: a fact of the process, kept under a mutex since readers may run on threads of
// their own.
struct LastCounts {
    std::mutex guard;
    Transaction::Counts counts;
};
LastCounts& lastCounts() {
    static LastCounts c;
    return c;
}

// The change this process is saving. Every record-file write of the process passes the one
// write guard (durable.h), so there is one change at a time: a fact of the process, not a
// cache. A reader on another thread that finds a journal asks whether it is this change's.
std::atomic<Transaction*>& activeTransaction() {
    static std::atomic<Transaction*> t{nullptr};
    return t;
}

// The guard is handed a bare descriptor, so the path for the journal is read from the kernel's
// link for it. On failure the path is empty, which beforeWrite turns into IoError.
std::filesystem::path pathOf(int fd) {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
}

// Whether [from, to) lies inside the union of the ranges (kept sorted and joined).
bool covered(const std::vector<std::pair<long long, long long>>& ranges, long long from, long long to) {
    // addRange joins ranges that touch, so a span that is wholly covered lies inside a single
    // range and testing them one at a time is enough.
    for (const auto& [a, z] : ranges)
        if (a <= from && to <= z) return true;
    return false;
}

// Sorts, then joins neighbours that overlap or touch: [0, 10) and [20, 30) with [10, 20) added
// become [0, 30).
void addRange(std::vector<std::pair<long long, long long>>& ranges, long long from, long long to) {
    ranges.emplace_back(from, to);
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<long long, long long>> joined;
    for (const auto& r : ranges) {
        if (!joined.empty() && r.first <= joined.back().second)
            joined.back().second = std::max(joined.back().second, r.second);
        else
            joined.push_back(r);
    }
    ranges = std::move(joined);
}

// Reads with pread, which leaves the descriptor's file position alone for the write about to
// follow. At the file's end it stops early, and out is then shorter than len with the result still
// Ok.
FileResult preadAll(int fd, std::string& out, long long offset, long long len) {
    out.assign(static_cast<std::size_t>(len), '\0');
    std::size_t got = 0;
    while (got < out.size()) {
        ssize_t n = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(offset + static_cast<long long>(got)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return resultFromErrno(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return FileResult::Ok;
}

// The power-down flag is written straight to its byte and flushed: it is not part of the
// change, and a rollback after a crash leaves it "Y" on purpose.
// `written`: set once the byte is changed, flushed or not, so that a failed flush still puts it back.
FileResult writePowerDown(const std::filesystem::path& config, char flag, char* before, bool* written = nullptr) {
    int fd = ::open(config.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? FileResult::Ok : resultFromErrno(errno);  // a group without one
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= kPowerDownOffset) {
        ::close(fd);
        return FileResult::Ok;
    }
    char old = 'N';
    if (::pread(fd, &old, 1, kPowerDownOffset) != 1) old = 'N';
    if (before) *before = old;
    FileResult r = FileResult::Ok;
    if (old != flag) {
        diskStep({.kind = DiskStepKind::Write, .fd = fd, .offset = kPowerDownOffset, .length = 1});
        if (::pwrite(fd, &flag, 1, kPowerDownOffset) != 1) r = diskFailed(fd, errno);
        if (r == FileResult::Ok && written) *written = true;
        if (r == FileResult::Ok) r = syncFile(fd);
    }
    ::close(fd);
    return r;
}

Str words(FileResult r) { return Str(describe(r)); }

// The journal entry of the file open as `fd` (its status `st`): its drive letter (the current
// drive first) and its name in that drive's folder, where that name leads to this very file
// without a link. Empty `why` when found; the file must be one the group's changes write.
Str journalEntryOf(int fd, const struct stat& st, const Str& group, JournalFile& out) {
    const std::filesystem::path name = pathOf(fd).filename();
    const Drives* drives = platform().drives;
    if (name.empty() || !drives) return "a file outside the library's drives cannot be changed.";
    if (!isJournaledFile(name.string(), group))
        return name.string() + " is no file of the File Group " + group + " and cannot be changed with it.";
    for (const char letter : drives->searchOrder()) {
        struct stat there {};
        if (::lstat((drives->directory(letter) / name).c_str(), &there) != 0) continue;
        if (S_ISREG(there.st_mode) && there.st_dev == st.st_dev && there.st_ino == st.st_ino) {
            out.drive = letter;
            out.name = name.string();
            return {};
        }
    }
    return name.string() + " lies outside the library's drives and cannot be changed.";
}

// The name under which the program's file table finds a file it has open: the table takes
// drive names ("C:\SUB\XRTEXT.001"), not the host path the record file keeps.
Str tableName(const std::filesystem::path& path) {
    const Drives* drives = platform().drives;
    if (!drives) return path.string();
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::filesystem::path dir = drives->directory(letter);
        if (dir.empty()) continue;
        // The comparison is by the text of the path alone. A path outside the drive's folder gives
        // an empty result or one that begins with "..", and the next letter is tried.
        const std::filesystem::path rel = path.lexically_relative(dir);
        if (rel.empty() || *rel.begin() == "..") continue;
        Str name = Str(1, letter) + ":";
        for (const auto& part : rel) name += "\\" + part.string();
        return name;
    }
    return path.string();
}

}  // namespace

Transaction::~Transaction() {
    if (active_) rollback();
}

FileResult Transaction::begin(const GroupPlace& place) {
    problem_.clear();
    if (active_ || activeTransaction().load()) {
        problem_ = "Another change is being saved.";
        return FileResult::Locked;
    }
    if (!place.valid()) {
        problem_ = "The File Group's folder cannot be found.";
        return FileResult::NotFound;
    }
    FileResult r = writing_.acquire(place, GroupLockKind::Writing, kWriteWait);
    if (r != FileResult::Ok) {
        problem_ = r == FileResult::Locked ? "Another program is saving changes to this File Group."
                           : r == FileResult::IsLink ? linkProblem(place.lockFile.filename().string())
                                                     : "The File Group cannot be locked: " + words(r) + ".";
        return r;
    }
    place_ = place;
    // A journal no writer holds was left by a cut-off save: put it right first. No change goes
    // over files a cut-off save may have left half-written.
    if (journalThere(place_)) {
        const Recovery left = rollBackLeftJournal(place_);
        if (left.result != FileResult::Ok) {
            problem_ = left.problem;
            writing_.release();
            return left.result;
        }
    }
    active_ = true;
    filesCount_ = 0;
    dataBytes_ = journalBytes_ = 0;
    activeTransaction().store(this);
    previousGuard_ = setWriteGuard(this);
    return FileResult::Ok;
}

FileResult Transaction::openForWriting(int number) {
    FileTable* table = platform().files;
    RecordFile* f = table ? table->record(number) : nullptr;
    if (!active_ || !f) return FileResult::NotOpen;
    if (f->writable()) return FileResult::Ok;
    const std::filesystem::path path = f->path();
    const int length = f->recordLength();
    const bool image = f->imageOn();
    table->close(number);
    RecordOpenOptions o;
    o.access = RecordAccess::ReadWrite;
    o.create = false;
    o.lockWait = kWriteWait;
    FileResult r = table->openRecord(number, tableName(path), length, o);
    if (r != FileResult::Ok) {
        // Back as it was, so that the program can go on reading.
        RecordOpenOptions ro;
        ro.access = RecordAccess::ReadOnly;
        ro.create = false;
        table->openRecord(number, tableName(path), length, ro);
        problem_ = r == FileResult::Locked ? path.filename().string() + " is in use by another program."
                                           : fileProblem(path.filename().string(), r, "opened for writing");
        return r;
    }
    if (image) table->record(number)->setImage(true);
    reopened_.push_back({number, path, length});
    return FileResult::Ok;
}

FileResult Transaction::append(const std::string& entry) {
    std::size_t done = 0;
    while (done < entry.size()) {
        diskStep({.kind = DiskStepKind::Write, .fd = journalFd_, .length = static_cast<long long>(entry.size() - done)});
        ssize_t n = ::write(journalFd_, entry.data() + done, entry.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return diskFailed(journalFd_, errno);
        }
        if (n == 0) return diskFailed(journalFd_, EIO);
        done += static_cast<std::size_t>(n);
    }
    diskStep({.kind = DiskStepKind::FlushFile, .fd = journalFd_});
    countFlush();
    if (::fdatasync(journalFd_) != 0) return diskFailed(journalFd_, errno);
    return FileResult::Ok;
}

FileResult Transaction::startJournal() {
    diskStep({.kind = DiskStepKind::Create, .path = &place_.journal});
    // Made afresh: begin has rolled back and removed any journal, and a name that came back
    // meanwhile (a link above all) is no journal of this change.
    journalFd_ = ::open(place_.journal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (journalFd_ < 0) return diskFailedAt(place_.journal, errno);
    return FileResult::Ok;
}

FileResult Transaction::beforeWrite(int fd, long long offset, long long len) {
    if (inGuard_ || len <= 0) return FileResult::Ok;
    inGuard_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{inGuard_};

    struct stat st {};
    if (::fstat(fd, &st) != 0) return resultFromErrno(errno);
    if (!S_ISREG(st.st_mode)) {
        // No group file is anything but a regular file; the opens refuse the others already.
        problem_ = pathOf(fd).filename().string() + " is not a file of the File Group: nothing is written to it.";
        return FileResult::BadName;
    }
    const auto key = std::make_pair(static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino));
    auto it = files_.find(key);
    JournalFile jf;
    jf.oldSize = static_cast<long long>(st.st_size);
    if (it == files_.end()) {
        // A file the journal cannot name is not written, before anything of the change is.
        if (Str why = journalEntryOf(fd, st, place_.abbreviation, jf); !why.empty()) {
            problem_ = why;
            return FileResult::BadName;
        }
    }
    dataBytes_ += len;
    const bool first = journalFd_ < 0;
    if (first) {
        if (FileResult r = startJournal(); r != FileResult::Ok) {
            problem_ = "The rollback journal cannot be written: " + words(r) + ".";
            return r;
        }
    }
    // What this write needs in the journal goes out in one flushed append.
    std::string entries = first ? journalHeader(place_.abbreviation) : std::string();
    if (it == files_.end()) {
        auto t = std::make_unique<Touched>();
        t->index = static_cast<std::uint32_t>(journal_.files.size());
        t->oldSize = jf.oldSize;
        t->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (t->fd < 0) return resultFromErrno(errno);
        t->pin.acquire(t->fd, LockKind::Exclusive, std::chrono::milliseconds(0));
        t->folder = pathOf(fd).parent_path();
        entries += journalFileEntry(t->index, jf);
        journal_.files.push_back(jf);
        it = files_.emplace(key, std::move(t)).first;
        ++filesCount_;
    }
    Touched& t = *it->second;
    // A change that writes the power-down flag itself (the menu clearing it) decides what the
    // commit leaves there.
    if (offset <= kPowerDownOffset && kPowerDownOffset < offset + len) {
        struct stat config {};
        if (::stat(place_.config.c_str(), &config) == 0 && config.st_dev == st.st_dev && config.st_ino == st.st_ino)
            powerDownWritten_ = true;
    }
    // Bytes beyond the file's old end need no old copy: the rollback cuts the file there.
    const long long from = offset, to = std::min(offset + len, t.oldSize);
    if (from < to && !covered(t.saved, from, to)) {
        for (long long at = from; at < to; at += kMaxJournalRange) {
            JournalRange range{t.index, at, {}};
            if (FileResult r = preadAll(fd, range.bytes, at, std::min<long long>(to - at, kMaxJournalRange)); r != FileResult::Ok) return r;
            entries += journalRangeEntry(range);
            journal_.ranges.push_back(std::move(range));
        }
        addRange(t.saved, from, to);
    }
    if (journalBytes_ + static_cast<long long>(entries.size()) > kMaxJournalBytes) {
        problem_ = "The change is too large for its rollback journal.";
        return FileResult::NoSpace;
    }
    if (!entries.empty()) {
        journalBytes_ += static_cast<long long>(entries.size());
        if (FileResult r = append(entries); r != FileResult::Ok) {
            problem_ = "The rollback journal cannot be written: " + words(r) + ".";
            return r;
        }
    }
    if (first) {
        // The journal's name is on the disk before the first byte of the change is.
        FileResult r = syncFolder(place_.folder);
        if (r == FileResult::Ok) r = writePowerDown(place_.config, 'Y', &powerDownBefore_, &powerDownSet_);
        if (r != FileResult::Ok) return r;
        powerDownSet_ = true;
    }
    return FileResult::Ok;
}

FileResult Transaction::commit() {
    if (!active_) return FileResult::NotOpen;
    FileResult r = FileResult::Ok;
    for (auto& [key, t] : files_)
        if (r == FileResult::Ok) r = syncFile(t->fd);
    // The journal's removal flushes its own folder; a file made in another folder (an index
    // or TEXT floppy on a drive of its own) needs its name flushed before the journal goes.
    std::set<std::filesystem::path> folders;
    for (auto& [key, t] : files_) folders.insert(t->folder);
    for (const std::filesystem::path& folder : folders) {
        std::error_code ec;
        if (r == FileResult::Ok && !folder.empty() && !std::filesystem::equivalent(folder, place_.folder, ec)) r = syncFolder(folder);
    }
    if (r == FileResult::Ok && powerDownSet_ && !powerDownWritten_) r = writePowerDown(place_.config, powerDownBefore_ == 'Y' ? 'Y' : 'N', nullptr);
    if (r == FileResult::Ok && journalFd_ >= 0) r = removeDurably(place_.journal);
    if (r != FileResult::Ok) {
        problem_ = "The change could not be saved: " + words(r) + ".";
        rollback();
        return r;
    }
    committing_ = true;
    finish();
    return FileResult::Ok;
}

void Transaction::rollback() {
    if (!active_) return;
    setWriteGuard(previousGuard_);
    if (journalFd_ >= 0) {
        // Through the descriptors of the files written: exactly those files, wherever they are.
        std::vector<int> fds(journal_.files.size(), -1);
        for (const auto& [key, t] : files_)
            if (t->index < fds.size()) fds[t->index] = t->fd;
        const FileResult applied = applyJournal(journal_, fds);
        RecordFile::forgetImages();
        // A rollback the disk refused part of is left to the next opener, which tries again:
        // the journal stays, and so does the power-down flag.
        if (applied == FileResult::Ok && removeDurably(place_.journal) == FileResult::Ok && powerDownSet_)
            writePowerDown(place_.config, powerDownBefore_, nullptr);
    }
    finish();
}

Transaction::Counts Transaction::lastEnded() {
    LastCounts& c = lastCounts();
    const std::lock_guard<std::mutex> hold(c.guard);
    return c.counts;
}

void Transaction::finish() {
    if (writeGuard() == this) setWriteGuard(previousGuard_);
    {
        LastCounts& c = lastCounts();
        const std::lock_guard<std::mutex> hold(c.guard);
        c.counts = {filesCount_, dataBytes_, journalBytes_, committing_};
    }
    committing_ = false;
    for (auto& [key, t] : files_) {
        t->pin.release();
        if (t->fd >= 0) ::close(t->fd);
    }
    files_.clear();
    if (journalFd_ >= 0) ::close(journalFd_);
    journalFd_ = -1;
    journal_ = {};
    restoreReadOnly();
    powerDownSet_ = false;
    powerDownWritten_ = false;
    active_ = false;
    Transaction* self = this;
    activeTransaction().compare_exchange_strong(self, nullptr);
    writing_.release();
}

void Transaction::restoreReadOnly() {
    if (reopened_.empty()) return;
    FileTable* table = platform().files;
    for (const Reopened& o : reopened_) {
        RecordFile* f = table ? table->record(o.number) : nullptr;
        // A number since closed, already read-only or now used for another file is left as it is.
        if (!f || !f->writable() || f->path() != o.path) continue;
        const bool image = f->imageOn();
        table->close(o.number);
        RecordOpenOptions ro;
        ro.access = RecordAccess::ReadOnly;
        ro.create = false;
        if (table->openRecord(o.number, tableName(o.path), o.recordLength, ro) == FileResult::Ok && image)
            table->record(o.number)->setImage(true);
    }
    reopened_.clear();
}

namespace {

// Rolls back the journal a cut-off save left, the Writing lock held: read, every entry checked
// against the files as they stand, applied, and removed only once every entry was applied.
// Anything that fails leaves it as it was found.
Recovery rollBackLeftJournal(const GroupPlace& place) {
    Recovery out;
    Journal j;
    out.result = readJournal(place.journal, place.abbreviation, j);
    if (out.result == FileResult::NotFound) {
        out.result = FileResult::Ok;  // gone meanwhile: its writer finished
        return out;
    }
    if (out.result != FileResult::Ok) {
        out.problem = "The rollback journal " + place.journal.filename().string() + " cannot be read: " + words(out.result) + ". " +
                      kRepairWayOut;
        return out;
    }
    if (j.damaged) {
        // Nothing in it can be trusted to put back, and removing it would hide that a change
        // may have been cut off half-way: it stays for the repair, which keeps a copy.
        out.result = FileResult::IoError;
        out.journalDamaged = true;
        out.problem = damagedJournal(place);
        return out;
    }
    JournalFiles files = openJournalFiles(j, place.abbreviation, platform().drives, true);
    if (!files.untrusted.empty()) {
        out.result = FileResult::IoError;
        out.journalDamaged = true;
        out.untrusted = files.untrusted;
        out.problem = untrustedJournal(place, files.untrusted);
        return out;
    }
    if (files.result != FileResult::Ok) {
        out.result = files.result;
        out.problem = "A change cut off earlier could not be undone (" + place.journal.filename().string() + "): " + files.failed +
                      " cannot be opened: " + words(files.result) + ". " + kRepairWayOut;
        return out;
    }
    out.result = applyJournal(j, files.fds);
    if (out.result == FileResult::Ok) out.result = removeDurably(place.journal);
    RecordFile::forgetImages();
    if (out.result != FileResult::Ok)
        out.problem = "A change cut off earlier could not be undone (" + place.journal.filename().string() + "): " +
                      words(out.result) + ".";
    else
        out.rolledBack = true;
    return out;
}

}  // namespace

Recovery recoverGroup(const GroupPlace& place, std::chrono::milliseconds wait) {
    Recovery out;
    if (Finished moved = finishReplacement(place.folder, wait); !moved.ok()) {
        out.result = moved.result;
        out.problem = moved.problem;
        return out;
    }
    if (!journalThere(place)) return out;
    if (activeTransaction().load()) return out;  // our own change in progress
    GroupLock writing;
    out.result = writing.acquire(place, GroupLockKind::Writing, wait);
    if (out.result != FileResult::Ok) {
        out.problem = out.result == FileResult::Locked ? "Another program is saving changes to this File Group."
                      : out.result == FileResult::IsLink ? linkProblem(place.lockFile.filename().string())
                                                         : "The File Group cannot be locked: " + words(out.result) + ".";
        return out;
    }
    if (!journalThere(place)) return out;  // the writer finished meanwhile
    return rollBackLeftJournal(place);
}

JournalLook lookAtJournal(const GroupPlace& place) {
    JournalLook look;
    look.present = journalThere(place);
    if (!look.present) return look;
    Journal j;
    const FileResult r = readJournal(place.journal, place.abbreviation, j);
    if (r == FileResult::NotFound) {
        look.present = false;
        return look;
    }
    if (r != FileResult::Ok) {
        look.problem = place.journal.filename().string() + " cannot be read: " + words(r);
        return look;
    }
    look.damaged = j.damaged;
    if (j.damaged) return look;
    const JournalFiles files = openJournalFiles(j, place.abbreviation, platform().drives, false);
    look.untrusted = files.untrusted;
    if (files.result != FileResult::Ok) look.problem = files.failed + " cannot be opened: " + words(files.result);
    return look;
}

}  // namespace lume::store
