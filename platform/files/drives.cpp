/*
 * Turns names written in the DOS manner into paths on the host. parseDosName() checks a name and
 * splits it into a drive letter and CP437 parts; the lookups then walk those parts down from the
 * drive's directory, with matchEntry() choosing the entry for a part without regard to case.
 * Drives supplies the table of letters, the current drive and the program directory. Program names
 * go another way: findProgram() drops the drive and folders and searches the program directory
 * alone.
 */
#include "platform/files/drives.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "platform/cp437.h"
#include "platform/files/folder_names.h"
#include "platform/files/wildcard.h"

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace fs = std::filesystem;

namespace lume {
namespace {

// Changes a..z whatever the locale. CP437 letters beyond ASCII stay as they are, so their upper
// and lower case count as different names.
char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

bool endsWithNoCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && equalNoCase(s.substr(s.size() - suffix.size()), suffix);
}

// Gives 0..25 as an index into dirs_, or -1, which a caller must test for before indexing.
int driveIndex(char letter) {
    char c = fold(letter);
    return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

bool isDirectory(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

// The host spelling of a CP437 name part.
std::string hostName(std::string_view part) { return cp437ToUtf8(part); }

// "~" and "~/x" start at the user's home. When userHome() is empty the tilde stays an ordinary
// name and, like other relative values, lands under settings.home(). A form such as "~name" is not
// expanded either.
fs::path expandDir(std::string_view value, const Settings& settings) {
    std::string v(value);
    std::string userHome = settings.userHome();
    fs::path p;
    if ((v == "~" || v.rfind("~/", 0) == 0) && !userHome.empty())
        p = fs::path(userHome) / (v.size() > 2 ? v.substr(2) : std::string());
    else
        p = fs::path(v);
    if (p.is_relative()) p = settings.home() / p;
    return p.lexically_normal();
}

bool isExecutable(const fs::path& p) {
    struct stat st {};
    // Folders commonly carry the execute bit too, so access() alone would accept them; stat()
    // first demands a regular file, or a link to one.
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

fs::path programDirectory() {
#ifdef __APPLE__
    char buf[4096];
    uint32_t size = sizeof buf;
    if (_NSGetExecutablePath(buf, &size) != 0) return {};
    std::error_code ec;
    // The canonical path has its links resolved, so programs are sought beside the real executable
    // and not beside a link to it.
    fs::path p = fs::canonical(buf, ec);
    return ec ? fs::path(buf).parent_path() : p.parent_path();
#else
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
#endif
}

bool isProgramName(std::string_view name) {
    // Written as i + 4 <= size() because size() - 4 would wrap round for a name shorter than four
    // characters.
    for (std::size_t i = 0; i + 4 <= name.size(); ++i)
        if (equalNoCase(name.substr(i, 4), ".EXE")) return true;
    return false;
}

// Splits first and checks afterwards, because whether a wildcard is allowed depends on its part
// being the last. "c:\sub\x.dat" gives drive 'C' and the parts "sub" and "x.dat": the drive letter
// is folded, the parts keep their case. After BadName, `out` may still hold the parts accepted so
// far, so test the result first. Ok guarantees at least one part, which callers rely on when they
// use parts.back().
FileResult parseDosName(std::string_view name, DosName& out, bool allowWildcards) {
    out = DosName{};
    if (name.size() >= 2 && name[1] == ':') {
        if (driveIndex(name[0]) < 0) return FileResult::BadName;
        out.drive = fold(name[0]);
        name.remove_prefix(2);
    }
    std::vector<std::string_view> raw;
    std::size_t start = 0;
    // Runs one step past the end so that the last piece is closed like the others. Empty pieces,
    // from a leading or doubled separator, are skipped.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '\\' || name[i] == '/') {
            if (i > start) raw.push_back(name.substr(start, i - start));
            start = i + 1;
        }
    }
    for (std::size_t k = 0; k < raw.size(); ++k) {
        std::string_view part = raw[k];
        if (part == ".") continue;
        // Refuses ".." and longer runs of points before the stripping below; this is what keeps a
        // name from climbing out of its drive's directory.
        if (part.find_first_not_of('.') == std::string_view::npos) return FileResult::BadName;
        const bool last = k + 1 == raw.size();
        for (char ch : part) {
            auto c = static_cast<unsigned char>(ch);
            if (c < 32 || c == 127 || c == ':' || c == '"' || c == '<' || c == '>' || c == '|')
                return FileResult::BadName;
            if ((c == '*' || c == '?') && !(allowWildcards && last)) return FileResult::BadName;
        }
        while (!part.empty() && (part.back() == ' ' || part.back() == '.')) part.remove_suffix(1);
        // The length is measured in UTF-8, where one CP437 byte can become two or three, so a part
        // of fewer than 255 characters may still be refused. A part such as ". ." passes the test
        // for points above and is caught here as empty.
        if (part.empty() || hostName(part).size() > 255) return FileResult::BadName;
        out.parts.emplace_back(part);
    }
    return out.parts.empty() ? FileResult::BadName : FileResult::Ok;
}

fs::path matchEntry(const fs::path& dir, std::string_view part) {
    std::error_code ec;
    const std::string host = hostName(part);
    fs::path exact = dir / host;
    // symlink_status() does not follow links, so a link whose target is gone still counts as an
    // entry.
    if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) return exact;
    // The folder's names, listed again only when it changed (folder_names.h); the spelling
    // that reads exactly as the part first, else the first in name order.
    fs::path best;
    for (const std::string& entry : entriesNamed(dir, part)) {
        if (utf8ToCp437(entry) == part) return dir / entry;
        if (best.empty()) best = dir / entry;
    }
    return best;
}

Drives::Drives(fs::path home) : home_(std::move(home)), programDir_(programDirectory()) {
    // An empty path set later through setDirectory() takes the drive away: searchOrder() leaves it
    // out and ready() is false for it.
    for (auto& d : dirs_) d = home_;
}

Drives Drives::fromSettings(const Settings& settings) {
    Drives drives(settings.home());
    for (char l = 'A'; l <= 'Z'; ++l) {
        if (auto v = settings.get(setting::drive(l))) drives.setDirectory(l, expandDir(*v, settings));
    }
    if (auto v = settings.get(setting::kCurrentDrive)) {
        std::string_view s = *v;
        // Accepts "D" or "D:". The size tests come before s[0], so an empty value is not indexed
        // and ends in the warning. A refused letter leaves current_ unchanged.
        bool ok = (s.size() == 1 || (s.size() == 2 && s[1] == ':')) && drives.setCurrentDrive(s[0]);
        if (!ok)
            settings.warn(std::string(setting::kCurrentDrive) + " is not a drive letter: " + *v);
    }
    return drives;
}

std::vector<char> Drives::searchOrder() const {
    std::vector<char> out;
    if (!directory(current_).empty()) out.push_back(current_);
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        if (letter != current_ && !directory(letter).empty()) out.push_back(letter);
    return out;
}

fs::path Drives::directory(char letter) const {
    int i = driveIndex(letter);
    return i < 0 ? fs::path() : dirs_[static_cast<std::size_t>(i)];
}

void Drives::setDirectory(char letter, fs::path dir) {
    int i = driveIndex(letter);
    if (i >= 0) dirs_[static_cast<std::size_t>(i)] = std::move(dir);
}

bool Drives::setCurrentDrive(char letter) {
    if (driveIndex(letter) < 0) return false;
    current_ = fold(letter);
    return true;
}

bool Drives::ready(char letter) const {
    fs::path d = directory(letter);
    // One look: "dir/." resolves only when dir is a directory.
    return !d.empty() && ::access((d / ".").c_str(), R_OK | X_OK) == 0;
}

// A missing file is no error here: the result stays Ok and `exists` is false. With SUB on the disk
// but nothing called NEW in it, "sub\new\x.dat" gives SUB/new/x.dat: found parts take the spelling
// on the disk, and from the first missing one on the rest is appended as written, without further
// lookups.
ResolvedName Drives::resolve(std::string_view name) const {
    ResolvedName r;
    DosName dn;
    r.result = parseDosName(name, dn);
    if (r.result != FileResult::Ok) return r;
    r.drive = dn.drive ? dn.drive : current_;
    if (!ready(r.drive)) {
        r.result = FileResult::DriveNotReady;
        return r;
    }
    fs::path cur = directory(r.drive);
    bool found = true;
    for (const auto& part : dn.parts) {
        fs::path m = found ? matchEntry(cur, part) : fs::path();
        if (m.empty()) {
            found = false;
            cur /= hostName(part);
        } else {
            cur = m;
        }
    }
    r.path = cur;
    r.exists = found;
    return r;
}

FoundFiles Drives::find(std::string_view pattern) const {
    FoundFiles out;
    DosName dn;
    out.result = parseDosName(pattern, dn, true);
    if (out.result != FileResult::Ok) return out;
    char drive = dn.drive ? dn.drive : current_;
    if (!ready(drive)) {
        out.result = FileResult::DriveNotReady;
        return out;
    }
    fs::path dir = directory(drive);
    // Stops before the last part, which is the pattern and is matched against entries below.
    for (std::size_t i = 0; i + 1 < dn.parts.size(); ++i) {
        dir = matchEntry(dir, dn.parts[i]);
        if (dir.empty() || !isDirectory(dir)) {
            out.result = FileResult::NotFound;
            return out;
        }
    }
    const std::string& last = dn.parts.back();
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec) {
        out.result = FileResult::NotFound;
        return out;
    }
    for (; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (entry.empty() || entry[0] == '.') continue;
        std::error_code sec;
        // status() follows links, so a link to a regular file is listed, while a broken one is
        // passed over without ending the search.
        if (!fs::is_regular_file(it->status(sec))) continue;
        // The entry is converted to CP437 because the pattern is in that encoding.
        if (wildcardMatch(last, utf8ToCp437(entry))) out.files.push_back(it->path());
    }
    // A directory is read in no fixed order; sorting makes the result repeatable.
    std::sort(out.files.begin(), out.files.end());
    return out;
}

