// The real-terminal console against a pseudo-terminal: what it sends, how it reads keys,
// and that it gives the terminal back.
#include "platform/terminal/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace lume {
namespace {

// Plays the terminal: the master end is its keyboard and display, and the console opens the slave
// end by path. The slave descriptor held here keeps the terminal alive after a console closes it,
// so its last output and its modes can still be read.
class Pty {
public:
    Pty(int rows, int cols) {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        char name[256] = {};
        ok_ = openpty(&master_, &slave_, name, nullptr, &ws) == 0;
        path_ = name;
        // Without blocking, a read or write on the master returns instead of hanging the test.
        if (ok_) fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() {
        if (ok_) {
            ::close(master_);
            ::close(slave_);
        }
    }
    bool ok() const { return ok_; }
    const std::string& path() const { return path_; }
    int slave() const { return slave_; }

    // Everything the terminal was sent, once it has been quiet for a moment.
    std::string read(int quietMs = 60) {
        std::string out;
        char buf[8192];
        // Each round waits up to quietMs for more bytes, and the first silent gap ends the loop.
        // The cap of 200 rounds stops a sender that never falls quiet from holding the test here.
        for (int rounds = 0; rounds < 200; ++rounds) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, quietMs) <= 0) break;
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }
    // Types on the terminal's keyboard.
    void type(std::string_view bytes) {
        ssize_t n = ::write(master_, bytes.data(), bytes.size());
        // A failed ASSERT leaves only this function; the calling test goes on.
        ASSERT_EQ(n, static_cast<ssize_t>(bytes.size()));
    }
    void resize(int rows, int cols) {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        // The size is set before the signal, so that whoever handles SIGWINCH already finds the
        // new one.
        ioctl(master_, TIOCSWINSZ, &ws);
        // The kernel signals only a terminal's own session; this process must be told.
        raise(SIGWINCH);
    }

private:
    int master_ = -1, slave_ = -1;
    bool ok_ = false;
    std::string path_;
};

