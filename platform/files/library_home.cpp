/*
 * Finds the folder for the user's library, makes it when missing, and fills it from a sample
 * library when it holds none. openLibraryHome() settles the path and puts any refusal into the
 * returned struct, which prepareLibraryHome() takes over before it does its own checks. Only when
 * those pass does copySampleLibrary() walk the sample through copyTree() and copyOne(). Whether a
 * library is there is judged by KTX000.SQL alone, both before the copy and after it.
 */
#include "platform/files/library_home.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

#include "platform/cp437.h"
#include "platform/files/drives.h"
#include "platform/settings.h"
#include "platform/ascii.h"

namespace fs = std::filesystem;

namespace lume {
namespace {

// An empty HOME counts as unset. The password database is asked next, and an empty result means
// that neither knows a folder.
std::string userHomeDir(const Environment& env) {
    if (auto h = env("HOME"); h && !h->empty()) return *h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

// Fills a temporary file and gives it the final name only when it is complete. On failure `why`
// holds the reason; the word "exists" is a marker that copyTree() compares against, so the two
// must stay in step.
bool copyOne(const fs::path& from, const fs::path& to, std::string& why) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        why = std::string(describe(resultFromErrno(errno)));
        return false;
    }
    // The temporary file lies in the target's own folder because a hard link cannot cross file
    // systems. KTX000.SQL is written as .KTX000.SQL.part- and six characters that mkostemp() fills
    // in.
    std::string tmp = (to.parent_path() / ("." + to.filename().string() + ".part-XXXXXX")).string();
    int out = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (out < 0) {
        // The reason is taken before close(), which may change errno.
        why = std::string(describe(resultFromErrno(errno)));
        ::close(in);
        return false;
    }
    bool ok = true;
    char buf[64 * 1024];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        ssize_t done = 0;
        // write() may take less than it was given: of 65536 bytes read, 40000 may go out first,
        // and the next call then starts at offset 40000 with the remaining 25536.
        while (done < n) {
            ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        // The break above leaves only the write loop; this one ends the copy.
        if (!ok) break;
    }
    // Must stay ahead of the calls below, which can overwrite errno.
    if (!ok) why = std::string(describe(resultFromErrno(errno)));
    // The copy is the user's own library now: writable by them whatever the sample's mode.
    struct stat st {};
    // mkostemp() makes the file with mode 0600, so the sample's bits are put back with owner read
    // and write added: 0444 becomes 0644, 0555 becomes 0755.
    mode_t mode = ::fstat(in, &st) == 0 ? (st.st_mode & 0777) | 0600 : 0644;
    ::fchmod(out, mode);
    // Some file systems report a failed write only at close(), so this is checked before the file
    // gets its name. close() stands first in the condition so that it runs after an earlier
    // failure too, whose reason is then kept.
    if (::close(out) != 0 && ok) {
        ok = false;
        why = std::string(describe(resultFromErrno(errno)));
    }
    ::close(in);
    // link() refuses an existing name: a file that appeared meanwhile stays as it is.
    if (ok && ::link(tmp.c_str(), to.c_str()) != 0) {
        why = errno == EEXIST ? "exists" : std::string(describe(resultFromErrno(errno)));
        ok = false;
    }
    ::unlink(tmp.c_str());
    // The temporary name is gone in either case; after a successful link the data lives on under
    // the target name.
    return ok;
}

void copyTree(const fs::path& from, const fs::path& to, SampleCopy& report, int depth) {
    // The sample's top folder is depth 0, so folders down to depth 16 are copied and one at depth
    // 17 is reported. Links to folders are followed, which is how a loop can arise.
    if (depth > 16) {  // a loop of links, or a tree no sample library has
        report.problems.push_back(from.string() + ": too deep");
        return;
    }
    std::error_code ec;
    // The whole listing is read and sorted before anything is copied: the order is the same at
    // each run, and no folder handle stays open during the recursion. A listing that breaks off
    // copies nothing from this folder.
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    if (ec) {
        report.problems.push_back(from.string() + ": " + ec.message());
        return;
    }
    std::sort(entries.begin(), entries.end());
    for (const auto& src : entries) {
        std::string name = src.filename().string();
        std::error_code sec;
        auto status = fs::status(src, sec);
        // Finds a name that differs only in case, so a sample folder KTXFLT is merged into an
        // existing ktxflt instead of standing beside it.
        fs::path existing = matchEntry(to, utf8ToCp437(name));
        // The status is that of a link's target. What is neither a folder nor a regular file, such
        // as a pipe or a dangling link, is passed over without a report.
        if (fs::is_directory(status)) {
            fs::path dest = existing.empty() ? to / name : existing;
            // create_directory() also returns false, without an error, when the folder has
            // appeared meanwhile; only a real error skips the entry.
            if (existing.empty() && !fs::create_directory(dest, sec) && sec) {
                report.problems.push_back(dest.string() + ": " + sec.message());
                continue;
            }
            // A file of the home that bears the folder's name stays, and the sample's folder is
            // then left out.
            if (fs::is_directory(dest, sec)) copyTree(src, dest, report, depth + 1);
        } else if (fs::is_regular_file(status)) {
            if (!existing.empty()) {
                ++report.kept;
                continue;
            }
            std::string why;
            if (copyOne(src, to / name, why))
                ++report.copied;
            else if (why == "exists")
                ++report.kept;
            else
                report.problems.push_back((to / name).string() + ": " + why);
        }
    }
}

}  // namespace

