// The scripture reference parser on any typed text: packed, decoded and matched again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/block.h"
#include "lib/scripture_refs.h"
#include "lib/scripture_tables.h"
#include "platform/clock.h"
#include "platform/headless_console.h"
#include "platform/platform.h"
#include "platform/process.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static lume::SharedBlock* b = [] {
        // The parser's messages go to a screen in memory; keys asked for are Enter.
        static lume::HeadlessConsole console;
        static lume::FixedClock clock;
        static lume::SystemProcesses processes;
        console.setIdleLimit(0);
        lume::Platform p;
        p.console = &console;
        p.clock = &clock;
        p.processes = &processes;
        lume::installPlatform(p);
        auto* block = new lume::SharedBlock();
        lume::loadBookTables(*block);
        return block;
    }();
    static lume::HeadlessConsole& keys = static_cast<lume::HeadlessConsole&>(*lume::platform().console);
    // Enter for every question asked; a run that is still asking when they are used up was
    // waiting for the user (Enter answers No to an unlikely book and offers the next).
    auto keysReady = [&] {
        while (keys.keysLeft() < 8) keys.press("\r");
    };
    const lume::Str typed(reinterpret_cast<const char*>(data), size);
    try {
        keysReady();
        lume::Str packed;
        if (lume::parseReference(*b, typed, packed) == 0 && !packed.empty()) {
            keysReady();
            lume::decodeReference(*b, packed);
            lume::matchReference(packed, packed);
        }
    } catch (const lume::ScriptExhausted&) {
    }
    try {
        keysReady();
        lume::decodeReference(*b, typed);
    } catch (const lume::ScriptExhausted&) {
    }
    lume::matchReference(typed, typed);
    return 0;
}
