// KTX110, the index maintenance program: started by the search program by name, it merges the
// pending changes into the index and splits full INDEX floppies, then hands back to the menu
// program. "KTX110 --batch [GROUP]" does the same work without the screen.
#include <cstdio>

#include "lib/command_line.h"
#include "lib/program.h"
#include "platform/files/disk_failure.h"
#include "lib/upkeep/maintenance_batch.h"
#include "maintain/maintenance_program.h"

int main(int argc, char** argv) {
    constexpr const char* kUsage = "usage: KTX110 --batch [GROUP]   (without --batch: started by the search program)";
    const lume::CommandLine line = lume::parseCommandLine(argc, argv, {{"--batch"}}, "KTX110", kUsage);
    if (line.exitStatus >= 0) return lume::endCommandLine(line);
    const bool batch = !line.options.empty();
    if (line.operands.size() > (batch ? 1u : 0u)) {
        std::fprintf(stderr, "KTX110: too many arguments\n%s\n", kUsage);
        return batch ? 3 : 2;
    }
    lume::SharedBlock b;
    lume::ProgramServices services;
    if (batch) {
        std::string why = lume::startProgramWithoutScreen("KTX110", b, services);
        if (!why.empty()) {
            std::fprintf(stderr, "Lumenbrook: %s\n", why.c_str());
            return 3;
        }
        std::vector<std::string> lines;
        const unsigned long long failures = lume::diskFailureCount();
        const int status = lume::runWithoutScreen(
            "KTX110", [&] { return lume::upkeep::runMaintenanceBatch(b, line.operands.empty() ? "" : line.operands[0], lines); });
        for (const auto& l : lines) std::printf("%s\n", l.c_str());
        return lume::endWithoutScreen("KTX110", status, failures);
    }
    std::string why = lume::startProgram("KTX110", b, services, lume::SessionStart::HandedOver);
    if (!why.empty()) {
        std::fprintf(stderr, "Lumenbrook: %s\n", why.c_str());
        return 1;
    }
    return lume::ktx110::runMaintenanceProgram(b, services.notices);
}
