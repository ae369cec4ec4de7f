/*
 * Shows a cell screen on a terminal device and reads keys from it: curses does the set-up and key
 * decoding, the renderer produces the cell bytes. open() acquires the signal guard, starts curses,
 * reads the capabilities and arms the restore record, in an order where each step needs the ones
 * before. Resize and continue signals are merely counted; refresh() and readKey() act on the
 * counts through processEvents() before they do their own work. Cell output goes through send(),
 * which drops everything once the terminal is lost. suspend() and resume() hand the terminal over
 * and take it back, while shutdown() ends the console for good.
 */
#include "platform/terminal/terminal_console.h"

// Functions, not macros: curses' refresh(), clear() and friends would collide with ours.
#define NCURSES_NOMACROS
#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>

#include "platform/terminal/key_decode.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/tty_guard.h"

namespace lume {
namespace {

// Long enough for the bytes of one key to arrive together, short enough that Esc feels
// immediate.
constexpr int kEscDelayMs = 25;

// tigetstr gives null for an absent capability and -1 for a name that is not a string capability.
// Both become "", which send() skips, so callers need no test of their own.
std::string capString(const char* name) {
    char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return "";
    return stripPadding(s);
}

// Keeps padding and parameter markers, because tiparm needs the string as described; the padding
// is stripped after the parameters are filled in.
const char* rawCap(const char* name) {
    char* s = tigetstr(name);
    return s == nullptr || s == reinterpret_cast<char*>(-1) ? nullptr : s;
}

bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

struct Extra {
    std::string shapeReset;  // the terminal's own cursor shape again
    std::string keypadOff, keypadOn, altScreenOff, altScreenOn;
};

// Reads whichever terminal curses has current, so newterm must have succeeded first. 256 colours
// give Sixteen, 8 to 15 give Eight; fewer, a missing setaf or setab, or a wish for monochrome give
// Mono, with fg and bg left empty.
TermCaps capsFromTerminfo(const std::string& termType, bool monochrome, Extra& extra) {
    TermCaps c;
    int colours = tigetnum("colors");
    const char* setaf = rawCap("setaf");
    const char* setab = rawCap("setab");
    if (monochrome || colours < 8 || !setaf || !setab) c.depth = ColourDepth::Mono;
    else c.depth = colours >= 16 ? ColourDepth::Sixteen : ColourDepth::Eight;
    if (c.depth != ColourDepth::Mono) {
        int fgCount = c.depth == ColourDepth::Sixteen ? 16 : 8;
        for (int i = 0; i < fgCount; ++i) c.fg[i] = stripPadding(tiparm(setaf, i));
        for (int i = 0; i < 8; ++i) c.bg[i] = stripPadding(tiparm(setab, i));
    }
    c.reset = capString("sgr0");
    c.bold = capString("bold");
    c.blink = capString("blink");
    c.underline = capString("smul");
    c.reverse = capString("rev");
    c.clear = capString("clear");
    c.hideCursor = capString("civis");
    c.showCursor = capString("cnorm");
    c.bell = capString("bel");
    if (c.bell.empty()) c.bell = "\a";

    // Cursor shape: DECSCUSR where the description offers it (Ss) or the terminal is an
    // xterm, which all take it; else the "very visible" cursor as the block, as on the
    // Linux console.
    if (const char* ss = rawCap("Ss")) {
        // The parameters are those of DECSCUSR: 1 is a blinking block, 3 a blinking underline, 0
        // the terminal's default shape.
        c.blockCursor = stripPadding(tiparm(ss, 1));
        c.underlineCursor = stripPadding(tiparm(ss, 3));
        extra.shapeReset = stripPadding(tiparm(ss, 0));
    } else if (startsWith(termType, "xterm")) {
        c.blockCursor = "\x1b[1 q";
        c.underlineCursor = "\x1b[3 q";
        extra.shapeReset = "\x1b[0 q";
    } else if (std::string vvis = capString("cvvis"); !vvis.empty()) {
        c.blockCursor = vvis;
        // cnorm undoes cvvis, so the same string serves as the underline shape, as the reset and
        // to show the cursor.
        c.underlineCursor = c.showCursor;
        extra.shapeReset = c.showCursor;
    }

    // The lambda owns a copy of the string, so it does not depend on storage that belongs to
    // curses.
    std::string cup = rawCap("cup") ? rawCap("cup") : "";
    c.moveTo = [cup](int row, int col) { return stripPadding(tiparm(cup.c_str(), row, col)); };
    // tigetflag gives 0 for an absent flag and -1 for a name that is no flag, hence the tests
    // against zero instead of for truth.
    c.lastCellSafe = tigetflag("am") <= 0 || tigetflag("xenl") > 0;

    extra.keypadOff = capString("rmkx");
    extra.keypadOn = capString("smkx");
    extra.altScreenOff = capString("rmcup");
    extra.altScreenOn = capString("smcup");
    return c;
}

// A size of zero counts as a failure, since a terminal line may not have been told its size. rows
// and cols are then left untouched and noteSize() falls back on curses' LINES and COLS.
bool sizeOf(int fd, int& rows, int& cols) {
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
    rows = ws.ws_row;
    cols = ws.ws_col;
    return true;
}

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

struct TerminalConsole::Impl : KeySource {
    // Suspended keeps the curses screen and the streams, so resume() can go back to Active; Closed
    // has freed them and is final.
    enum class State { Active, Suspended, Closed };

