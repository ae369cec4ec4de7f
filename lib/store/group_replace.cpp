#include "lib/store/group_replace.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <mutex>
#include <set>
#include <sstream>

#include "lib/store/group_place.h"
#include "platform/files/checksum.h"
#include "platform/files/disk_failure.h"
#include "platform/files/durable.h"
#include "platform/files/no_links.h"
#include "platform/ascii.h"

namespace fs = std::filesystem;

namespace lume::store {
namespace {

constexpr const char* kPlanHead = "LUMEBUILD REPLACEMENT PLAN";
// No group file comes near this (a floppy's file holds at most 32767 records of a few hundred
// bytes); a plan naming more is not believed.
constexpr std::uint64_t kMaxPlannedSize = std::uint64_t(1) << 32;
// A plan names the files of one folder, a line each: far below this.
constexpr long long kPlanCap = 16LL << 20;

struct PlanStep {
    bool move = false;  // false: a removal
    std::string name;
    // A move: the new file's size and CRC-32, by which a later run tells it from an old or torn one.
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};
struct Plan {
    std::string temporary;  // the temporary folder's name inside the library folder
    std::vector<PlanStep> steps;
};

// The kinds of files a group is made of, after its abbreviation; "nnn" stands for a floppy's
// three-digit number.
constexpr const char* kGroupKinds[] = {"REFR.DDF", "VDEO.DDF", "FILE",     "CDKY.DDF", "KEYS.TMP",
                                       "KEYS.nnn", "TEXT.nnn", "KEXT.nnn", "SAVE.JNL"};

// The kinds are in capitals and isGroupFile raises the name first, so a small "n" can only mean a
// digit. "TEXT.012" matches "TEXT.nnn"; "TEXT.12" fails on its length.
bool kindMatches(std::string_view rest, std::string_view kind) {
    if (rest.size() != kind.size()) return false;
    for (std::size_t i = 0; i < kind.size(); ++i) {
        if (kind[i] == 'n') {
            if (!std::isdigit(static_cast<unsigned char>(rest[i]))) return false;
        } else if (rest[i] != kind[i]) {
            return false;
        }
    }
    return true;
}

// The abbreviation of the group whose file `name` is (in capitals), or "" for a name that is no
// group's. A group's abbreviation is 1 to 4 letters or digits, and the kinds all have 8 or 4
// letters, so a name can be only one group's.
std::string groupOf(std::string_view name) {
    const std::string n = asciiUpper(name);
    for (std::size_t length = 1; length <= 4 && length < n.size(); ++length) {
        const std::string_view a = std::string_view(n).substr(0, length), rest = std::string_view(n).substr(length);
        if (!std::all_of(a.begin(), a.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            break;
        for (const char* k : kGroupKinds)
            if (kindMatches(rest, k)) return std::string(a);
    }
    return "";
}

// A name of a file directly in the library folder: no folder part, nothing that leads out.
bool plainName(std::string_view n) {
    // "." and ".." have no separator in them and would pass the test below, though they name
    // folders.
    if (n.empty() || n == "." || n == "..") return false;
    // Control characters are refused because a plan has one name to a line: a line break inside a
    // name would read back as two lines.
    return std::none_of(n.begin(), n.end(), [](char c) {
        return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32;
    });
}

// At least one character must follow the prefix: ".lumebuild-a" passes, ".lumebuild-" alone does
// not.
bool temporaryName(std::string_view n) {
    return plainName(n) && n.size() > std::string_view(kReplacementFolderPrefix).size() &&
           n.substr(0, std::string_view(kReplacementFolderPrefix).size()) == kReplacementFolderPrefix;
}

// A name a plan may carry: a file of some group, directly in the library folder.
bool plannable(std::string_view name) { return plainName(name) && !groupOf(name).empty(); }

std::string hex8(std::uint32_t v) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

std::string planBytes(const Plan& p) {
    std::string out = std::string(kPlanHead) + "\n";
    out += "FOLDER " + p.temporary + "\n";
    for (const PlanStep& s : p.steps)
        out += s.move ? "MOVE " + std::to_string(s.size) + " " + hex8(s.crc) + " " + s.name + "\n" : "REMOVE " + s.name + "\n";
    out += "END " + std::to_string(p.steps.size()) + "\n";
    return out;
}

// A whole unsigned number of digits only, at most `max`.
template <class T>
bool number(std::string_view text, int base, T max, T& out) {
    if (text.empty() || text.size() > 20) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return ec == std::errc() && end == text.data() + text.size() && out <= max;
}

// A MOVE line's "SIZE CRC NAME".
bool parseMove(std::string_view rest, PlanStep& s) {
    const std::size_t a = rest.find(' ');
    if (a == std::string_view::npos) return false;
    const std::size_t b = rest.find(' ', a + 1);
    if (b == std::string_view::npos || b - a - 1 != 8) return false;
    const std::string_view crc = rest.substr(a + 1, 8);
    if (!std::all_of(crc.begin(), crc.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return false;
    s.move = true;
    s.name = std::string(rest.substr(b + 1));
    return number(rest.substr(0, a), 10, kMaxPlannedSize, s.size) &&
           number(crc, 16, std::numeric_limits<std::uint32_t>::max(), s.crc);
}

// false when the text is not a whole plan as planBytes writes it, or names a file that is not
// one of a group's.
bool parsePlan(const std::string& text, Plan& p) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kPlanHead) return false;
    if (!std::getline(in, line) || line.rfind("FOLDER ", 0) != 0) return false;
    p.temporary = line.substr(7);
    if (!temporaryName(p.temporary)) return false;
    while (std::getline(in, line)) {
        if (line.rfind("END ", 0) == 0) {
            if (line.substr(4) != std::to_string(p.steps.size())) return false;
            return !std::getline(in, line);  // nothing after the end
        }
        PlanStep s;
        if (line.rfind("MOVE ", 0) == 0) {
            if (!parseMove(std::string_view(line).substr(5), s)) return false;
        } else if (line.rfind("REMOVE ", 0) == 0) {
            s.name = line.substr(7);
        } else {
            return false;
        }
        if (!plannable(s.name)) return false;
        p.steps.push_back(std::move(s));
    }
    return false;  // cut off before its end line
}

std::string words(FileResult r) { return std::string(describe(r)); }

// What stands under a temporary folder's name. Only a real folder of this user's is ever used or
// removed: a link (to a folder elsewhere, whose files a move would carry into the library), a
// file or another user's folder is left alone.
enum class FolderKind { Missing, Ours, Link, NotFolder, NotOurs };

FolderKind folderKind(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return errno == ENOENT ? FolderKind::Missing : FolderKind::NotFolder;
    if (S_ISLNK(st.st_mode)) return FolderKind::Link;
    if (!S_ISDIR(st.st_mode)) return FolderKind::NotFolder;
    if (st.st_uid != ::geteuid()) return FolderKind::NotOurs;
    return FolderKind::Ours;
}

FileResult removeFolder(const fs::path& folder) {
    if (folderKind(folder) != FolderKind::Ours) return FileResult::Ok;
    std::error_code ec;
    diskStep({.kind = DiskStepKind::RemoveTree, .path = &folder});
    fs::remove_all(folder, ec);  // follows no link inside it either
    if (ec) return resultFromErrno(ec.value());
    return syncFolder(folder.parent_path());
}

// How a step of a plan is put in place: a rename, unless a test has put in a move of its own
// (setMoveIntoPlace). One for the process, set before the work it is for and never while a
// reader could be finishing a cut-off build.
std::function<FileResult(const fs::path&, const fs::path&)>& moveSlot() {
    static std::function<FileResult(const fs::path&, const fs::path&)> m;
    return m;
}

// The folders are flushed by the caller once the run of moves is made.
FileResult moveIntoPlace(const fs::path& from, const fs::path& to) {
    return moveSlot() ? moveSlot()(from, to) : renameUnflushed(from, to);
}

// What lies under one name, against the new file a move of the plan puts there.
enum class Copy { Missing, New, Other };

Copy judge(const fs::path& path, const PlanStep& s) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Copy::Missing : Copy::Other;
    // A link is never the new file, whatever it points at; its size is checked before a byte is read.
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != s.size) return Copy::Other;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return Copy::Other;
    std::uint32_t crc = 0;
    std::uint64_t total = 0;
    char buf[65536];
    bool readable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    while (readable && total <= s.size) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            readable = n == 0;
            break;
        }
        crc = crc32(std::string_view(buf, static_cast<std::size_t>(n)), crc);
        total += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
    return readable && total == s.size && crc == s.crc ? Copy::New : Copy::Other;
}

// A left plan's moves judged by what lies on both sides of each: made already (the file in the
// library is the new one), to make (it is not, and the temporary folder holds the new one
// whole), or impossible. A move between folders is one atomic step only on some file systems;
// on a FAT or exFAT stick a cut-off one can leave the file in both places, in neither, or torn.
struct Judgement {
    std::vector<bool> done;
    std::vector<std::string> faults;
};

std::string faultOf(const PlanStep& s, Copy placed, Copy kept, const std::string& temporary) {
    if (kept == Copy::Other)
        return "the new " + s.name + " in " + temporary + " is not whole (not the size and checksum the plan gives)" +
               (placed == Copy::Missing ? " and the library folder has none" : " and the one in the library folder is not it either");
    if (placed == Copy::Missing) return s.name + " is neither in the library folder nor in " + temporary;
    return "the " + s.name + " in the library folder is not the new one (not the size and checksum the plan gives) and " +
           temporary + " no longer has it";
}

Judgement judgePlan(const fs::path& folder, const Plan& p) {
    Judgement j;
    j.done.assign(p.steps.size(), false);
    const fs::path temporary = folder / p.temporary;
    const FolderKind kind = folderKind(temporary);
    if (kind == FolderKind::Link || kind == FolderKind::NotFolder || kind == FolderKind::NotOurs) {
        j.faults.push_back("the temporary folder " + p.temporary + " it names " +
                           (kind == FolderKind::Link        ? "is a link"
                            : kind == FolderKind::NotOurs ? "belongs to another user"
                                                          : "is not a folder"));
        return j;
    }
    for (std::size_t i = 0; i < p.steps.size(); ++i) {
        const PlanStep& s = p.steps[i];
        if (!s.move) continue;
        const Copy placed = judge(folder / s.name, s);
        if (placed == Copy::New) {
            j.done[i] = true;  // a copy still in the temporary folder goes with it
            continue;
        }
        const Copy kept = kind == FolderKind::Missing ? Copy::Missing : judge(temporary / s.name, s);
        if (kept != Copy::New) j.faults.push_back(faultOf(s, placed, kept, p.temporary));
    }
    return j;
}

// The groups whose files a plan names, in the order it names them.
std::vector<Str> groupsOf(const Plan& p) {
    std::vector<Str> out;
    for (const PlanStep& s : p.steps) {
        const std::string g = groupOf(s.name);
        if (std::find(out.begin(), out.end(), g) == out.end()) out.push_back(g);
    }
    return out;
}

std::string joined(const std::vector<Str>& list) {
    std::string out;
    for (const Str& s : list) out += (out.empty() ? "" : ", ") + s;
    return out;
}

// Carries a plan out from its first step, but for the moves `done` marks as made; every
// removal done again is harmless.
//
// A removal before the first move (a rollback journal) is on the disk before any file moves.
// The moves and the removals after them are made one after another and both folders flushed
// once at the end, before the temporary folder and the plan go: a cut before that flush leaves
// the plan, and each of its moves made or not, which the next opener judges and finishes.
Finished carryOut(const fs::path& folder, const Plan& p, const std::vector<bool>& done) {
    Finished f;
    const fs::path temporary = folder / p.temporary;
    bool unflushed = false;
    auto failed = [&](const std::string& name, FileResult r) {
        f.result = r;
        f.problem = "The new files of the File Groups could not all be put in place (" + name + ": " + words(r) +
                    "); the next program or build finishes it.";
        return f;
    };
    for (std::size_t i = 0; i < p.steps.size(); ++i) {
        const PlanStep& s = p.steps[i];
        if (i < done.size() && done[i]) continue;
        FileResult r = FileResult::Ok;
        if (s.move) {
            r = moveIntoPlace(temporary / s.name, folder / s.name);
            unflushed = true;
        } else {
            r = unflushed ? removeUnflushed(folder / s.name) : removeDurably(folder / s.name);
        }
        if (r != FileResult::Ok) return failed(s.name, r);
    }
    if (unflushed) {
        FileResult r = syncFolder(folder);
        if (r == FileResult::Ok && folderKind(temporary) == FolderKind::Ours) r = syncFolder(temporary);
        if (r != FileResult::Ok) return failed(folder.filename().string(), r);
    }
    FileResult r = removeFolder(temporary);
    if (r == FileResult::Ok) r = removeDurably(folder / kReplacementPlan);
    if (r != FileResult::Ok) {
        f.result = r;
        f.problem = "The replacement of the File Groups could not be tidied up (" + words(r) + ").";
    }
    return f;
}

// Temporary folders of builds of this process that are still running: a fact of the process
// (no look at a folder can tell a build of its own that is running from one cut off), kept
// under a mutex since a reader on any thread may look for leftovers while a build runs.
class LiveTemporaries {
public:
    void insert(const std::string& path) {
        const std::lock_guard<std::mutex> hold(guard_);
        paths_.insert(path);
    }
    void erase(const std::string& path) {
        const std::lock_guard<std::mutex> hold(guard_);
        paths_.erase(path);
    }
    bool count(const std::string& path) {
        const std::lock_guard<std::mutex> hold(guard_);
        return paths_.count(path) != 0;
    }

private:
    std::mutex guard_;
    std::set<std::string> paths_;
};
LiveTemporaries& liveTemporaries() {
    static LiveTemporaries s;
    return s;
}

// The folder itself is opened and locked, so no lock file appears in the library. O_DIRECTORY
// makes the open fail when the path names something other than a folder.
FileResult lockFolder(const fs::path& folder, FileLock& lock, std::chrono::milliseconds wait) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return resultFromErrno(errno);
    FileResult r = lock.acquire(fd, LockKind::Exclusive, wait);
    ::close(fd);
    return r;
}