fs::path libraryHomePath(const Environment& env) {
    fs::path p;
    if (auto h = env("LUMENBROOK_HOME"); h && !h->empty()) {
        // A relative value is accepted here and made absolute below, while a relative
        // XDG_DATA_HOME is passed over for the default.
        p = *h;
    } else if (auto x = env("XDG_DATA_HOME"); x && !x->empty() && fs::path(*x).is_absolute()) {
        p = fs::path(*x) / "lumenbrook";
    } else {
        std::string home = userHomeDir(env);
        if (home.empty()) return {};
        p = fs::path(home) / ".local" / "share" / "lumenbrook";
    }
    std::error_code ec;
    if (p.is_relative()) p = fs::absolute(p, ec);
    // Works on the text alone, without looking at links: /data/x/../lib becomes /data/lib.
    return p.lexically_normal();
}

namespace {

// Names the variable that led to the path, so that the user knows which one to change; the default
// under the home folder gets no addition.
std::string homeNamed(const LibraryHome& h) {
    const std::string by = h.source == "LUMENBROOK_HOME" ? " (LUMENBROOK_HOME)"
                           : h.source == "XDG_DATA_HOME" ? " (in XDG_DATA_HOME)"
                                                         : "";
    return "The library home " + h.path.string() + by;
}

constexpr const char* kOwnFolder = "Set LUMENBROOK_HOME to a folder of its own for the library; a missing one is made.";

std::string kindOf(fs::file_type t) {
    switch (t) {
        case fs::file_type::regular: return "a file";
        case fs::file_type::character:
        case fs::file_type::block: return "a device";
        case fs::file_type::fifo: return "a pipe";
        case fs::file_type::socket: return "a socket";
        default: return "something else";
    }
}

// Why no file can be made in `folder`, or "" when one can: a file made and removed at once, since
// neither the mode bits (root passes them) nor access() see a read-only mount or /proc.
std::string cannotWrite(const fs::path& folder) {
    std::string probe = (folder / ".lumenbrook-probe-XXXXXX").string();
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    // A folder of /proc says "not found" of a file it will not make.
    if (fd < 0) return errno == ENOENT ? "its file system takes no new files" : std::string(describe(resultFromErrno(errno)));
    ::close(fd);
    ::unlink(probe.c_str());
    return "";
}

// What the programs leave in a library home under a hidden name: a build's temporary folder, a
// copy of the sample library cut off, the probe of cannotWrite.
bool ownHiddenName(const std::string& upper) {
    // Expects the name in upper case. The copy's mark is searched for anywhere, since the file's
    // own name stands before it.
    return upper.starts_with(".LUMEBUILD-") || upper.starts_with(".LUMENBROOK-PROBE-") ||
           upper.find(".PART-") != std::string::npos;
}

// A folder the sample library may be copied into: one that holds files of a library already (a
// name the sample has, a group's reference file, the settings file), or one without folders of
// its own (a new folder, perhaps with a log a script put there). A folder that holds folders and
// no library (the user's home folder, with its .config; a project) is some other folder.
bool mayHoldLibrary(const fs::path& home, const fs::path& sample) {
    std::error_code ec;
    std::vector<std::string> sampleNames;
    for (fs::directory_iterator it(sample, ec), end; !ec && it != end; it.increment(ec))
        sampleNames.push_back(asciiUpper(it->path().filename().string()));
    bool otherFolder = false;
    for (fs::directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = asciiUpper(it->path().filename().string());
        // Skipped before the folder test, so that a leftover temporary folder does not make the
        // home look like some other folder.
        if (ownHiddenName(name)) continue;
        const bool sampleHasIt = std::find(sampleNames.begin(), sampleNames.end(), name) != sampleNames.end();
        // One sign of a library settles it, even after other folders were seen. "REFR.DDF" is 8
        // characters long, so the length test asks for at least one character before it.
        if (name == asciiUpper(kSettingsFileName) || (name.size() > 8 && name.ends_with("REFR.DDF")) || sampleHasIt)
            return true;
        std::error_code kind;
        if (it->is_directory(kind)) otherFolder = true;
    }
    // A home that holds only files passes; one whose listing failed is refused.
    return !otherFolder && !ec;
}

}  // namespace

