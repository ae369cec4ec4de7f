#include "platform/files/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
            return resultFromErrno(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    std::fill(out + got, out + len, '\0');
    return FileResult::Ok;
}

FileResult pwriteAll(int fd, const char* data, std::size_t len, long long off) {
    std::size_t done = 0;
    while (done < len) {
        ssize_t n = ::pwrite(fd, data + done, len - done, static_cast<off_t>(off + static_cast<long long>(done)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return resultFromErrno(errno);
        }
        if (n == 0) return FileResult::IoError;
        done += static_cast<std::size_t>(n);
    }
    return FileResult::Ok;
}

long long fileSize(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// A failed write that extended the file leaves no partial record behind.
FileResult writeKeepingSize(int fd, const char* data, std::size_t len, long long off) {
    long long before = fileSize(fd);
    FileResult r = pwriteAll(fd, data, len, off);
    if (r != FileResult::Ok && before >= 0 && off + static_cast<long long>(len) > before) {
        if (::ftruncate(fd, static_cast<off_t>(std::max(before, off))) != 0) {
            // Nothing more can be done; the result already reports the failure.
        }
    }
    return r;
}

constexpr long long kMoveChunkBytes = 1 << 20;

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
      length_(o.length_),
      writable_(o.writable_),
      path_(std::move(o.path_)),
      buffer_(std::move(o.buffer_)),
      lock_(std::move(o.lock_)) {}

RecordFile& RecordFile::operator=(RecordFile&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = std::exchange(o.fd_, -1);
        length_ = o.length_;
        writable_ = o.writable_;
        path_ = std::move(o.path_);
        buffer_ = std::move(o.buffer_);
        lock_ = std::move(o.lock_);
    }
    return *this;
}

long long RecordFile::maxRecords(int recordLength) {
    return recordLength > 0 ? (1LL << 40) / recordLength : 0;
}

FileResult RecordFile::open(const std::filesystem::path& path, int recordLength,
                            const RecordOpenOptions& options) {
    if (isOpen()) return FileResult::AlreadyOpen;
    if (recordLength < 1 || recordLength > kMaxRecordLength) return FileResult::BadRecordLength;
    if (path.empty()) return FileResult::BadName;
    const bool rw = options.access == RecordAccess::ReadWrite;
    int flags = (rw ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (rw && options.create) flags |= O_CREAT;
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return resultFromErrno(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // a directory, a pipe, a device
        ::close(fd);
        return FileResult::BadName;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FileResult r = lock_.acquire(fd, rw ? LockKind::Exclusive : LockKind::Shared, options.lockWait);
    if (r != FileResult::Ok) {
        ::close(fd);
        return r;
    }
    fd_ = fd;
    length_ = recordLength;
    writable_ = rw;
    path_ = path;
    buffer_.assign(static_cast<std::size_t>(recordLength), '\0');
    return FileResult::Ok;
}

FileResult RecordFile::close() {
    if (!isOpen()) return FileResult::NotOpen;
    int rc = ::close(fd_);
    int err = errno;
    fd_ = -1;
    lock_.release();
    writable_ = false;
    return rc == 0 ? FileResult::Ok : resultFromErrno(err);
}

long long RecordFile::count() const {
    if (!isOpen()) return 0;
    long long size = fileSize(fd_);
    return size <= 0 ? 0 : (size + length_ - 1) / length_;
}

bool RecordFile::validRecord(long long n, long long cnt) const {
    return n >= 1 && cnt >= 0 && n <= maxRecords(length_) - cnt + 1;
}

FileResult RecordFile::read(long long n) {
    if (!isOpen()) return FileResult::NotOpen;
    if (!validRecord(n)) return FileResult::BadRecordNumber;
    return preadZeroFill(fd_, buffer_.data(), buffer_.size(), (n - 1) * length_);
}

FileResult RecordFile::write(long long n) {
    if (!isOpen()) return FileResult::NotOpen;
    if (!writable_) return FileResult::WrongKind;
    if (!validRecord(n)) return FileResult::BadRecordNumber;
    return writeKeepingSize(fd_, buffer_.data(), buffer_.size(), (n - 1) * length_);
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
    return preadZeroFill(fd_, out.data(), out.size(), (first - 1) * length_);
}

FileResult RecordFile::writeRecords(long long first, std::string_view data) {
    if (!isOpen()) return FileResult::NotOpen;
    if (!writable_) return FileResult::WrongKind;
    if (data.size() % static_cast<std::size_t>(length_) != 0) return FileResult::BadRecordLength;
    long long cnt = static_cast<long long>(data.size()) / length_;
    if (!validRecord(first, cnt)) return FileResult::BadRecordNumber;
    return writeKeepingSize(fd_, data.data(), data.size(), (first - 1) * length_);
}

FileResult RecordFile::moveRecords(long long first, long long cnt, long long by) {
    if (!isOpen()) return FileResult::NotOpen;
    if (!writable_) return FileResult::WrongKind;
    if (!validRecord(first, cnt) || !validRecord(first + by, cnt)) return FileResult::BadRecordNumber;
    if (cnt == 0 || by == 0) return FileResult::Ok;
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