// What lies in the folder for finishReplacement: a plan, a plan cut off while it was written,
// temporary folders.
struct Leftovers {
    bool plan = false, cutPlan = false;
    std::vector<std::string> temporaries;
    bool any() const { return plan || cutPlan || !temporaries.empty(); }
};

Leftovers look(const fs::path& folder) {
    Leftovers l;
    std::error_code ec;
    const std::string cut = std::string(kReplacementPlan) + ".new";
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == kReplacementPlan)
            l.plan = true;
        else if (name == cut)
            l.cutPlan = true;
        else if (temporaryName(name) && folderKind(folder / name) == FolderKind::Ours &&
                 !liveTemporaries().count((folder / name).string()))
            l.temporaries.push_back(name);
    }
    return l;
}

}  // namespace

bool isGroupFile(std::string_view name, const Str& abbreviation) {
    const std::string n = asciiUpper(name), a = asciiUpper(abbreviation);
    if (a.empty() || n.size() <= a.size() || n.compare(0, a.size(), a) != 0) return false;
    const std::string_view rest = std::string_view(n).substr(a.size());
    return std::any_of(std::begin(kGroupKinds), std::end(kGroupKinds),
                       [&](const char* k) { return kindMatches(rest, k); });
}

Finished finishReplacement(const fs::path& folder, std::chrono::milliseconds wait) {
    Finished f;
    if (folder.empty()) return f;
    Leftovers l = look(folder);
    if (!l.any()) return f;
    FileLock lock;
    FileResult r = lockFolder(folder, lock, l.plan ? wait : std::chrono::milliseconds(0));
    if (r != FileResult::Ok) {
        // A build is running: what lies there is its own, unless it is committing.
        if (!l.plan) return f;
        f.result = r;
        f.problem = r == FileResult::Locked
                        ? "New File Groups are being put in place in this folder by lumebuild; try again when it has finished."
                        : "The folder of the File Groups cannot be locked: " + words(r) + ".";
        return f;
    }
    l = look(folder);  // as it is now that no build runs
    std::string planTemporary;
    if (l.plan) {
        std::string text;
        Plan p;
        r = readWholeFile(folder / kReplacementPlan, text, kPlanCap);
        if (r != FileResult::Ok || !parsePlan(text, p)) {
            f.result = r != FileResult::Ok ? r : FileResult::IoError;
            f.problem = "The replacement plan " + (folder / kReplacementPlan).string() +
                        " left by lumebuild is damaged; remove it and build the File Groups again.";
            return f;
        }
        planTemporary = p.temporary;
        Judgement j = judgePlan(folder, p);
        if (!j.faults.empty()) {
            f.result = FileResult::IoError;
            f.stuck = true;
            f.groups = groupsOf(p);
            f.problem = "The replacement plan " + (folder / kReplacementPlan).string() +
                        " left by lumebuild cannot be finished safely: ";
            const std::size_t shown = std::min<std::size_t>(j.faults.size(), 3);
            for (std::size_t i = 0; i < shown; ++i) f.problem += (i ? "; " : "") + j.faults[i];
            if (j.faults.size() > shown) f.problem += "; and " + std::to_string(j.faults.size() - shown) + " more";
            f.problem += ". Nothing was changed; build the File Groups " + joined(f.groups) + " again with lumebuild.";
            return f;
        }
        f = carryOut(folder, p, j.done);
        f.rolledForward = true;
        if (!f.ok()) return f;
    }
    // Builds that died before their plan was on disk: nothing of theirs reached the library.
    if (l.cutPlan) removeDurably(folder / (std::string(kReplacementPlan) + ".new"));
    for (const std::string& t : l.temporaries)
        if (t != planTemporary) removeFolder(folder / t);
    return f;
}

