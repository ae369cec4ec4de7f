/*
 * Opens a file in one of three ways, chosen by where its path lies. A path that is not below a
 * given folder gets a plain open; any other is split into parts and resolved from the folder's
 * descriptor, by one openat2 call or, failing that, by a chain of openat calls. On each way out
 * the intermediate descriptors are closed and errno has been turned into a FileResult.
 */
#include "platform/files/no_links.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#if defined(__linux__) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#include <sys/syscall.h>
#define LUME_HAVE_OPENAT2 1
#endif

namespace fs = std::filesystem;

namespace lume {
namespace {

#ifdef O_PATH
constexpr int kWalkFlags = O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;
#else
constexpr int kWalkFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;
#endif

bool isLinkAt(int dirfd, const char* name) {
    struct stat st {};
    return ::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// The reason of a failed open of `name` in `dirfd`: a link, or what errno says.
FileResult reasonAt(int dirfd, const char* name, int err) {
    // With O_DIRECTORY a link can fail as ENOTDIR instead of ELOOP, so the name itself is looked
    // at too. errno comes in as a value because fstatat may overwrite it.
    if (err == ELOOP || isLinkAt(dirfd, name)) return FileResult::IsLink;
    return resultFromErrno(err);
}

// The parts of `path` below `folder`; false when it does not lie inside it.
bool partsBelow(const fs::path& folder, const fs::path& path, std::vector<std::string>& parts) {
    // Works on the text alone, not the disk: below /d/lib, /d/lib/a/../b yields the part b, while
    // /d/libx becomes ../libx and is refused.
    const fs::path rel = path.lexically_normal().lexically_relative(folder.lexically_normal());
    if (rel.empty() || rel.is_absolute()) return false;
    for (const fs::path& p : rel) {
        const std::string s = p.string();
        if (s == "..") return false;
        if (s != "." && !s.empty()) parts.push_back(s);
    }
    // The folder itself gives "." and so no parts; it counts as not inside.
    return !parts.empty();
}

bool& kernelResolution() {
    static bool on = true;
    return on;
}

#ifdef LUME_HAVE_OPENAT2
// -1 with errno ENOSYS where the kernel (or a sandbox) has no openat2.
int openBeneath(int dirfd, const std::string& rel, int flags, mode_t mode) {
    struct open_how how {};
    how.flags = static_cast<unsigned long long>(flags);
    // openat2 refuses a non-zero mode when nothing is to be created.
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    for (;;) {
        const long fd = ::syscall(SYS_openat2, dirfd, rel.c_str(), &how, sizeof how);
        if (fd >= 0 || errno != EINTR) return static_cast<int>(fd);
    }
}
#endif

}  // namespace

void useKernelResolution(bool on) { kernelResolution() = on; }

int openNoLinks(const fs::path& path, int flags, mode_t mode, FileResult& result, const fs::path& folder) {
    flags |= O_CLOEXEC | O_NOFOLLOW;
    result = FileResult::Ok;
    std::vector<std::string> parts;
    if (folder.empty() || !partsBelow(folder, path, parts)) {
        const int fd = ::open(path.c_str(), flags, mode);
        if (fd < 0) result = reasonAt(AT_FDCWD, path.c_str(), errno);
        return fd;
    }
    // The drive's folder itself is followed, link or not.
    const int top = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) {
        result = resultFromErrno(errno);
        if (result == FileResult::NotFound) result = FileResult::DriveNotReady;
        return -1;
    }
#ifdef LUME_HAVE_OPENAT2
    if (kernelResolution()) {
        std::string rel;
        for (const std::string& p : parts) rel += (rel.empty() ? "" : "/") + p;
        const int fd = openBeneath(top, rel, flags, mode);
        // These three errors can mean that openat2 is unavailable, so the walk below tries again;
        // other errors are final.
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != E2BIG)) {
            if (fd < 0) result = errno == ELOOP || errno == EXDEV ? FileResult::IsLink : resultFromErrno(errno);
            ::close(top);
            return fd;
        }
    }
#endif
    // One part at a time, none followed.
    int dir = top;
    // For a/b/c this opens a and b, holding one descriptor at a time; c is left for the caller's
    // flags. With a single part the loop does not run and dir stays top.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const int next = ::openat(dir, parts[i].c_str(), kWalkFlags);
        if (next < 0) {
            result = reasonAt(dir, parts[i].c_str(), errno);
            ::close(dir);
            return -1;
        }
        ::close(dir);
        dir = next;
    }
    const int fd = ::openat(dir, parts.back().c_str(), flags, mode);
    if (fd < 0) result = reasonAt(dir, parts.back().c_str(), errno);
    ::close(dir);
    return fd;
}

}  // namespace lume
