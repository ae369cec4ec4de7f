// The screen half of the low-level routines, over the console's cells.
#include <array>
#include <cstdint>
#include <cstring>

#include "lib/lowlevel.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace lume {
namespace {

Screen& screen() { return platform().console->screen(); }
// Attributes travel as Int, but a cell holds one byte; higher bits are dropped.
std::uint8_t lowByte(Int v) { return static_cast<std::uint8_t>(v & 0xFF); }

// Clips a rectangle to the screen; false when nothing of it is on the screen.
bool clip(int& top, int& left, int& bottom, int& right) {
    // Clipping changes the arguments in place. A rectangle wholly outside ends up with top past
    // bottom or left past right, which the last line reports as false.
    if (top < 1) top = 1;
    if (left < 1) left = 1;
    if (bottom > kScreenRows) bottom = kScreenRows;
    if (right > kScreenCols) right = kScreenCols;
    return top <= bottom && left <= right;
}

}  // namespace

void QPRINT(const Str& text, Int& attr) {
    Screen& s = screen();
    // Cells are numbered from 0 row by row, so row 2, column 5 is kScreenCols + 4. Counting on
    // from there is what carries long text into the next row.
    int n = (s.cursor.row - 1) * kScreenCols + (s.cursor.col - 1);
    for (char c : text) {
        if (n >= Screen::kCells) break;  // never past the last cell
        s.setAt(n++, Cell{static_cast<std::uint8_t>(c), lowByte(attr)});
    }
}

void APRINT(const Str* rows, Int& count, Int& start, Int& width, Int& attr) {
    Screen& s = screen();
    int row = s.cursor.row;
    for (int i = 0; i < count && row <= kScreenRows; ++i, ++row) {
        const Str& t = rows[i];
        int n = (row - 1) * kScreenCols + (s.cursor.col - 1);
        for (int p = start - 1; p < start - 1 + width; ++p) {
            if (n >= Screen::kCells) break;
            // Positions outside the text give blanks on either side: start 0 and width 3 print one
            // blank and then the first two characters.
            char c = p >= 0 && p < static_cast<int>(t.size()) ? t[static_cast<std::size_t>(p)] : ' ';
            s.setAt(n++, Cell{static_cast<std::uint8_t>(c), lowByte(attr)});
        }
    }
}

void PAINTBOX(Int& top, Int& left, Int& bottom, Int& right, Int& attr) {
    // clip works on copies because the parameters are references to the caller's own variables.
    int t = top, l = left, b = bottom, r = right;
    if (!clip(t, l, b, r)) return;
    Screen& s = screen();
    for (int row = t; row <= b; ++row)
        for (int col = l; col <= r; ++col) {
            Cell c = s.get(row, col);
            c.attr = lowByte(attr);
            s.set(row, col, c);
        }
}

void WIND2(Int& top, Int& left, Int& bottom, Int& right, Int& lines, Int& attr) {
    screen().scrollUp(top, left, bottom, right, lines, lowByte(attr));
}

void SCRNSAVE(Int& top, Int& left, Int& bottom, Int& right) {
    int t = top, l = left, b = bottom, r = right;
    if (!clip(t, l, b, r)) return;
    Screen& s = screen();
    // The buffer holds cells without their coordinates, and a second save overwrites the first.
    auto& saved = platform().console->engineMarks().savedCells;
    std::size_t n = 0;
    for (int row = t; row <= b; ++row)
        for (int col = l; col <= r; ++col) saved[n++] = s.get(row, col);
}

void SCRNREST(Int& top, Int& left, Int& bottom, Int& right) {
    int t = top, l = left, b = bottom, r = right;
    if (!clip(t, l, b, r)) return;
    // The rectangle must be the one that was saved, since cells are taken back purely in order;
    // another width would put them in the wrong columns.
    Screen& s = screen();
    const auto& saved = platform().console->engineMarks().savedCells;
    std::size_t n = 0;
    for (int row = t; row <= b; ++row)
        for (int col = l; col <= r; ++col) s.set(row, col, saved[n++]);
}

void UPS(Str& text) { UPS(text.data(), text.size()); }

void UPS(char* text, std::size_t size) {
    // Eight characters at a time: the search's text-word filter turns every line of every item
    // it examines to capitals. A byte of a..z (none with its top bit set) loses 0x20.
    constexpr std::uint64_t ones = 0x0101010101010101ULL, tops = 0x8080808080808080ULL;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t x = 0;
        // memcpy allows any alignment, and the byte order does not matter because each byte is
        // treated alone.
        std::memcpy(&x, text + i, 8);
        const std::uint64_t low7 = x & ~tops;
        // Adding 0x1F takes 'a' (0x61) to 0x80 but '`' only to 0x7F. With the top bits masked off
        // first, no sum carries into the next byte.
        const std::uint64_t fromA = low7 + (0x80 - 'a') * ones;      // top bit: at least 'a'
        const std::uint64_t pastZ = low7 + (0x80 - 'z' - 1) * ones;  // top bit: past 'z'
        const std::uint64_t lower = fromA & ~pastZ & ~x & tops;
        // The mark 0x80 shifted right by two is 0x20, so 0x61 becomes 0x41; unmarked bytes lose
        // nothing.
        x -= lower >> 2;
        std::memcpy(text + i, &x, 8);
    }
    // The last one to seven characters, or a whole short text, are done singly.
    for (; i < size; ++i)
        if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
}

void SYSTIME(Str& text) {
    if (text.size() < 11) return;
    TimeOfDay t = platform().clock->time();
    int parts[4] = {t.hour, t.minute, t.second, t.hundredths};
    for (int i = 0; i < 4; ++i) {
        // Each part takes two digits at 0, 3, 6 and 9 with colons between, 11 characters in all:
        // 9:05:07 and 3 hundredths give "09:05:07:03".
        int v = parts[i] % 100;
        text[static_cast<std::size_t>(i * 3)] = static_cast<char>('0' + v / 10);
        text[static_cast<std::size_t>(i * 3 + 1)] = static_cast<char>('0' + v % 10);
        if (i < 3) text[static_cast<std::size_t>(i * 3 + 2)] = ':';
    }
}

}  // namespace lume
