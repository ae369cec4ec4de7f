#include "platform/files/mapped_copy.h"

#include <setjmp.h>
#include <signal.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace lume {
namespace {

struct Copying {
    sigjmp_buf jump;
    const char* dst;
    const char* src;
    std::size_t n;
};

bool inside(const char* at, const char* from, std::size_t n) { return at >= from && at < from + n; }

// The copy this thread is making; read by the handler, which runs on the same thread.
thread_local Copying* tlCopying __attribute__((tls_model("initial-exec"))) = nullptr;

struct sigaction gPrevious;
bool gInstalled = false;

void onBus(int sig, siginfo_t* info, void* ctx) {
    Copying* c = tlCopying;
    const char* at = info ? static_cast<const char*>(info->si_addr) : nullptr;
    if (c && at && (inside(at, c->dst, c->n) || inside(at, c->src, c->n))) {
        tlCopying = nullptr;
        siglongjmp(c->jump, 1);
    }
    // Not a fault of a copy: what would have happened without this handler. A handler of its
    // own is called; otherwise the previous action is put back and the signal raised again.
    if ((gPrevious.sa_flags & SA_SIGINFO) && gPrevious.sa_sigaction) {
        gPrevious.sa_sigaction(sig, info, ctx);
        return;
    }
    if (!(gPrevious.sa_flags & SA_SIGINFO) && gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN &&
        gPrevious.sa_handler) {
        gPrevious.sa_handler(sig);
        return;
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGBUS, &dfl, nullptr);
    raise(SIGBUS);  // not blocked (SA_NODEFER): the default action now
}

void install() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    // SA_NODEFER: SIGBUS is not blocked while the handler runs, so leaving it by siglongjmp
    // (which does not restore the signal mask: no system call per copy) leaves it unblocked.
    sa.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sa.sa_sigaction = onBus;
    gInstalled = sigaction(SIGBUS, &sa, &gPrevious) == 0;
}

}  // namespace

bool moveInMapping(char* dst, const char* src, std::size_t n) {
    static std::once_flag once;
    std::call_once(once, install);
    if (!gInstalled) return false;
    if (n == 0) return true;
    Copying c;
    c.dst = dst;
    c.src = src;
    c.n = n;
    if (sigsetjmp(c.jump, 0) != 0) return false;
    tlCopying = &c;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memmove(dst, src, n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tlCopying = nullptr;
    return true;
}

}  // namespace lume
