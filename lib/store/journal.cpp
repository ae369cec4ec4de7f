/*
 * Builds the rollback journal's entries, reads a journal back, and restores a File Group's files
 * from it. The entry builders return sealed byte strings; readJournal turns such bytes into a
 * Journal of files and ranges, keeping what stands before the first incomplete entry.
 * openJournalFiles then checks the names, sizes and ranges against the group and the drives and
 * opens the files, and applyJournal writes the old bytes back and cuts the files to their old
 * sizes. They must run in that order, since applyJournal relies on those checks and finds each
 * descriptor by the file's place in the journal.
 */
#include "lib/store/journal.h"
#include "lib/store/recycle_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <set>
#include <utility>

#include "platform/files/checksum.h"
#include "lib/store/group_replace.h"
#include "platform/files/drives.h"
#include "platform/files/durable.h"
#include "platform/files/no_links.h"
#include "platform/ascii.h"

namespace lume::store {
namespace {

// Version 2 names files by drive letter and name and its header names the group; version 1
// named them by host paths (read only to roll back a save cut off before an upgrade).
constexpr char kMagic[] = "LUMENBROOK ROLLBACK JOURNAL 2\n";
constexpr char kMagicV1[] = "LUMENBROOK ROLLBACK JOURNAL 1\n";
// The terminating zero of the literal is left out, as it is not written to the journal.
constexpr std::size_t kMagicLength = sizeof kMagic - 1;
// One length serves to compare and to step over either magic, so the two must be equally long.
static_assert(sizeof kMagicV1 == sizeof kMagic);
// Bounds that no real entry reaches: a damaged one cannot make the reader take huge sizes.
constexpr std::uint32_t kMaxName = 4096, kMaxGroup = 16;

// Low byte first, whatever the byte order of the machine: in put32 below, 258 becomes the bytes 2,
// 1, 0, 0. The Reader's get functions undo exactly this.
void put64(std::string& s, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Walks over the journal's bytes. The get and take functions check no bounds themselves, so has()
// must have confirmed the length before each of them.
struct Reader {
    std::string_view data;
    std::size_t at = 0;
    // Subtracts rather than adding n to `at`, so a huge n cannot wrap round and pass.
    bool has(std::size_t n) const { return n <= data.size() && at <= data.size() - n; }
    std::uint64_t get64() {
        std::uint64_t v = 0;
        // The step through unsigned char matters: a byte of 0x80 or more could otherwise be
        // sign-extended and set the higher bits.
        for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[at + i])) << (8 * i);
        at += 8;
        return v;
    }
    std::uint32_t get32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + i])) << (8 * i);
        at += 4;
        return v;
    }
    std::string take(std::size_t n) {
        std::string s(data.substr(at, n));
        at += n;
        return s;
    }
    // Whether the 4 bytes at `at` are the checksum of everything from `start` up to them.
    bool sealedFrom(std::size_t start) {
        // get32 has moved `at` past the checksum, so the sealed bytes end at `at` - 4. Needs
        // has(4) beforehand.
        const std::uint32_t crc = get32();
        return crc == crc32(data.substr(start, at - 4 - start));
    }
};

// The checksum is taken before put32 appends it, so it covers the whole entry, kind byte included,
// except itself.
std::string sealed(std::string body) {
    put32(body, crc32(body));
    return body;
}

// Blanks inside the text stay; a text of nothing but blanks gives an empty one. Header and reader
// both use this, so " ab" and "AB" are the same group.
Str trimmedUpper(const Str& s) {
    const std::size_t a = s.find_first_not_of(' '), z = s.find_last_not_of(' ');
    return a == Str::npos ? Str() : asciiUpper(s.substr(a, z - a + 1));
}

// A name read from a journal as a message may show it: printable, and not too long.
Str shown(std::string_view name) {
    Str out;
    for (char c : name.substr(0, 60)) out += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    if (name.size() > 60) out += "...";
    return out;
}

