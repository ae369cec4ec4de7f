#include "platform/terminal/attr_map.h"

namespace lume {

int ansiColour(int c) {
    // Swap bit 0 (blue) and bit 2 (red); green and the bright bit stay.
    return (c & 0b1010) | ((c & 1) << 2) | ((c >> 2) & 1);
}

Pen penFor(std::uint8_t attr, ColourDepth depth) {
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    bool bright = (fg & 8) != 0, blink = (attr & 0x80) != 0;
    Pen p;
    p.blink = blink;
    switch (depth) {
    case ColourDepth::Sixteen:
        p.fg = ansiColour(fg);
        p.bg = ansiColour(bg);
        return p;
    case ColourDepth::Eight:
        p.fg = ansiColour(fg & 7);
        p.bg = ansiColour(bg);
        p.bold = bright;
        return p;
    case ColourDepth::Mono:
        break;
    }
    // A monochrome adapter knows normal, bright, underline (foreground 1 on black), reverse
    // (black on light grey) and invisible. Bytes meant for a colour screen read sensibly too:
    // dark text on any background, or anything on light grey, is reverse.
    p.bold = bright;
    int f = fg & 7;
    if ((bg != 0 && f == 0) || (bg == 7 && f != 7)) p.reverse = true;
    else if (bg == 0 && f == 1) p.underline = true;
    return p;
}

bool attrHidesText(std::uint8_t attr, ColourDepth depth) {
    return depth == ColourDepth::Mono && (attr & 0x77) == 0;
}

}  // namespace lume
