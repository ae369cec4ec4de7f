// The image of a record file in memory, shared by every RecordFile of this program open on
// the same file (record_file.h: setImage), and the registry that finds it by device and inode.
// For record_file.cpp alone: nothing else reaches an image.
//
// Threads: several threads may each open their own RecordFiles on the same files and read
// through them at once. The registry is guarded by one mutex, each image by its own (taken
// for every look at or change of the image: fill, copy out, write through, drop), always in
// that order. A RecordFile object itself is one thread's at a time, and the writes stay with
// one writer at a time (the group locks see to that), as the held writes of an image do.
#pragma once
#include <sys/stat.h>
#include <sys/uio.h>

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/files/record_file.h"

namespace lume {

inline constexpr long long kPage = 4096;
inline constexpr long long kFillPages = 16;  // the image is filled up to 64 KB at a time
// The image starts half a page into its allocation. A copy between it and the kernel's page
// cache (a read or write of the file) then never has its source and destination less than
// 64 bytes apart modulo 4096, a case some processors' string copies (rep movsb) make up to
// ten times slower.
inline constexpr std::size_t kSkew = 2048;
// Room kept in the image's gap when it has to be made wider: some thousand inserts.
inline constexpr long long kGapReserve = 64 * 1024;

inline long long roundUpToPage(long long n) { return (n + kPage - 1) / kPage * kPage; }

// Reads up to len bytes at off; what lies beyond the end of the file reads as zeros.
FileResult preadZeroFill(int fd, char* out, std::size_t len, long long off);
// The file's size, -1 when it cannot be told.
long long fileSize(int fd);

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

    ~Image();

    void unmap();
    void unmapShared();
    // Forgets every byte, to be read again from the file.
    void drop();

    char* place(long long x) const { return base + x + (x < gapAt ? 0 : gapLen); }

    // The places of file bytes [x, x + n): one piece, or two around the gap.
    int pieces(long long x, long long n, Piece out[2]) const;
    void copyOut(long long x, char* out, long long n) const;
    void copyIn(long long x, const char* in, long long n);

    // A new block for extent `ext` and a gap of `gap` bytes, the bytes kept in their places.
    bool rebuild(long long ext, long long gap);

    // fileSize: the file's size when known (-1 otherwise); the image is made that large at
    // once, its pages costing nothing until they are filled.
    bool grow(long long needed, long long fileSize = -1);

    void moveGap(long long to);

    // Bytes [from, to) lie in one page already valid: most reads are of a record there.
    bool holds(long long from, long long to) const;

    // Makes the pages covering bytes [from, to) valid, reading with each page not yet valid the
    // next few not yet valid when reading goes on (only the page itself for a page on its own,
    // below). A valid page is never read again: with writes held it is newer than the file.
    Fill fill(int fd, long long from, long long to, FileResult& why);

    // After a write of data at off went well: the size, and the valid pages it covers.
    void written(const char* data, long long len, long long off);

    long long knownSize(int fd);

    // Writes file bytes [lo, hi) from the image; the part past the file's end (sizeBefore)
    // first, and that part taken off again should the write fail.
    FileResult writeOut(int fd, long long lo, long long hi, long long sizeBefore) const;

    // Source and destination less than 32 bytes apart (modulo 4096) when file byte `at` is
    // copied from `from` into the file's page: see kSkew.
    static bool slowCopy(long long at, const char* from);

    // The file mapped for writing, made the first time it is needed; false when it cannot be.
    bool mapShared(int fd);

    // Writes file bytes [lo, hi), all inside the file, from the image through the shared
    // mapping: the write guard sees the range first, as with a write call. NoRoom when the
    // mapping cannot be used here (not made, or a copy that would run slowly): the caller
    // writes with writeOut; Failed (why: IoError) when a page of the file could not be written.
    enum class Mapped { Ok, NoRoom, Failed };
    Mapped writeThroughMapping(int fd, long long lo, long long hi, FileResult& why);

    // File bytes [from, from + n) moved to `to` in the file itself, through the mapping, both
    // ranges inside the file; the write guard sees the destination first.
    Mapped moveInFile(int fd, long long from, long long to, long long n, FileResult& why);

    // Records [from, from + bytes) to `to` (file byte offsets), as moveRecords: the bytes the
    // move leaves behind keep their old contents. fileEnd is the file's size. The pages from
    // the lower end of the move to twice the distance moved past the file's end or the move's
    // upper end, and a page more, must be valid.
    void move(long long from, long long to, long long bytes, long long fileEnd);

    static FileResult pwritevAll(int fd, iovec* iov, int count, long long off);
};

// The image of the file (by its device and inode), made when no RecordFile has it yet; one
// more user of it.
RecordFile::Image* attachImage(const struct stat& st);
// One user less (hadImage: it had the image on); the image goes when its last user does.
void detachImage(RecordFile::Image* image, bool hadImage);
// Drops every image, to be read again from the files (RecordFile::forgetImages).
void dropEveryImage();

}  // namespace lume