    int fd = -1;
    FILE* out = nullptr;
    FILE* in = nullptr;
    SCREEN* screen = nullptr;
    WINDOW* pad = nullptr;
    State state = State::Closed;
    termios progModes{};
    ttyguard::Restore restore;
    bool armed = false;
    // Empty until open() has read the capabilities, which needs a running curses.
    std::optional<Renderer> renderer;
    Extra extra;
    std::string leaveSequence;  // what we set up ourselves, undone before curses leaves
    std::deque<int> pending;
    unsigned long seenResizes = 0, seenContinues = 0;
    long long bytes = 0;
    bool lost = false;  // the terminal hung up

    ~Impl() override { shutdown(); }

    // Pushed-back codes come first, then what curses can deliver at once, and only then a wait of
    // at most waitMs. Polling first would miss bytes curses has already read into its own buffer,
    // as they no longer make fd readable.
    int next(int waitMs) override {
        if (!pending.empty()) {
            int c = pending.front();
            pending.pop_front();
            return c;
        }
        if (lost) return kNone;
        // Curses works on one current screen, which another console may have changed since the
        // last call.
        set_term(screen);
        int c = wgetch(pad);
        if (c != ERR) return c;
        if (waitMs <= 0) return kNone;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN)) {
            c = wgetch(pad);
            if (c != ERR) return c;
        }
        return kNone;
    }
    void pushBack(int code) override { pending.push_front(code); }
    std::string nameOf(int code) override {
        set_term(screen);
        const char* n = keyname(code);
        return n ? n : "";
    }

    // Writes straight to fd and carries on after a partial write: if 600 of 1000 bytes are taken,
    // p moves on 600 and 400 are left. A terminal that accepts nothing for a second, or fails
    // otherwise, is marked lost, so later calls return at once instead of blocking again.
    void send(const std::string& s) {
        if (s.empty() || lost) return;
        const char* p = s.data();
        std::size_t left = s.size();
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) {
                pollfd pf{fd, POLLOUT, 0};
                if (poll(&pf, 1, 1000) > 0) continue;
            }
            if (n <= 0) {
                lost = true;
                return;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
            bytes += n;
        }
    }

    // Prepares the bytes ahead of time, because a signal handler may neither allocate nor call
    // curses. They therefore include what endwin would send, keypad off and alternate screen off.
    // Without an alternate screen the cursor goes below the last cell row, so that the shell's
    // prompt does not land in the picture.
    void buildRestore() {
        std::string seq = leaveSequence + extra.keypadOff;
        if (!extra.altScreenOff.empty()) seq += extra.altScreenOff;
        else if (renderer->caps().moveTo) seq += renderer->caps().moveTo(kScreenRows - 1, 0) + "\r\n";
        restore.fd = fd;
        restore.length = std::min(seq.size(), sizeof restore.sequence);
        std::memcpy(restore.sequence, seq.data(), restore.length);
        restore.atExit = [](void* ctx) { static_cast<Impl*>(ctx)->shutdown(); };
        restore.context = this;
    }

    // Reads the terminal's size; curses is told too, so that its own moves when it leaves
    // (endwin) stay inside the terminal.
    void noteSize() {
        int rows = renderer->rows(), cols = renderer->cols();
        if (!sizeOf(fd, rows, cols)) {
            set_term(screen);
            rows = LINES;
            cols = COLS;
        }
        // Curses is told of real changes only, and of at least one row and column.
        if (rows != renderer->rows() || cols != renderer->cols()) {
            set_term(screen);
            resizeterm(std::max(1, rows), std::max(1, cols));
        }
        renderer->setSize(rows, cols);
    }

    // Draining comes before reading the counts. The other way round, a signal between the two
    // would have its wake byte swallowed while its count stayed unseen, and a later poll would
    // sleep through it.
    void forgetEvents() {
        ttyguard::drain();
        seenContinues = ttyguard::continueCount();
        seenResizes = ttyguard::resizeCount();
    }

    // Signals only count; the work they ask for is done here, outside any handler.
    void processEvents(const Screen& cells) {
        ttyguard::drain();
        unsigned long conts = ttyguard::continueCount(), resizes = ttyguard::resizeCount();
        bool continued = conts != seenContinues, resized = resizes != seenResizes;
        seenContinues = conts;
        seenResizes = resizes;
        if (state != State::Active) return;
        if (continued) {
            // Back from a stop: whoever had the terminal meanwhile may have changed it.
            tcsetattr(fd, TCSANOW, &progModes);
            // The stop handler wrote the restore sequence behind curses' back, so curses still
            // believes the terminal is set up and would not send these again.
            send(extra.altScreenOn + extra.keypadOn);
            renderer->invalidate();
        }
        if (resized || continued) {
            noteSize();
            // Needed even when the size comes out the same: going from 80 x 25 to 100 x 30 and
            // back between two calls raises the count, but setSize() sees no change, while the
            // terminal may have lost cells.
            renderer->invalidate();
            send(renderer->render(cells));
        }
    }

    // The restore record stays armed while our own sequence goes out, so a fatal signal in the
    // middle still puts the terminal back. endwin comes last, returning the shell's modes and
    // screen.
    void leave() {
        send(leaveSequence);
        if (armed) ttyguard::disarm(&restore);
        armed = false;
        set_term(screen);
        endwin();
    }

    // Reached from the destructor and from the exit hook; the Closed state makes a second call do
    // nothing. A suspended console skips leave(), which suspend() has already run.
    void shutdown() {
        if (state == State::Closed) return;
        if (state == State::Active) leave();
        state = State::Closed;
        set_term(screen);
        if (pad) delwin(pad);
        // The curses screen goes before the streams it was given. Closing out also closes fd.
        delscreen(screen);
        pad = nullptr;
        screen = nullptr;
        if (out) std::fclose(out);
        if (in) std::fclose(in);
        out = in = nullptr;
        ttyguard::release();
    }
};

