/*
 * Text input works on a buffer: peek looks at a byte, asking fill to read more when the buffer is
 * short, and skip moves past it; the value and line readers are built on these two. The file class
 * adds opening, locking and output, and hands its reads to that input. Output collects in memory
 * and goes out in chunks, or, for a printer, in one piece at close. The first write error sticks
 * and is what close reports.
 */
#include "platform/files/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/cp437.h"
#include "platform/files/no_links.h"
#include "platform/files/numbers.h"

namespace lume {
namespace {

constexpr char kCtrlZ = 26;
// The size of one read, the least consumed text worth removing from the input buffer, and the
// pending output that sets off a write.
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kMaxPrintText = 16 * 1024 * 1024;

// These take an int so that peek's -1 at the end is neither a blank nor a line end.
bool isBlank(int c) { return c == ' ' || c == '\t'; }
bool isLineEnd(int c) { return c == '\r' || c == '\n'; }

void appendCapped(std::string& s, char c) {
    if (s.size() < kMaxTextValue) s += c;
}

}  // namespace

// ---------------------------------------------------------------- TextInput

bool TextInput::fill(std::size_t need) {
    // Byte pos_ + need must exist, so need 0 is met by one unread byte.
    while (buf_.size() - pos_ <= need) {
        if (fd_ < 0 || sourceDone_) return false;
        // Consumed text is removed only when it is at least half the buffer, so the bytes moved
        // never outnumber those dropped. Look-ahead counts from pos_ and is not disturbed.
        if (pos_ >= kChunk && pos_ * 2 >= buf_.size()) {
            buf_.erase(0, pos_);
            pos_ = 0;
        }
        std::size_t old = buf_.size();
        buf_.resize(old + kChunk);
        ssize_t n = ::read(fd_, buf_.data() + old, kChunk);
        if (n < 0 && errno == EINTR) {
            buf_.resize(old);
            continue;
        }
        if (n <= 0) {
            if (n < 0) error_ = resultFromErrno(errno);
            buf_.resize(old);
            sourceDone_ = true;
            return false;
        }
        buf_.resize(old + static_cast<std::size_t>(n));
        // A Ctrl-Z ends the file: what follows it is never data.
        auto z = buf_.find(kCtrlZ, old);
        // Only the new bytes are searched, the older ones having been checked on arrival. If the
        // cut leaves too little, the next turn of the loop returns false.
        if (z != std::string::npos) {
            buf_.resize(z);
            sourceDone_ = true;
        }
    }
    return true;
}

// The byte is returned unsigned, so CP437 characters above 127 are not mistaken for the end. Call
// skip only after a peek that found a byte: pos_ beyond the buffer would make the unsigned
// subtraction in fill wrap.
int TextInput::peek(std::size_t ahead) {
    if (fd_ < 0 && !sourceDone_) {
        // A text in memory: it ends at its first Ctrl-Z as a file would.
        auto z = buf_.find(kCtrlZ);
        if (z != std::string::npos) buf_.resize(z);
        sourceDone_ = true;
    }
    if (!fill(ahead)) return -1;
    return static_cast<unsigned char>(buf_[pos_ + ahead]);
}

bool TextInput::lineEndAt(std::size_t ahead) { return isLineEnd(peek(ahead)); }

void TextInput::takeLineEnd() {
    int c = peek();
    if (c == '\r') {
        skip();
        if (peek() == '\n') skip();
    } else if (c == '\n') {
        skip();
    }
}

// From `12 , "a,b" x` this gives `12`, then `a,b`. `1,,2` has an empty second value, but a comma
// at the end of a line does not make one: the line end is skipped as leading space of the next
// value.
FileResult TextInput::readValue(std::string& value) {
    value.clear();
    int c;
    while ((c = peek()) >= 0 && (isBlank(c) || isLineEnd(c))) skip();
    if (c < 0) return error_ != FileResult::Ok ? error_ : FileResult::EndOfFile;
    if (c == '"') {
        skip();
        bool closed = false;
        while ((c = peek()) >= 0 && !isLineEnd(c)) {
            skip();
            if (c == '"') {
                closed = true;
                break;
            }
            appendCapped(value, static_cast<char>(c));
        }
        // An unclosed quote has already stopped at the line end or the end of the data, so there
        // is nothing to pass over.
        if (closed)
            while ((c = peek()) >= 0 && c != ',' && !isLineEnd(c)) skip();
    } else {
        while ((c = peek()) >= 0 && c != ',' && !isLineEnd(c)) {
            appendCapped(value, static_cast<char>(c));
            skip();
        }
        while (!value.empty() && isBlank(value.back())) value.pop_back();
    }
    // Just one separator is taken; a second comma stays for the next call to read as an empty
    // value.
    if (c == ',')
        skip();
    else
        takeLineEnd();
    return FileResult::Ok;
}

FileResult TextInput::readNumber(double& v) {
    std::string text;
    FileResult r = readValue(text);
    v = r == FileResult::Ok ? numberFromText(text) : 0.0;
    return r;
}

// An empty line gives Ok and an empty string; only the first peek tells it from the end.
FileResult TextInput::readLine(std::string& line) {
    line.clear();
    int c = peek();
    if (c < 0) return error_ != FileResult::Ok ? error_ : FileResult::EndOfFile;
    while ((c = peek()) >= 0 && !isLineEnd(c)) {
        appendCapped(line, static_cast<char>(c));
        skip();
    }
    takeLineEnd();
    return FileResult::Ok;
}

// Looks ahead without consuming, so readLine can still return the empty lines. A space counts as
// data here.
bool TextInput::atEnd() {
    std::size_t k = 0;
    while (lineEndAt(k)) ++k;
    return peek(k) < 0;
}

std::string csvQuoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) out += c == '"' ? '\'' : c;
    out += '"';
    return out;
}

