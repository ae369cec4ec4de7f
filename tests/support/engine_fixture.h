// Screen tests of the library routines: a headless platform, a block with a colour table whose
// every index has an attribute of its own, the shipped key bindings and a short warning tune.
#pragma once
#include "lib/block.h"
#include "lib/cursor.h"
#include "lib/edit_keys.h"
#include "lib/engine.h"
#include "platform/sound/sink.h"
#include "tests/support/headless_platform.h"

namespace lume::testing {

class EngineTest : public HeadlessPlatform {
protected:
    void SetUp() override {
        HeadlessPlatform::SetUp();
        b.zcolor = 1;
        b.zvmode = 2;
        for (int k = 0; k < 10; ++k) {
            b.zdsp[0][static_cast<std::size_t>(k)] = static_cast<Int>(0x07 + k);
            b.zdsp[1][static_cast<std::size_t>(k)] = colourOfIndex(k);
        }
        auto keys = defaultEditKeys();
        for (int i = 0; i < 20; ++i) b.zkey[static_cast<std::size_t>(i)] = keys[static_cast<std::size_t>(i)];
        const Int pal[16] = {1, 8, 2, 8, 0, 8, 3, 8, 4, 7, 5, 7, 6, 7, 5, 7};
        for (int i = 0; i < 16; ++i) b.zpal[static_cast<std::size_t>(i)] = pal[i];
        b.zsound = "L64C";
        b.zcstart = 6;
        b.zcstop = 7;
    }

    // Colour index k shows as attribute 0x10 * (k + 1) + k, so every index can be told apart.
    static Int colourOfIndex(int k) { return static_cast<Int>(0x10 * ((k + 1) % 8) + k + 1); }
    std::uint8_t attrAt(int row, int col) { return screen().get(row, col).attr; }

    void show(const Str& text, const Str& code, int pos) {
        b.z = text;
        b.z2 = code;
        b.z0 = static_cast<Int>(pos);
        CURSOR(b);
    }
    // Reads a field; the keys must already be scripted.
    void input(const Str& init, int len, const Str& code, int pos, int exitIn = 0) {
        b.zinit = init;
        b.zlen = static_cast<Int>(len);
        b.zexit = static_cast<Int>(exitIn);
        b.z2 = code;
        b.z0 = static_cast<Int>(pos);
        CURSOR(b);
    }
    // How many times the warning tune has been played in the foreground.
    int tunes() { return static_cast<MemorySink&>(sound->sink()).drains; }

    SharedBlock b;
};

}  // namespace lume::testing