bool contains(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

// Compares the four flag words and the control characters; line speeds are left out.
bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::unique_ptr<TerminalConsole> openOn(const Pty& pty, const char* term, bool mono = false) {
    TerminalOptions o;
    o.ttyPath = pty.path();
    o.termType = term;
    o.monochrome = mono;
    std::string error;
    auto c = TerminalConsole::open(o, &error);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; callers
    // assert on the result before they use it.
    EXPECT_TRUE(c) << error;
    return c;
}

TEST(TerminalConsole, SendsOnlyWhatChanged) {
    Pty pty(25, 80);
    ASSERT_TRUE(pty.ok());
    auto con = openOn(pty, "xterm-256color");
    ASSERT_TRUE(con);
    // Takes the opening output out of the way; whatever a later read() returns was sent after this
    // point.
    std::string first = pty.read();
    EXPECT_TRUE(contains(first, "\x1b[?1049h")) << "the alternate screen";
    EXPECT_TRUE(contains(first, "\x1b[H\x1b[2J"));

    long long before = con->bytesSent();
    con->refresh();
    EXPECT_EQ(con->bytesSent(), before);
    EXPECT_EQ(pty.read(), "") << "an unchanged screen sends nothing";

    con->screen().set(10, 20, Cell{0xBA, 0x1E});  // ║ yellow on blue
    con->refresh();
    std::string one = pty.read();
    EXPECT_TRUE(contains(one, "║")) << one;
    EXPECT_TRUE(contains(one, "\x1b[10;20H"));
    // The move takes 8 bytes, two colour sequences 5 each and the glyph 3 in UTF-8, 21 together,
    // which leaves room for moving the cursor back.
    EXPECT_LT(one.size(), 40u) << "one cell costs a few bytes";
    EXPECT_EQ(static_cast<long long>(one.size()), con->bytesSent() - before);
}

TEST(TerminalConsole, EveryBoxAndBlockGlyphGoesOutAsItself) {
    Pty pty(25, 80);
    ASSERT_TRUE(pty.ok());
    auto con = openOn(pty, "xterm-256color");
    ASSERT_TRUE(con);
    pty.read();
    const char* glyphs = "═║╔╗╚╝┌┐└┘─│▓░▒█◄►";
    // The bytes stand in the same order as the glyphs and go into neighbouring cells with one
    // attribute, so the glyphs must come out as one unbroken run. 0x11 and 0x10 are control codes
    // to a terminal and have to leave as ◄ and ►, not as themselves.
    const std::uint8_t bytes[] = {0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC, 0xDA, 0xBF, 0xC0,
                                  0xD9, 0xC4, 0xB3, 0xB2, 0xB0, 0xB1, 0xDB, 0x11, 0x10};
    int col = 1;
    for (auto b : bytes) con->screen().set(3, col++, Cell{b, 0x07});
    con->refresh();
    EXPECT_TRUE(contains(pty.read(), glyphs));
}

TEST(TerminalConsole, ColoursFollowTheTerminalsDepth) {
    Pty pty(25, 80);
    ASSERT_TRUE(pty.ok());
    {
        auto con = openOn(pty, "xterm-256color");
        ASSERT_TRUE(con);
        pty.read();
        con->screen().set(1, 1, Cell{'x', 0x1E});
        con->refresh();
        EXPECT_TRUE(contains(pty.read(), "\x1b[93m\x1b[44mx"));
    }
    // The previous console is destroyed at the end of its block; this drains what it sent on
    // closing before the next one opens.
    pty.read();
    {
        auto con = openOn(pty, "xterm");  // 8 colours
        ASSERT_TRUE(con);
        pty.read();
        con->screen().set(1, 1, Cell{'x', 0x1E});
        con->refresh();
        EXPECT_TRUE(contains(pty.read(), "\x1b[1m\x1b[33m\x1b[44mx"));
    }
    pty.read();
    {
        auto con = openOn(pty, "vt100");  // no colours, padded capabilities
        ASSERT_TRUE(con);
        // Kept, not thrown away, because a padding mark could turn up in the opening sequences as
        // well as in the cell.
        std::string all = pty.read();
        con->screen().set(1, 1, Cell{'r', 0x70});
        con->refresh();
        all += pty.read();
        EXPECT_TRUE(contains(all, "\x1b[7mr"));
        EXPECT_FALSE(contains(all, "$<")) << "padding is not sent";
    }
    pty.read();
    {
        auto con = openOn(pty, "xterm-256color", true);  // monochrome asked for
        ASSERT_TRUE(con);
        pty.read();
        con->screen().set(1, 1, Cell{'u', 0x01});
        con->refresh();
        std::string out = pty.read();
        EXPECT_TRUE(contains(out, "\x1b[4mu"));
        EXPECT_FALSE(contains(out, "\x1b[3"));
    }
}

struct TypedKey {
    // A C string, so a key that sends a zero byte cannot be listed.
    const char* typed;
    std::string key;
};

TEST(TerminalConsole, DecodesTheKeysATerminalSends) {
    Pty pty(25, 80);
    ASSERT_TRUE(pty.ok());
    auto con = openOn(pty, "xterm-256color");
    ASSERT_TRUE(con);
    // Arrows come in two forms, after ESC O and after ESC [, and both must give the same key. The
    // number after the semicolon is the modifier: 2 Shift, 3 Alt, 5 Ctrl. The two bytes of é
    // become the single code page 437 byte 0x82, and both 0x7f and 0x08 count as backspace.
    const TypedKey cases[] = {
        {"\x1bOA", key::Up}, {"\x1b[A", key::Up}, {"\x1b[B", key::Down}, {"\x1bOP", key::F(1)},
        {"\x1b[21~", key::F(10)}, {"\x1b[1;2P", key::ShiftF(1)}, {"\x1b[1;5P", key::CtrlF(1)},
        {"\x1b[1;3P", key::AltF(1)}, {"\x1b[1;5A", key::CtrlUp}, {"\x1b[1;5B", key::CtrlDown},
        {"\x1b[1;5D", key::CtrlLeft}, {"\x1b[1;5C", key::CtrlRight}, {"\x1b[1;5H", key::CtrlHome},
        {"\x1b[1;5F", key::CtrlEnd}, {"\x1b[5;5~", key::CtrlPgUp}, {"\x1b[6;5~", key::CtrlPgDn},
        {"\x1b[2~", key::Insert}, {"\x1b[3~", key::Delete}, {"\x1bOH", key::Home},
        {"\x1bOF", key::End}, {"\x1b[5~", key::PgUp}, {"\x1b[6~", key::PgDn},
        {"\x1b[Z", key::ShiftTab}, {"\x1bx", key::Alt('x')}, {"\x7f", "\b"}, {"\x08", "\b"},
        {"\x03", "\x03"}, {"\x1a", "\x1a"}, {"\x13", "\x13"}, {"\x11", "\x11"},
        {"\r", "\r"}, {"\t", "\t"}, {"\xc3\xa9", "\x82"}, {"a", "a"}};
    for (const auto& c : cases) {
        pty.type(c.typed);
        EXPECT_EQ(con->waitKey(1000), c.key) << key::name(c.key);
        EXPECT_EQ(con->pollKey(), "") << "one key is one poll result: " << key::name(c.key);
    }
}

TEST(TerminalConsole, EscAnswersAtOnceAndWaitsAreBounded) {
    using Clock = std::chrono::steady_clock;
    Pty pty(25, 80);
    ASSERT_TRUE(pty.ok());
    auto con = openOn(pty, "xterm-256color");
    ASSERT_TRUE(con);
    auto t0 = Clock::now();
    EXPECT_EQ(con->waitKey(80), "");
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    // The cast drops fractions, so a wait of just under 80 ms counts as 79; 75 leaves slack for
    // that.
    EXPECT_GE(waited, 75);
    EXPECT_LT(waited, 1000);
    EXPECT_EQ(con->pollKey(), "");

    // A lone ESC is also how the longer sequences begin, so the console must decide after a short
    // pause. 500 ms is far below the 2000 ms allowed, which shows that the answer did not come
    // from the wait running out.
    pty.type("\x1b");
    t0 = Clock::now();
    EXPECT_EQ(con->waitKey(2000), key::Esc);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    EXPECT_LT(took, 500) << "Esc must not wait for a sequence that never comes";
}

TEST(TerminalConsole, ResizeShowsTheNoticeAndRepaintsAfterwards) {
    Pty pty(25, 80);
    ASSERT_TRUE(pty.ok());
    auto con = openOn(pty, "xterm-256color");
    ASSERT_TRUE(con);
    con->screen().set(2, 2, Cell{0xC9, 0x07});
    con->refresh();
    pty.read();

    pty.resize(24, 80);
    pty.type("a");
    // No refresh() comes between: waitKey() itself notices the new size and puts up the notice.
    EXPECT_EQ(con->waitKey(200), "") << "keys are dropped while the screen cannot be seen";
    EXPECT_TRUE(con->tooSmall());
    std::string notice = pty.read();
    EXPECT_TRUE(contains(notice, "80 x 25")) << notice;
    EXPECT_FALSE(contains(notice, "╔"));

    pty.resize(30, 100);
    con->refresh();
    EXPECT_FALSE(con->tooSmall());
    EXPECT_EQ(con->terminalRows(), 30);
    EXPECT_EQ(con->terminalCols(), 100);
    std::string back = pty.read();
    EXPECT_TRUE(contains(back, "\x1b[2J"));
    EXPECT_TRUE(contains(back, "╔")) << "the whole screen again";
    pty.type("b");
    // Getting b, not a, shows that the earlier key was discarded and not merely held back.
    EXPECT_EQ(con->waitKey(1000), "b");
}

TEST(TerminalConsole, SuspendGivesTheTerminalBackAndResumeRepaints) {
    Pty pty(25, 80);
    ASSERT_TRUE(pty.ok());
    termios original{};
    ASSERT_EQ(tcgetattr(pty.slave(), &original), 0);
    auto con = openOn(pty, "xterm-256color");
    ASSERT_TRUE(con);
    // Modes belong to the terminal, not to a descriptor, so the slave end here shows what the
    // console set through its own.
    termios raw{};
    tcgetattr(pty.slave(), &raw);
    EXPECT_FALSE(raw.c_lflag & ISIG) << "Ctrl-C is a key";
    EXPECT_FALSE(raw.c_lflag & ICANON);
    EXPECT_FALSE(raw.c_iflag & IXON) << "Ctrl-S and Ctrl-Q are keys";
    EXPECT_FALSE(raw.c_iflag & ICRNL) << "Enter stays 13";
    con->screen().set(5, 5, Cell{0xB2, 0x4E});
    con->refresh();
    pty.read();

    con->suspend();
    termios during{};
    tcgetattr(pty.slave(), &during);
    EXPECT_TRUE(sameModes(during, original));
    EXPECT_TRUE(contains(pty.read(), "\x1b[?1049l")) << "the shell's screen again";
    // Polling stays allowed while suspended and reports no key.
    EXPECT_EQ(con->pollKey(), "");

    // No refresh() follows: resume() has to repaint by itself.
    con->resume();
    std::string back = pty.read();
    EXPECT_TRUE(contains(back, "\x1b[?1049h"));
    EXPECT_TRUE(contains(back, "▓")) << "the screen exactly as it was";
    pty.type("z");
    EXPECT_EQ(con->waitKey(1000), "z");

    con.reset();
    termios after{};
    tcgetattr(pty.slave(), &after);
    EXPECT_TRUE(sameModes(after, original));
    std::string last = pty.read();
    EXPECT_TRUE(contains(last, "\x1b[?1049l"));
    EXPECT_TRUE(contains(last, "\x1b[0 q")) << "the terminal's own cursor shape again";
}

TEST(TerminalConsole, RefusesWhatItCannotDrive) {
    Pty pty(25, 80);
    ASSERT_TRUE(pty.ok());
    TerminalOptions o;
    o.ttyPath = pty.path();
    o.termType = "no-such-terminal";
    std::string error;
    EXPECT_FALSE(TerminalConsole::open(o, &error));
    EXPECT_TRUE(contains(error, "no-such-terminal")) << error;
    o.termType = "dumb";
    EXPECT_FALSE(TerminalConsole::open(o, &error));
    EXPECT_TRUE(contains(error, "cursor")) << error;
    // Opens without trouble but is no terminal; the type is a usable one here, so only the path
    // can be the cause.
    o.ttyPath = "/dev/null";
    o.termType = "xterm";
    EXPECT_FALSE(TerminalConsole::open(o, &error));
    EXPECT_TRUE(contains(error, "not a terminal")) << error;
}

// A program that dies of a signal, or calls exit() with the console still open, leaves the
// terminal as it found it.
TEST(TerminalConsole, RestoresTheTerminalOnSignalsAndExit) {
    struct Ending {
        const char* what;
        int signal;  // 0: exit(3)
    };
    const Ending endings[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP},
                              {"SIGABRT", SIGABRT}, {"SIGSEGV", SIGSEGV}, {"exit()", 0}};
    for (const auto& e : endings) {
        Pty pty(25, 80);
        ASSERT_TRUE(pty.ok());
        termios original{};
        ASSERT_EQ(tcgetattr(pty.slave(), &original), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // SIGABRT and SIGSEGV could otherwise leave core files behind.
            rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            TerminalOptions o;
            o.ttyPath = pty.path();
            o.termType = "xterm-256color";
            // With the pointer released no destructor can restore the terminal, so the signal or
            // exit handling has to.
            auto con = TerminalConsole::open(o).release();  // never destroyed
            // _exit() skips exit handlers and the output buffers copied from the parent by fork().
            if (!con) _exit(99);
            con->screen().set(1, 1, Cell{0xDB, 0x0F});
            con->refresh();
            if (e.signal) raise(e.signal);
            std::exit(3);
        }
        std::string out;
        int status = 0;
        // Reads while it waits, since a child blocked on a full terminal buffer would never end. A
        // silent child gets about 100 times 20 ms, or 2 s, before it is killed.
        for (int i = 0; i < 100; ++i) {
            out += pty.read(20);
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            if (i == 99) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
        }
        // Picks up what arrived between the last read() and the child's end.
        out += pty.read(20);
        if (e.signal) {
            ASSERT_TRUE(WIFSIGNALED(status)) << e.what;
            EXPECT_EQ(WTERMSIG(status), e.signal) << e.what << ": raised again after restoring";
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << e.what;
            EXPECT_EQ(WEXITSTATUS(status), 3);
        }
        EXPECT_TRUE(contains(out, "█")) << e.what;
        // Searches only from the drawn block onwards, so leaving the alternate screen has to come
        // after the drawing.
        EXPECT_TRUE(contains(out.substr(out.find("█")), "\x1b[?1049l")) << e.what;
        termios after{};
        tcgetattr(pty.slave(), &after);
        EXPECT_TRUE(sameModes(after, original)) << e.what;
    }
}