LibraryHome openLibraryHome(const Environment& env) {
    LibraryHome h;
    // These tests repeat those of libraryHomePath() and must change together with them, or the
    // messages would name the wrong variable.
    if (auto v = env("LUMENBROOK_HOME"); v && !v->empty())
        h.source = "LUMENBROOK_HOME";
    else if (auto x = env("XDG_DATA_HOME"); x && !x->empty() && fs::path(*x).is_absolute())
        h.source = "XDG_DATA_HOME";
    else
        h.source = "HOME";
    h.path = libraryHomePath(env);
    if (h.path.empty()) {
        h.result = FileResult::NotFound;
        h.problem = std::string("No library home is known: LUMENBROOK_HOME and HOME are not set and the user has no "
                                "home folder. ") + kOwnFolder;
        return h;
    }
    std::error_code ec;
    const fs::file_status st = fs::status(h.path, ec);
    if (fs::is_directory(st)) return h;
    // What exists here but is no folder is never replaced, only reported.
    if (fs::exists(st)) {
        h.result = FileResult::BadName;
        h.problem = homeNamed(h) + " is " + kindOf(st.type()) + ", not a folder. " + kOwnFolder;
        return h;
    }
    fs::create_directories(h.path, ec);
    if (ec || !fs::is_directory(h.path, ec)) {
        // The error may come from making the folder or from the look at it afterwards. When
        // neither gave one and there is still no folder, BadName stands in.
        h.result = ec ? resultFromErrno(ec.value()) : FileResult::BadName;
        h.problem = homeNamed(h) + " could not be made: " + std::string(describe(h.result)) + ". " + kOwnFolder;
    }
    return h;
}