void setMoveIntoPlace(std::function<FileResult(const fs::path& from, const fs::path& to)> move) {
    moveSlot() = std::move(move);
}

// ---------------------------------------------------------------- GroupReplacement

GroupReplacement::~GroupReplacement() {
    // Once the plan is on disk the temporary folder may hold files still to be moved, so after a
    // commit that failed half way it must outlive this object.
    if (!committed_) abandon();
    finish();
}

FileResult GroupReplacement::begin(const fs::path& library) {
    problem_.clear();
    library_ = library;
    FileResult r = lockFolder(library, buildLock_, std::chrono::milliseconds(0));
    if (r != FileResult::Ok) {
        problem_ = r == FileResult::Locked ? library.string() + ": another build is running in this folder"
                                           : library.string() + ": the folder cannot be locked: " + words(r);
        return r;
    }
    // A plan that cannot be finished is kept: this build replaces it, if it makes every group
    // the plan names (commit checks).
    Finished left = finishReplacement(library);
    if (!left.ok() && !left.stuck) {
        problem_ = library.string() + ": " + left.problem;
        finish();
        return left.result;
    }
    superseded_ = left.stuck ? left : Finished{};
    // mkdtemp makes a new folder under a name nobody had: an existing one, or a link, is never
    // taken over.
    std::string pattern = (library / (std::string(kReplacementFolderPrefix) + "XXXXXX")).string();
    const fs::path patternPath = pattern;
    diskStep({.kind = DiskStepKind::MakeFolder, .path = &patternPath});
    struct stat st {};
    if (!mkdtemp(pattern.data()) || ::lstat(pattern.c_str(), &st) != 0) {
        r = resultFromErrno(errno);
        problem_ = library.string() + ": no temporary folder could be made there: " + words(r);
        finish();
        return r;
    }
    temporary_ = pattern;
    madeDevice_ = static_cast<std::uint64_t>(st.st_dev);
    madeInode_ = static_cast<std::uint64_t>(st.st_ino);
    liveTemporaries().insert(temporary_.string());
    // Its entry must be on the disk before a plan can name it.
    if (r = syncFolder(library); r != FileResult::Ok) {
        problem_ = library.string() + ": the folder could not be flushed: " + words(r);
        abandon();
        return r;
    }
    return FileResult::Ok;
}

