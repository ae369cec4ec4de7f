/* A shared object for LD_PRELOAD that makes one disk step of a real program fail, as a full
 * or failing disk would: the Nth call that writes to, flushes, cuts, grows or maps for writing
 * a file under one folder fails with the errno asked for. The tests run a command for N = 1,
 * 2, ... until it runs to its end without the fault, and show each time that it named the
 * error, ended with a status and left its files whole.
 *
 * Set in the environment:
 *   LUME_FAULT_DIR     the folder whose files (and the folder itself) count; absolute
 *   LUME_FAULT_AT      the step that fails, from 1 (0 or unset: none, the steps are counted)
 *   LUME_FAULT_ERRNO   ENOSPC (the default) or EIO
 *   LUME_FAULT_NAME    when set, only the steps on the file of that name count
 *   LUME_FAULT_REPORT  a file the steps are reported to: one line "fired <call> <path>" when the
 *                      fault was made, and "steps <n>" as the process ends
 *
 * The steps: write, writev, pwrite, pwritev (and their 64 and 2 forms), ftruncate, fallocate,
 * posix_fallocate, fsync, fdatasync, sync_file_range, copy_file_range, sendfile, rename and
 * renameat (named by the target), and mmap of a file for shared writing. A write through a
 * shared mapping makes no call the loader could catch; the kernel reports a page it cannot
 * write as SIGBUS when the page is touched, or at the next flush. Both are made here: the
 * flushes fail as above, and a mapping made at the failing step maps an empty file instead, so
 * that every page written through it faults with SIGBUS as a page of a full or failing disk
 * does. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static char gDir[PATH_MAX];
static size_t gDirLen;
static long gAt;
static int gErrno = ENOSPC;
static long gSteps;
static int gFired;
static int gReady;
static char gReport[PATH_MAX];
static char gName[NAME_MAX + 1];

/* The C library's own function of that name, into a function pointer. */
static void next(const char* name, void* out, size_t size) {
    void* p = dlsym(RTLD_NEXT, name);
    memcpy(out, &p, size);
}

static void report(const char* line) {
    if (!gReport[0]) return;
    ssize_t (*realWrite)(int, const void*, size_t) = NULL;
    next("write", &realWrite, sizeof realWrite);
    int fd = open(gReport, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (realWrite) (void)realWrite(fd, line, strlen(line));
    close(fd);
}

static void atEnd(void) {
    char line[64];
    snprintf(line, sizeof line, "steps %ld\n", gSteps);
    report(line);
}

static void setUp(void) {
    if (gReady) return;
    gReady = 1;
    const char* dir = getenv("LUME_FAULT_DIR");
    if (dir && dir[0] == '/' && strlen(dir) < sizeof gDir) {
        strcpy(gDir, dir);
        gDirLen = strlen(gDir);
        while (gDirLen > 1 && gDir[gDirLen - 1] == '/') gDir[--gDirLen] = '\0';
    }
    const char* at = getenv("LUME_FAULT_AT");
    gAt = at ? strtol(at, NULL, 10) : 0;
    const char* e = getenv("LUME_FAULT_ERRNO");
    if (e && strcmp(e, "EIO") == 0) gErrno = EIO;
    const char* r = getenv("LUME_FAULT_REPORT");
    if (r && strlen(r) < sizeof gReport) strcpy(gReport, r);
    const char* name = getenv("LUME_FAULT_NAME");
    if (name && strlen(name) < sizeof gName) strcpy(gName, name);
    if (gReport[0]) atexit(atEnd);
}

static int under(const char* path) {
    return gDirLen > 0 && strncmp(path, gDir, gDirLen) == 0 && (path[gDirLen] == '/' || path[gDirLen] == '\0');
}

static int pathOfFd(int fd, char* out, size_t size) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, out, size - 1);
    if (n < 0) return 0;
    out[n] = '\0';
    return 1;
}

/* One step on `path`: true when it is the one to fail (errno is then set). */
static int failStep(const char* call, const char* path) {
    setUp();
    if (!under(path)) return 0;
    const char* base = strrchr(path, '/');
    if (gName[0] && strcmp(base ? base + 1 : path, gName) != 0) return 0;
    ++gSteps;
    if (gFired || gAt <= 0 || gSteps != gAt) return 0;
    gFired = 1;
    char line[PATH_MAX + 64];
    snprintf(line, sizeof line, "fired %s %s\n", call, path);
    report(line);
    errno = gErrno;
    return 1;
}

static int failFd(const char* call, int fd) {
    setUp();
    if (gDirLen == 0) return 0;
    char path[PATH_MAX];
    return pathOfFd(fd, path, sizeof path) && failStep(call, path);
}

/* A name made absolute: a rename is a step on the folder it changes, named by its target. */
static int failFolderOf(const char* call, int dirfd, const char* name) {
    setUp();
    if (gDirLen == 0 || !name) return 0;
    char path[2 * PATH_MAX + 2];
    if (name[0] == '/') {
        snprintf(path, sizeof path, "%s", name);
    } else {
        char base[PATH_MAX];
        if (dirfd == AT_FDCWD) {
            if (!getcwd(base, sizeof base)) return 0;
        } else if (!pathOfFd(dirfd, base, sizeof base)) {
            return 0;
        }
        snprintf(path, sizeof path, "%s/%s", base, name);
    }
    return failStep(call, path);
}

