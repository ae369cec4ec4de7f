/*
 * Resolves the services a caller works with: the calling thread's own set while a ThreadPlatform
 * lives there, else the process-wide one. The process operations look only at the process-wide
 * console, even on a thread that has its own. Installing copies the struct without a lock, so it
 * belongs before other threads start.
 */
#include "platform/platform.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/process.h"

namespace lume {
namespace {
Platform installed;
thread_local Platform* threadOwn = nullptr;
}

Platform& platform() {
    Platform& p = threadOwn ? *threadOwn : installed;
    // Only these three are required; a thread's own set must fill them too, since null entries do
    // not fall back to the installed set.
    if (!p.console || !p.clock || !p.processes) {
        std::fputs("lumenbrook: platform services used before they were installed\n", stderr);
        std::abort();
    }
    return p;
}

void installPlatform(const Platform& p) { installed = p; }

ThreadPlatform::ThreadPlatform(const Platform& p) : own_(p), before_(threadOwn) { threadOwn = &own_; }

// Puts back the set found at construction, so nested objects must end in reverse order, on the
// thread that made them.
ThreadPlatform::~ThreadPlatform() { threadOwn = before_; }
const Settings* installedSettings() { return installed.settings; }

void SystemProcesses::endProgram(int code, const std::string& message) {
    if (installed.console) installed.console->suspend();
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(nullptr);
    // _exit runs no atexit handlers or static destructors and flushes no stdio, hence the fflush
    // before it.
    _exit(code);
}

std::string SystemProcesses::handOver(const std::string& path, const std::string& sessionPath) {
    if (installed.console) installed.console->suspend();
    std::fflush(nullptr);
    std::string why = execProgram(path, sessionPath);
    if (installed.console) installed.console->resume();
    return why;
}

int SystemProcesses::runShell() {
    if (installed.console) installed.console->suspend();
    int status = lume::runShell();
    if (installed.console) installed.console->resume();
    return status;
}

}  // namespace lume
