// KTX250, the search program: started by the menu program, it searches the index of the
// current File Group, shows what it finds and hands over to the next program when left.
#include <cstdio>

#include "lib/program.h"
#include "search/search_program.h"

int main() {
    lume::SharedBlock b;
    lume::ProgramServices services;
    std::string why = lume::startProgram("KTX250", b, services);
    if (!why.empty()) {
        std::fprintf(stderr, "Lumenbrook: %s\n", why.c_str());
        return 1;
    }
    return lume::ktx250::runSearchProgram(b, services.notices);
}