// ---------------------------------------------------------------- TextFile

FileResult TextFile::open(const std::filesystem::path& path, TextMode mode, TextFormat format,
                          std::chrono::milliseconds lockWait, const std::filesystem::path& folder) {
    if (open_) return FileResult::AlreadyOpen;
    if (path.empty()) return FileResult::BadName;
    const bool input = mode == TextMode::Input;
    // Append reads the last byte, to put the new lines before a DOS end mark.
    int flags = (input ? O_RDONLY : (mode == TextMode::Append ? O_RDWR : O_WRONLY) | O_CREAT) |
                O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    FileResult why = FileResult::Ok;
    int fd = openNoLinks(path, flags, 0666, why, folder);
    if (fd < 0) return why;
    struct stat st {};
    // O_NONBLOCK kept the open from waiting on a FIFO with no partner; anything but a regular file
    // is turned away here, and the flag is then taken off again.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FileResult::BadName;
    }
    if (input && st.st_size > kMaxTextInputBytes) {
        ::close(fd);
        return FileResult::TooLarge;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FileResult r = lock_.acquire(fd, input ? LockKind::Shared : LockKind::Exclusive, lockWait);
    // Emptied only once the exclusive lock is held. O_TRUNC in the open would wipe a file another
    // program is still using.
    if (r == FileResult::Ok && mode == TextMode::Output && ::ftruncate(fd, 0) != 0)
        r = resultFromErrno(errno);
    if (r == FileResult::Ok && mode == TextMode::Append) {
        // A DOS file may end with its Ctrl-Z end mark: the new lines go before it.
        off_t end = ::lseek(fd, 0, SEEK_END);
        char last = 0;
        // ftruncate leaves the file position alone, hence the second seek. With 101 bytes ending
        // in the mark, the file is cut to 100; writing on at 101 would leave a zero byte between.
        if (end > 0 && ::pread(fd, &last, 1, end - 1) == 1 && last == kCtrlZ &&
            ::ftruncate(fd, end - 1) == 0)
            ::lseek(fd, 0, SEEK_END);
    }
    if (r != FileResult::Ok) {
        lock_.release();
        ::close(fd);
        return r;
    }
    // Members change only after every step has succeeded, so a failed open leaves the object
    // closed and ready for another try.
    fd_ = fd;
    open_ = true;
    mode_ = mode;
    format_ = format;
    printer_ = false;
    pending_.clear();
    writeError_ = FileResult::Ok;
    input_ = TextInput();
    if (input) input_.attach(fd);
    return FileResult::Ok;
}

