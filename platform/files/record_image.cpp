#include "platform/files/record_image.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>

#include "platform/files/disk_failure.h"
#include "platform/files/durable.h"
#include "platform/files/mapped_copy.h"

namespace lume {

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

long long fileSize(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

RecordFile::Image::~Image() {
    unmap();
    unmapShared();
}

void RecordFile::Image::unmap() {
    if (raw) ::munmap(raw, rawBytes);
    raw = nullptr;
    rawBytes = 0;
}

void RecordFile::Image::unmapShared() {
    if (shared) ::munmap(shared, static_cast<std::size_t>(kImageLimit));
    shared = nullptr;
    sharedFailed = false;
    flushesAtLastFlush = -1;
}

void RecordFile::Image::drop() {
    ++generation;
    unmap();
    unmapShared();
    base = nullptr;
    extent = gapAt = gapLen = 0;
    valid.clear();
    walkEnd = -1;
    size = -1;
}

int RecordFile::Image::pieces(long long x, long long n, Piece out[2]) const {
    if (n <= 0) return 0;
    if (x + n <= gapAt || x >= gapAt) {
        out[0] = {place(x), n};
        return 1;
    }
    out[0] = {base + x, gapAt - x};
    out[1] = {base + gapAt + gapLen, x + n - gapAt};
    return 2;
}

void RecordFile::Image::copyOut(long long x, char* out, long long n) const {
    Piece ps[2];
    for (int i = 0, k = pieces(x, n, ps); i < k; out += ps[i].n, ++i)
        std::memcpy(out, ps[i].at, static_cast<std::size_t>(ps[i].n));
}

void RecordFile::Image::copyIn(long long x, const char* in, long long n) {
    Piece ps[2];
    for (int i = 0, k = pieces(x, n, ps); i < k; in += ps[i].n, ++i)
        std::memcpy(ps[i].at, in, static_cast<std::size_t>(ps[i].n));
}

bool RecordFile::Image::rebuild(long long ext, long long gap) {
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

bool RecordFile::Image::grow(long long needed, long long fileSize) {
    if (needed <= extent) return true;
    long long ext = std::max({needed, 2 * extent, kFillPages * kPage, fileSize});
    ext = std::min(roundUpToPage(ext), kImageLimit);
    return ext >= needed && rebuild(ext, gapLen);
}

void RecordFile::Image::moveGap(long long to) {
    if (to < gapAt) {
        std::memmove(base + to + gapLen, base + to, static_cast<std::size_t>(gapAt - to));
    } else if (to > gapAt) {
        std::memmove(base + gapAt, base + gapAt + gapLen, static_cast<std::size_t>(to - gapAt));
    }
    gapAt = to;
}

bool RecordFile::Image::holds(long long from, long long to) const {
    const long long p = from / kPage;
    return p == (to - 1) / kPage && p < static_cast<long long>(valid.size()) && valid[static_cast<std::size_t>(p)];
}

RecordFile::Image::Fill RecordFile::Image::fill(int fd, long long from, long long to, FileResult& why) {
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

void RecordFile::Image::written(const char* data, long long len, long long off) {
    if (size >= 0) size = std::max(size, off + len);
    const long long end = std::min(off + len, static_cast<long long>(valid.size()) * kPage);
    for (long long at = off; at < end;) {
        const long long p = at / kPage;
        const long long stop = std::min(end, (p + 1) * kPage);
        if (valid[static_cast<std::size_t>(p)]) copyIn(at, data + (at - off), stop - at);
        at = stop;
    }
}

long long RecordFile::Image::knownSize(int fd) {
    if (size < 0) size = fileSize(fd);
    return size;
}

FileResult RecordFile::Image::writeOut(int fd, long long lo, long long hi, long long sizeBefore) const {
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

bool RecordFile::Image::slowCopy(long long at, const char* from) {
    const auto apart = static_cast<long long>(
        (static_cast<unsigned long long>(at) - reinterpret_cast<std::uintptr_t>(from)) % kPage);
    return apart >= 1 && apart < 32;
}

bool RecordFile::Image::mapShared(int fd) {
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

RecordFile::Image::Mapped RecordFile::Image::writeThroughMapping(int fd, long long lo, long long hi, FileResult& why) {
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

RecordFile::Image::Mapped RecordFile::Image::moveInFile(int fd, long long from, long long to, long long n, FileResult& why) {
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

void RecordFile::Image::move(long long from, long long to, long long bytes, long long fileEnd) {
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

FileResult RecordFile::Image::pwritevAll(int fd, iovec* iov, int count, long long off) {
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

namespace {

// The images by device and inode. Its mutex is taken before an image's own.
std::mutex& imageRegistryMutex() {
    static std::mutex m;
    return m;
}
std::map<std::pair<unsigned long long, unsigned long long>, RecordFile::Image*>& imageRegistry() {
    static std::map<std::pair<unsigned long long, unsigned long long>, RecordFile::Image*> r;
    return r;
}

}  // namespace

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

void dropEveryImage() {
    std::lock_guard<std::mutex> guard(imageRegistryMutex());
    for (auto& [key, image] : imageRegistry()) {
        std::lock_guard<std::mutex> g(image->m);
        image->drop();
    }
}

}  // namespace lume
