#include "lib/store/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/files/checksum.h"
#include "platform/files/durable.h"

namespace lume::store {
namespace {

constexpr char kMagic[] = "LUMENBROOK ROLLBACK JOURNAL 1\n";
constexpr std::size_t kMagicLength = sizeof kMagic - 1;
// Bounds that no real journal reaches: a damaged one cannot make the reader take huge sizes.
constexpr std::uint32_t kMaxPath = 4096, kMaxRange = 64u << 20;

void put64(std::string& s, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

struct Reader {
    std::string_view data;
    std::size_t at = 0;
    bool has(std::size_t n) const { return at + n <= data.size(); }
    std::uint64_t get64() {
        std::uint64_t v = 0;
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
};

std::string sealed(std::string body) {
    put32(body, crc32(body));
    return body;
}

FileResult writeBack(int fd, const std::string& bytes, long long offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        diskStep({.kind = DiskStepKind::Write, .fd = fd, .offset = offset + static_cast<long long>(done),
                  .length = static_cast<long long>(bytes.size() - done)});
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + static_cast<long long>(done)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return resultFromErrno(errno);
        }
        if (n == 0) return FileResult::IoError;
        done += static_cast<std::size_t>(n);
    }
    return FileResult::Ok;
}

}  // namespace

std::string journalHeader() { return std::string(kMagic, kMagicLength); }

std::string journalFileEntry(std::uint32_t index, const JournalFile& f) {
    std::string s = "F";
    put32(s, index);
    put64(s, static_cast<std::uint64_t>(f.oldSize));
    const std::string p = f.path.string();
    put32(s, static_cast<std::uint32_t>(p.size()));
    s += p;
    return sealed(std::move(s));
}

std::string journalRangeEntry(const JournalRange& r) {
    std::string s = "R";
    put32(s, r.file);
    put64(s, static_cast<std::uint64_t>(r.offset));
    put32(s, static_cast<std::uint32_t>(r.bytes.size()));
    s += r.bytes;
    return sealed(std::move(s));
}

FileResult readJournal(const std::filesystem::path& path, Journal& out) {
    out = {};
    std::string data;
    if (FileResult r = readWholeFile(path, data); r != FileResult::Ok) return r;
    if (data.size() < kMagicLength || data.compare(0, kMagicLength, kMagic) != 0) {
        const bool cutOff = data.compare(0, std::min(data.size(), kMagicLength), kMagic, 0, std::min(data.size(), kMagicLength)) == 0 ||
                            data.find_first_not_of('\0') == std::string::npos;
        out.damaged = !cutOff;
        return FileResult::Ok;
    }
    Reader in{data, kMagicLength};
    while (in.has(1)) {
        const std::size_t start = in.at;
        const char kind = data[in.at++];
        if (kind == 'F') {
            if (!in.has(16)) break;
            const std::uint32_t index = in.get32();
            const auto oldSize = static_cast<long long>(in.get64());
            const std::uint32_t len = in.get32();
            if (len > kMaxPath || !in.has(len + 4)) break;
            const std::string p(data.substr(in.at, len));
            in.at += len;
            const std::uint32_t crc = in.get32();
            if (crc != crc32(std::string_view(data).substr(start, in.at - 4 - start))) break;
            if (index != out.files.size()) break;
            out.files.push_back({p, oldSize});
        } else if (kind == 'R') {
            if (!in.has(16)) break;
            const std::uint32_t file = in.get32();
            const auto offset = static_cast<long long>(in.get64());
            const std::uint32_t len = in.get32();
            if (len > kMaxRange || !in.has(static_cast<std::size_t>(len) + 4)) break;
            std::string bytes(data.substr(in.at, len));
            in.at += len;
            const std::uint32_t crc = in.get32();
            if (crc != crc32(std::string_view(data).substr(start, in.at - 4 - start))) break;
            if (file >= out.files.size() || offset < 0) break;
            out.ranges.push_back({file, offset, std::move(bytes)});
        } else {
            break;
        }
    }
    return FileResult::Ok;
}

FileResult applyJournal(const Journal& j) {
    FileResult first = FileResult::Ok;
    auto note = [&first](FileResult r) {
        if (first == FileResult::Ok && r != FileResult::Ok) first = r;
    };
    std::vector<int> fds(j.files.size(), -1);
    for (std::size_t i = 0; i < j.files.size(); ++i) {
        if (j.files[i].oldSize < 0) continue;  // removed below
        fds[i] = ::open(j.files[i].path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (fds[i] < 0 && errno != ENOENT) note(resultFromErrno(errno));
    }
    for (auto it = j.ranges.rbegin(); it != j.ranges.rend(); ++it) {
        const int fd = fds[it->file];
        if (fd < 0) continue;
        const long long old = j.files[it->file].oldSize;
        if (it->offset >= old) continue;
        const std::string& bytes = it->bytes;
        const auto keep = static_cast<std::size_t>(std::min<long long>(static_cast<long long>(bytes.size()), old - it->offset));
        note(writeBack(fd, keep == bytes.size() ? bytes : bytes.substr(0, keep), it->offset));
    }
    for (std::size_t i = 0; i < j.files.size(); ++i) {
        if (j.files[i].oldSize < 0) {
            note(removeDurably(j.files[i].path));
            continue;
        }
        if (fds[i] < 0) continue;
        struct stat st {};
        if (::fstat(fds[i], &st) == 0 && st.st_size != j.files[i].oldSize) {
            diskStep({.kind = DiskStepKind::Truncate, .fd = fds[i], .offset = j.files[i].oldSize});
            if (::ftruncate(fds[i], static_cast<off_t>(j.files[i].oldSize)) != 0) note(resultFromErrno(errno));
        }
        note(syncFile(fds[i]));
        ::close(fds[i]);
    }
    return first;
}

}  // namespace lume::store