FileResult TextFile::openPrinter(const PrinterTarget& target) {
    if (open_) return FileResult::AlreadyOpen;
    if (target.kind == PrinterTarget::Kind::None) return FileResult::PrinterNotSet;
    open_ = true;
    printer_ = true;
    target_ = target;
    mode_ = TextMode::Output;
    format_ = TextFormat::Print;
    pending_.clear();
    writeError_ = FileResult::Ok;
    printMessage_.clear();
    return FileResult::Ok;
}

// A short write goes on from where it stopped. On failure the unsent text is dropped and
// writeError_ keeps the reason, which later writes and close return.
FileResult TextFile::flush() {
    std::size_t done = 0;
    while (done < pending_.size()) {
        ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            writeError_ = n < 0 ? resultFromErrno(errno) : FileResult::IoError;
            pending_.clear();
            return writeError_;
        }
        done += static_cast<std::size_t>(n);
    }
    pending_.clear();
    return FileResult::Ok;
}

// Clearing open_ first makes a second call, such as the destructor's, return NotOpen and do
// nothing.
FileResult TextFile::close() {
    if (!open_) return FileResult::NotOpen;
    open_ = false;
    FileResult r = FileResult::Ok;
    if (printer_) {
        printer_ = false;
        // After a refused write the collected text is incomplete, so nothing is printed.
        if (writeError_ != FileResult::Ok) {
            r = writeError_;
        } else {
            PrintOutcome out = sendToPrinter(target_, pending_);
            printMessage_ = out.message;
            r = out.result;
        }
        pending_.clear();
        return r;
    }
    // Pending text is written before the lock is given up. The result comes from writeError_,
    // since flush returns Ok when an earlier failure has left nothing pending.
    if (mode_ != TextMode::Input) {
        flush();
        r = writeError_;
    }
    if (::close(fd_) != 0 && r == FileResult::Ok && mode_ != TextMode::Input) r = resultFromErrno(errno);
    fd_ = -1;
    lock_.release();
    input_ = TextInput();
    return r;
}

FileResult TextFile::readValue(std::string& value) {
    value.clear();
    if (!open_) return FileResult::NotOpen;
    if (mode_ != TextMode::Input) return FileResult::WrongKind;
    return input_.readValue(value);
}

FileResult TextFile::readNumber(double& value) {
    value = 0;
    if (!open_) return FileResult::NotOpen;
    if (mode_ != TextMode::Input) return FileResult::WrongKind;
    return input_.readNumber(value);
}

FileResult TextFile::readLine(std::string& line) {
    line.clear();
    if (!open_) return FileResult::NotOpen;
    if (mode_ != TextMode::Input) return FileResult::WrongKind;
    return input_.readLine(line);
}

// True as well when closed or open for output, so a loop reading until the end stops.
bool TextFile::atEnd() { return !open_ || mode_ != TextMode::Input || input_.atEnd(); }

// Ok means the text was accepted, perhaps only into memory; whether it reached the file is known
// after close.
FileResult TextFile::write(std::string_view text) {
    if (!open_) return FileResult::NotOpen;
    if (mode_ == TextMode::Input) return FileResult::WrongKind;
    if (writeError_ != FileResult::Ok) return writeError_;
    // Too much text sets the sticky error, so close sends none of it instead of a cut-off print.
    if (printer_) {
        // The print command takes CP437 and converts it itself.
        if (pending_.size() + text.size() > kMaxPrintText) return writeError_ = FileResult::NoSpace;
        pending_ += text;
        return FileResult::Ok;
    }
    if (format_ == TextFormat::Print)
        pending_ += cp437ToUtf8(text);
    else
        pending_ += text;
    return pending_.size() >= kChunk ? flush() : FileResult::Ok;
}

FileResult TextFile::writeLine(std::string_view text) {
    FileResult r = write(text);
    if (r != FileResult::Ok) return r;
    return write(format_ == TextFormat::Print ? "\n" : "\r\n");
}

}  // namespace lume