// A stop from outside (kill -TSTP) gives the terminal back while stopped; on continuing the
// console takes it again and repaints.
TEST(TerminalConsole, StopAndContinue) {
    Pty pty(25, 80);
    ASSERT_TRUE(pty.ok());
    termios original{};
    ASSERT_EQ(tcgetattr(pty.slave(), &original), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setpgid(0, 0);  // a group of its own, which may be stopped wherever the tests run
        TerminalOptions o;
        o.ttyPath = pty.path();
        o.termType = "xterm-256color";
        auto con = TerminalConsole::open(o);
        if (!con) _exit(99);
        con->screen().set(1, 1, Cell{0xB0, 0x07});
        con->refresh();
        raise(SIGTSTP);
        // Continued: the next wait takes the terminal again.
        std::string k = con->waitKey(3000);
        // Destroyed by hand, because _exit() runs no destructors.
        con.reset();
        _exit(k == "k" ? 0 : 98);
    }
    // Polls up to 300 times at 10 ms steps, about 3 s, for the child to end, or to stop as well
    // when WUNTRACED is passed. A child that does neither is killed and reaped, and -1 comes back,
    // so callers test for -1 before they decode the status.
    auto waitFor = [&](int options) {
        int status = 0;
        for (int i = 0; i < 300; ++i) {
            if (waitpid(pid, &status, WNOHANG | options) == pid) return status;
            usleep(10000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the child neither stopped nor ended in time";
        return -1;
    };
    int status = waitFor(WUNTRACED);
    ASSERT_TRUE(status != -1 && WIFSTOPPED(status));
    std::string stopped = pty.read();
    EXPECT_TRUE(contains(stopped, "░"));
    EXPECT_TRUE(contains(stopped.substr(stopped.find("░")), "\x1b[?1049l"));
    termios during{};
    tcgetattr(pty.slave(), &during);
    EXPECT_TRUE(sameModes(during, original)) << "the shell's modes while stopped";

    kill(pid, SIGCONT);
    std::string back;
    // The child needs time to wake and take the terminal, so this reads until the glyph shows or
    // 100 rounds have passed.
    for (int i = 0; i < 100 && !contains(back, "░"); ++i) back += pty.read(20);
    EXPECT_TRUE(contains(back, "\x1b[?1049h"));
    EXPECT_TRUE(contains(back, "░")) << "repainted after continuing";
    termios again{};
    tcgetattr(pty.slave(), &again);
    EXPECT_FALSE(again.c_lflag & ICANON) << "program modes again";
    // Typed only after the repaint: with ICANON still on, a lone k would wait for Enter.
    pty.type("k");
    status = waitFor(0);
    ASSERT_TRUE(status != -1 && WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the key typed after continuing arrived";
}

}  // namespace
}  // namespace lume
