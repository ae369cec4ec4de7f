// KTX250, the search program: started by the menu program, it searches the index of the
// current File Group, shows what it finds and hands over to the next program when left.
#include <cstdio>

#include "lib/command_line.h"
#include "lib/program.h"
#include "search/search_program.h"

int main(int argc, char** argv) {
    const lume::CommandLine line = lume::parseCommandLine(
        argc, argv, {}, "KTX250", "usage: KTX250   (started by the menu program KTX000)");
    if (line.exitStatus >= 0) return lume::endCommandLine(line);
    if (!line.operands.empty()) {
        std::fputs("KTX250: takes no arguments\nusage: KTX250   (started by the menu program KTX000)\n", stderr);
        return 2;
    }
    lume::SharedBlock b;
    lume::ProgramServices services;
    std::string why = lume::startProgram("KTX250", b, services, lume::SessionStart::HandedOver);
    if (!why.empty()) {
        std::fprintf(stderr, "Lumenbrook: %s\n", why.c_str());
        return 1;
    }
    return lume::ktx250::runSearchProgram(b, services.notices);
}
