// KTX160, the check-and-repair program: started by the menu program after the user did not
// ignore a power-down condition, it checks the group, reports, repairs it on request and
// hands back to the menu program. "KTX160 --check [GROUP]" and "KTX160 --repair [GROUP]" do
// the same work without the screen.
#include <cstdio>
#include <cstring>

#include "lib/program.h"
#include "repair/repair_program.h"

int main(int argc, char** argv) {
    lume::SharedBlock b;
    lume::ProgramServices services;
    if (argc >= 2 && (std::strcmp(argv[1], "--check") == 0 || std::strcmp(argv[1], "--repair") == 0)) {
        if (argc > 3) {
            std::fprintf(stderr, "usage: KTX160 --check|--repair [GROUP]\n");
            return 3;
        }
        std::string why = lume::startProgramWithoutScreen("KTX160", b, services);
        if (!why.empty()) {
            std::fprintf(stderr, "Lumenbrook: %s\n", why.c_str());
            return 3;
        }
        std::vector<std::string> lines;
        const int status = lume::ktx160::runBatch(b, std::strcmp(argv[1], "--repair") == 0, argc == 3 ? argv[2] : "", lines);
        for (const auto& l : lines) std::printf("%s\n", l.c_str());
        return status;
    }
    std::string why = lume::startProgram("KTX160", b, services);
    if (!why.empty()) {
        std::fprintf(stderr, "Lumenbrook: %s\n", why.c_str());
        return 1;
    }
    return lume::ktx160::runRepairProgram(b, services.notices);
}
