#include "lib/display_defaults.h"

#include "lib/edit_keys.h"

namespace lume {

std::array<std::array<Int, 10>, 2> defaultColours() {
    return {{
        // Monochrome: normal, bright and reverse; the highlight and the window reverse.
        {0x0F, 0x07, 0x0F, 0x07, 0x70, 0x0F, 0x70, 0x07, 0x70, 0x07},
        // Colour, for a dark terminal: values bright white and labels grey on black, the
        // highlight, message box and prompts white on blue, the window black on cyan. The
        // clearing colour 9 has the labels' background, so cleared areas blend in.
        {0x0F, 0x07, 0x0E, 0x0B, 0x1F, 0x0A, 0x30, 0x03, 0x70, 0x07},
    }};
}

Str defaultWarningTune() { return "T200L32O4CP32C"; }

void applyDisplayDefaults(SharedBlock& b) {
    auto colours = defaultColours();
    for (std::size_t kind = 0; kind < 2; ++kind)
        for (std::size_t k = 0; k < 10; ++k) b.zdsp[kind][k] = colours[kind][k];
    auto keys = defaultEditKeys();
    for (std::size_t i = 0; i < 20; ++i) b.zkey[i] = keys[i];
    b.zsound = defaultWarningTune();
    const Int pal[16] = {1, 8, 2, 8, 0, 8, 3, 8, 4, 7, 5, 7, 6, 7, 5, 7};
    for (std::size_t i = 0; i < 16; ++i) b.zpal[i] = pal[i];
}

}  // namespace lume