std::unique_ptr<TerminalConsole> TerminalConsole::open(const TerminalOptions& options,
                                                       std::string* error) {
    const char* envTerm = std::getenv("TERM");
    std::string term = !options.termType.empty() ? options.termType : envTerm ? envTerm : "";
    if (term.empty()) {
        setError(error, "TERM is not set, so the terminal type is unknown");
        return nullptr;
    }
    int fd = ::open(options.ttyPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, "cannot open the terminal " + options.ttyPath + ": " + std::strerror(errno));
        return nullptr;
    }
    termios shell{};
    if (!isatty(fd) || tcgetattr(fd, &shell) != 0) {
        ::close(fd);
        setError(error, options.ttyPath + " is not a terminal");
        return nullptr;
    }
    // Each stream gets a descriptor of its own, so that closing one does not close the other's.
    int inFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    FILE* out = fdopen(fd, "w");
    FILE* in = inFd >= 0 ? fdopen(inFd, "r") : nullptr;
    if (!out || !in) {
        // A descriptor belongs to its stream once fdopen succeeds; where it failed, the bare
        // descriptor has to be closed instead.
        if (out) std::fclose(out);
        else ::close(fd);
        if (in) std::fclose(in);
        else if (inFd >= 0) ::close(inFd);
        setError(error, "cannot set up the terminal streams");
        return nullptr;
    }

    // Our handlers go in first, so that curses leaves these signals to us.
    ttyguard::acquire();
    SCREEN* screen = newterm(term.c_str(), out, in);
    if (!screen) {
        std::fclose(out);
        std::fclose(in);
        ttyguard::release();
        setError(error, "the terminal type \"" + term + "\" is unknown here (no terminfo entry)");
        return nullptr;
    }
    set_term(screen);
    // The renderer addresses cells through cup. The test has to wait for newterm, which loads the
    // description.
    if (!rawCap("cup")) {
        endwin();
        delscreen(screen);
        std::fclose(out);
        std::fclose(in);
        ttyguard::release();
        setError(error, "the terminal type \"" + term + "\" cannot place the cursor");
        return nullptr;
    }

    // From here on the Impl owns everything, and its destructor cleans up; the failure paths above
    // had to do so by hand.
    auto impl = std::make_unique<Impl>();
    impl->fd = fd;
    impl->out = out;
    impl->in = in;
    impl->screen = screen;
    impl->state = Impl::State::Active;
    // These modes were read before newterm changed them, so they are what the shell had.
    impl->restore.shellModes = shell;
    impl->seenResizes = ttyguard::resizeCount();
    impl->seenContinues = ttyguard::continueCount();

    // Raw: Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-Q are keys. nonl: Enter arrives as 13.
    raw();
    noecho();
    nonl();
    set_escdelay(kEscDelayMs);
    // Keys are read through a pad: reading from a pad never makes curses draw.
    impl->pad = newpad(1, 1);
    keypad(impl->pad, TRUE);
    // wgetch returns ERR at once when no key is there; the waiting is done by poll in next(). The
    // escape timer stays on, so a lone Esc is told apart from the start of a key sequence.
    nodelay(impl->pad, TRUE);
    notimeout(impl->pad, FALSE);
    // Saved after the mode calls above, so that the doupdate in resume() brings back these modes.
    def_prog_mode();
    doupdate();
    tcgetattr(fd, &impl->progModes);

    const char* noColor = std::getenv("NO_COLOR");
    bool mono = options.monochrome || (noColor && *noColor);
    impl->renderer.emplace(capsFromTerminfo(term, mono, impl->extra));
    const TermCaps& caps = impl->renderer->caps();
    impl->leaveSequence = caps.reset + impl->extra.shapeReset + caps.showCursor;
    // Needs the renderer, the extra strings and leaveSequence, and must be finished before arm(),
    // after which a handler may read the record at any moment.
    impl->buildRestore();
    impl->armed = ttyguard::arm(&impl->restore);
    impl->noteSize();

    auto console = std::unique_ptr<TerminalConsole>(new TerminalConsole(std::move(impl)));
    console->refresh();
    return console;
}