bool GroupReplacement::temporaryIsOurs() const {
    struct stat st {};
    return !temporary_.empty() && ::lstat(temporary_.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           static_cast<std::uint64_t>(st.st_dev) == madeDevice_ && static_cast<std::uint64_t>(st.st_ino) == madeInode_;
}

FileResult GroupReplacement::add(const std::string& name, std::string_view bytes) {
    if (temporary_.empty()) return FileResult::NotOpen;
    if (!plannable(name)) {
        problem_ = name + ": not a name for a file of the library";
        return FileResult::BadName;
    }
    if (bytes.size() > kMaxPlannedSize) {
        problem_ = name + ": too large for a file of a group";
        return FileResult::BadRecordLength;
    }
    if (named(name)) {
        problem_ = name + ": written twice";
        return FileResult::AlreadyOpen;
    }
    // Made under its own name: no plan names the temporary folder yet, and the folder's names
    // are flushed once, before the plan is written.
    const fs::path path = temporary_ / name;
    diskStep({.kind = DiskStepKind::Create, .path = &path});
    FileResult r = FileResult::Ok;
    const int fd = openNoLinks(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0666, r);
    if (fd >= 0) {
        diskStep({.kind = DiskStepKind::Write, .fd = fd, .offset = 0, .length = static_cast<long long>(bytes.size())});
        r = pwriteAll(fd, bytes, 0);
        if (r == FileResult::Ok) r = syncFile(fd);
        ::close(fd);
        if (r != FileResult::Ok) ::unlink(path.c_str());
    }
    if (r != FileResult::Ok) {
        problem_ = name + " could not be written: " + words(r);
        return r;
    }
    added_.push_back({name, bytes.size(), crc32(bytes)});
    return FileResult::Ok;
}

bool GroupReplacement::named(const std::string& name) const {
    return std::any_of(added_.begin(), added_.end(), [&](const Added& a) { return a.name == name; }) ||
           std::any_of(parts_.begin(), parts_.end(), [&](const Part& p) { return p.name == name; });
}

GroupReplacement::Part* GroupReplacement::part(int handle) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= parts_.size() || parts_[static_cast<std::size_t>(handle)].fd < 0)
        return nullptr;
    return &parts_[static_cast<std::size_t>(handle)];
}

