// How an attribute byte of the cell screen shows on a terminal.
//
// The byte is the colour adapter's: foreground in the low nibble (bit 3 the bright half),
// background in bits 4..6, blink in bit 7. Its colour numbers run blue-green-red where
// ANSI's run red-green-blue, so red and blue change places on the way out.
#pragma once
#include <cstdint>

namespace lume {

enum class ColourDepth {
    Mono,     // no colours: the bytes are read as a monochrome adapter reads them
    Eight,    // 8 colours (xterm, screen, linux): bright foregrounds become bold
    Sixteen,  // 16 colours or more: bright foregrounds are the bright colours
};

// The terminal's drawing state for a cell.
struct Pen {
    int fg = -1, bg = -1;  // ANSI colour numbers; -1 leaves the terminal's default
    bool bold = false, blink = false, underline = false, reverse = false;
    bool operator==(const Pen&) const = default;
};

// ANSI colour number 0..15 of an adapter colour number 0..15.
int ansiColour(int adapterColour);

Pen penFor(std::uint8_t attr, ColourDepth depth);

// Whether the cell's character must be drawn as a blank: the monochrome adapter's
// invisible attributes (black on black, with or without bright and blink).
bool attrHidesText(std::uint8_t attr, ColourDepth depth);

}  // namespace lume
