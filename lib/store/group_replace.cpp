#include "lib/store/group_replace.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <set>
#include <sstream>

#include "lib/store/group_place.h"
#include "platform/files/durable.h"

namespace fs = std::filesystem;

namespace lume::store {
namespace {

constexpr const char* kPlanHead = "LUMEBUILD REPLACEMENT PLAN";

struct PlanStep {
    bool move = false;  // false: a removal
    std::string name;
};
struct Plan {
    std::string temporary;  // the temporary folder's name inside the library folder
    std::vector<PlanStep> steps;
};

std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// A name of a file directly in the library folder: no folder part, nothing that leads out.
bool plainName(std::string_view n) {
    if (n.empty() || n == "." || n == "..") return false;
    return std::none_of(n.begin(), n.end(), [](char c) {
        return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32;
    });
}

bool temporaryName(std::string_view n) {
    return plainName(n) && n.size() > std::string_view(kReplacementFolderPrefix).size() &&
           n.substr(0, std::string_view(kReplacementFolderPrefix).size()) == kReplacementFolderPrefix;
}

std::string planBytes(const Plan& p) {
    std::string out = std::string(kPlanHead) + "\n";
    out += "FOLDER " + p.temporary + "\n";
    for (const PlanStep& s : p.steps) out += (s.move ? "MOVE " : "REMOVE ") + s.name + "\n";
    out += "END " + std::to_string(p.steps.size()) + "\n";
    return out;
}

// false when the text is not a whole plan as planBytes writes it.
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
            s.move = true;
            s.name = line.substr(5);
        } else if (line.rfind("REMOVE ", 0) == 0) {
            s.name = line.substr(7);
        } else {
            return false;
        }
        if (!plainName(s.name) || upper(s.name) == kReplacementPlan) return false;
        p.steps.push_back(std::move(s));
    }
    return false;  // cut off before its end line
}

std::string words(FileResult r) { return std::string(describe(r)); }

FileResult removeFolder(const fs::path& folder) {
    std::error_code ec;
    if (!fs::exists(folder, ec)) return FileResult::Ok;
    diskStep();
    fs::remove_all(folder, ec);
    if (ec) return resultFromErrno(ec.value());
    return syncFolder(folder.parent_path());
}

// Carries a plan out from its first step; every step done again is harmless.
Finished carryOut(const fs::path& folder, const Plan& p) {
    Finished f;
    const fs::path temporary = folder / p.temporary;
    std::error_code ec;
    for (const PlanStep& s : p.steps) {
        FileResult r = FileResult::Ok;
        if (s.move) {
            // Gone from the temporary folder: moved already.
            if (fs::exists(temporary / s.name, ec)) r = renameDurably(temporary / s.name, folder / s.name);
        } else {
            r = removeDurably(folder / s.name);
        }
        if (r != FileResult::Ok) {
            f.result = r;
            f.problem = "The new files of the File Groups could not all be put in place (" + s.name + ": " + words(r) +
                        "); the next program or build finishes it.";
            return f;
        }
    }
    FileResult r = removeFolder(temporary);
    if (r == FileResult::Ok) r = removeDurably(folder / kReplacementPlan);
    if (r != FileResult::Ok) {
        f.result = r;
        f.problem = "The replacement of the File Groups could not be tidied up (" + words(r) + ").";
    }
    return f;
}

// Temporary folders of builds of this process that are still running.
std::set<std::string>& liveTemporaries() {
    static std::set<std::string> s;
    return s;
}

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
        else if (temporaryName(name) && it->is_directory(ec) && !liveTemporaries().count((folder / name).string()))
            l.temporaries.push_back(name);
    }
    return l;
}

// The kinds of files a group is made of, after its abbreviation; "nnn" stands for a floppy's
// three-digit number.
constexpr const char* kGroupKinds[] = {"REFR.DDF", "VDEO.DDF", "FILE",     "CDKY.DDF", "KEYS.TMP",
                                       "KEYS.nnn", "TEXT.nnn", "KEXT.nnn", "SAVE.JNL"};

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

}  // namespace