#define REAL(name) \
    static __typeof__(&name) real = NULL; \
    if (!real) next(#name, &real, sizeof real)

ssize_t write(int fd, const void* buf, size_t n) {
    REAL(write);
    if (failFd("write", fd)) return -1;
    return real(fd, buf, n);
}

ssize_t writev(int fd, const struct iovec* iov, int count) {
    REAL(writev);
    if (failFd("writev", fd)) return -1;
    return real(fd, iov, count);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) {
    REAL(pwrite);
    if (failFd("pwrite", fd)) return -1;
    return real(fd, buf, n, off);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t off) {
    REAL(pwrite64);
    if (failFd("pwrite", fd)) return -1;
    return real(fd, buf, n, off);
}

ssize_t pwritev(int fd, const struct iovec* iov, int count, off_t off) {
    REAL(pwritev);
    if (failFd("pwritev", fd)) return -1;
    return real(fd, iov, count, off);
}

ssize_t pwritev64(int fd, const struct iovec* iov, int count, off64_t off) {
    REAL(pwritev64);
    if (failFd("pwritev", fd)) return -1;
    return real(fd, iov, count, off);
}

ssize_t pwritev2(int fd, const struct iovec* iov, int count, off_t off, int flags) {
    REAL(pwritev2);
    if (failFd("pwritev2", fd)) return -1;
    return real(fd, iov, count, off, flags);
}

int ftruncate(int fd, off_t size) {
    REAL(ftruncate);
    if (failFd("ftruncate", fd)) return -1;
    return real(fd, size);
}

int ftruncate64(int fd, off64_t size) {
    REAL(ftruncate64);
    if (failFd("ftruncate", fd)) return -1;
    return real(fd, size);
}

int fallocate(int fd, int mode, off_t off, off_t len) {
    REAL(fallocate);
    if (failFd("fallocate", fd)) return -1;
    return real(fd, mode, off, len);
}

int fallocate64(int fd, int mode, off64_t off, off64_t len) {
    REAL(fallocate64);
    if (failFd("fallocate", fd)) return -1;
    return real(fd, mode, off, len);
}

int posix_fallocate(int fd, off_t off, off_t len) {
    REAL(posix_fallocate);
    if (failFd("posix_fallocate", fd)) return errno;
    return real(fd, off, len);
}

int posix_fallocate64(int fd, off64_t off, off64_t len) {
    REAL(posix_fallocate64);
    if (failFd("posix_fallocate", fd)) return errno;
    return real(fd, off, len);
}

int fsync(int fd) {
    REAL(fsync);
    if (failFd("fsync", fd)) return -1;
    return real(fd);
}

int fdatasync(int fd) {
    REAL(fdatasync);
    if (failFd("fdatasync", fd)) return -1;
    return real(fd);
}

int sync_file_range(int fd, off64_t off, off64_t n, unsigned int flags) {
    REAL(sync_file_range);
    if (failFd("sync_file_range", fd)) return -1;
    return real(fd, off, n, flags);
}

ssize_t copy_file_range(int in, off64_t* inOff, int out, off64_t* outOff, size_t n, unsigned int flags) {
    REAL(copy_file_range);
    if (failFd("copy_file_range", out)) return -1;
    return real(in, inOff, out, outOff, n, flags);
}

ssize_t sendfile(int out, int in, off_t* off, size_t n) {
    REAL(sendfile);
    if (failFd("sendfile", out)) return -1;
    return real(out, in, off, n);
}

ssize_t sendfile64(int out, int in, off64_t* off, size_t n) {
    REAL(sendfile64);
    if (failFd("sendfile", out)) return -1;
    return real(out, in, off, n);
}

int rename(const char* from, const char* to) {
    REAL(rename);
    if (failFolderOf("rename", AT_FDCWD, to)) return -1;
    return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    REAL(renameat);
    if (failFolderOf("renameat", toDir, to)) return -1;
    return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    REAL(renameat2);
    if (failFolderOf("renameat2", toDir, to)) return -1;
    return real(fromDir, from, toDir, to, flags);
}

/* A shared writable mapping of a file of the folder. At the failing step the mapping is made
 * of an empty file instead: every page of it lies past that file's end, and a touch of one
 * raises SIGBUS. */
static void* mapped(__typeof__(&mmap) real, void* addr, size_t len, int prot,
                    int flags, int fd, off_t off) {
    if (fd >= 0 && (flags & MAP_SHARED) && (prot & PROT_WRITE) && failFd("mmap", fd)) {
        int empty = memfd_create("lume-fault", MFD_CLOEXEC);
        if (empty < 0) return MAP_FAILED;
        void* p = real(addr, len, prot, flags, empty, 0);
        close(empty);
        return p;
    }
    return real(addr, len, prot, flags, fd, off);
}

void* mmap(void* addr, size_t len, int prot, int flags, int fd, off_t off) {
    REAL(mmap);
    return mapped(real, addr, len, prot, flags, fd, off);
}

void* mmap64(void* addr, size_t len, int prot, int flags, int fd, off64_t off) {
    REAL(mmap64);
    return mapped(real, addr, len, prot, flags, fd, off);
}