void GroupReplacement::closeParts() {
    for (Part& p : parts_)
        if (p.fd >= 0) {
            ::close(p.fd);
            p.fd = -1;
        }
}

FileResult GroupReplacement::beginFile(const std::string& name, int& handle) {
    handle = -1;
    if (temporary_.empty()) return FileResult::NotOpen;
    if (!plannable(name)) {
        problem_ = name + ": not a name for a file of the library";
        return FileResult::BadName;
    }
    if (named(name)) {
        problem_ = name + ": written twice";
        return FileResult::AlreadyOpen;
    }
    const fs::path path = temporary_ / name;
    diskStep({.kind = DiskStepKind::Create, .path = &path});
    FileResult why = FileResult::Ok;
    const int fd = openNoLinks(path, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY, 0666, why);
    if (fd < 0) {
        problem_ = name + " could not be written: " + words(why);
        return why;
    }
    parts_.push_back({name, fd, 0});
    handle = static_cast<int>(parts_.size() - 1);
    return FileResult::Ok;
}

FileResult GroupReplacement::appendFile(int handle, std::string_view bytes) {
    Part* p = part(handle);
    if (!p) return FileResult::NotOpen;
    if (p->size + bytes.size() > kMaxPlannedSize) {
        problem_ = p->name + ": too large for a file of a group";
        return FileResult::BadRecordLength;
    }
    FileResult r = rewriteFile(handle, p->size, bytes);
    if (r != FileResult::Ok) return r;
#ifdef __linux__
    // The part starts on its way to the disk now, while the build goes on: the flush at the
    // file's end then finds little left to write. A file system that cannot do so is passed
    // over (the flush is what counts); a disk that refuses the bytes is a failure now.
    if (::sync_file_range(p->fd, static_cast<off_t>(p->size), static_cast<off_t>(bytes.size()), SYNC_FILE_RANGE_WRITE) != 0 &&
        errno != EINVAL && errno != ENOSYS && errno != ESPIPE && errno != EOPNOTSUPP) {
        r = diskFailed(p->fd, errno);
        problem_ = p->name + " could not be written: " + words(r);
        return r;
    }
#endif
    p->size += bytes.size();
    return r;
}