bool isGroupFile(std::string_view name, const Str& abbreviation) {
    const std::string n = upper(name), a = upper(abbreviation);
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
        r = readWholeFile(folder / kReplacementPlan, text);
        if (r != FileResult::Ok || !parsePlan(text, p)) {
            f.result = r != FileResult::Ok ? r : FileResult::IoError;
            f.problem = "The replacement plan " + (folder / kReplacementPlan).string() +
                        " left by lumebuild is damaged; remove it and build the File Groups again.";
            return f;
        }
        planTemporary = p.temporary;
        f = carryOut(folder, p);
        f.rolledForward = true;
        if (!f.ok()) return f;
    }
    // Builds that died before their plan was on disk: nothing of theirs reached the library.
    if (l.cutPlan) removeDurably(folder / (std::string(kReplacementPlan) + ".new"));
    for (const std::string& t : l.temporaries)
        if (t != planTemporary) removeFolder(folder / t);
    return f;
}

// ---------------------------------------------------------------- GroupReplacement

GroupReplacement::~GroupReplacement() {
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
    Finished left = finishReplacement(library);
    if (!left.ok()) {
        problem_ = library.string() + ": " + left.problem;
        finish();
        return left.result;
    }
    std::string pattern = (library / (std::string(kReplacementFolderPrefix) + "XXXXXX")).string();
    diskStep();
    if (!mkdtemp(pattern.data())) {
        r = resultFromErrno(errno);
        problem_ = library.string() + ": no temporary folder could be made there: " + words(r);
        finish();
        return r;
    }
    temporary_ = pattern;
    liveTemporaries().insert(temporary_.string());
    // Its entry must be on the disk before a plan can name it.
    if (r = syncFolder(library); r != FileResult::Ok) {
        problem_ = library.string() + ": the folder could not be flushed: " + words(r);
        abandon();
        return r;
    }
    return FileResult::Ok;
}

FileResult GroupReplacement::add(const std::string& name, std::string_view bytes) {
    if (temporary_.empty()) return FileResult::NotOpen;
    if (!plainName(name) || upper(name) == kReplacementPlan) {
        problem_ = name + ": not a name for a file of the library";
        return FileResult::BadName;
    }
    if (std::find(added_.begin(), added_.end(), name) != added_.end()) {
        problem_ = name + ": written twice";
        return FileResult::AlreadyOpen;
    }
    FileResult r = replaceFile(temporary_ / name, bytes);
    if (r != FileResult::Ok) {
        problem_ = name + " could not be written: " + words(r);
        return r;
    }
    added_.push_back(name);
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
    locks_.push_back(std::move(lock));
    groups_.push_back(place.abbreviation);
    return FileResult::Ok;
}

FileResult GroupReplacement::commit() {
    if (temporary_.empty() || committed_) return FileResult::NotOpen;
    Plan p;
    p.temporary = temporary_.filename().string();
    std::vector<PlanStep> stale;
    std::error_code ec;
    for (fs::directory_iterator it(library_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!it->is_regular_file(ec)) continue;
        if (std::find(added_.begin(), added_.end(), name) != added_.end()) continue;
        for (const Str& g : groups_) {
            if (!isGroupFile(name, g)) continue;
            // A rollback journal goes before anything is moved: rolled back over the new files,
            // it would put old bytes into them.
            if (upper(name) == upper(g) + "SAVE.JNL")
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
    for (const std::string& name : added_) p.steps.push_back({true, name});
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
    for (const std::string& name : added_) placed_.push_back(library_ / name);
    Finished f = carryOut(library_, p);
    liveTemporaries().erase(temporary_.string());
    finish();
    if (!f.ok()) {
        problem_ = library_.string() + ": " + f.problem;
        return f.result;
    }
    return FileResult::Ok;
}

void GroupReplacement::abandon() {
    if (!temporary_.empty() && !committed_) {
        std::error_code ec;
        fs::remove_all(temporary_, ec);
        liveTemporaries().erase(temporary_.string());
        temporary_.clear();
    }
    finish();
}

void GroupReplacement::finish() {
    locks_.clear();
    groups_.clear();
    buildLock_.release();
}

}  // namespace lume::store
