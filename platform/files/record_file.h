// Files of fixed-length records, as the group files are kept: records numbered from 1, read
// into and written from one record buffer per file, the buffer divided into fields.
//
// - A record that was never written (beyond the end, or in a hole left by a write further on)
//   reads as all zero bytes; so does the missing tail of a damaged last record.
// - A write may go to any record number: the file grows, a hole reads as zeros.
// - An open for reading and writing creates a missing file (an empty file: its header reads
//   as zeros) and holds an exclusive lock while open; an open for reading only holds a shared
//   lock. See file_lock.h.
// - A link is never opened through (IsLink): see no_links.h.
// - Every failure is a FileResult; nothing throws, nothing ends the program.
// - Threads: a RecordFile is one thread's at a time (its record buffer is its own), but several
//   threads may each open RecordFiles of their own on the same files and read through them at
//   once, with the image on or off: the images they share, the registry that finds them and
//   the file locks are guarded (record_image.h). Writes keep to one writer at a time, as the
//   group locks see to; the file table of the shared block (file_table.h) is one thread's.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/file_lock.h"
#include "platform/files/numbers.h"
#include "platform/files/result.h"

namespace lume {

inline constexpr int kMaxRecordLength = 32767;

enum class RecordAccess { ReadWrite, ReadOnly };

struct RecordOpenOptions {
    RecordAccess access = RecordAccess::ReadWrite;
    bool create = true;  // ReadWrite only: a missing file is created empty
    std::chrono::milliseconds lockWait = kDefaultLockWait;
};
// An open for reading a file that must be there already.
inline RecordOpenOptions readOnlyExisting() {
    RecordOpenOptions o;
    o.access = RecordAccess::ReadOnly;
    o.create = false;
    return o;
}

// A field over the record buffer: offset (from 0) and width in bytes.
struct Field {
    int offset = 0;
    int width = 0;
};

// Consecutive fields of the given widths from the start of the record, as the old FIELD
// statement laid them out.
std::vector<Field> fieldsOf(std::initializer_list<int> widths);

class RecordFile {
public:
    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    RecordFile(RecordFile&& o) noexcept;
    RecordFile& operator=(RecordFile&& o) noexcept;
    ~RecordFile() { close(); }

    // recordLength 1..kMaxRecordLength. The buffer starts as zeros. `folder` is the drive's
    // folder the file lies in: no part of the name below it is followed if it is a link
    // (no_links.h); without it, only the file itself is held to that.
    FileResult open(const std::filesystem::path& path, int recordLength,
                    const RecordOpenOptions& options = {}, const std::filesystem::path& folder = {});
    FileResult close();
    bool isOpen() const { return fd_ >= 0; }
    bool writable() const { return writable_; }
    int recordLength() const { return length_; }
    const std::filesystem::path& path() const { return path_; }

    // Records in the file: the size divided by the record length, a damaged partial last
    // record counting as one. 0 when not open or on error.
    long long count() const;

    // Record n (from 1) into the buffer / the buffer as record n.
    FileResult read(long long n);
    FileResult write(long long n);

    // The record buffer: exactly recordLength() bytes.
    std::string& buffer() { return buffer_; }
    const std::string& buffer() const { return buffer_; }
    void clearBuffer();  // all zeros

    // ---- fields over the buffer ----
    // A field reaching past the buffer is cut at its end; one starting outside is empty.
    std::string getText(Field f) const;
    // The text padded with blanks on the right, or cut, to the field's width.
    void putText(Field f, std::string_view text);
    // The text right-justified: blanks in front. A text too long is cut on the right, as
    // the old RSET did (both keep its first characters).
    void putTextRight(Field f, std::string_view text);

    // Numbers at byte offsets of the buffer; outside the buffer a get reads 0 and a put does
    // nothing (Overflow is returned for a real).
    std::int16_t getInt16(int offset) const;
    void putInt16(int offset, std::int16_t v);
    double getReal4(int offset) const;
    double getReal8(int offset) const;
    RealStatus putReal4(int offset, double v);
    RealStatus putReal8(int offset, double v);
    std::uint8_t getByte(int offset) const;
    void putByte(int offset, std::uint8_t v);

    // ---- blocks of records, for the sorted key files ----
    // `count` records from `first` into `out` (count * recordLength bytes; never-written
    // records as zeros). The record buffer is not touched.
    FileResult readRecords(long long first, long long count, std::string& out) const;
    // `len` bytes from byte `offset` of the file into `out`, as readRecords reads them.
    FileResult readBytes(long long offset, char* out, std::size_t len) const;
    // `bytes` compared with the file's bytes from `offset` on (read as readBytes reads them),
    // as memcmp compares: result < 0 when `bytes` sorts first. A binary search's probes cost
    // no copy this way. The record buffer is not touched.
    FileResult compareBytes(long long offset, std::string_view bytes, int& result) const;
    // data (a whole number of records) as records first, first + 1, ...
    FileResult writeRecords(long long first, std::string_view data);
    // Records first .. first + count - 1 moved by `by` records (negative: toward the start),
    // overlapping runs handled; the records left behind keep their old contents. The
    // destination must start at record 1 or later.
    FileResult moveRecords(long long first, long long count, long long by);

