// The control strings the cell writer sends, resolved once from the terminal description
// (or built for plain ANSI, which the tests and benchmarks use).
#pragma once
#include <array>
#include <functional>
#include <string>

#include "platform/terminal/attr_map.h"

namespace lume {

struct TermCaps {
    ColourDepth depth = ColourDepth::Sixteen;
    std::string reset;                        // all attributes off (sgr0)
    std::string bold, blink, underline, reverse;  // empty: the terminal has none
    std::array<std::string, 16> fg;           // ANSI colour numbers; 8..15 only with Sixteen
    std::array<std::string, 8> bg;
    std::string clear;                        // whole screen blank, cursor home
    std::string hideCursor, showCursor;
    // Cursor shapes; both empty where the terminal cannot change the shape.
    std::string blockCursor, underlineCursor;
    std::string bell;
    // Cursor to a 0-based row and column.
    std::function<std::string(int row, int col)> moveTo;
    // False where writing the bottom-right cell of the terminal scrolls it (automatic margins
    // without the xterm line-wrap delay): that cell is then left out on a terminal of exactly
    // 80 x 25.
    bool lastCellSafe = true;

    // ECMA-48 / xterm sequences, with DECSCUSR for the cursor shape.
    static TermCaps ansi(ColourDepth depth);
};

// A terminal description string without its padding specifications ("$<5>"), which only
// matter to tputs on slow serial lines.
std::string stripPadding(const char* cap);

}  // namespace lume
