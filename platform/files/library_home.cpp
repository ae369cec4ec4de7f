/*
 * Finds and creates the folder of the user's library and fills it from a sample when its marker
 * file is absent. ensureLibrary() picks the first usable candidate and passes it to
 * copySampleLibrary(), where copyTree() walks the folders and copyOne() copies single files. Files
 * already in the home are kept, so copying again adds just what is lacking. A problem with one
 * entry is noted in the report and the walk goes on.
 */
#include "platform/files/library_home.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/cp437.h"
#include "platform/files/drives.h"

namespace fs = std::filesystem;

namespace lume {
namespace {

std::string userHomeDir(const Environment& env) {
    if (auto h = env("HOME"); h && !h->empty()) return *h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

// Writes a temporary file and links it to its final name when complete, so that name never shows
// half a copy. The temporary name is removed on success and failure alike.
bool copyOne(const fs::path& from, const fs::path& to, std::string& why) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        why = std::string(describe(resultFromErrno(errno)));
        return false;
    }
    // It lies in the target's own folder because link() cannot cross file systems.
    std::string tmp = (to.parent_path() / ("." + to.filename().string() + ".part-XXXXXX")).string();
    // mkostemp() writes the name it chose into tmp, which link() and unlink() use below.
    int out = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (out < 0) {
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
        while (done < n) {
            // write() may take fewer bytes than asked: if 40000 of 65536 are taken, the next turn
            // writes the other 25536 from offset 40000.
            ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    // Read before the calls below, which may change errno.
    if (!ok) why = std::string(describe(resultFromErrno(errno)));
    // The copy is the user's own library now: writable by them whatever the sample's mode.
    struct stat st {};
    // A read-only 0444 becomes 0644, and 0400 becomes 0600.
    mode_t mode = ::fstat(in, &st) == 0 ? (st.st_mode & 0777) | 0600 : 0644;
    ::fchmod(out, mode);
    // close() stands first in the test so that it runs even after a failure; it can report a late
    // write error, but an earlier reason is not replaced.
    if (::close(out) != 0 && ok) {
        ok = false;
        why = std::string(describe(resultFromErrno(errno)));
    }
    ::close(in);
    // link() refuses an existing name: a file that appeared meanwhile stays as it is.
    if (ok && ::link(tmp.c_str(), to.c_str()) != 0) {
        // "exists" is a signal to copyTree(), which then counts the file as kept instead of noting
        // a problem.
        why = errno == EEXIST ? "exists" : std::string(describe(resultFromErrno(errno)));
        ok = false;
    }
    ::unlink(tmp.c_str());
    return ok;
}

void copyTree(const fs::path& from, const fs::path& to, SampleCopy& report, int depth) {
    if (depth > 16) {  // a loop of links, or a tree no sample library has
        report.problems.push_back(from.string() + ": too deep");
        return;
    }
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    // The folder is listed whole before anything is copied, so a failed listing copies nothing
    // from it.
    if (ec) {
        report.problems.push_back(from.string() + ": " + ec.message());
        return;
    }
    std::sort(entries.begin(), entries.end());
    for (const auto& src : entries) {
        std::string name = src.filename().string();
        std::error_code sec;
        // status() follows links: a link to a folder is walked like a folder, which is why the
        // depth is bounded. What is neither folder nor regular file is passed over.
        auto status = fs::status(src, sec);
        fs::path existing = matchEntry(to, utf8ToCp437(name));
        if (fs::is_directory(status)) {
            fs::path dest = existing.empty() ? to / name : existing;
            // create_directory() also returns false, without an error, when the folder is already
            // there, so sec decides.
            if (existing.empty() && !fs::create_directory(dest, sec) && sec) {
                report.problems.push_back(dest.string() + ": " + sec.message());
                continue;
            }
            // The match may be a plain file; it is then left alone and the sample's folder is not
            // copied.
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

// LUMENBROOK_HOME comes first, then an absolute XDG_DATA_HOME, then the home directory; the result
// is empty when none of them gives a path.
fs::path libraryHomePath(const Environment& env) {
    fs::path p;
    if (auto h = env("LUMENBROOK_HOME"); h && !h->empty()) {
        p = *h;
    } else if (auto x = env("XDG_DATA_HOME"); x && !x->empty() && fs::path(*x).is_absolute()) {
        p = fs::path(*x) / "lumenbrook";
    } else {
        std::string home = userHomeDir(env);
        if (home.empty()) return {};
        p = fs::path(home) / ".local" / "share" / "lumenbrook";
    }
    std::error_code ec;
    // Only LUMENBROOK_HOME or a relative home directory can get here relative; "lib" with /srv as
    // the current folder becomes /srv/lib.
    if (p.is_relative()) p = fs::absolute(p, ec);
    return p.lexically_normal();
}

LibraryHome openLibraryHome(const Environment& env) {
    LibraryHome h;
    h.path = libraryHomePath(env);
    if (h.path.empty()) {
        h.result = FileResult::NotFound;
        return h;
    }
    std::error_code ec;
    if (fs::is_directory(h.path, ec)) return h;
    fs::create_directories(h.path, ec);
    if (ec || !fs::is_directory(h.path, ec)) h.result = ec ? resultFromErrno(ec.value()) : FileResult::BadName;
    return h;
}

std::vector<fs::path> sampleLibraryCandidates(const fs::path& programDir, const fs::path& sourceDataDir) {
    std::vector<fs::path> c;
    // A program in /opt/x/bin gives /opt/x/share/lumenbrook, worked out on the text of the path
    // without following links.
    if (!programDir.empty()) c.push_back((programDir / ".." / "share" / "lumenbrook").lexically_normal());
    if (!sourceDataDir.empty()) c.push_back(sourceDataDir);
    return c;
}

// This one file stands for the whole library: a home that has it counts as present even if others
// are absent.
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
    // The home is not created here, so openLibraryHome() or the like must have done so.
    if (!fs::is_directory(home, ec)) {
        report.result = FileResult::DriveNotReady;
        return report;
    }
    copyTree(sample, home, report, 0);
    // One problem is enough for IoError, but the files copied so far stay and are counted.
    if (!report.problems.empty()) report.result = FileResult::IoError;
    return report;
}

SampleCopy ensureLibrary(const fs::path& home, const std::vector<fs::path>& candidates) {
    if (libraryPresent(home)) return {};
    auto sample = findSampleLibrary(candidates);
    SampleCopy report;
    if (sample) report = copySampleLibrary(*sample, home);
    else report.result = FileResult::NotFound;
    // Set last, because the assignment from copySampleLibrary() replaces the whole report.
    report.needed = true;
    return report;
}

}  // namespace lume