FileResult GroupReplacement::rewriteFile(int handle, std::uint64_t at, std::string_view bytes) {
    Part* p = part(handle);
    if (!p) return FileResult::NotOpen;
    if (at > p->size) return FileResult::BadRecordLength;
    diskStep({.kind = DiskStepKind::Write, .fd = p->fd, .offset = static_cast<long long>(at),
              .length = static_cast<long long>(bytes.size())});
    FileResult r = pwriteAll(p->fd, bytes, static_cast<long long>(at));
    if (r != FileResult::Ok) problem_ = p->name + " could not be written: " + words(r);
    return r;
}

FileResult GroupReplacement::endFile(int handle) {
    Part* p = part(handle);
    if (!p) return FileResult::NotOpen;
    FileResult r = syncFile(p->fd);
    // The checksum of what the disk holds now, header and all.
    std::uint32_t crc = 0;
    std::string buffer(1 << 20, '\0');
    for (std::uint64_t at = 0; r == FileResult::Ok && at < p->size;) {
        const ssize_t n = ::pread(p->fd, buffer.data(), buffer.size(), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            r = n == 0 ? FileResult::IoError : resultFromErrno(errno);
            break;
        }
        crc = crc32(std::string_view(buffer.data(), static_cast<std::size_t>(n)), crc);
        at += static_cast<std::uint64_t>(n);
    }
    ::close(p->fd);
    p->fd = -1;
    if (r != FileResult::Ok) {
        problem_ = p->name + " could not be written: " + words(r);
        return r;
    }
    added_.push_back({p->name, p->size, crc});
    return FileResult::Ok;
}

