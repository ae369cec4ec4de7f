// The readers of a group's parameter and settings files as the menu program starts: the
// parameter file (comma-separated values), the menu definition KTX000.SQL, the display
// settings, the configuration and drive map, the index floppy table and the defaults file,
// then the same group loaded by a program that runs without the menu. The input is cut at
// "\n@@\n" into those files, in that order; a file the input does not reach is missing.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_platform.h"
#include "lib/block.h"
#include "lib/group_load.h"
#include "menu/menu_program.h"

namespace {
const char* const kFiles[] = {"XRFILE", "KTX000.SQL", "XRVDEO.DDF", "XRREFR.DDF", "XRCDKY.DDF", "KTXFLT"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lume;
    static fuzz::FuzzHome home;
    home.reset();
    const auto parts = fuzz::splitInput(data, size, std::size(kFiles));
    for (std::size_t i = 0; i < parts.size(); ++i) home.write(kFiles[i], parts[i]);

    auto* b = new SharedBlock();
    b->SESON = 1;  // the book tables are not the files under test
    ktx000::MenuState s;
    try {
        ktx000::Step step = ktx000::Step::LoadParameters;
        for (int n = 0; n < 12 && step != ktx000::Step::End; ++n) {
            switch (step) {
            case ktx000::Step::LoadParameters: step = ktx000::loadParameters(*b, s); break;
            case ktx000::Step::LoadGroup: step = ktx000::loadGroup(*b, s); break;
            case ktx000::Step::FirstStart: step = ktx000::firstStart(*b, s); break;
            case ktx000::Step::IndexTable: step = ktx000::indexTable(*b, s); break;
            case ktx000::Step::MenuScreen: ktx000::menuScreen(*b, s); step = ktx000::Step::End; break;
            default: step = ktx000::Step::End; break;
            }
        }
    } catch (const fuzz::Ended&) {
    } catch (const ScriptExhausted&) {
    }
    delete b;

    home.reset();
    for (std::size_t i = 0; i < parts.size(); ++i) home.write(kFiles[i], parts[i]);
    auto* c = new SharedBlock();
    try {
        loadGroupWithoutMenu(*c, "", {"XRREFR", "XRCDKY", "XRVDEO", "XRTEXT", "XRKEXT", "XRKEYS"});
    } catch (const fuzz::Ended&) {
    } catch (const ScriptExhausted&) {
    }
    delete c;
    home.files().closeAll();
    return 0;
}
