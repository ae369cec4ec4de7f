// KTX000, the menu program: the program the user starts, and the one every other program of
// the suite hands control back to.
#include <cstdio>

#include "lib/program.h"
#include "menu/menu_program.h"

int main() {
    lume::SharedBlock b;
    lume::ProgramServices services;
    std::string why = lume::startProgram("KTX000", b, services);
    if (!why.empty()) {
        std::fprintf(stderr, "Lumenbrook: %s\n", why.c_str());
        return 1;
    }
    return lume::ktx000::runMenuProgram(b, services.notices);
}
