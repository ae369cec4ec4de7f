/*
 * Keeps a small text note in a library folder recording, for each noted index file of a group, its
 * size, change time, entry count, first key and last key. floppyNoteText builds the text,
 * writeFloppyNote puts it on disk, and readFloppyNote parses it back, giving an empty note on any
 * doubt. matchesNote then tells whether a file still looks as it did when noted, without reading
 * its contents. The functions share no state, only the line format, so the writing and reading
 * sides must change together.
 */
#include "lib/store/index_floppy_note.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <limits>
#include <vector>

#include "lib/index_table.h"
#include "lib/record_formats.h"
#include "lib/text_helpers.h"
#include "platform/files/checksum.h"
#include "platform/files/durable.h"
#include "platform/files/folder_names.h"

namespace lume::store::maintenance {
namespace {

namespace fs = std::filesystem;

// The reader compares the first line with this exactly, so changing it makes every note already on
// disk unreadable.
constexpr const char* kNoteForm = "Lumenbrook INDEX floppies 1";
// Far more than a note of 30 floppies with keys of 255 bytes takes.
constexpr long long kNoteCap = 64 * 1024;

// Iterating as unsigned char keeps bytes above 127 from giving a negative index into the digits.
std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Takes only the lowercase digits hex writes: "4f" gives 4 * 16 + 15 = 79. On false, out may hold
// the part decoded so far.
bool unhex(std::string_view text, std::string& out) {
    if (text.size() % 2 != 0) return false;
    out.clear();
    auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

// A whole number that a long long holds, in digits only.
bool number(std::string_view text, long long& out) {
    if (text.empty() || text.size() > 19) return false;
    out = 0;
    for (char c : text) {
        // Tested before multiplying, so out never overflows: after 922337203685477580 a last digit
        // 7 is still accepted, while 8 is refused.
        if (c < '0' || c > '9' || out > (std::numeric_limits<long long>::max() - (c - '0')) / 10) return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

// Splits at every single space and keeps empty fields, so a doubled or trailing space raises the
// count and the caller's test for six fields refuses the line. The views point into the caller's
// text.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at <= line.size()) {
        const std::size_t end = std::min(line.find(' ', at), line.size());
        out.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// The dash cannot be mistaken for a key, since unhex refuses odd lengths.
std::string keyText(const std::string& key) { return key.empty() ? "-" : hex(key); }

}  // namespace

fs::path floppyNotePath(const fs::path& folder, const Str& abbreviation) { return folder / (abbreviation + "IXSUM.DAT"); }

std::string indexFileName(const Str& abbreviation, int n) { return abbreviation + "KEYS." + PadZero(n, 3); }

// lstat does not follow a link, so a link is refused like anything else that is no regular file.
// The time is in nanoseconds: 5 s and 7 ns give 5000000007. On false, size and changed are left
// untouched.
bool fileLook(const fs::path& file, long long& size, long long& changed) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = static_cast<long long>(st.st_size);
    changed = static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
    return true;
}

// Besides size and time, the size must fit the entry count: 100 entries at length 128 need (100 +
// 3) * 128 = 13184 bytes.
bool matchesNote(const NotedFloppy& noted, const fs::path& file, int length) {
    long long size = 0, changed = 0;
    return fileLook(file, size, changed) && size == noted.size && changed == noted.changed &&
           size == (static_cast<long long>(noted.entries) + 3) * length;
}

bool settledForNote(long long changed) {
    FolderStamp stamp;
    stamp.mtime = changed;
    return stampSettled(stamp);
}

// The map yields the floppies in rising number order, so equal content gives equal text. The
// checksum is taken before its own line is appended, and so covers all the lines above it.
std::string floppyNoteText(const Str& abbreviation, int keyLength, int length, const std::map<int, NotedFloppy>& floppies) {
    std::string text = std::string(kNoteForm) + "\n" + abbreviation + " " + std::to_string(keyLength) + " " + std::to_string(length) + "\n";
    for (const auto& [n, f] : floppies)
        text += std::to_string(n) + " " + std::to_string(f.size) + " " + std::to_string(f.changed) + " " + std::to_string(f.entries) +
                " " + keyText(f.firstKey) + " " + keyText(f.lastKey) + "\n";
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(crc32(text)));
    return text + "crc " + crc + "\n";
}

FloppyNote readFloppyNote(const fs::path& folder, const Str& abbreviation, int keyLength, int length) {
    FloppyNote none;
    std::string text;
    if (readWholeFile(floppyNotePath(folder, abbreviation), text, kNoteCap) != FileResult::Ok) return none;
    // The checksum line closes the note; everything before it is what it covers.
    const std::size_t crcAt = text.rfind("crc ");
    // The closing line is exactly 13 characters: "crc ", eight hex digits and the newline. A note
    // cut short or with anything after that line is refused.
    if (crcAt == std::string::npos || text.size() != crcAt + 13 || text.back() != '\n') return none;
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(crc32(std::string_view(text).substr(0, crcAt))));
    if (text.compare(crcAt + 4, 8, crc) != 0) return none;
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < crcAt;) {
        const std::size_t end = text.find('\n', at);
        // A newline found only at or past crcAt means the checksum does not start a line of its
        // own.
        if (end == std::string::npos || end >= crcAt) return none;
        lines.push_back(std::string_view(text).substr(at, end - at));
        at = end + 1;
    }
    if (lines.size() < 2 || lines.size() > 2 + static_cast<std::size_t>(kIndexTableSize) || lines[0] != kNoteForm) return none;
    // A note made for another key length or record length is dropped whole.
    if (lines[1] != abbreviation + " " + std::to_string(keyLength) + " " + std::to_string(length)) return none;
    FloppyNote note;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::vector<std::string_view> f = fields(lines[i]);
        long long n = 0, entries = 0;
        NotedFloppy noted;
        if (f.size() != 6 || !number(f[0], n) || !number(f[1], noted.size) || !number(f[2], noted.changed) || !number(f[3], entries))
            return none;
        // The bound on entries is tested before the multiplication that uses it. A number listed
        // twice refuses the whole note rather than letting one line win.
        if (n < 1 || n > 999 || entries > kMaxRecordNumber || noted.size != (entries + 3) * length || note.floppies.count(static_cast<int>(n)))
            return none;
        noted.entries = static_cast<long>(entries);
        // A floppy without entries must have a dash for both keys; one with entries needs two
        // full-length keys in order. Equal keys pass, as a single entry is both first and last.
        if (entries == 0) {
            if (f[4] != "-" || f[5] != "-") return none;
        } else if (!unhex(f[4], noted.firstKey) || !unhex(f[5], noted.lastKey) ||
                   noted.firstKey.size() != static_cast<std::size_t>(keyLength) ||
                   noted.lastKey.size() != static_cast<std::size_t>(keyLength) || noted.lastKey < noted.firstKey) {
            return none;
        }
        note.floppies[static_cast<int>(n)] = std::move(noted);
    }
    // Moved only now, because the views in lines point into text until the loop is done.
    note.text = std::move(text);
    return note;
}

bool writeFloppyNote(const fs::path& folder, const Str& abbreviation, const std::string& text) {
    const fs::path target = floppyNotePath(folder, abbreviation);
    const fs::path fresh = target.string() + ".new";
    ::unlink(fresh.c_str());  // whatever stands there, a link too, is not written through
    // O_EXCL makes the open fail if something has taken the name again since the unlink.
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool written = done == text.size();
    ::close(fd);
    // The rename within one folder swaps the note in a single step, so a reader finds the old text
    // or the new, never half of one. On failure the earlier note stays.
    if (!written || ::rename(fresh.c_str(), target.c_str()) != 0) {
        ::unlink(fresh.c_str());
        return false;
    }
    return true;
}

}  // namespace lume::store::maintenance
