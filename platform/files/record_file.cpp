#include "platform/files/record_file.h"

#include "platform/files/record_image.h"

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

FileResult guardedWrite(int fd, const char* data, std::size_t len, long long off) {
    if (FileResult g = guardWrite(fd, off, static_cast<long long>(len)); g != FileResult::Ok) return g;
    return lume::pwriteAll(fd, std::string_view(data, len), off);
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

unsigned long long RecordFile::changeCount() { return changes().load(std::memory_order_relaxed); }

void RecordFile::forgetImages() {
    changed();
    dropEveryImage();
}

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
