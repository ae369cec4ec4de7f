#include "platform/platform.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/process.h"

namespace lume {
namespace {
Platform installed;
}

Platform& platform() {
    if (!installed.console || !installed.clock || !installed.processes) {
        std::fputs("lumenbrook: platform services used before they were installed\n", stderr);
        std::abort();
    }
    return installed;
}

void installPlatform(const Platform& p) { installed = p; }

const Settings* installedSettings() { return installed.settings; }

void SystemProcesses::endProgram(int code, const std::string& message) {
    if (installed.console) installed.console->suspend();
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(nullptr);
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
