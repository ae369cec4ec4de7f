// KTX300, the program that adds new items: started by the menu program, it reads new items
// into the current File Group and hands over to KTX110 when it is left after a save.
#include <cstdio>

#include "addnew/add_program.h"
#include "lib/program.h"

int main() {
    lume::SharedBlock b;
    lume::ProgramServices services;
    std::string why = lume::startProgram("KTX300", b, services);
    if (!why.empty()) {
        std::fprintf(stderr, "Lumenbrook: %s\n", why.c_str());
        return 1;
    }
    return lume::ktx300::runAddProgram(b, services.notices);
}