FileResult GroupReplacement::replaceGroup(const Str& abbreviation) {
    if (temporary_.empty()) return FileResult::NotOpen;
    const GroupPlace place = groupPlaceAt(library_, abbreviation);
    auto lock = std::make_unique<GroupLock>();
    FileResult r = lock->acquire(place, GroupLockKind::Replacing);
    if (r != FileResult::Ok) {
        problem_ = r == FileResult::Locked
                       ? "The File Group " + place.abbreviation + " is open in another program; close it and build again."
                       : "The File Group " + place.abbreviation + " cannot be locked: " + words(r) + ".";
        return r;
    }
    // Kept only when the lock was taken; on the refusals above it ends with the local pointer.
    locks_.push_back(std::move(lock));
    groups_.push_back(place.abbreviation);
    return FileResult::Ok;
}

FileResult GroupReplacement::commit() {
    if (temporary_.empty() || committed_) return FileResult::NotOpen;
    if (superseded_.stuck) {
        std::vector<Str> left;
        for (const Str& g : superseded_.groups)
            if (std::none_of(groups_.begin(), groups_.end(), [&](const Str& b) { return asciiUpper(b) == asciiUpper(g); }))
                left.push_back(g);
        if (!left.empty()) {
            problem_ = library_.string() + ": " + superseded_.problem + " This build does not make " + joined(left) + ".";
            abandon();
            return superseded_.result;
        }
    }
    if (!temporaryIsOurs()) {
        problem_ = temporary_.string() + ": the temporary folder is no longer the one this build made";
        abandon();
        return FileResult::BadName;
    }
    // The names of the new files on the disk before a plan names them.
    if (FileResult r = syncFolder(temporary_); r != FileResult::Ok) {
        problem_ = temporary_.string() + ": the folder could not be flushed: " + words(r);
        abandon();
        return r;
    }
    Plan p;
    p.temporary = temporary_.filename().string();
    std::vector<PlanStep> stale;
    std::error_code ec;
    auto isAdded = [&](const std::string& name) {
        return std::any_of(added_.begin(), added_.end(), [&](const Added& a) { return a.name == name; });
    };
    for (fs::directory_iterator it(library_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!it->is_regular_file(ec)) continue;
        if (isAdded(name)) continue;
        for (const Str& g : groups_) {
            if (!isGroupFile(name, g)) continue;
            // A rollback journal goes before anything is moved: rolled back over the new files,
            // it would put old bytes into them.
            if (asciiUpper(name) == asciiUpper(g) + "SAVE.JNL")
                p.steps.push_back({false, name});
            else
                stale.push_back({false, name});
            break;
        }
    }
    if (ec) {
        problem_ = library_.string() + ": the folder could not be read: " + ec.message();
        abandon();
        return FileResult::IoError;
    }
    std::sort(stale.begin(), stale.end(), [](const PlanStep& a, const PlanStep& b) { return a.name < b.name; });
    for (const Added& a : added_) p.steps.push_back({true, a.name, a.size, a.crc});
    p.steps.insert(p.steps.end(), stale.begin(), stale.end());

    FileResult r = replaceFile(library_ / kReplacementPlan, planBytes(p));
    if (r != FileResult::Ok) {
        problem_ = library_.string() + ": the replacement plan could not be written: " + words(r);
        // Renamed into place with only the folder's flush refused, the plan would send the next
        // opener after files this abandon removes: it goes first.
        if (fs::exists(library_ / kReplacementPlan, ec) && removeDurably(library_ / kReplacementPlan) != FileResult::Ok) {
            committed_ = true;
            liveTemporaries().erase(temporary_.string());
            finish();
            problem_ += "; the next program or build puts the new files in place";
            return r;
        }
        abandon();
        return r;
    }
    committed_ = true;
    for (const Added& a : added_) placed_.push_back(library_ / a.name);
    // Nothing was moved yet: every move is made.
    Finished f = carryOut(library_, p, {});
    liveTemporaries().erase(temporary_.string());
    // The folder of a plan this one replaced is named by none now.
    if (f.ok() && superseded_.stuck)
        for (const std::string& t : look(library_).temporaries) removeFolder(library_ / t);
    finish();
    if (!f.ok()) {
        problem_ = library_.string() + ": " + f.problem;
        return f.result;
    }
    return FileResult::Ok;
}

void GroupReplacement::abandon() {
    closeParts();
    if (!temporary_.empty() && !committed_) {
        std::error_code ec;
        if (temporaryIsOurs()) fs::remove_all(temporary_, ec);
        liveTemporaries().erase(temporary_.string());
        temporary_.clear();
    }
    finish();
}

void GroupReplacement::finish() {
    closeParts();
    locks_.clear();
    groups_.clear();
    buildLock_.release();
}

}  // namespace lume::store