FileResult writeBack(int fd, const std::string& bytes, long long offset) {
    diskStep({.kind = DiskStepKind::Write, .fd = fd, .offset = offset, .length = static_cast<long long>(bytes.size())});
    return pwriteAll(fd, bytes, offset);
}

// The journal's bytes, read through a descriptor that follows no link, from a regular file
// no larger than the cap. `untrusted` says why it was not read.
FileResult readBounded(const std::filesystem::path& path, std::string& data, Str& untrusted) {
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a pipe; O_NOFOLLOW makes
    // a link fail with ELOOP.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ELOOP) {
            // The result is Ok although nothing was read, so the caller has to look at `untrusted`
            // as well.
            untrusted = "it is a link";
            return FileResult::Ok;
        }
        return resultFromErrno(errno);
    }
    struct stat st {};
    FileResult r = FileResult::Ok;
    // Type and size are asked of the open descriptor, not the path, so they belong to the very
    // file read below, and the size is capped before memory is taken for it.
    if (::fstat(fd, &st) != 0) {
        r = resultFromErrno(errno);
    } else if (!S_ISREG(st.st_mode)) {
        untrusted = "it is not a regular file";
    } else if (st.st_size > kMaxJournalBytes) {
        untrusted = "it is larger than any change writes (" + std::to_string(st.st_size) + " bytes)";
    } else {
        data.assign(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t got = 0;
        // read may deliver less than asked or be interrupted, so it is repeated until the size is
        // reached or the file ends.
        while (got < data.size()) {
            const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                r = resultFromErrno(errno);
                break;
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        data.resize(got);  // a journal that shrank meanwhile is read as it now is
    }
    ::close(fd);
    return r;
}

// The entries after the header, up to the first incomplete or damaged one.
void readEntries(Reader& in, Journal& out) {
    // An entry cut short or with a wrong checksum ends the reading quietly, and those before it
    // still count. An entry whose checksum is right but whose content makes no sense marks the
    // journal untrusted instead.
    while (in.has(1)) {
        const std::size_t start = in.at;
        const char kind = in.data[in.at++];
        if (kind == 'F') {
            // Index 4, old size 8, drive 1 and name length 4 make 17 bytes; version 1 has no drive
            // byte, hence 16.
            if (!in.has(out.version == 1 ? 16 : 17)) return;
            const std::uint32_t index = in.get32();
            const auto oldSize = static_cast<long long>(in.get64());
            const char drive = out.version == 1 ? '\0' : in.data[in.at++];
            const std::uint32_t len = in.get32();
            // The 4 extra bytes are the checksum that follows the name, which sealedFrom reads
            // without a check of its own.
            if (len > kMaxName || !in.has(std::size_t{len} + 4)) return;
            std::string name = in.take(len);
            if (!in.sealedFrom(start)) return;
            // Files must be numbered 0, 1, 2 in the order they come, so that a range's file number
            // is directly a place in out.files.
            if (index != out.files.size()) {
                out.untrusted = "it names its files out of order";
                return;
            }
            out.files.push_back({drive, std::move(name), oldSize});
        } else if (kind == 'R') {
            // File number 4, offset 8 and length 4.
            if (!in.has(16)) return;
            const std::uint32_t file = in.get32();
            const auto offset = static_cast<long long>(in.get64());
            const std::uint32_t len = in.get32();
            if (len > kMaxJournalRange || !in.has(std::size_t{len} + 4)) return;
            std::string bytes = in.take(len);
            if (!in.sealedFrom(start)) return;
            // A file's entry must come before its ranges. applyJournal uses this number as an
            // index without checking it again.
            if (file >= out.files.size()) {
                out.untrusted = "it names bytes of a file it does not name";
                return;
            }
            if (offset < 0) {
                out.untrusted = "it names bytes at a negative offset";
                return;
            }
            out.ranges.push_back({file, offset, std::move(bytes)});
        } else {
            // With an unknown kind the entry's length is unknown too, so no later entry can be
            // found.
            return;
        }
    }
}

// Whether [from, to) lies inside the union of the ranges.
bool heldByRanges(std::vector<std::pair<long long, long long>> ranges, long long from, long long to) {
    // In order of their starts, each range moves `from` up to its end. For 100 to 300, the ranges
    // 50-150 and 150-320 move it to 150, then 320, and it is held; were the second 160-320, the
    // gap at 150 would fail it.
    std::sort(ranges.begin(), ranges.end());
    for (const auto& [a, z] : ranges) {
        if (from >= to) break;
        if (a > from) return false;
        from = std::max(from, z);
    }
    return from >= to;
}

// `st` describes the file only while fd is not -1.
struct Opened {
    int fd = -1;
    struct stat st {};
};

// The file of one entry, opened without following a link; `why` is what is wrong with it.
Opened openEntry(const std::filesystem::path& path, const Str& named, bool forWriting, Str& why, FileResult& result) {
    // Two kinds of failure are kept apart: `why` is set when the journal names something it should
    // not, `result` when the system could not open the file. On either, fd comes back as -1.
    Opened o;
    FileResult r = FileResult::Ok;
    o.fd = openNoLinks(path, (forWriting ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY, 0, r);
    if (o.fd < 0) {
        if (r == FileResult::IsLink)
            why = "it names " + named + ", which is a link";
        else if (struct stat ls {}; r == FileResult::NotFound)
            why = "it names " + named + ", which is not there";
        else if (::lstat(path.c_str(), &ls) == 0 && !S_ISREG(ls.st_mode))
            why = "it names " + named + ", which is not a regular file";  // a folder, say
        else
            result = r;
        return o;
    }
    if (::fstat(o.fd, &o.st) != 0 || !S_ISREG(o.st.st_mode)) {
        why = "it names " + named + ", which is not a regular file";
        ::close(o.fd);
        o.fd = -1;
    }
    return o;
}

// A name of the first version (a host path) as the drive and name it has today, when it lies
// straight in a drive's folder; the current drive is taken first.
bool mapHostPath(const std::string& hostPath, const Drives& drives, char& drive, std::string& name) {
    const std::filesystem::path p(hostPath);
    // A path that changes when normalized, for instance one with ".." in it, is refused, so the
    // parent compared below is the real text of the folder.
    if (!p.is_absolute() || p.lexically_normal() != p || !p.has_filename()) return false;
    std::error_code ec;
    for (const char letter : drives.searchOrder()) {
        const std::filesystem::path dir = drives.directory(letter);
        const std::filesystem::path real = std::filesystem::weakly_canonical(dir, ec);
        if (ec) continue;
        // The journal may hold the folder as the drive settings give it or with its links
        // resolved, so either form matches. With drive C at /data/c, the path /data/c/X becomes
        // drive C and name X.
        if (real == p.parent_path() || dir.lexically_normal() == p.parent_path()) {
            drive = letter;
            name = p.filename().string();
            return true;
        }
    }
    return false;
}

}  // namespace

// The checksum covers the group part only; the magic is compared byte for byte. For the group
// "AB", 11 bytes follow the magic: kind 1, length 4, name 2, checksum 4.
std::string journalHeader(const Str& group) {
    std::string g = "G";
    const Str abbreviation = trimmedUpper(group);
    put32(g, static_cast<std::uint32_t>(abbreviation.size()));
    g += abbreviation;
    return std::string(kMagic, kMagicLength) + sealed(std::move(g));
}

// Field order and widths must stay as readEntries takes them for version 2. An 8-letter name gives
// an entry of 30 bytes.
std::string journalFileEntry(std::uint32_t index, const JournalFile& f) {
    std::string s = "F";
    put32(s, index);
    put64(s, static_cast<std::uint64_t>(f.oldSize));
    s.push_back(f.drive);
    put32(s, static_cast<std::uint32_t>(f.name.size()));
    s += f.name;
    return sealed(std::move(s));
}

// 21 bytes besides the data. The data must not exceed kMaxJournalRange, or readEntries stops at
// this entry and drops it and those after it.
std::string journalRangeEntry(const JournalRange& r) {
    std::string s = "R";
    put32(s, r.file);
    put64(s, static_cast<std::uint64_t>(r.offset));
    put32(s, static_cast<std::uint32_t>(r.bytes.size()));
    s += r.bytes;
    return sealed(std::move(s));
}

// The returned result only says whether the file could be read. Whether its content may be used
// stands in out.damaged and out.untrusted, which openJournalFiles checks first.
FileResult readJournal(const std::filesystem::path& path, const Str& group, Journal& out) {
    out = {};
    std::string data;
    if (FileResult r = readBounded(path, data, out.untrusted); r != FileResult::Ok || !out.untrusted.empty()) return r;
    const std::string header = journalHeader(group);
    // Compares only the length both have, so a journal shorter than `whole` matches if it is a
    // beginning of it, and an empty one always does.
    const auto beginsAs = [&data](std::string_view whole) {
        const std::size_t n = std::min(data.size(), whole.size());
        return std::string_view(data).substr(0, n) == whole.substr(0, n);
    };
    Reader in{data, kMagicLength};
    const bool v1 = data.size() >= kMagicLength && data.compare(0, kMagicLength, kMagicV1) == 0;
    const bool v2 = data.size() >= kMagicLength && data.compare(0, kMagicLength, kMagic) == 0;
    // Judges a journal that lacks a whole header. Nothing but zero bytes also counts as cut off:
    // after a power cut a file can have its length on disk but not yet its contents.
    const auto cutOffOrDamaged = [&] {
        // Cut off in its first append, the journal guarded no write yet.
        const bool cutOff = (data.size() < header.size() && beginsAs(header)) || (data.size() < kMagicLength && beginsAs(kMagicV1)) ||
                            data.find_first_not_of('\0') == std::string::npos;
        out.damaged = !cutOff;
        return FileResult::Ok;
    };
    // Version 1 has no group entry: its file entries start right after the magic, and the group is
    // checked only through the file names.
    if (v1) {
        out.version = 1;
    } else if (v2) {
        const std::size_t start = in.at;
        // The kind byte and the 4 bytes of length.
        if (!in.has(5)) return cutOffOrDamaged();
        const char kind = in.data[in.at++];
        const std::uint32_t len = in.get32();
        if (kind != 'G' || len > kMaxGroup) {
            out.damaged = true;
            return FileResult::Ok;
        }
        if (!in.has(std::size_t{len} + 4)) return cutOffOrDamaged();
        out.group = in.take(len);
        // All the header's bytes are there, so a wrong checksum means damage, not a cut.
        if (!in.sealedFrom(start)) {
            out.damaged = true;
            return FileResult::Ok;
        }
        out.version = 2;
        if (out.group != trimmedUpper(group)) {
            out.untrusted = "it names the File Group " + shown(out.group);
            return FileResult::Ok;
        }
    } else {
        return cutOffOrDamaged();
    }
    readEntries(in, out);
    return FileResult::Ok;
}

JournalFiles::JournalFiles(JournalFiles&& o) noexcept
    : untrusted(std::move(o.untrusted)), result(o.result), failed(std::move(o.failed)), fds(std::move(o.fds)) {
    // Descriptors have one owner: without this guarantee of an empty source, both destructors
    // could close the same numbers.
    o.fds.clear();
}

JournalFiles& JournalFiles::operator=(JournalFiles&& o) noexcept {
    if (this != &o) {
        // The descriptors held so far are closed before the new ones replace them, or they would
        // stay open for good.
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
        untrusted = std::move(o.untrusted);
        result = o.result;
        failed = std::move(o.failed);
        fds = std::move(o.fds);
        o.fds.clear();
    }
    return *this;
}

JournalFiles::~JournalFiles() {
    for (int fd : fds)
        if (fd >= 0) ::close(fd);
}

// Decides which names a journal may restore. For the group "AB", ABFILE and ABSAVE.JNL are refused
// even if isGroupFile accepts them; case does not matter.
bool isJournaledFile(std::string_view name, const Str& group) {
    const Str g = trimmedUpper(group);
    const std::string n = asciiUpper(name);
    // The recycle file a Delete or a save appends the old item to (recycle_file.h).
    if (!g.empty() && n == g + kRecycleKind) return true;
    if (!isGroupFile(name, g)) return false;
    const std::string rest = n.substr(g.size());
    return rest != "FILE" && rest != "SAVE.JNL";
}

// Gives either descriptors for the whole journal or none. `fds` runs parallel to j.files, with -1
// for a file that was made by the change and is gone; the returned object closes them. A refusal
// is told in `untrusted`, a failure to open in `result` and `failed`.
JournalFiles openJournalFiles(const Journal& j, const Str& group, const Drives* drives, bool forWriting) {
    JournalFiles out;
    if (j.damaged || !j.untrusted.empty()) {
        out.untrusted = j.damaged ? Str("it is damaged") : j.untrusted;
        return out;
    }
    if (!drives) {
        out.result = FileResult::DriveNotReady;
        out.failed = "the drives";
        return out;
    }
    std::vector<int> fds(j.files.size(), -1);
    std::set<std::pair<char, std::string>> names;
    // The set of names catches the same drive and name given twice; this one catches one file
    // reached by two names, such as a hard link or two drives sharing a folder.
    std::set<std::pair<dev_t, ino_t>> seen;
    Str why;
    for (std::size_t i = 0; i < j.files.size() && why.empty() && out.result == FileResult::Ok; ++i) {
        const JournalFile& f = j.files[i];
        char drive = f.drive;
        std::string name = f.name;
        if (j.version == 1 && !mapHostPath(f.name, *drives, drive, name)) {
            why = "it names " + shown(f.name) + ", outside the library's drives";
            break;
        }
        // A drive outside A to Z never reaches the drive settings; it gets an empty folder, which
        // is refused below.
        const std::filesystem::path dir = (drive >= 'A' && drive <= 'Z') ? drives->directory(drive) : std::filesystem::path();
        const Str named = shown(name) + " on drive " + (dir.empty() ? shown(std::string(1, drive)) : Str(1, drive));
        // With no separator, "." or ".." in the name, dir / name can only be an entry straight in
        // the drive's folder.
        const bool plain = !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
                           std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
        if (dir.empty())
            why = "it names drive " + shown(std::string(1, drive)) + ", which the drive settings do not give";
        else if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
            why = "it names " + shown(name) + ", an absolute name";
        else if (!plain)
            why = "it names " + named + ", outside the drive's folder";
        else if (!isJournaledFile(name, group))
            why = "it names " + named + ", which is no file of the File Group " + trimmedUpper(group);
        else if (f.oldSize < 0)
            why = "it names " + named + " with a negative size";
        else if (!names.insert({drive, name}).second)
            why = "it names " + named + " twice";
        if (!why.empty()) break;
        // The offset is subtracted, not added to the length, so nothing can overflow; neither
        // number is negative by now. With an old size of 100, 20 bytes at offset 90 are refused,
        // since 20 exceeds 10.
        for (const JournalRange& r : j.ranges)
            if (r.file == i && static_cast<long long>(r.bytes.size()) > f.oldSize - r.offset) {
                why = "it names bytes past the old end of " + named;
                break;
            }
        if (!why.empty()) break;
        // A file the change made (it was empty before) whose name a cut of the power took
        // away again: there is nothing of it to put back, and it is not made again.
        struct stat gone {};
        // The entry keeps -1 as its descriptor, which applyJournal passes over only when the old
        // size is 0.
        if (f.oldSize == 0 && ::lstat((dir / name).c_str(), &gone) != 0 && errno == ENOENT) continue;
        Opened o = openEntry(dir / name, named, forWriting, why, out.result);
        if (o.fd < 0) {
            if (out.result != FileResult::Ok) out.failed = named;
            break;
        }
        // Stored before the checks that follow, so that the closing loop at the end reaches it if
        // one of them fails.
        fds[i] = o.fd;
        if (!seen.insert({o.st.st_dev, o.st.st_ino}).second) {
            why = "it names " + named + " twice";
            break;
        }
        // A change shrinks a file only by cutting it, which journals the bytes it cuts: an old
        // size beyond the file's end that the ranges do not fill is one it never had.
        const long long now = static_cast<long long>(o.st.st_size);
        // If the file has 80 bytes now and had 100, the ranges must hold 80 to 100 between them;
        // what they hold below 80 does not matter here.
        if (f.oldSize > now) {
            std::vector<std::pair<long long, long long>> held;
            for (const JournalRange& r : j.ranges)
                if (r.file == i) held.emplace_back(r.offset, r.offset + static_cast<long long>(r.bytes.size()));
            if (!heldByRanges(std::move(held), now, f.oldSize))
                why = "it names " + named + " with an old size of " + std::to_string(f.oldSize) + " bytes, which it cannot have had";
        }
    }
    // One refused file gives up the rest too, so no group is restored in part for a reason that
    // could be known beforehand.
    if (!why.empty() || out.result != FileResult::Ok) {
        out.untrusted = why;
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
        return out;
    }
    out.fds = std::move(fds);
    return out;
}

// Needs descriptors opened for writing. An error does not stop it: the remaining files are still
// put back, and the first error is what it returns.
FileResult applyJournal(const Journal& j, const std::vector<int>& fds) {
    FileResult first = FileResult::Ok;
    auto note = [&first](FileResult r) {
        if (first == FileResult::Ok && r != FileResult::Ok) first = r;
    };
    const auto fdOf = [&](std::size_t i) { return i < fds.size() ? fds[i] : -1; };
    // Backwards, so that where two ranges hold the same bytes, the earlier one, with the older
    // content, is written last and stands.
    for (auto it = j.ranges.rbegin(); it != j.ranges.rend(); ++it) {
        const long long old = j.files[it->file].oldSize;
        // Bytes from the old end on need no writing, since the cut below takes them away.
        if (it->offset >= old) continue;
        const int fd = fdOf(it->file);
        if (fd < 0) {
            note(FileResult::NotOpen);
            continue;
        }
        const std::string& bytes = it->bytes;
        // Only the part before the old end is kept: with an old size of 100, a range of 20 bytes
        // at 90 writes 10.
        const auto keep = static_cast<std::size_t>(std::min<long long>(static_cast<long long>(bytes.size()), old - it->offset));
        note(writeBack(fd, keep == bytes.size() ? bytes : bytes.substr(0, keep), it->offset));
    }
    // Sizes come after the ranges, because writing back the bytes of a shortened file is what
    // brings it to its old length again.
    for (std::size_t i = 0; i < j.files.size(); ++i) {
        const int fd = fdOf(i);
        if (fd < 0 && j.files[i].oldSize == 0) continue;  // made by the change and gone again
        if (fd < 0) {
            note(FileResult::NotOpen);
            continue;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            note(resultFromErrno(errno));
        } else if (st.st_size > j.files[i].oldSize) {
            diskStep({.kind = DiskStepKind::Truncate, .fd = fd, .offset = j.files[i].oldSize});
            if (::ftruncate(fd, static_cast<off_t>(j.files[i].oldSize)) != 0) note(resultFromErrno(errno));
        } else if (st.st_size < j.files[i].oldSize) {
            note(FileResult::IoError);  // never grown with bytes the journal does not hold
        }
        // Synced after both the writes and the cut, even when one of them failed, and a failed
        // sync counts as an error too.
        note(syncFile(fd));
    }
    return first;
}

}  // namespace lume::store
