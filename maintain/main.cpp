// KTX110, the index maintenance program: started by the search program by name, it merges the
// pending changes into the index and splits full INDEX floppies, then hands back to the menu
// program. "KTX110 --batch [GROUP]" does the same work without the screen.
#include <cstdio>
#include <cstring>

#include "lib/program.h"
#include "maintain/maintenance_program.h"

int main(int argc, char** argv) {
    lume::SharedBlock b;
    lume::ProgramServices services;
    if (argc >= 2 && std::strcmp(argv[1], "--batch") == 0) {
        if (argc > 3) {
            std::fprintf(stderr, "usage: KTX110 --batch [GROUP]\n");
            return 3;
        }
        std::string why = lume::startProgramWithoutScreen("KTX110", b, services);
        if (!why.empty()) {
            std::fprintf(stderr, "Lumenbrook: %s\n", why.c_str());
            return 3;
        }
        std::vector<std::string> lines;
        const int status = lume::ktx110::runBatch(b, argc == 3 ? argv[2] : "", lines);
        for (const auto& l : lines) std::printf("%s\n", l.c_str());
        return status;
    }
    std::string why = lume::startProgram("KTX110", b, services);
    if (!why.empty()) {
        std::fprintf(stderr, "Lumenbrook: %s\n", why.c_str());
        return 1;
    }
    return lume::ktx110::runMaintenanceProgram(b, services.notices);
}
