/*
 * Maps file numbers to the open record and text files it owns, and turns opens, closes and lookups
 * by number into calls on them. A number lives in at most one of the two maps, which each open
 * checks before it touches the disk or the printer. Record files closed with closeKeeping() move
 * to the back of a list, and two indexes, by open serial and by path, hold iterators into it.
 * Entries leave through takeKept() or dropKept(), so that the list, both indexes and the byte
 * total change together.
 */
#include "platform/files/file_table.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>

namespace lume {

FileResult FileTable::openRecord(int number, std::string_view name, int recordLength,
                                 const RecordOpenOptions& options) {
    if (!validNumber(number)) return FileResult::BadFileNumber;
    if (isOpen(number)) return FileResult::AlreadyOpen;
    if (printerPort(name) != 0) return FileResult::WrongKind;
    ResolvedName where = drives_.resolve(name);
    if (where.result != FileResult::Ok) return where.result;
    if (auto k = keptByPath_.find(where.path.string()); k != keptByPath_.end()) {
        const RecordFile& kept = *k->second->file;
        struct stat st {};
        // The name itself is looked at, without following a link. A name that is gone makes
        // lstat() fail and counts as changed too.
        const bool same = ::lstat(where.path.c_str(), &st) == 0 &&
                          kept.identity() == std::make_pair(static_cast<unsigned long long>(st.st_dev),
                                                            static_cast<unsigned long long>(st.st_ino));
        if (same && kept.recordLength() == recordLength && options.access == RecordAccess::ReadOnly) {
            takeKept(number, k->second);
            return FileResult::Ok;
        }
        // Another file under the name now, or wanted otherwise: this open decides.
        dropKept(k->second);
    }
    auto file = std::make_unique<RecordFile>();
    const std::filesystem::path folder = drives_.directory(where.drive);
    FileResult r = file->open(where.path, recordLength, options, folder);
    if (r == FileResult::IoError && !kept_.empty()) {
        // Perhaps out of descriptors: the kept files give theirs back.
        while (!kept_.empty()) dropKept(kept_.begin());
        r = file->open(where.path, recordLength, options, folder);
    }
    // The number is taken only after a successful open; after a failure it stays free and the
    // object is destroyed on return.
    if (r == FileResult::Ok) records_[number] = std::move(file);
    return r;
}

FileResult FileTable::openText(int number, std::string_view name, TextMode mode, TextFormat format) {
    if (!validNumber(number)) return FileResult::BadFileNumber;
    if (isOpen(number)) return FileResult::AlreadyOpen;
    auto file = std::make_unique<TextFile>();
    FileResult r;
    if (int port = printerPort(name)) {
        // The printer takes output only. The other modes and the format make no difference to a
        // printer name.
        if (mode == TextMode::Input) return FileResult::WrongKind;
        r = file->openPrinter(printerTarget(settings_, port));
    } else {
        ResolvedName where = drives_.resolve(name);
        if (where.result != FileResult::Ok) return where.result;
        r = file->open(where.path, mode, format, kDefaultLockWait, drives_.directory(where.drive));
        if (r == FileResult::IoError && !kept_.empty()) {
            while (!kept_.empty()) dropKept(kept_.begin());
            r = file->open(where.path, mode, format, kDefaultLockWait, drives_.directory(where.drive));
        }
    }
    if (r == FileResult::Ok) texts_[number] = std::move(file);
    return r;
}

unsigned long long FileTable::nextSerial() {
    // One atomic counter for the whole process: the first table gets 1, and tables made on
    // different threads still get different numbers.
    static std::atomic<unsigned long long> last{0};
    return ++last;
}

bool FileTable::isOpen(int number) const { return records_.count(number) || texts_.count(number); }

RecordFile* FileTable::record(int number) {
    auto it = records_.find(number);
    return it == records_.end() ? nullptr : it->second.get();
}

TextFile* FileTable::text(int number) {
    auto it = texts_.find(number);
    return it == texts_.end() ? nullptr : it->second.get();
}

FileResult FileTable::close(int number) {
    if (!validNumber(number)) return FileResult::BadFileNumber;
    if (auto it = records_.find(number); it != records_.end()) {
        // The entry is erased whatever close() returns, so the number is free again even after a
        // failure.
        FileResult r = it->second->close();
        records_.erase(it);
        return r;
    }
    if (auto it = texts_.find(number); it != texts_.end()) {
        FileResult r = it->second->close();
        texts_.erase(it);
        return r;
    }
    return FileResult::NotOpen;
}

FileResult FileTable::closeAll() {
    FileResult first = FileResult::Ok;
    // Remembers the first failure and lets the loops go on, so one failing file does not leave the
    // others open. The maps run in number order, record files before text files.
    auto note = [&](FileResult r) {
        if (first == FileResult::Ok && r != FileResult::Ok) first = r;
    };
    for (auto& [n, f] : records_) note(f->close());
    for (auto& [n, f] : texts_) note(f->close());
    records_.clear();
    texts_.clear();
    while (!kept_.empty()) dropKept(kept_.begin());
    return first;
}

int FileTable::keptLimit() {
    static const int limit = [] {
        struct rlimit l {};
        if (::getrlimit(RLIMIT_NOFILE, &l) != 0 || l.rlim_cur == RLIM_INFINITY) return kMaxKeptFiles;
        const rlim_t spare = 128;  // for the files the program has open, and the terminal's
        // The comparison comes first because rlim_t is unsigned: with a limit of 100 the
        // subtraction would wrap to a huge value. A limit of 256 gives 64, one of 2048 gives 960
        // and so 512, one of 128 or less gives 0.
        return static_cast<int>(l.rlim_cur <= spare ? 0 : std::min<rlim_t>((l.rlim_cur - spare) / 2, kMaxKeptFiles));
    }();
    return limit;
}

FileResult FileTable::closeKeeping(int number) {
    if (!validNumber(number)) return FileResult::BadFileNumber;
    auto it = records_.find(number);
    if (it == records_.end() || it->second->writable() || keptFilesBound_ < 1) return close(number);
    std::unique_ptr<RecordFile> file = std::move(it->second);
    records_.erase(it);
    std::string path = file->path().string();
    // One kept file per name: the newer open wins.
    if (auto same = keptByPath_.find(path); same != keptByPath_.end()) dropKept(same->second);
    // Both values are read before the file moves into the list. The byte count is stored with the
    // entry so that exactly this amount is subtracted later.
    const long long bytes = file->imageBytes();
    const unsigned long long serial = file->openSerial();
    kept_.push_back({std::move(file), std::move(path), bytes});
    auto at = std::prev(kept_.end());
    keptBySerial_[serial] = at;
    keptByPath_[at->path] = at;
    keptBytes_ += bytes;
    // May drop the file just added, when its image alone is over the byte bound. The result is
    // still Ok: the number is free either way.
    trimKept();
    return FileResult::Ok;
}

void FileTable::limitKept(int files, long long bytes) {
    // A bound of 0 files empties the list now and makes closeKeeping() close its files outright.
    keptFilesBound_ = std::max(files, 0);
    keptBytesBound_ = std::max(bytes, 0LL);
    trimKept();
}

void FileTable::trimKept() {
    while (!kept_.empty() && (static_cast<int>(kept_.size()) > keptFilesBound_ || keptBytes_ > keptBytesBound_))
        dropKept(kept_.begin());
}

bool FileTable::reopenKept(int number, unsigned long long serial) {
    if (!validNumber(number) || isOpen(number)) return false;
    auto k = keptBySerial_.find(serial);
    return k != keptBySerial_.end() && takeKept(number, k->second);
}

bool FileTable::takeKept(int number, KeptList::iterator it) {
    if (isOpen(number)) return false;
    // The keys are read through the entry, so the indexes are cleared before the file is moved out
    // and the entry erased.
    keptBySerial_.erase(it->file->openSerial());
    keptByPath_.erase(it->path);
    keptBytes_ -= it->bytes;
    records_[number] = std::move(it->file);
    kept_.erase(it);
    return true;
}

// Takes the iterator by value: callers pass the one stored in an index, and that index entry is
// erased here, so a reference would dangle. Iterators to other list entries stay valid.
void FileTable::dropKept(KeptList::iterator it) {
    keptBySerial_.erase(it->file->openSerial());
    keptByPath_.erase(it->path);
    keptBytes_ -= it->bytes;
    it->file->close();
    kept_.erase(it);
}

}  // namespace lume