TerminalConsole::TerminalConsole(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TerminalConsole::~TerminalConsole() = default;

void TerminalConsole::refresh() {
    impl_->processEvents(screen_);
    if (impl_->state != Impl::State::Active) return;
    impl_->send(impl_->renderer->render(screen_));
}

// Returns "" when no key is waiting or the console is not active. On a terminal that is too small
// it reads on until the input is empty, so dropped keys do not turn up later.
std::string TerminalConsole::readKey() {
    impl_->processEvents(screen_);
    if (impl_->state != Impl::State::Active) return "";
    for (;;) {
        KeyEvent ev = readKeyEvent(*impl_);
        if (ev.kind == KeyEvent::None) return "";
        if (ev.kind == KeyEvent::Resize) {  // only if curses saw the resize before we did
            impl_->noteSize();
            impl_->renderer->invalidate();
            impl_->send(impl_->renderer->render(screen_));
            continue;
        }
        if (impl_->renderer->tooSmall()) continue;
        return ev.key;
    }
}

std::string TerminalConsole::pollKey() {
    refresh();
    return readKey();
}

// The deadline is fixed at the start, so wake-ups do not lengthen the wait: in a wait of 500 ms, a
// resize after 200 leaves about 300 for the next poll. Keys are tried before each poll, since
// curses may already hold some.
std::string TerminalConsole::waitKey(int ms) {
    using Clock = std::chrono::steady_clock;
    refresh();
    auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, ms));
    for (;;) {
        std::string k = readKey();
        if (!k.empty()) return k;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return "";
        pollfd fds[2] = {{ttyguard::wakeFd(), POLLIN, 0}, {impl_->fd, POLLIN, 0}};
        // A terminal that hung up is always "readable": then only the wake pipe is watched,
        // so that the wait still takes its time instead of spinning.
        bool watchTty = !impl_->lost && impl_->state == Impl::State::Active;
        // The cap keeps the value within an int; a longer wait just goes round the loop again.
        int r = poll(fds, watchTty ? 2 : 1, static_cast<int>(std::min<long long>(left, 1000000)));
        // A hang-up with POLLIN still set has input left to read, so the terminal is not given up
        // yet.
        if (r > 0 && watchTty && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) &&
            !(fds[1].revents & POLLIN))
            impl_->lost = true;
    }
}

void TerminalConsole::bell() {
    if (impl_->state == Impl::State::Active) impl_->send(impl_->renderer->caps().bell);
}

void TerminalConsole::suspend() {
    if (impl_->state != Impl::State::Active) return;
    impl_->leave();
    impl_->state = Impl::State::Suspended;
}

void TerminalConsole::resume() {
    if (impl_->state != Impl::State::Suspended) return;
    set_term(impl_->screen);
    doupdate();  // curses takes the terminal again: program modes, alternate screen
    tcgetattr(impl_->fd, &impl_->progModes);
    impl_->send(impl_->extra.keypadOn);
    // Must be set before the refresh() below, which does nothing unless the state is Active.
    impl_->state = Impl::State::Active;
    impl_->armed = ttyguard::arm(&impl_->restore);
    impl_->pending.clear();
    impl_->forgetEvents();  // the repaint below covers whatever happened meanwhile
    impl_->noteSize();
    impl_->renderer->invalidate();
    refresh();
}

void TerminalConsole::repaintAll() { impl_->renderer->invalidate(); }
int TerminalConsole::terminalRows() const { return impl_->renderer->rows(); }
int TerminalConsole::terminalCols() const { return impl_->renderer->cols(); }
bool TerminalConsole::tooSmall() const { return impl_->renderer->tooSmall(); }
long long TerminalConsole::bytesSent() const { return impl_->bytes; }

}  // namespace lume
