// KTX160, the check-and-repair program: started by the menu program after the user did not
// ignore a power-down condition, it checks the group, reports, repairs it on request and
// hands back to the menu program. "KTX160 --check [GROUP]" and "KTX160 --repair [GROUP]" do
// the same work without the screen.
#include <cstdio>

#include "lib/command_line.h"
#include "lib/program.h"
#include "platform/files/disk_failure.h"
#include "lib/upkeep/check_batch.h"
#include "repair/repair_program.h"

int main(int argc, char** argv) {
    constexpr const char* kUsage =
        "usage: KTX160 --check|--repair [GROUP]   (without either: started by the menu program)";
    const lume::CommandLine line = lume::parseCommandLine(argc, argv, {{"--check"}, {"--repair"}}, "KTX160", kUsage);
    if (line.exitStatus >= 0) return lume::endCommandLine(line);
    const bool batch = !line.options.empty();
    if (line.options.size() > 1 || line.operands.size() > (batch ? 1u : 0u)) {
        std::fprintf(stderr, "KTX160: too many arguments\n%s\n", kUsage);
        return batch ? 3 : 2;
    }
    lume::SharedBlock b;
    lume::ProgramServices services;
    if (batch) {
        std::string why = lume::startProgramWithoutScreen("KTX160", b, services);
        if (!why.empty()) {
            std::fprintf(stderr, "Lumenbrook: %s\n", why.c_str());
            return 3;
        }
        std::vector<std::string> lines;
        const unsigned long long failures = lume::diskFailureCount();
        const bool repair = line.options[0].first == "--repair";
        const int status = lume::runWithoutScreen(
            "KTX160", [&] { return lume::upkeep::runCheckBatch(b, repair, line.operands.empty() ? "" : line.operands[0], lines); });
        for (const auto& l : lines) std::printf("%s\n", l.c_str());
        return lume::endWithoutScreen("KTX160", status, failures);
    }
    std::string why = lume::startProgram("KTX160", b, services, lume::SessionStart::HandedOver);
    if (!why.empty()) {
        std::fprintf(stderr, "Lumenbrook: %s\n", why.c_str());
        return 1;
    }
    return lume::ktx160::runRepairProgram(b, services.notices);
}