    // The file cut to its first `records` records, through the write guard (durable.h), so
    // that a change's journal keeps what is cut off. Writes held are written first; the image
    // is read again afterwards.
    FileResult truncate(long long records);

    // Largest record number a file may reach (offsets stay inside 2^40 bytes).
    static long long maxRecords(int recordLength);

    // ---- the file's image in memory, for the sorted key files ----
    // With the image on, this file's reads and count() are served from an image of its bytes
    // (the first kImageLimit bytes), filled from the file up to 64 KB at a time as they are
    // first needed, and a block move is made in the image (a move of the records up to the
    // file's end by a record or two, as an insert or delete makes, costs about one record
    // there) and written to the file in one write. Every write still goes to the file at once.
    // The image is shared by all the RecordFiles of this program open on the same file and
    // kept in step with every write any of them makes, whether or not it has the image on; it
    // is dropped when the last of them with the image on closes (or turns it off), and after a
    // failed write, to be read from the file again. It relies on the file locks to keep other
    // programs from writing while the file is open (file_lock.h); a change made past this
    // layer - through a text file on the same file, or by a program that takes no lock - is
    // not seen by an image already filled.
    static constexpr long long kImageLimit = 64LL << 20;
    void setImage(bool on);
    bool imageOn() const { return useImage_; }

    // Writes held back, so that one operation of many steps reaches the file in as few writes
    // as it can: from holdWrites() on, write(), writeRecords() and moveRecords() change only
    // the image (where it holds the records; elsewhere they first write what is held, then
    // write at once), and flushWrites() writes every changed part, neighbouring parts joined.
    // Until then the file itself - and a RecordFile of it without the image - has the old
    // bytes. Nothing is held without the image on; close() writes what is held. Should the
    // image be dropped meanwhile (a write through another RecordFile of the file failed), what
    // was held is lost and flushWrites() reports IoError.
    //
    // When no flush (durable.h: diskFlushes) has been made since held writes last reached the
    // file, flushWrites() writes the parts inside the file through a shared mapping of it
    // (copies in memory, a held move made as a move in the file) instead of with write
    // calls; the parts past the file's end still go first, by a write call. Every range
    // passes the write guard first either way, and the file's bytes are the same.
    // Drops every image of this program, to be read again from the files: after the files
    // were changed underneath (a change rolled back from its journal). Writes held then are
    // lost, and flushWrites() reports IoError.
    static void forgetImages();

    // Counts the writes, moves and cuts made through every RecordFile of this program and the
    // drops of the images: while it stays the same, no record file of this program has been
    // changed (other programs are kept from writing a file this one holds open by the locks).
    static unsigned long long changeCount();
    // Tells one open of a file from every other open in this program (0: not open).
    unsigned long long openSerial() const { return serial_; }
    // The device and inode of the file open (zeros when not open).
    std::pair<unsigned long long, unsigned long long> identity() const { return identity_; }
    // Bytes of the file the image holds in memory (0 without the image).
    long long imageBytes() const;

    void holdWrites();
    FileResult flushWrites();

    struct Image;  // record_file.cpp

private:
    bool validRecord(long long n, long long count = 1) const {
        return n >= 1 && count >= 0 && n <= maxRecords_ - count + 1;
    }
    bool fieldBounds(int offset, int width, std::size_t& from, std::size_t& len) const;
    FileResult readAt(char* out, std::size_t len, long long off) const;
    FileResult writeAt(const char* data, std::size_t len, long long off);

    int fd_ = -1;
    unsigned long long serial_ = 0;
    std::pair<unsigned long long, unsigned long long> identity_{0, 0};
    int length_ = 0;
    long long maxRecords_ = 0;
    bool writable_ = false;
    std::filesystem::path path_;
    std::string buffer_;
    FileLock lock_;
    Image* image_ = nullptr;  // shared with the other RecordFiles on the same file
    bool useImage_ = false;
    bool holding_ = false;
    long long heldFrom_ = -1;  // the file's size when the writes began to be held
    unsigned long long heldGeneration_ = 0;  // the image then (see Image::generation)
    std::vector<std::pair<long long, long long>> held_;  // byte ranges changed in the image only
    std::vector<std::pair<long long, long long>> flushing_;  // held_ while flushWrites writes it
    // A move held before any other write: byte offsets from, to and its length (0: none). It
    // may reach the file as a move in the file's mapping (flushWrites); otherwise it is written
    // from the image as the other parts are.
    long long heldMoveFrom_ = 0, heldMoveTo_ = 0, heldMoveBytes_ = 0;
};

}  // namespace lume