bool Drives::holdsFile(std::string_view name) const {
    DosName dn;
    if (parseDosName(name, dn) != FileResult::Ok) return false;
    const char drive = dn.drive ? dn.drive : current_;
    fs::path dir = directory(drive);
    if (dir.empty()) return false;
    const std::string& last = dn.parts.back();
    // The same conditions as in find(): not hidden, and a regular file once links are followed.
    // The two must stay in step.
    auto normalFile = [](const fs::path& p) {
        struct stat st {};
        return p.filename().string().front() != '.' && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    };
    // The name as written first: one look when it is spelt as on the disk.
    fs::path exact = dir;
    for (const auto& part : dn.parts) exact /= hostName(part);
    if (normalFile(exact)) return true;
    // The drive is tested only after the direct look has failed, so a hit costs a single stat().
    if (!ready(drive)) return false;
    for (std::size_t i = 0; i + 1 < dn.parts.size(); ++i) {
        dir = matchEntry(dir, dn.parts[i]);
        if (dir.empty() || !isDirectory(dir)) return false;
    }
    // Several entries can differ in case alone, and one of them may be a folder, so the search
    // goes on until a normal file turns up.
    for (const std::string& entry : entriesNamed(dir, last))
        if (normalFile(dir / entry)) return true;
    return false;
}

