// The cell writer: turns the cell screen into the bytes that make the terminal show it,
// sending only the cells and attributes that changed since the last frame. It keeps its own
// copy of what the terminal shows, so it needs nothing from curses and can be checked on
// its output alone.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "platform/terminal/term_caps.h"

namespace lume {

class Renderer {
public:
    explicit Renderer(TermCaps caps);

    // The terminal's size in rows and columns. A change repaints everything on the next
    // frame; a terminal smaller than the cell screen shows a notice instead.
    void setSize(int rows, int cols);
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    bool tooSmall() const { return rows_ < kScreenRows || cols_ < kScreenCols; }

    // What the terminal shows is unknown (it was resized, handed to a shell, stopped):
    // the next frame clears it and sends every cell.
    void invalidate();

    // The bytes that bring the terminal from the last frame to this one ("" when nothing
    // changed).
    std::string render(const Screen& screen);

    const TermCaps& caps() const { return caps_; }

    // The notice shown on a terminal that is too small, broken into lines of at most cols.
    static std::vector<std::string> tooSmallNotice(int rows, int cols);

private:
    void setPen(std::string& out, Pen want);
    void writeCell(std::string& out, int n, Cell cell);
    void placeCursor(std::string& out, const CursorState& cursor);
    void forgetTerminal();

    TermCaps caps_;
    std::vector<std::string> moveTo_;       // cursor to cell n, for every cell of the screen
    std::array<std::string, 256> glyph_;    // UTF-8 of each CP437 byte
    std::array<Cell, Screen::kCells> shown_{};
    bool valid_ = false;        // shown_ is what the terminal shows
    bool noticeShown_ = false;  // the too-small notice is on the terminal
    int rows_ = kScreenRows, cols_ = kScreenCols;
    Pen pen_;
    bool penKnown_ = false;
    int curRow_ = -1, curCol_ = -1;  // where the terminal's cursor is; -1 not known
    bool cursorKnown_ = false, cursorVisible_ = false, cursorBlock_ = false;
};

}  // namespace lume
