/*
 * Gives the terminal back to the shell when the process is killed, stopped or exits with a console
 * still open. Each armed Restore sits in an atomic slot with its bytes and modes prepared, so a
 * handler can write them without a lock or an allocation. Resizes and continues are counted, and a
 * byte in the wake pipe ends a poll that would otherwise sleep on. The handlers are in place from
 * the first acquire() to the last release(), so arm() and disarm() belong between the two.
 */
#include "platform/terminal/tty_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace lume::ttyguard {
namespace {

constexpr int kSlots = 8;
std::atomic<Restore*> g_slots[kSlots];
std::atomic<unsigned long> g_resizes{0}, g_continues{0};
// Created by the first install() and kept when the handlers are removed, so a later console uses
// the same pipe.
int g_wake[2] = {-1, -1};

std::mutex g_mutex;  // acquire/release only; never taken in a handler
int g_users = 0;
bool g_atexitRegistered = false;

// Signals whose default action ends the process.
constexpr int kFatal[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                          SIGFPE,  SIGSEGV, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2,
                          SIGXCPU, SIGXFSZ, SIGSYS,  SIGVTALRM, SIGPROF};
constexpr int kFatalCount = sizeof kFatal / sizeof kFatal[0];
struct sigaction g_oldFatal[kFatalCount];
bool g_ownFatal[kFatalCount];
struct sigaction g_oldTstp, g_oldWinch, g_oldCont;
bool g_ownTstp = false;

// A stack of its own, so that a stack overflow still gets the terminal back.
alignas(16) char g_altStack[64 * 1024];
bool g_ownAltStack = false;

// Called from handlers, so it keeps to write and tcsetattr, which are allowed there. A failed
// write ends that slot's bytes, but its modes are still set and the other slots still get their
// turn.
void restoreAll() {
    for (auto& slot : g_slots) {
        Restore* r = slot.load();
        if (!r) continue;
        const char* p = r->sequence;
        std::size_t left = r->length;
        while (left > 0) {
            ssize_t n = ::write(r->fd, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        tcsetattr(r->fd, TCSANOW, &r->shellModes);
    }
}

void wake() {
    if (g_wake[1] >= 0) {
        char b = 1;
        ssize_t ignored = ::write(g_wake[1], &b, 1);  // a full pipe is already awake
        (void)ignored;
    }
}

// SA_SIGINFO says which of the two handler forms is held. Default and ignore are not functions and
// must not be called.
void chain(const struct sigaction& old, int sig, siginfo_t* info, void* ctx) {
    if (old.sa_flags & SA_SIGINFO) {
        if (old.sa_sigaction) old.sa_sigaction(sig, info, ctx);
    } else if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN && old.sa_handler) {
        old.sa_handler(sig);
    }
}

void onFatal(int sig) {
    int saved = errno;
    restoreAll();
    // Emptied so that another fatal signal before the end does not write the sequences a second
    // time.
    for (auto& slot : g_slots) slot.store(nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // Delivered with the default action once this handler returns (the signal is blocked
    // until then); a fault raises itself again on the same instruction anyway.
    raise(sig);
    errno = saved;
}

// Really stops the process: with the default action back, the raised SIGTSTP stays pending until
// it is unblocked. Unlike onFatal, it keeps the slots, because the program goes on afterwards. The
// SIGCONT handler may count the same continue too, which does no harm, as readers only compare for
// a difference.
void onTstp(int) {
    int saved = errno;
    restoreAll();
    struct sigaction dfl {}, own {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &own);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);  // stops here until continued
    sigaction(SIGTSTP, &own, nullptr);
    g_continues.fetch_add(1);
    wake();
    errno = saved;
}

void onWinch(int sig, siginfo_t* info, void* ctx) {
    int saved = errno;
    g_resizes.fetch_add(1);
    wake();
    chain(g_oldWinch, sig, info, ctx);
    errno = saved;
}

void onCont(int sig, siginfo_t* info, void* ctx) {
    int saved = errno;
    g_continues.fetch_add(1);
    wake();
    chain(g_oldCont, sig, info, ctx);
    errno = saved;
}

// exit() does not destroy the local objects of functions still running, so a console held there is
// shut down through its callback.
void atExitAll() {
    for (auto& slot : g_slots) {
        Restore* r = slot.load();
        if (r && r->atExit) r->atExit(r->context);
    }
}

bool isDefault(const struct sigaction& a) {
    return !(a.sa_flags & SA_SIGINFO) && a.sa_handler == SIG_DFL;
}

void install() {
    if (g_wake[0] < 0 && pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) g_wake[0] = g_wake[1] = -1;

    stack_t old{};
    // An alternate stack that is already set up is left in place, and uninstall() then leaves it
    // alone too.
    if (sigaltstack(nullptr, &old) == 0 && (old.ss_flags & SS_DISABLE)) {
        stack_t st{};
        st.ss_sp = g_altStack;
        st.ss_size = sizeof g_altStack;
        g_ownAltStack = sigaltstack(&st, nullptr) == 0;
    }

    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK;
    sa.sa_handler = onFatal;
    for (int i = 0; i < kFatalCount; ++i) {
        g_ownFatal[i] = false;
        // Only signals still at their default are taken over. Under nohup, for example, SIGHUP is
        // ignored and stays ignored.
        if (sigaction(kFatal[i], nullptr, &g_oldFatal[i]) != 0 || !isDefault(g_oldFatal[i])) continue;
        g_ownFatal[i] = sigaction(kFatal[i], &sa, nullptr) == 0;
    }

    sa.sa_handler = onTstp;
    sa.sa_flags = SA_RESTART;
    g_ownTstp = false;
    if (sigaction(SIGTSTP, nullptr, &g_oldTstp) == 0 && isDefault(g_oldTstp))
        g_ownTstp = sigaction(SIGTSTP, &sa, nullptr) == 0;

    struct sigaction info {};
    sigemptyset(&info.sa_mask);
    info.sa_flags = SA_RESTART | SA_SIGINFO;
    info.sa_sigaction = onWinch;
    sigaction(SIGWINCH, &info, &g_oldWinch);
    info.sa_sigaction = onCont;
    sigaction(SIGCONT, &info, &g_oldCont);
}

void uninstall() {
    // A handler put in over this one since (the mapped-file copies' SIGBUS handler, which
    // passes other faults on to this one) stays.
    for (int i = 0; i < kFatalCount; ++i) {
        struct sigaction now {};
        if (g_ownFatal[i] && sigaction(kFatal[i], nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) &&
            now.sa_handler == onFatal)
            sigaction(kFatal[i], &g_oldFatal[i], nullptr);
    }
    if (g_ownTstp) sigaction(SIGTSTP, &g_oldTstp, nullptr);
    sigaction(SIGWINCH, &g_oldWinch, nullptr);
    sigaction(SIGCONT, &g_oldCont, nullptr);
    if (g_ownAltStack) {
        stack_t st{};
        st.ss_flags = SS_DISABLE;
        sigaltstack(&st, nullptr);
        g_ownAltStack = false;
    }
}

}  // namespace

void acquire() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_users++ == 0) install();
    // Registered once for the life of the process; a failed attempt is repeated at the next
    // acquire().
    if (!g_atexitRegistered) g_atexitRegistered = std::atexit(atExitAll) == 0;
}

void release() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_users > 0 && --g_users == 0) uninstall();
}

// Claims the first empty slot by compare-and-swap, so two callers cannot get the same one and a
// handler sees either null or a whole pointer. Returns false when all eight are taken. r must stay
// alive and unchanged until disarm().
bool arm(Restore* r) {
    for (auto& slot : g_slots) {
        Restore* expected = nullptr;
        if (slot.compare_exchange_strong(expected, r)) return true;
    }
    return false;
}

void disarm(Restore* r) {
    for (auto& slot : g_slots) {
        Restore* expected = r;
        slot.compare_exchange_strong(expected, nullptr);
    }
}

int wakeFd() { return g_wake[0]; }

void drain() {
    if (g_wake[0] < 0) return;
    char buf[64];
    // The pipe does not block, so read fails once it is empty and the loop ends.
    while (::read(g_wake[0], buf, sizeof buf) > 0) {
    }
}

unsigned long resizeCount() { return g_resizes.load(); }
unsigned long continueCount() { return g_continues.load(); }

}  // namespace lume::ttyguard