DriveSpace Drives::space(char letter) const {
    DriveSpace s;
    char drive = letter ? letter : current_;
    fs::path dir = directory(drive);
    // Empty for a letter outside A..Z as well as for a drive without a directory.
    if (dir.empty()) {
        s.result = FileResult::BadName;
        return s;
    }
    struct statvfs v {};
    if (::statvfs(dir.c_str(), &v) != 0) {
        s.result = FileResult::DriveNotReady;
        return s;
    }
    // statvfs() counts its blocks in units of f_frsize; f_bsize serves only where that is zero.
    // With 4096 and 1000 free blocks, freeBytes() gives 4096000.
    s.blockSize = v.f_frsize ? v.f_frsize : v.f_bsize;
    s.freeBlocks = v.f_bavail;
    s.totalBlocks = v.f_blocks;
    return s;
}

// The drive letter must be valid but is otherwise ignored, and folders are cut off:
// "C:\SUB\ktx250.exe" is searched for as "ktx250". The result's `drive` stays 0.
ResolvedName Drives::findProgram(std::string_view name) const {
    ResolvedName r;
    if (name.size() >= 2 && name[1] == ':') {
        if (driveIndex(name[0]) < 0) {
            r.result = FileResult::BadName;
            return r;
        }
        name.remove_prefix(2);
    }
    auto sep = name.find_last_of("\\/");
    if (sep != std::string_view::npos) name.remove_prefix(sep + 1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.remove_suffix(1);
    if (endsWithNoCase(name, ".EXE")) name.remove_suffix(4);
    DosName dn;
    if (name.empty() || parseDosName(name, dn) != FileResult::Ok || dn.parts.size() != 1) {
        r.result = FileResult::BadName;
        return r;
    }
    const std::string base = dn.parts[0];
    const std::string withExe = base + ".EXE";
    int bestRank = 99;
    fs::path best;
    std::error_code ec;
    fs::directory_iterator it(programDir_, ec), end;
    for (; !programDir_.empty() && !ec && it != end; it.increment(ec)) {
        std::string entry = utf8ToCp437(it->path().filename().string());
        // For the base "KTX250", the entry "KTX250" ranks 0, "ktx250" 1 and "ktx250.exe" 2; 99
        // means no match.
        int rank = entry == base ? 0 : equalNoCase(entry, base) ? 1 : equalNoCase(entry, withExe) ? 2 : 99;
        // The name is tested first, so only matching entries cost a stat(). A match that cannot be
        // executed is passed over, leaving the place to one of lower rank that can.
        if (rank == 99 || !isExecutable(it->path())) continue;
        // Equal ranks are settled by name, so the choice does not depend on the order in which the
        // directory is read.
        if (rank < bestRank || (rank == bestRank && it->path().filename() < best.filename())) {
            bestRank = rank;
            best = it->path();
        }
    }
    if (best.empty()) {
        r.result = FileResult::NotFound;
        return r;
    }
    r.path = best;
    r.exists = true;
    return r;
}

}  // namespace lume
