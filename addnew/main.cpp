// KTX300, the program that adds new items: started by the menu program, it reads new items
// into the current File Group and hands over to KTX110 when it is left after a save.
#include <cstdio>

#include "addnew/add_program.h"
#include "lib/command_line.h"
#include "lib/program.h"

int main(int argc, char** argv) {
    constexpr const char* kUsage = "usage: KTX300   (started by the menu program KTX000)";
    const lume::CommandLine line = lume::parseCommandLine(argc, argv, {}, "KTX300", kUsage);
    if (line.exitStatus >= 0) return lume::endCommandLine(line);
    if (!line.operands.empty()) {
        std::fprintf(stderr, "KTX300: takes no arguments\n%s\n", kUsage);
        return 2;
    }
    lume::SharedBlock b;
    lume::ProgramServices services;
    std::string why = lume::startProgram("KTX300", b, services, lume::SessionStart::HandedOver);
    if (!why.empty()) {
        std::fprintf(stderr, "Lumenbrook: %s\n", why.c_str());
        return 1;
    }
    return lume::ktx300::runAddProgram(b, services.notices);
}
