// The 80 x 25 text screen as cells of a CP437 character and an attribute byte, with the
// cursor. Both consoles keep one; the low-level screen routines write into it directly and
// the console shows it.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace lume {

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

struct CursorState {
    int row = 1, col = 1;  // 1-based
    bool visible = true;
    int start = 6, stop = 7;  // scan lines of the shape, as the old adapter counted them
    bool operator==(const CursorState&) const = default;
};

class Screen {
public:
    Screen() { clear(0x07); }

    static bool inside(int row, int col) {
        return row >= 1 && row <= kScreenRows && col >= 1 && col <= kScreenCols;
    }
    // Cells outside the screen read as a blank and are never written.
    Cell get(int row, int col) const { return inside(row, col) ? cells_[index(row, col)] : Cell{}; }
    void set(int row, int col, Cell c) {
        if (inside(row, col)) {
            cells_[index(row, col)] = c;
            ++writes_;
        }
    }
    // Cell number 0..1999 in screen order, for writes that run on from one row to the next.
    Cell at(int n) const { return n >= 0 && n < kCells ? cells_[n] : Cell{}; }
    void setAt(int n, Cell c) {
        if (n >= 0 && n < kCells) {
            cells_[n] = c;
            ++writes_;
        }
    }
    // Cells written since the screen was made, changed or not (for the benchmarks).
    std::uint64_t cellWrites() const { return writes_; }
    void clear(std::uint8_t attr);
    // Moves rows top+lines..bottom of the rectangle up by lines, blanking the freed rows.
    void scrollUp(int top, int left, int bottom, int right, int lines, std::uint8_t attr);

    CursorState cursor;

    // Snapshots for tests and notices: one line per row, joined with '\n'.
    std::string rowText(int row) const;  // UTF-8, all 80 columns
    std::string text() const;            // UTF-8
    std::string rowAttrs(int row) const;  // two hex digits per cell
    std::string attrs() const;

    static constexpr int kCells = kScreenRows * kScreenCols;
    const std::array<Cell, kCells>& cells() const { return cells_; }

private:
    static int index(int row, int col) { return (row - 1) * kScreenCols + (col - 1); }
    std::array<Cell, kCells> cells_;
    std::uint64_t writes_ = 0;
};

}  // namespace lume
