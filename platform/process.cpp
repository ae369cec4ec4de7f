/*
 * Passes a session between programs through a private file named in the environment, and runs the
 * user's shell. The sender writes the file and then execs the next program, which takes it once:
 * the variable is cleared first, and the file is removed after a complete read. Most failures come
 * back as text for the caller to show.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace lume {

// A value that does not name an existing directory is passed over in favour of home.
std::string sessionDirectory(const std::string& home) {
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    if (run && *run) {
        struct stat st {};
        if (stat(run, &st) == 0 && S_ISDIR(st.st_mode)) return run;
    }
    return home;
}

std::string writeSessionFile(const std::string& dir, const std::string& bytes, std::string& error) {
    std::string path = dir + "/lumenbrook-session-XXXXXX";
    // mkstemp overwrites the X's in place, so it needs a writable, terminated copy.
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());  // mode 0600, a name nobody else can have chosen
    if (fd < 0) {
        error = "cannot create a session file in " + dir + ": " + std::strerror(errno);
        return "";
    }
    fchmod(fd, S_IRUSR | S_IWUSR);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write() may accept only part of the data. On failure the partial file is removed, so a
        // returned path names a completely written one.
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = std::string("cannot write the session file: ") + std::strerror(errno);
            close(fd);
            unlink(name.data());
            return "";
        }
        done += static_cast<std::size_t>(n);
    }
    if (close(fd) != 0) {
        error = std::string("cannot write the session file: ") + std::strerror(errno);
        unlink(name.data());
        return "";
    }
    return name.data();
}

bool takeSessionFile(std::string& bytes, std::string& error) {
    error.clear();
    const char* var = std::getenv(kSessionVariable);
    if (!var || !*var) return false;
    std::string path = var;
    // The path is copied first because the pointer from getenv may not outlive this call. Clearing
    // before the open means a failed take is not tried again.
    unsetenv(kSessionVariable);
    // O_NOFOLLOW refuses a symbolic link as the last part of the path. The checks below use the
    // open descriptor, so they apply to the very file that is read.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open the session file " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // A session file is ours only if it belongs to us and nobody else may read or change it.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        error = "the session file " + path + " is not a private file of this user; it was not used";
        close(fd);
        return false;
    }
    bytes.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::string("cannot read the session file: ") + std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
        // The limit is 64 * 1,048,576 = 67,108,864 bytes; exactly that many still pass.
        if (bytes.size() > (64u << 20)) {
            error = "the session file is far too large to be real; it was not used";
            close(fd);
            return false;
        }
    }
    close(fd);
    unlink(path.c_str());
    return true;
}

std::string execProgram(const std::string& path, const std::string& sessionPath) {
    // execv passes on the current environment, so the variable must be set beforehand. If the
    // start fails it is cleared again, while the session file stays for the caller to deal with.
    setenv(kSessionVariable, sessionPath.c_str(), 1);
    std::vector<char> arg0(path.begin(), path.end());
    arg0.push_back('\0');
    char* argv[] = {arg0.data(), nullptr};
    execv(path.c_str(), argv);
    std::string reason = std::string("cannot start ") + path + ": " + std::strerror(errno);
    unsetenv(kSessionVariable);
    return reason;
}

int runShell() {
    const char* shell = std::getenv("SHELL");
    if (!shell || !*shell || access(shell, X_OK) != 0) shell = "/bin/sh";
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        signal(SIGTSTP, SIG_DFL);
        execl(shell, shell, static_cast<char*>(nullptr));
        // Reached only if the exec failed. _exit keeps the child from flushing its copy of the
        // parent's buffered output.
        _exit(127);
    }
    // The shell owns the terminal's Ctrl-C while it runs; this program waits quietly.
    struct sigaction ign {}, oldInt {}, oldQuit {};
    // Set after the fork, so the shell does not inherit the ignored signals.
    ign.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ign, &oldInt);
    sigaction(SIGQUIT, &ign, &oldQuit);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    // A shell ended by a signal gives -1, as a failed fork does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace lume
