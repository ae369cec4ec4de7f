#include "platform/files/record_file.h"

#include "platform/files/disk_failure.h"
#include "platform/files/durable.h"
#include "platform/files/mapped_copy.h"
#include "platform/files/no_links.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace lume {
namespace {

// Reads up to len bytes at off; what lies beyond the end of the file reads as zeros.
FileResult preadZeroFill(int fd, char* out, std::size_t len, long long off) {
    std::size_t got = 0;
    while (got < len) {
        ssize_t n = ::pread(fd, out + got, len - got, static_cast<off_t>(off + static_cast<long long>(got)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return diskFailed(fd, errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    std::fill(out + got, out + len, '\0');
    return FileResult::Ok;
}

FileResult guardedWrite(int fd, const char* data, std::size_t len, long long off) {
    if (FileResult g = guardWrite(fd, off, static_cast<long long>(len)); g != FileResult::Ok) return g;
    return lume::pwriteAll(fd, std::string_view(data, len), off);
}

long long fileSize(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// A failed write that extended the file leaves no partial record behind, and a write that
// reaches past the end writes that part first: should the file be unable to grow (a full
// disk, a size limit), nothing inside it has been changed. knownSize is the size before the
// write when the caller knows it (-1: ask the file).
FileResult writeKeepingSize(int fd, const char* data, std::size_t len, long long off,
                            long long knownSize = -1) {
    long long before = knownSize >= 0 ? knownSize : fileSize(fd);
    const long long end = off + static_cast<long long>(len);
    if (before >= 0 && off < before && end > before) {
        const auto inside = static_cast<std::size_t>(before - off);
        FileResult r = writeKeepingSize(fd, data + inside, len - inside, before, before);
        return r == FileResult::Ok ? guardedWrite(fd, data, inside, off) : r;
    }
    FileResult r = guardedWrite(fd, data, len, off);
    if (r != FileResult::Ok && before >= 0 && end > before) {
        if (::ftruncate(fd, static_cast<off_t>(std::max(before, off))) != 0) {
            // Nothing more can be done; the result already reports the failure.
        }
    }
    return r;
}

constexpr long long kMoveChunkBytes = 1 << 20;

constexpr long long kPage = 4096;
constexpr long long kFillPages = 16;  // the image is filled up to 64 KB at a time
// The image starts half a page into its allocation. A copy between it and the kernel's page
// cache (a read or write of the file) then never has its source and destination less than
// 64 bytes apart modulo 4096, a case some processors' string copies (rep movsb) make up to
// ten times slower.
constexpr std::size_t kSkew = 2048;
// Room kept in the image's gap when it has to be made wider: some thousand inserts.
constexpr long long kGapReserve = 64 * 1024;

long long roundUpToPage(long long n) { return (n + kPage - 1) / kPage * kPage; }

std::atomic<unsigned long long>& changes() {
    static std::atomic<unsigned long long> n{0};
    return n;
}
void changed() { changes().fetch_add(1, std::memory_order_relaxed); }

unsigned long long nextSerial() {
    static std::atomic<unsigned long long> n{0};
    return n.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

// The bytes of one file (by device and inode) as this program last read or wrote them.
//
// File byte x lives at base[x] below gapAt and at base[x + gapLen] from gapAt on: a gap in
// the middle lets a move of the records up to the end of the file by a record or two - an
// insert or delete in a sorted key file - be made by moving the gap and copying a record,
// not by moving every byte after it. The file's bytes [0, extent) have a place; a page of
// them is either wholly like the file (bytes past the file's end being zeros) or not valid.
// Every byte at or past the file's end is zero, valid or not, so that a move never brings
// anything else there; after a failed write the image is dropped and read again.
struct RecordFile::Image {
    enum class Fill { Ok, NoRoom, Failed };
    struct Piece {
        char* at;
        long long n;
    };

    std::mutex m;
    std::pair<unsigned long long, unsigned long long> key;
    int users = 0;        // RecordFiles open on the file
    int imageUsers = 0;   // of them with the image on
    long long size = -1;  // bytes in the file, -1 when not known
    unsigned long long generation = 0;  // counts the drops
    char* raw = nullptr;  // mapped, rawBytes long
    std::size_t rawBytes = 0;
    char* base = nullptr;
    long long extent = 0;
    long long gapAt = 0, gapLen = 0;
    std::vector<unsigned char> valid;  // one flag per whole page of [0, extent)
    long long walkEnd = -1, walkPages = 0;  // where the last read of a walk ended, its pages
    // The file itself mapped for writing (kImageLimit bytes from its start), made when held
    // writes first reach it that way (see flushWrites); nullptr until then.
    char* shared = nullptr;
    bool sharedFailed = false;  // the mapping could not be made: the write call it is
    // diskFlushes() when held writes last reached the file; while it stays the same, the pages
    // those writes left dirty are still writable through the mapping (see flushWrites).
    long long flushesAtLastFlush = -1;

    ~Image() {
        unmap();
        unmapShared();
    }

    void unmap() {
        if (raw) ::munmap(raw, rawBytes);
        raw = nullptr;
        rawBytes = 0;
    }

    void unmapShared() {
        if (shared) ::munmap(shared, static_cast<std::size_t>(kImageLimit));
        shared = nullptr;
        sharedFailed = false;
        flushesAtLastFlush = -1;
    }

    void drop() {
        ++generation;
        unmap();
        unmapShared();
        base = nullptr;
        extent = gapAt = gapLen = 0;
        valid.clear();
        walkEnd = -1;
        size = -1;
    }

    char* place(long long x) const { return base + x + (x < gapAt ? 0 : gapLen); }

    // The places of file bytes [x, x + n): one piece, or two around the gap.
    int pieces(long long x, long long n, Piece out[2]) const {
        if (n <= 0) return 0;
        if (x + n <= gapAt || x >= gapAt) {
            out[0] = {place(x), n};
            return 1;
        }
        out[0] = {base + x, gapAt - x};
        out[1] = {base + gapAt + gapLen, x + n - gapAt};
        return 2;
    }
    void copyOut(long long x, char* out, long long n) const {
        Piece ps[2];
        for (int i = 0, k = pieces(x, n, ps); i < k; out += ps[i].n, ++i)
            std::memcpy(out, ps[i].at, static_cast<std::size_t>(ps[i].n));
    }
    void copyIn(long long x, const char* in, long long n) {
        Piece ps[2];
        for (int i = 0, k = pieces(x, n, ps); i < k; in += ps[i].n, ++i)
            std::memcpy(ps[i].at, in, static_cast<std::size_t>(ps[i].n));
    }

    // A new block for extent `ext` and a gap of `gap` bytes, the bytes kept in their places.
    bool rebuild(long long ext, long long gap) {
        const auto bytes = static_cast<std::size_t>(roundUpToPage(static_cast<long long>(kSkew) + ext + gap));
        // Pages mapped from nothing read as zeros and cost nothing until touched: an image
        // reaching the end of a large file costs only the pages it holds.
        void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) return false;
        auto* fresh = static_cast<char*>(mapped);
        char* nb = fresh + kSkew;
        if (raw) {
            // Only the valid pages: the others are read from the file again before any use,
            // and copying them would touch every page of a large image.
            auto newPlace = [&](long long x) { return nb + x + (x < gapAt ? 0 : gap); };
            const auto pages = static_cast<long long>(valid.size());
            for (long long p = 0; p < pages;) {
                if (!valid[static_cast<std::size_t>(p)]) {
                    ++p;
                    continue;
                }
                long long q = p;
                while (q < pages && valid[static_cast<std::size_t>(q)]) ++q;
                const long long lo = p * kPage, hi = std::min(q * kPage, extent);
                for (const auto& [a, z] : {std::pair{lo, std::min(hi, gapAt)}, std::pair{std::max(lo, gapAt), hi}})
                    if (z > a) std::memcpy(newPlace(a), place(a), static_cast<std::size_t>(z - a));
                p = q;
            }
        }
        unmap();
        raw = fresh;
        rawBytes = bytes;
        base = nb;
        gapLen = gap;
        extent = std::max(ext, extent);
        valid.resize(static_cast<std::size_t>(extent / kPage), 0);
        return true;
    }

    // fileSize: the file's size when known (-1 otherwise); the image is made that large at
    // once, its pages costing nothing until they are filled.
    bool grow(long long needed, long long fileSize = -1) {
        if (needed <= extent) return true;
        long long ext = std::max({needed, 2 * extent, kFillPages * kPage, fileSize});
        ext = std::min(roundUpToPage(ext), kImageLimit);
        return ext >= needed && rebuild(ext, gapLen);
    }

    void moveGap(long long to) {
        if (to < gapAt) {
            std::memmove(base + to + gapLen, base + to, static_cast<std::size_t>(gapAt - to));
        } else if (to > gapAt) {
            std::memmove(base + gapAt, base + gapAt + gapLen, static_cast<std::size_t>(to - gapAt));
        }
        gapAt = to;
    }

    // Bytes [from, to) lie in one page already valid: most reads are of a record there.
    bool holds(long long from, long long to) const {
        const long long p = from / kPage;
        return p == (to - 1) / kPage && p < static_cast<long long>(valid.size()) && valid[static_cast<std::size_t>(p)];
    }

    // Makes the pages covering bytes [from, to) valid, reading with each page not yet valid the
    // next few not yet valid when reading goes on (only the page itself for a page on its own,
    // below). A valid page is never read again: with writes held it is newer than the file.
    Fill fill(int fd, long long from, long long to, FileResult& why) {
        if (to <= from) return Fill::Ok;
        if (holds(from, to)) return Fill::Ok;
        if (from < 0 || to > kImageLimit || !grow(roundUpToPage(to), roundUpToPage(std::min(knownSize(fd), kImageLimit))))
            return Fill::NoRoom;
        const auto pages = static_cast<long long>(valid.size());
        for (long long p = from / kPage; p <= (to - 1) / kPage; ++p) {
            if (valid[static_cast<std::size_t>(p)]) continue;
            // A page after one already there is read with the rest of its group: reading goes
            // on from there. A page on its own (a probe of a binary search, a record looked
            // up) is read alone.
            const bool walking = (p > 0 && valid[static_cast<std::size_t>(p - 1)]) || p > from / kPage;
            long long g0 = p;
            long long g1 = p + 1;
            if (walking) {
                // As far ahead as the walk has come: two pages for a walk just begun (a chain of
                // records running into the next page, as most items' chains do), twice as many
                // each time it goes on where the last read ended, up to kFillPages. A search that
                // reads a few items of a large file then reads little more than those items.
                // It goes on when only pages already there lie between its last read and here.
                bool goesOn = walkEnd >= 0 && walkEnd <= p && p - walkEnd <= kFillPages;
                for (long long q = walkEnd; goesOn && q < p; ++q) goesOn = valid[static_cast<std::size_t>(q)] != 0;
                walkPages = goesOn ? std::min(2 * walkPages, kFillPages) : 2;
                while (g0 > p - p % kFillPages && !valid[static_cast<std::size_t>(g0 - 1)]) --g0;
                while (g1 < std::min(p + walkPages, pages) && !valid[static_cast<std::size_t>(g1)]) ++g1;
                walkEnd = g1;
            }
            Piece ps[2];
            long long at = g0 * kPage;
            for (int i = 0, k = pieces(at, (g1 - g0) * kPage, ps); i < k; at += ps[i].n, ++i) {
                why = preadZeroFill(fd, ps[i].at, static_cast<std::size_t>(ps[i].n), at);
                if (why != FileResult::Ok) return Fill::Failed;
            }
            std::fill(valid.begin() + g0, valid.begin() + g1, 1);
            p = g1 - 1;
        }
        return Fill::Ok;
    }

    // After a write of data at off went well: the size, and the valid pages it covers.
    void written(const char* data, long long len, long long off) {
        if (size >= 0) size = std::max(size, off + len);
        const long long end = std::min(off + len, static_cast<long long>(valid.size()) * kPage);
        for (long long at = off; at < end;) {
            const long long p = at / kPage;
            const long long stop = std::min(end, (p + 1) * kPage);
            if (valid[static_cast<std::size_t>(p)]) copyIn(at, data + (at - off), stop - at);
            at = stop;
        }
    }

    long long knownSize(int fd) {
        if (size < 0) size = fileSize(fd);
        return size;
    }

    // Writes file bytes [lo, hi) from the image; the part past the file's end (sizeBefore)
    // first, and that part taken off again should the write fail.
    FileResult writeOut(int fd, long long lo, long long hi, long long sizeBefore) const {
        if (lo < sizeBefore && hi > sizeBefore) {
            FileResult r = writeOut(fd, sizeBefore, hi, sizeBefore);
            return r == FileResult::Ok ? writeOut(fd, lo, sizeBefore, sizeBefore) : r;
        }
        Piece ps[2];
        const int k = pieces(lo, hi - lo, ps);
        iovec iov[2];
        std::string staged[2];
        long long at = lo;
        for (int i = 0; i < k; at += ps[i].n, ++i) {
            iov[i] = {ps[i].at, static_cast<std::size_t>(ps[i].n)};
            if (slowCopy(at, ps[i].at)) {
                staged[i].assign(ps[i].at, static_cast<std::size_t>(ps[i].n));
                iov[i].iov_base = staged[i].data();
            }
        }
        FileResult r = pwritevAll(fd, iov, k, lo);
        if (r != FileResult::Ok && hi > sizeBefore) {
            if (::ftruncate(fd, static_cast<off_t>(std::max(sizeBefore, lo))) != 0) {
                // Nothing more can be done; the result already reports the failure.
            }
        }
        return r;
    }

    // Source and destination less than 32 bytes apart (modulo 4096) when file byte `at` is
    // copied from `from` into the file's page: see kSkew.
    static bool slowCopy(long long at, const char* from) {
        const auto apart = static_cast<long long>(
            (static_cast<unsigned long long>(at) - reinterpret_cast<std::uintptr_t>(from)) % kPage);
        return apart >= 1 && apart < 32;
    }

    // The file mapped for writing, made the first time it is needed; false when it cannot be.
    bool mapShared(int fd) {
        if (!shared && !sharedFailed) {
            void* mapped = ::mmap(nullptr, static_cast<std::size_t>(kImageLimit), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (mapped == MAP_FAILED) {
                sharedFailed = true;
            } else {
                shared = static_cast<char*>(mapped);
            }
        }
        return shared != nullptr;
    }

    // Writes file bytes [lo, hi), all inside the file, from the image through the shared
    // mapping: the write guard sees the range first, as with a write call. NoRoom when the
    // mapping cannot be used here (not made, or a copy that would run slowly): the caller
    // writes with writeOut; Failed (why: IoError) when a page of the file could not be written.
    enum class Mapped { Ok, NoRoom, Failed };
    Mapped writeThroughMapping(int fd, long long lo, long long hi, FileResult& why) {
        if (hi > kImageLimit || !mapShared(fd)) return Mapped::NoRoom;
        Piece ps[2];
        const int k = pieces(lo, hi - lo, ps);
        if (k == 0) return Mapped::Ok;
        if (slowCopy(lo, ps[0].at) || (k == 2 && slowCopy(lo + ps[0].n, ps[1].at))) return Mapped::NoRoom;
        why = guardWrite(fd, lo, hi - lo);
        if (why != FileResult::Ok) return Mapped::Failed;
        long long at = lo;
        for (int i = 0; i < k; at += ps[i].n, ++i) {
            if (!moveInMapping(shared + at, ps[i].at, static_cast<std::size_t>(ps[i].n))) {
                why = diskFailed(fd, EIO);
                return Mapped::Failed;
            }
        }
        return Mapped::Ok;
    }

    // File bytes [from, from + n) moved to `to` in the file itself, through the mapping, both
    // ranges inside the file; the write guard sees the destination first.
    Mapped moveInFile(int fd, long long from, long long to, long long n, FileResult& why) {
        if (n <= 0) return Mapped::Ok;
        if (!mapShared(fd)) return Mapped::NoRoom;
        why = guardWrite(fd, to, n);
        if (why != FileResult::Ok) return Mapped::Failed;
        if (!moveInMapping(shared + to, shared + from, static_cast<std::size_t>(n))) {
            why = diskFailed(fd, EIO);
            return Mapped::Failed;
        }
        return Mapped::Ok;
    }

    // Records [from, from + bytes) to `to` (file byte offsets), as moveRecords: the bytes the
    // move leaves behind keep their old contents. fileEnd is the file's size. The pages from
    // the lower end of the move to twice the distance moved past the file's end or the move's
    // upper end, and a page more, must be valid.
    void move(long long from, long long to, long long bytes, long long fileEnd) {
        const long long d = to > from ? to - from : from - to;
        const long long end = from + bytes;                     // b: the end of the records moved
        const long long top = std::max(fileEnd, std::max(from, to) + bytes);  // T
        const long long pivot = to > from ? from : to;
        const long long viaGap = (gapAt > pivot ? gapAt - pivot : pivot - gapAt) + d + (top - end);
        const long long plain = (gapAt > pivot ? gapAt - pivot : pivot - gapAt) + bytes;
        if (bytes >= d && viaGap < plain && (to < from || gapLen >= d || rebuild(extent, d + kGapReserve))) {
            if (to > from) {
                // Up: a copy of the first d bytes goes in front of them (the bytes left behind),
                // and everything after is d further on; then the bytes after the records moved
                // come back to their places, and what is past the file's end is zero again.
                moveGap(from);
                std::memcpy(base + from, base + from + gapLen, static_cast<std::size_t>(d));
                gapAt = from + d;
                gapLen -= d;
                extent += d;
                if (fileEnd > end + d)
                    std::memmove(place(end + d), place(end + 2 * d), static_cast<std::size_t>(fileEnd - end - d));
                if (fileEnd + d > top) std::memset(place(top), 0, static_cast<std::size_t>(fileEnd + d - top));
            } else {
                // Down: the d bytes before the records join the gap, everything after is d
                // nearer; then the bytes left behind and those after them come back.
                moveGap(to);
                gapLen += d;
                extent -= d;
                std::memmove(place(end - d), place(end - 2 * d), static_cast<std::size_t>(top - end + d));
            }
            valid.resize(static_cast<std::size_t>(extent / kPage), 0);
            return;
        }
        moveGap(std::min(from, to));  // all of it past the gap, in one piece
        std::memmove(place(to), place(from), static_cast<std::size_t>(bytes));
    }

    static FileResult pwritevAll(int fd, iovec* iov, int count, long long off) {
        long long total = 0;
        for (int i = 0; i < count; ++i) total += static_cast<long long>(iov[i].iov_len);
        if (FileResult g = guardWrite(fd, off, total); g != FileResult::Ok) return g;
        while (count > 0) {
            ssize_t n = ::pwritev(fd, iov, count, static_cast<off_t>(off));
            if (n < 0) {
                if (errno == EINTR) continue;
                return diskFailed(fd, errno);
            }
            if (n == 0) return diskFailed(fd, EIO);
            off += n;
            auto left = static_cast<std::size_t>(n);
            while (count > 0 && left >= iov->iov_len) {
                left -= iov->iov_len;
                ++iov;
                --count;
            }
            if (count > 0) {
                iov->iov_base = static_cast<char*>(iov->iov_base) + left;
                iov->iov_len -= left;
            }
        }
        return FileResult::Ok;
    }
};

namespace {

std::mutex& imageRegistryMutex() {
    static std::mutex m;
    return m;
}
std::map<std::pair<unsigned long long, unsigned long long>, RecordFile::Image*>& imageRegistry() {
    static std::map<std::pair<unsigned long long, unsigned long long>, RecordFile::Image*> r;
    return r;
}

RecordFile::Image* attachImage(const struct stat& st) {
    const auto key = std::make_pair(static_cast<unsigned long long>(st.st_dev),
                                    static_cast<unsigned long long>(st.st_ino));
    std::lock_guard<std::mutex> guard(imageRegistryMutex());
    auto& reg = imageRegistry();
    auto it = reg.find(key);
    RecordFile::Image* image = it != reg.end() ? it->second : nullptr;
    if (!image) {
        image = new RecordFile::Image;
        image->key = key;
        reg[key] = image;
    }
    std::lock_guard<std::mutex> g(image->m);
    ++image->users;
    return image;
}

}  // namespace

unsigned long long RecordFile::changeCount() { return changes().load(std::memory_order_relaxed); }

void RecordFile::forgetImages() {
    changed();
    std::lock_guard<std::mutex> guard(imageRegistryMutex());
    for (auto& [key, image] : imageRegistry()) {
        std::lock_guard<std::mutex> g(image->m);
        image->drop();
    }
}

namespace {

void detachImage(RecordFile::Image* image, bool hadImage) {
    if (!image) return;
    std::lock_guard<std::mutex> guard(imageRegistryMutex());
    bool last = false;
    {
        std::lock_guard<std::mutex> g(image->m);
        if (hadImage && --image->imageUsers == 0) image->drop();
        last = --image->users == 0;
    }
    if (last) {
        imageRegistry().erase(image->key);
        delete image;
    }
}

}  // namespace

std::vector<Field> fieldsOf(std::initializer_list<int> widths) {
    std::vector<Field> fields;
    int offset = 0;
    for (int w : widths) {
        fields.push_back({offset, std::max(w, 0)});
        offset += std::max(w, 0);
    }
    return fields;
}

RecordFile::RecordFile(RecordFile&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)),
      serial_(std::exchange(o.serial_, 0)),
      identity_(std::exchange(o.identity_, {0, 0})),
      length_(o.length_),
      maxRecords_(o.maxRecords_),
      writable_(o.writable_),
      path_(std::move(o.path_)),
      buffer_(std::move(o.buffer_)),
      lock_(std::move(o.lock_)),
      image_(std::exchange(o.image_, nullptr)),
      useImage_(std::exchange(o.useImage_, false)),
      holding_(std::exchange(o.holding_, false)),
      heldFrom_(o.heldFrom_),
      heldGeneration_(o.heldGeneration_),
      held_(std::move(o.held_)),
      flushing_(std::move(o.flushing_)),
      heldMoveFrom_(o.heldMoveFrom_),
      heldMoveTo_(o.heldMoveTo_),
      heldMoveBytes_(std::exchange(o.heldMoveBytes_, 0)) {}

RecordFile& RecordFile::operator=(RecordFile&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = std::exchange(o.fd_, -1);
        serial_ = std::exchange(o.serial_, 0);
        identity_ = std::exchange(o.identity_, {0, 0});
        length_ = o.length_;
        maxRecords_ = o.maxRecords_;
        writable_ = o.writable_;
        path_ = std::move(o.path_);
        buffer_ = std::move(o.buffer_);
        lock_ = std::move(o.lock_);
        image_ = std::exchange(o.image_, nullptr);
        useImage_ = std::exchange(o.useImage_, false);
        holding_ = std::exchange(o.holding_, false);
        heldFrom_ = o.heldFrom_;
        heldGeneration_ = o.heldGeneration_;
        held_ = std::move(o.held_);
        flushing_ = std::move(o.flushing_);
        heldMoveFrom_ = o.heldMoveFrom_;
        heldMoveTo_ = o.heldMoveTo_;
        heldMoveBytes_ = std::exchange(o.heldMoveBytes_, 0);
    }
    return *this;
}

long long RecordFile::imageBytes() const {
    if (!useImage_ || !image_) return 0;
    std::lock_guard<std::mutex> g(image_->m);
    return static_cast<long long>(std::count(image_->valid.begin(), image_->valid.end(), 1)) * kPage;
}

void RecordFile::setImage(bool on) {
    if (!image_ || on == useImage_) return;
    if (!on) flushWrites();
    std::lock_guard<std::mutex> g(image_->m);
    if (on) {
        ++image_->imageUsers;
    } else if (--image_->imageUsers == 0) {
        image_->drop();
    }
    useImage_ = on;
}

FileResult RecordFile::readAt(char* out, std::size_t len, long long off) const {
    if (useImage_ && image_) {
        std::lock_guard<std::mutex> g(image_->m);
        const long long end = off + static_cast<long long>(len);
        if (len > 0 && image_->holds(off, end)) {
            image_->copyOut(off, out, static_cast<long long>(len));
            return FileResult::Ok;
        }
        FileResult why = FileResult::Ok;
        switch (image_->fill(fd_, off, end, why)) {
            case Image::Fill::Ok:
                image_->copyOut(off, out, static_cast<long long>(len));
                return FileResult::Ok;
            case Image::Fill::Failed: return why;
            case Image::Fill::NoRoom: break;
        }
    }
    return preadZeroFill(fd_, out, len, off);
}

void RecordFile::holdWrites() {
    if (!isOpen() || !writable_ || !useImage_ || !image_ || holding_) return;
    std::lock_guard<std::mutex> g(image_->m);
    heldFrom_ = image_->knownSize(fd_);
    heldGeneration_ = image_->generation;
    holding_ = heldFrom_ >= 0;
}

FileResult RecordFile::flushWrites() {
    if (!holding_) return FileResult::Ok;
    holding_ = false;
    // The parts are worked on in flushing_, and both lists keep their room for the next time.
    std::vector<std::pair<long long, long long>>& parts = flushing_;
    parts.swap(held_);
    struct Clear {
        std::vector<std::pair<long long, long long>>& v;
        ~Clear() { v.clear(); }
    } clear{parts};
    const long long moveFrom = heldMoveFrom_, moveTo = heldMoveTo_, moveBytes = std::exchange(heldMoveBytes_, 0);
    if (parts.empty() && moveBytes == 0) return FileResult::Ok;
    std::lock_guard<std::mutex> g(image_->m);
    Image& im = *image_;
    // Dropped meanwhile (a write through another RecordFile of the file failed): what was
    // held is gone with it.
    if (im.generation != heldGeneration_) return FileResult::IoError;
    const long long end = heldFrom_;
    // The parts inside the file go through its shared mapping when no flush has been made
    // since held writes last reached it: copies in memory, no system call. A flush (a
    // change's commit, its journal) leaves the file's pages clean and read-only to the
    // mapping, and the first write to each then costs a page fault several times dearer than
    // the write call; so after a flush the write call is used once more, and the mapping from
    // the next flush of held writes on.
    const bool throughMapping = im.flushesAtLastFlush == diskFlushes();
    // A held move is then made in the file itself, as in the image: the records it shifts are
    // moved once, not copied from the image. Its source must lie in the file as it was (the
    // move is the first held write, so those bytes are still the file's), its destination in
    // the file once the parts past its end are written.
    const bool moveInFile = moveBytes > 0 && throughMapping && moveFrom + moveBytes <= end &&
                            std::max(moveFrom, moveTo) + moveBytes <= kImageLimit;
    if (moveBytes > 0 && !moveInFile) parts.emplace_back(moveTo, moveTo + moveBytes);
    if (moveInFile && moveTo + moveBytes > end) parts.emplace_back(std::max(moveTo, end), moveTo + moveBytes);
    // Join parts whose gap lies in valid pages of the image: writing the gap again changes no
    // byte of the file, and saves a write call (a page apart at most) or a copy (a few
    // records). The runs take the place of the parts.
    std::sort(parts.begin(), parts.end());
    const long long joinGap = throughMapping ? 4 * length_ : kPage;
    std::size_t runs = 0;
    for (const auto& part : parts) {
        if (runs > 0 && part.first <= parts[runs - 1].second + joinGap) {
            auto& last = parts[runs - 1];
            bool gapValid = true;
            for (long long p = last.second / kPage; part.first > last.second && p <= (part.first - 1) / kPage; ++p)
                gapValid = gapValid && im.valid[static_cast<std::size_t>(p)];
            if (gapValid) {
                last.second = std::max(last.second, part.second);
                continue;
            }
        }
        parts[runs++] = part;
    }
    long long fileSizeNow = end;
    FileResult result = FileResult::Ok;
    auto writePiece = [&](long long lo, long long hi) {
        Image::Mapped m = Image::Mapped::NoRoom;
        if (throughMapping && hi <= fileSizeNow) m = im.writeThroughMapping(fd_, lo, hi, result);
        if (m == Image::Mapped::NoRoom) result = im.writeOut(fd_, lo, hi, fileSizeNow);
        if (result == FileResult::Ok) fileSizeNow = std::max(fileSizeNow, hi);
        return result == FileResult::Ok;
    };
    // What lies past the file's end goes first: when the file cannot grow (a full disk, a size
    // limit), that write is undone and nothing inside the file has been touched.
    bool written = true;
    for (std::size_t i = 0; written && i < runs; ++i)
        if (parts[i].second > end) written = writePiece(std::max(parts[i].first, end), parts[i].second);
    if (written && moveInFile) {
        const long long n = std::min(moveTo + moveBytes, end) - moveTo;
        if (im.moveInFile(fd_, moveFrom, moveTo, n, result) == Image::Mapped::NoRoom) {
            result = im.writeOut(fd_, moveTo, moveTo + n, fileSizeNow);
        }
        written = result == FileResult::Ok;
    }
    for (std::size_t i = 0; written && i < runs; ++i)
        if (parts[i].first < end) written = writePiece(parts[i].first, std::min(parts[i].second, end));
    if (result != FileResult::Ok) {
        im.drop();  // read again from the file
    } else {
        im.flushesAtLastFlush = diskFlushes();
    }
    return result;
}

FileResult RecordFile::writeAt(const char* data, std::size_t len, long long off) {
    changed();
    if (!image_) return writeKeepingSize(fd_, data, len, off);
    if (holding_) {
        std::unique_lock<std::mutex> g(image_->m);
        FileResult why = FileResult::Ok;
        const long long end = off + static_cast<long long>(len);
        if ((len > 0 && image_->holds(off, end)) || image_->fill(fd_, off, end, why) == Image::Fill::Ok) {
            image_->copyIn(off, data, static_cast<long long>(len));
            image_->size = std::max(image_->size, end);
            held_.emplace_back(off, end);
            return FileResult::Ok;
        }
        g.unlock();
        if (FileResult r = flushWrites(); r != FileResult::Ok) return r;
    }
    std::lock_guard<std::mutex> g(image_->m);
    FileResult r = writeKeepingSize(fd_, data, len, off, image_->size);
    if (r == FileResult::Ok) {
        image_->written(data, static_cast<long long>(len), off);
    } else {
        image_->drop();  // read again from the file
    }
    return r;
}

FileResult RecordFile::truncate(long long records) {
    if (!isOpen()) return FileResult::NotOpen;
    if (!writable_) return FileResult::WrongKind;
    if (records < 0 || records > maxRecords(length_)) return FileResult::BadRecordNumber;
    changed();
    if (FileResult r = flushWrites(); r != FileResult::Ok) return r;
    FileResult r = truncateGuarded(fd_, records * length_);
    if (image_) {
        std::lock_guard<std::mutex> g(image_->m);
        image_->drop();
    }
    return r;
}

long long RecordFile::maxRecords(int recordLength) {
    return recordLength > 0 ? (1LL << 40) / recordLength : 0;
}

FileResult RecordFile::open(const std::filesystem::path& path, int recordLength,
                            const RecordOpenOptions& options, const std::filesystem::path& folder) {
    if (isOpen()) return FileResult::AlreadyOpen;
    if (recordLength < 1 || recordLength > kMaxRecordLength) return FileResult::BadRecordLength;
    if (path.empty()) return FileResult::BadName;
    const bool rw = options.access == RecordAccess::ReadWrite;
    int flags = (rw ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (rw && options.create) flags |= O_CREAT;
    FileResult why = FileResult::Ok;
    int fd = openNoLinks(path, flags, 0666, why, folder);
    if (fd < 0) return why;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // a directory, a pipe, a device
        ::close(fd);
        return FileResult::BadName;
    }
    // O_NONBLOCK kept the open of a pipe from waiting; on a regular file it changes nothing.
    FileResult r = lock_.acquire(fd, static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                                 rw ? LockKind::Exclusive : LockKind::Shared, options.lockWait);
    if (r != FileResult::Ok) {
        ::close(fd);
        return r;
    }
    fd_ = fd;
    serial_ = nextSerial();
    identity_ = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
    length_ = recordLength;
    maxRecords_ = maxRecords(recordLength);
    writable_ = rw;
    path_ = path;
    buffer_.assign(static_cast<std::size_t>(recordLength), '\0');
    image_ = attachImage(st);
    useImage_ = false;
    return FileResult::Ok;
}

FileResult RecordFile::close() {
    if (!isOpen()) return FileResult::NotOpen;
    FileResult held = flushWrites();
    detachImage(std::exchange(image_, nullptr), std::exchange(useImage_, false));
    int rc = ::close(fd_);
    int err = errno;
    fd_ = -1;
    serial_ = 0;
    identity_ = {0, 0};
    lock_.release();
    writable_ = false;
    if (held != FileResult::Ok) return held;
    return rc == 0 ? FileResult::Ok : diskFailedAt(path_, err);
}

long long RecordFile::count() const {
    if (!isOpen()) return 0;
    long long size = -1;
    if (useImage_ && image_) {
        std::lock_guard<std::mutex> g(image_->m);
        size = image_->knownSize(fd_);
    } else {
        size = fileSize(fd_);
    }
    return size <= 0 ? 0 : (size + length_ - 1) / length_;
}

FileResult RecordFile::read(long long n) {
    if (!isOpen()) return FileResult::NotOpen;
    if (!validRecord(n)) return FileResult::BadRecordNumber;
    return readAt(buffer_.data(), buffer_.size(), (n - 1) * length_);
}

FileResult RecordFile::write(long long n) {
    if (!isOpen()) return FileResult::NotOpen;
    if (!writable_) return FileResult::WrongKind;
    if (!validRecord(n)) return FileResult::BadRecordNumber;
    return writeAt(buffer_.data(), buffer_.size(), (n - 1) * length_);
}

void RecordFile::clearBuffer() { std::fill(buffer_.begin(), buffer_.end(), '\0'); }

bool RecordFile::fieldBounds(int offset, int width, std::size_t& from, std::size_t& len) const {
    if (offset < 0 || width <= 0 || static_cast<std::size_t>(offset) >= buffer_.size()) return false;
    from = static_cast<std::size_t>(offset);
    len = std::min(static_cast<std::size_t>(width), buffer_.size() - from);
    return true;
}

std::string RecordFile::getText(Field f) const {
    std::size_t from = 0, len = 0;
    if (!fieldBounds(f.offset, f.width, from, len)) return {};
    return buffer_.substr(from, len);
}

void RecordFile::putText(Field f, std::string_view text) {
    std::size_t from = 0, len = 0;
    if (!fieldBounds(f.offset, f.width, from, len)) return;
    std::size_t take = std::min(text.size(), static_cast<std::size_t>(f.width));
    for (std::size_t i = 0; i < len; ++i) buffer_[from + i] = i < take ? text[i] : ' ';
}

void RecordFile::putTextRight(Field f, std::string_view text) {
    std::size_t from = 0, len = 0;
    if (!fieldBounds(f.offset, f.width, from, len)) return;
    const auto width = static_cast<std::size_t>(f.width);
    std::size_t take = std::min(text.size(), width);
    std::size_t lead = width - take;
    for (std::size_t i = 0; i < len; ++i) buffer_[from + i] = i < lead ? ' ' : text[i - lead];
}

std::int16_t RecordFile::getInt16(int offset) const {
    std::size_t from = 0, len = 0;
    if (!fieldBounds(offset, 2, from, len) || len < 2) return 0;
    return int16FromBytes(std::string_view(buffer_).substr(from, 2));
}

void RecordFile::putInt16(int offset, std::int16_t v) {
    std::size_t from = 0, len = 0;
    if (fieldBounds(offset, 2, from, len) && len == 2) lume::putInt16(buffer_.data() + from, v);
}

double RecordFile::getReal4(int offset) const {
    std::size_t from = 0, len = 0;
    if (!fieldBounds(offset, 4, from, len) || len < 4) return 0;
    return real4FromBytes(std::string_view(buffer_).substr(from, 4));
}

double RecordFile::getReal8(int offset) const {
    std::size_t from = 0, len = 0;
    if (!fieldBounds(offset, 8, from, len) || len < 8) return 0;
    return real8FromBytes(std::string_view(buffer_).substr(from, 8));
}

RealStatus RecordFile::putReal4(int offset, double v) {
    std::size_t from = 0, len = 0;
    if (!fieldBounds(offset, 4, from, len) || len < 4) return RealStatus::Overflow;
    return lume::putReal4(buffer_.data() + from, v);
}

RealStatus RecordFile::putReal8(int offset, double v) {
    std::size_t from = 0, len = 0;
    if (!fieldBounds(offset, 8, from, len) || len < 8) return RealStatus::Overflow;
    return lume::putReal8(buffer_.data() + from, v);
}

std::uint8_t RecordFile::getByte(int offset) const {
    std::size_t from = 0, len = 0;
    if (!fieldBounds(offset, 1, from, len)) return 0;
    return static_cast<std::uint8_t>(buffer_[from]);
}

void RecordFile::putByte(int offset, std::uint8_t v) {
    std::size_t from = 0, len = 0;
    if (fieldBounds(offset, 1, from, len)) buffer_[from] = static_cast<char>(v);
}

FileResult RecordFile::readRecords(long long first, long long cnt, std::string& out) const {
    if (!isOpen()) return FileResult::NotOpen;
    if (!validRecord(first, cnt)) return FileResult::BadRecordNumber;
    out.resize(static_cast<std::size_t>(cnt * length_));
    return readAt(out.data(), out.size(), (first - 1) * length_);
}

FileResult RecordFile::readBytes(long long offset, char* out, std::size_t len) const {
    if (!isOpen()) return FileResult::NotOpen;
    if (offset < 0 || offset + static_cast<long long>(len) > maxRecords(length_) * length_) return FileResult::BadRecordNumber;
    return readAt(out, len, offset);
}

FileResult RecordFile::compareBytes(long long offset, std::string_view bytes, int& result) const {
    if (!isOpen()) return FileResult::NotOpen;
    const auto len = static_cast<long long>(bytes.size());
    if (offset < 0 || offset + len > maxRecords(length_) * length_) return FileResult::BadRecordNumber;
    result = 0;
    if (len == 0) return FileResult::Ok;
    if (useImage_ && image_) {
        std::lock_guard<std::mutex> g(image_->m);
        if (image_->holds(offset, offset + len)) {
            Image::Piece ps[2];
            const char* key = bytes.data();
            for (int i = 0, k = image_->pieces(offset, len, ps); i < k && result == 0; key += ps[i].n, ++i)
                result = std::memcmp(key, ps[i].at, static_cast<std::size_t>(ps[i].n));
            return FileResult::Ok;
        }
    }
    char small[128];
    std::string large;
    char* here = small;
    if (bytes.size() > sizeof small) {
        large.resize(bytes.size());
        here = large.data();
    }
    if (FileResult r = readAt(here, bytes.size(), offset); r != FileResult::Ok) return r;
    result = std::memcmp(bytes.data(), here, bytes.size());
    return FileResult::Ok;
}

FileResult RecordFile::writeRecords(long long first, std::string_view data) {
    if (!isOpen()) return FileResult::NotOpen;
    if (!writable_) return FileResult::WrongKind;
    if (data.size() % static_cast<std::size_t>(length_) != 0) return FileResult::BadRecordLength;
    long long cnt = static_cast<long long>(data.size()) / length_;
    if (!validRecord(first, cnt)) return FileResult::BadRecordNumber;
    return writeAt(data.data(), data.size(), (first - 1) * length_);
}

FileResult RecordFile::moveRecords(long long first, long long cnt, long long by) {
    if (!isOpen()) return FileResult::NotOpen;
    if (!writable_) return FileResult::WrongKind;
    if (!validRecord(first, cnt) || !validRecord(first + by, cnt)) return FileResult::BadRecordNumber;
    if (cnt == 0 || by == 0) return FileResult::Ok;
    changed();
    if (useImage_ && image_) {
        // In the image, then to the file in one write. Should the write fail, the image is
        // read from the file again from the lower end of the move on.
        const long long from = (first - 1) * length_;
        const long long to = (first + by - 1) * length_;
        const long long bytes = cnt * length_;
        const long long lo = std::min(from, to);
        std::lock_guard<std::mutex> g(image_->m);
        Image& im = *image_;
        const long long fileEnd = im.knownSize(fd_);
        const long long d = to > from ? to - from : from - to;
        // Valid pages from the move's lower end to well past the file's end (Image::move).
        const long long reach = std::max(fileEnd, std::max(from, to) + bytes) + 2 * d + kPage;
        FileResult why = FileResult::Ok;
        switch (fileEnd < 0 ? Image::Fill::NoRoom : im.fill(fd_, lo, reach, why)) {
            case Image::Fill::Ok: {
                im.move(from, to, bytes, fileEnd);
                im.size = std::max(fileEnd, to + bytes);
                if (holding_) {
                    if (held_.empty() && heldMoveBytes_ == 0) {
                        heldMoveFrom_ = from;
                        heldMoveTo_ = to;
                        heldMoveBytes_ = bytes;
                    } else {
                        held_.emplace_back(to, to + bytes);
                    }
                    return FileResult::Ok;
                }
                FileResult r = im.writeOut(fd_, to, to + bytes, fileEnd);
                if (r != FileResult::Ok) im.drop();  // read again from the file
                return r;
            }
            case Image::Fill::Failed: return why;
            case Image::Fill::NoRoom: break;
        }
    }
    if (FileResult r = flushWrites(); r != FileResult::Ok) return r;
    const long long chunk = std::max<long long>(1, kMoveChunkBytes / length_);
    std::string block;
    // Moving up, the highest chunk goes first; moving down, the lowest: either way no chunk
    // is overwritten before it has been read.
    for (long long done = 0; done < cnt; done += chunk) {
        long long n = std::min(chunk, cnt - done);
        long long from = by > 0 ? first + cnt - done - n : first + done;
        FileResult r = readRecords(from, n, block);
        if (r == FileResult::Ok) r = writeRecords(from + by, block);
        if (r != FileResult::Ok) return r;
    }
    return FileResult::Ok;
}

}  // namespace lume
