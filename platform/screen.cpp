/*
 * Works on the screen's cells in bulk, scrolling rectangles and turning rows into text or hex
 * snapshots. The snapshots read through get(), so a row outside the screen comes out as blanks
 * with attribute 07.
 */
#include "platform/screen.h"

#include "platform/cp437.h"

namespace lume {

// The cursor stays where it is.
void Screen::clear(std::uint8_t attr) { cells_.fill(Cell{' ', attr}); }

void Screen::scrollUp(int top, int left, int bottom, int right, int lines, std::uint8_t attr) {
    if (top < 1) top = 1;
    if (left < 1) left = 1;
    if (bottom > kScreenRows) bottom = kScreenRows;
    if (right > kScreenCols) right = kScreenCols;
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    // A scroll by the full height or more leaves nothing to keep, so it becomes a clear as well.
    if (lines <= 0 || lines >= height) lines = height;  // 0 clears the whole rectangle
    // Runs top down so each source row is read before it is overwritten. For rows 1 to 25 and 3
    // lines, row 1 takes row 4, row 22 takes row 25, and 23 to 25 become blank.
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c)
            set(r, c, r + lines <= bottom ? get(r + lines, c) : Cell{' ', attr});
}

std::string Screen::rowText(int row) const {
    std::string out;
    for (int c = 1; c <= kScreenCols; ++c) appendUtf8(out, cp437Glyph(get(row, c).ch));
    return out;
}

std::string Screen::text() const {
    std::string out;
    for (int r = 1; r <= kScreenRows; ++r) {
        out += rowText(r);
        if (r < kScreenRows) out += '\n';
    }
    return out;
}

std::string Screen::rowAttrs(int row) const {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (int c = 1; c <= kScreenCols; ++c) {
        auto a = get(row, c).attr;
        // High half first: 0x1F gives "1F".
        out += hex[a >> 4];
        out += hex[a & 15];
    }
    return out;
}

std::string Screen::attrs() const {
    std::string out;
    for (int r = 1; r <= kScreenRows; ++r) {
        out += rowAttrs(r);
        if (r < kScreenRows) out += '\n';
    }
    return out;
}

}  // namespace lume