HomeReady prepareLibraryHome(const LibraryHome& home, const std::vector<fs::path>& candidates) {
    HomeReady out;
    if (!home.problem.empty() || home.result != FileResult::Ok) {
        out.problem = !home.problem.empty() ? home.problem : homeNamed(home) + ": " + std::string(describe(home.result));
        return out;
    }
    const std::string named = homeNamed(home);
    // With a library in place the sample is not looked for at all, and a read-only home earns a
    // notice, not a refusal, since searching needs no writing.
    if (libraryPresent(home.path)) {
        if (::access(home.path.c_str(), W_OK) != 0)
            out.notices.push_back(named + " cannot be written to: searches work, but no change can be saved there.");
        return out;
    }
    // Tried before the sample is looked for, so the user hears first about a folder that could not
    // take it anyway.
    if (std::string why = cannotWrite(home.path); !why.empty()) {
        out.problem = named + " holds no library, and the sample library cannot be copied into it: no file can be made "
                              "there (" + why + "). " + kOwnFolder;
        return out;
    }
    const std::optional<fs::path> sample = findSampleLibrary(candidates);
    if (!sample) {
        std::string looked;
        for (const fs::path& c : candidates) looked += (looked.empty() ? "" : ", ") + c.string();
        out.problem = named + " holds no library (no KTX000.SQL), and no sample library was found to copy into it" +
                      (looked.empty() ? "" : " (looked in " + looked + ")") +
                      ". Set LUMENBROOK_HOME to a folder that holds a library, or build one there with lumebuild.";
        return out;
    }
    if (!mayHoldLibrary(home.path, *sample)) {
        out.problem = named + " holds no library (no KTX000.SQL) but other things: it is not a library home, and the "
                              "sample library is not strewn among them. " + kOwnFolder;
        return out;
    }
    const SampleCopy copy = copySampleLibrary(*sample, home.path);
    out.notices = copy.problems;
    // Files that failed are only notices as long as KTX000.SQL arrived; without it the start is
    // refused, with the first problem as the reason.
    if (!libraryPresent(home.path))
        out.problem = named + ": the sample library could not be copied into it" +
                      (copy.problems.empty() ? std::string(".") : " (" + copy.problems.front() + ").") + " " + kOwnFolder;
    return out;
}

std::vector<fs::path> sampleLibraryCandidates(const fs::path& programDir, const fs::path& sourceDataDir) {
    std::vector<fs::path> c;
    // For a program in /opt/x/bin this gives /opt/x/share/lumenbrook. An empty argument adds no
    // candidate.
    if (!programDir.empty()) c.push_back((programDir / ".." / "share" / "lumenbrook").lexically_normal());
    if (!sourceDataDir.empty()) c.push_back(sourceDataDir);
    return c;
}

bool libraryPresent(const fs::path& home) { return !matchEntry(home, "KTX000.SQL").empty(); }

std::optional<fs::path> findSampleLibrary(const std::vector<fs::path>& candidates) {
    std::error_code ec;
    for (const auto& c : candidates)
        if (fs::is_directory(c, ec) && libraryPresent(c)) return c;
    return std::nullopt;
}

SampleCopy copySampleLibrary(const fs::path& sample, const fs::path& home) {
    SampleCopy report;
    report.source = sample;
    std::error_code ec;
    if (!fs::is_directory(sample, ec)) {
        report.result = FileResult::NotFound;
        return report;
    }
    // The home is not made here; openLibraryHome() does that, so it has to run first.
    if (!fs::is_directory(home, ec)) {
        report.result = FileResult::DriveNotReady;
        return report;
    }
    copyTree(sample, home, report, 0);
    // copyTree() carries on after a failure, so IoError can come with many files copied; the
    // counts and the problem list tell how far it got.
    if (!report.problems.empty()) report.result = FileResult::IoError;
    return report;
}

SampleCopy ensureLibrary(const fs::path& home, const std::vector<fs::path>& candidates) {
    // The default report says Ok with `needed` false: nothing had to be done.
    if (libraryPresent(home)) return {};
    auto sample = findSampleLibrary(candidates);
    SampleCopy report;
    if (sample) report = copySampleLibrary(*sample, home);
    else report.result = FileResult::NotFound;
    // Set last, because the report of copySampleLibrary() replaces the whole struct and leaves
    // this false.
    report.needed = true;
    return report;
}

}  // namespace lume
