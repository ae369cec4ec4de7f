/*
 * Turns a port's setting into a target and delivers text to it, either through a spawned command's
 * standard input or by appending to a path. The setting is parsed into a PrinterTarget, which the
 * ready test and the sending both take, so neither reads the settings again. Sending converts the
 * text once and then branches on the target's kind. Both branches write through the same
 * non-blocking loop against a fixed deadline, so a stalled reader or device cannot hold the
 * program for good. Failures come back as a PrintOutcome with a message.
 */
#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/cp437.h"
#include "platform/files/file_lock.h"

extern char** environ;

namespace lume {
namespace {

using Clock = std::chrono::steady_clock;

// Folds ASCII letters only, so the result does not depend on the locale.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The fallback applies only when PATH is unset; a PATH that is set but empty is returned as it is.
std::string pathVariable() {
    const char* p = std::getenv("PATH");
    return p ? p : "/usr/local/bin:/usr/bin:/bin";
}

// The regular-file test matters because directories usually carry execute permission too and would
// pass access() alone.
bool isExecutableFile(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// Clamped at 0 because poll() takes a negative timeout as "wait for ever". The cast drops
// fractions, so 0.4 ms left already counts as expired.
int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Writes all of data to a non-blocking descriptor before the deadline. errno is left set when
// it fails (ETIMEDOUT when the deadline passed).
bool writeAllBefore(int fd, std::string_view data, Clock::time_point deadline) {
    std::size_t done = 0;
    while (done < data.size()) {
        // A pipe may take only part of the data, so done moves on by what was accepted and the
        // next write starts there.
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN means the descriptor is full for now: the code goes on to wait for room. Other
        // errors are final, with errno left as write() set it.
        if (n < 0 && errno != EAGAIN) return false;
        pollfd p{fd, POLLOUT, 0};
        int left = remainingMs(deadline);
        if (left == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        int rc = ::poll(&p, 1, left);
        if (rc == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        // An interrupted poll goes round again, and the wait is then worked out afresh from the
        // deadline, so signals cannot stretch the total time.
        if (rc < 0 && errno != EINTR) return false;
        // An error or hang-up without POLLOUT means no room will ever come. poll() sets no errno
        // for this, so one is supplied for the caller.
        if (rc > 0 && (p.revents & (POLLERR | POLLHUP)) && !(p.revents & POLLOUT)) {
            errno = EPIPE;
            return false;
        }
    }
    return true;
}

// Writing into a pipe whose reader has gone raises SIGPIPE, which would end the program: it is
// held back for the writes and a pending one swallowed afterwards.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&pipeSet_);
        sigaddset(&pipeSet_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE that was already pending belongs to someone else; remembering it keeps the
        // destructor from swallowing it.
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeSet_, &old_);
    }
    ~SigpipeGuard() {
        if (!wasPending_) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                timespec zero{0, 0};
                // The zero timeout makes this take the pending signal without waiting. It must
                // happen before the old mask returns, or the signal would be delivered at that
                // moment.
                while (sigtimedwait(&pipeSet_, nullptr, &zero) < 0 && errno == EINTR) {}
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t pipeSet_{}, old_{};
    bool wasPending_ = false;
};

// A file that holds the command's error output without filling a pipe nobody reads.
int errorCaptureFile() {
    const char* env = std::getenv("TMPDIR");
    std::string dir = env && *env ? env : "/tmp";
    // O_TMPFILE gives a file with no name, so nothing is left to clean up. Not every file system
    // supports it, hence the named fallback below.
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name = dir + "/lumenbrook-print-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    // The name goes at once, while the open descriptor keeps the file usable until it is closed.
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

// Looks at the first 512 bytes at most. Output that begins with a line break gives an empty
// string, and the caller then reports the exit status instead.
std::string firstLineOf(int fd) {
    char buf[512];
    // The command writes through a duplicate that shares this descriptor's offset, which now
    // stands at the end of its output; pread with offset 0 reads from the start regardless.
    ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    if (n <= 0) return {};
    std::string_view s(buf, static_cast<std::size_t>(n));
    s = s.substr(0, s.find_first_of("\r\n"));
    return std::string(trim(s));
}

PrintOutcome failed(std::string message) { return {FileResult::PrinterFailed, std::move(message)}; }

// Spawns the command, feeds it the text, waits for it until the deadline and then picks the most
// telling failure. One deadline covers both writing and waiting: with 30 s allowed and 10 s spent
// writing, 20 s remain for the exit.
PrintOutcome runCommand(const PrinterTarget& t, const std::string& text,
                        std::chrono::milliseconds timeout) {
    if (t.argv.empty()) return failed("no print command");
    std::filesystem::path exe = findCommand(t.argv[0], pathVariable());
    if (exe.empty()) return failed("print command not found: " + t.argv[0]);

    int in[2];
    // Close-on-exec keeps the write end out of the command. If it inherited that end, it would
    // never see end of input.
    if (::pipe2(in, O_CLOEXEC) != 0) return failed("cannot make a pipe");
    int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    int errFd = errorCaptureFile();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates made here do not carry close-on-exec, so descriptors 0 to 2 survive into the
    // command while the originals vanish.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    if (devnull >= 0) posix_spawn_file_actions_adddup2(&actions, devnull, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd >= 0 ? errFd : devnull, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Blocked and ignored signals are both inherited through exec. The command starts with nothing
    // blocked and with default handling for these three, whatever this program has set.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);  // its own group, so a stuck spooler can be stopped whole
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                        POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    // The strings are borrowed from t.argv, which must stay unchanged until the spawn. argv[0]
    // remains the word as configured, while exe is the path that was found.
    for (const auto& a : t.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int spawnErr = ::posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(in[0]);
    if (devnull >= 0) ::close(devnull);
    if (spawnErr != 0) {
        ::close(in[1]);
        if (errFd >= 0) ::close(errFd);
        return failed("cannot run " + exe.string());
    }

    const auto deadline = Clock::now() + timeout;
    bool wrote = false;
    int writeErr = 0;
    {
        // The parent's read end is closed by now, so a command that exits early makes the write
        // fail with EPIPE instead of filling a pipe nobody reads.
        SigpipeGuard guard;
        ::fcntl(in[1], F_SETFL, ::fcntl(in[1], F_GETFL) | O_NONBLOCK);
        wrote = writeAllBefore(in[1], text, deadline);
        // Saved before the close below can change errno. That close also gives the command its end
        // of input, without which one that reads to the end would never finish.
        writeErr = wrote ? 0 : errno;
        ::close(in[1]);
    }

    int status = 0;
    bool reaped = false, timedOut = false;
    for (;;) {
        // Polled even when writing failed, because the command's exit status and error line
        // usually explain a broken pipe better.
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            reaped = true;
            break;
        }
        if (r < 0 && errno != EINTR) break;  // reaped elsewhere: its status is unknown
        // Tested after waitpid, so a command that has already exited is reaped normally even when
        // the deadline has passed.
        if (Clock::now() >= deadline) {
            timedOut = true;
            ::kill(-pid, SIGKILL);
            // The killed child still has to be reaped, or it would remain as a zombie.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string errLine = errFd >= 0 ? firstLineOf(errFd) : std::string();
    if (errFd >= 0) ::close(errFd);

    const std::string who = t.argv[0];
    // The order decides which message wins: timeout, signal, exit status, then the short write. A
    // command that exits with 1 after reading half the text is thus reported by its own error
    // line, not as one that did not take the text.
    if (timedOut || writeErr == ETIMEDOUT) return failed(who + " did not finish in time");
    if (reaped && WIFSIGNALED(status))
        return failed(who + " ended by signal " + std::to_string(WTERMSIG(status)));
    if (reaped && WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return failed(errLine.empty() ? who + " failed with status " +
                                            std::to_string(WEXITSTATUS(status))
                                      : who + ": " + errLine);
    // Reached when the command ended with status 0, or its status is unknown, but the text did not
    // all go in.
    if (!wrote) return failed(who + " did not take the whole text");
    return {};
}

PrintOutcome appendToPath(const PrinterTarget& t, const std::string& text,
                          std::chrono::milliseconds timeout) {
    // O_NONBLOCK makes opening a FIFO without a reader fail instead of hang, and lets the deadline
    // govern the writes. O_NOCTTY stops a terminal device from becoming the controlling terminal.
    int fd = ::open(t.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                    0666);
    if (fd < 0) return failed("cannot open " + t.path.string() + ": " + std::string(describe(resultFromErrno(errno))));
    struct stat st {};
    FileLock lock;
    // Only regular files are locked, so that two programs do not mix their text; devices and pipes
    // are written without a lock.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (lock.acquire(fd, LockKind::Exclusive) != FileResult::Ok) {
            ::close(fd);
            return failed(t.path.string() + " is in use");
        }
    }
    bool ok = writeAllBefore(fd, text, Clock::now() + timeout);
    // Taken before close(), which may overwrite errno.
    int err = errno;
    // Some file systems report a failed write only at close, so its result counts towards success.
    bool closed = ::close(fd) == 0;
    if (!ok) {
        if (err == ETIMEDOUT) return failed(t.path.string() + " did not take the text in time");
        // A full disk keeps its own result code; other write errors become PrinterFailed.
        return {resultFromErrno(err) == FileResult::NoSpace ? FileResult::NoSpace : FileResult::PrinterFailed,
                "cannot write " + t.path.string()};
    }
    if (!closed) return failed("cannot write " + t.path.string());
    return {};
}

}  // namespace

// "lpt2:" loses its colon, leaving four characters, and '2' - '0' gives 2. "LPT9" and "LPT10" both
// give 0, the first by range and the second by length.
int printerPort(std::string_view name) {
    name = trim(name);
    if (!name.empty() && name.back() == ':') name.remove_suffix(1);
    if (name.size() != 4 || !startsWithNoCase(name, "lpt")) return 0;
    int port = name[3] - '0';
    return port >= 1 && port <= kPrinterPorts ? port : 0;
}

bool splitCommandLine(std::string_view line, std::vector<std::string>& words) {
    words.clear();
    std::string word;
    // Tells an empty quoted word from no word at all: "" sets it without adding a character, so an
    // empty argument is still pushed. For example, lp -d "My Printer" gives the three words lp, -d
    // and My Printer.
    bool inWord = false;
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            } else if (c == '\\' && quote == '"' && i + 1 < line.size() &&
                       (line[i + 1] == '"' || line[i + 1] == '\\')) {
                // Inside double quotes a backslash escapes only a double quote or another
                // backslash; before other characters it is kept. A backslash at the very end of
                // the line is kept too.
                word += line[++i];
            } else {
                word += c;
            }
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return quote == 0;
}

std::filesystem::path findCommand(std::string_view name, std::string_view pathVar) {
    if (name.empty()) return {};
    if (name.find('/') != std::string_view::npos) {
        std::filesystem::path p(name);
        return isExecutableFile(p) ? p : std::filesystem::path();
    }
    while (true) {
        auto colon = pathVar.find(':');
        std::string_view dir = pathVar.substr(0, colon);
        // An empty entry stands for the current directory, as is usual for PATH: "/usr/bin::/opt"
        // searches /usr/bin, then ".", then /opt.
        std::filesystem::path p = (dir.empty() ? std::filesystem::path(".") : std::filesystem::path(dir)) / name;
        if (isExecutableFile(p)) return p;
        if (colon == std::string_view::npos) break;
        pathVar.remove_prefix(colon + 1);
    }
    return {};
}

PrinterTarget parsePrinterSetting(std::string_view value, const std::filesystem::path& home,
                                  std::string_view userHome) {
    PrinterTarget t;
    value = trim(value);
    t.setting = std::string(value);
    // With home /data and user home /home/u, "~/out.txt" gives /home/u/out.txt and "out.txt" gives
    // /data/out.txt. An empty path leaves the kind at None, so "file:" alone means no printer.
    auto asPath = [&](std::string_view p) {
        p = trim(p);
        if (p.empty()) return;
        std::filesystem::path path;
        if ((p == "~" || p.substr(0, 2) == "~/") && !userHome.empty())
            path = std::filesystem::path(userHome) / std::string(p.size() > 2 ? p.substr(2) : "");
        else
            path = std::filesystem::path(p);
        if (path.is_relative()) path = home / path;
        t.kind = PrinterTarget::Kind::Path;
        t.path = path.lexically_normal();
    };
    // The length test makes "none" match only as the whole value; "nonesuch" is taken as a
    // command.
    if (value.empty() || (value.size() == 4 && startsWithNoCase(value, "none"))) return t;
    if (startsWithNoCase(value, "file:")) {
        asPath(value.substr(5));
    } else if (startsWithNoCase(value, "device:")) {
        asPath(value.substr(7));
    } else if (value.substr(0, 5) == "/dev/") {
        asPath(value);
    } else {
        if (startsWithNoCase(value, "command:")) value.remove_prefix(8);
        std::vector<std::string> words;
        // The result is ignored: an unclosed quote still yields its words, running to the end of
        // the value.
        splitCommandLine(value, words);
        if (!words.empty()) {
            t.kind = PrinterTarget::Kind::Command;
            t.argv = std::move(words);
        }
    }
    return t;
}

PrinterTarget printerTarget(const Settings& settings, int port) {
    if (port < 1 || port > kPrinterPorts) return {};
    // A blank setting counts as unset in Settings::get and brings back "lp" on port 1; only "none"
    // switches that port off.
    std::string value = settings.get(setting::printer(port), port == 1 ? "lp" : "none");
    return parsePrinterSetting(value, settings.home(), settings.userHome());
}

// A test of the present state that opens and starts nothing, so sending can still fail after it
// returns true.
bool printerReady(const PrinterTarget& t) {
    switch (t.kind) {
        case PrinterTarget::Kind::None: return false;
        case PrinterTarget::Kind::Command:
            return !t.argv.empty() && !findCommand(t.argv[0], pathVariable()).empty();
        case PrinterTarget::Kind::Path: {
            struct stat st {};
            if (::stat(t.path.c_str(), &st) == 0) {
                if (S_ISDIR(st.st_mode)) return false;
                return ::access(t.path.c_str(), W_OK) == 0;
            }
            // Only a missing file leads to the directory test, since appending would create it.
            // Other errors, such as a directory that may not be searched, mean not ready.
            if (errno != ENOENT) return false;
            std::filesystem::path dir = t.path.parent_path();
            if (dir.empty()) dir = ".";
            return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                   ::access(dir.c_str(), W_OK | X_OK) == 0;
        }
    }
    return false;
}

PrintOutcome sendToPrinter(const PrinterTarget& target, std::string_view cp437Text,
                           std::chrono::milliseconds timeout) {
    std::string text = cp437ToUtf8(cp437Text);
    switch (target.kind) {
        case PrinterTarget::Kind::None: return {FileResult::PrinterNotSet, "no printer configured"};
        case PrinterTarget::Kind::Command: return runCommand(target, text, timeout);
        case PrinterTarget::Kind::Path: return appendToPath(target, text, timeout);
    }
    return {FileResult::PrinterNotSet, "no printer configured"};
}

}  // namespace lume
