// KTX000, the menu program: the program the user starts, and the one every other program of
// the suite hands control back to.
#include <cstdio>

#include "lib/command_line.h"
#include "lib/program.h"
#include "menu/menu_program.h"

int main(int argc, char** argv) {
    const lume::CommandLine line = lume::parseCommandLine(
        argc, argv, {}, "KTX000", "usage: KTX000   (the menu program: starts Lumenbrook on the library home)");
    if (line.exitStatus >= 0) return lume::endCommandLine(line);
    if (!line.operands.empty()) {
        std::fputs("KTX000: takes no arguments\nusage: KTX000\n", stderr);
        return 2;
    }
    lume::SharedBlock b;
    lume::ProgramServices services;
    std::string why = lume::startProgram("KTX000", b, services);
    if (!why.empty()) {
        std::fprintf(stderr, "Lumenbrook: %s\n", why.c_str());
        return 1;
    }
    return lume::ktx000::runMenuProgram(b, services.notices);
}
