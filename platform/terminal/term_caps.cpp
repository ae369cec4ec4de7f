/*
 * Builds the control strings of a plain ANSI terminal without consulting a terminal description,
 * and removes padding marks from strings that come from one.
 */
#include "platform/terminal/term_caps.h"

#include <cstring>

namespace lume {

TermCaps TermCaps::ansi(ColourDepth depth) {
    TermCaps c;
    c.depth = depth;
    c.reset = "\x1b[m";
    c.bold = "\x1b[1m";
    c.blink = "\x1b[5m";
    c.underline = "\x1b[4m";
    c.reverse = "\x1b[7m";
    if (depth != ColourDepth::Mono) {
        for (int i = 0; i < 8; ++i) {
            c.fg[i] = "\x1b[3" + std::to_string(i) + "m";
            c.bg[i] = "\x1b[4" + std::to_string(i) + "m";
        }
        // The bright foregrounds have codes 90 to 97, so colour 9 becomes "\x1b[91m"; backgrounds
        // stop at colour 7 at this depth too.
        if (depth == ColourDepth::Sixteen)
            for (int i = 8; i < 16; ++i) c.fg[i] = "\x1b[9" + std::to_string(i - 8) + "m";
    }
    c.clear = "\x1b[H\x1b[2J";
    c.hideCursor = "\x1b[?25l";
    c.showCursor = "\x1b[?25h";
    c.blockCursor = "\x1b[1 q";
    c.underlineCursor = "\x1b[3 q";
    c.bell = "\a";
    c.moveTo = [](int row, int col) {
        return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
    };
    return c;
}

std::string stripPadding(const char* cap) {
    std::string out;
    if (cap == nullptr) return out;
    for (const char* p = cap; *p; ++p) {
        // A complete mark leaves p on its '>', which the loop then steps past; a "$<" with no '>'
        // after it is kept as ordinary text.
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end) {
                p = end;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

}  // namespace lume
