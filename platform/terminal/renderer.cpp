/*
 * Turns the cell screen into the string of terminal codes and text that brings the terminal up to
 * date. It remembers the cells, pen and cursor it last sent, so render() emits just the
 * differences, or everything after invalidate() or a change of size. That memory is updated while
 * the string is built, so each returned string must reach the terminal whole and in order. In a
 * window that is too small, a notice takes the place of the screen.
 */
#include "platform/terminal/renderer.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "platform/cp437.h"

namespace lume {

// Builds the move string of each cell and the UTF-8 text of all 256 character codes once, so
// drawing a cell is a matter of lookups.
Renderer::Renderer(TermCaps caps) : caps_(std::move(caps)) {
    moveTo_.reserve(Screen::kCells);
    for (int n = 0; n < Screen::kCells; ++n)
        moveTo_.push_back(caps_.moveTo ? caps_.moveTo(n / kScreenCols, n % kScreenCols) : "");
    for (int b = 0; b < 256; ++b) appendUtf8(glyph_[b], cp437Glyph(static_cast<std::uint8_t>(b)));
}

void Renderer::setSize(int rows, int cols) {
    if (rows == rows_ && cols == cols_) return;
    rows_ = rows;
    cols_ = cols;
    invalidate();
}

// Clearing noticeShown_ as well lets the too-small notice be wrapped and drawn again for a new
// size.
void Renderer::invalidate() {
    valid_ = false;
    noticeShown_ = false;
    forgetTerminal();
}

void Renderer::forgetTerminal() {
    penKnown_ = false;
    // No cell has position -1, so the next write or visible cursor sends a move first.
    curRow_ = curCol_ = -1;
    cursorKnown_ = false;
}

std::vector<std::string> Renderer::tooSmallNotice(int rows, int cols) {
    std::ostringstream text;
    text << "This window is " << cols << " x " << rows << ". Lumenbrook needs " << kScreenCols
         << " x " << kScreenRows << ": please make it larger.";
    std::vector<std::string> lines;
    // With no columns the splitting loop below would cut nothing off a word and never end.
    if (rows <= 0 || cols <= 0) return lines;
    std::istringstream words(text.str());
    std::string word, line;
    while (words >> word) {
        // At 4 columns "Lumenbrook" gives the lines "Lume" and "nbro", and "ok" stays in word to
        // start the next line.
        while (static_cast<int>(word.size()) > cols) {  // a word longer than the window
            if (!line.empty()) {
                lines.push_back(line);
                line.clear();
            }
            lines.push_back(word.substr(0, cols));
            word.erase(0, cols);
        }
        if (word.empty()) continue;
        if (line.empty()) line = word;
        else if (static_cast<int>(line.size() + 1 + word.size()) <= cols) line += " " + word;
        else {
            lines.push_back(line);
            line = word;
        }
    }
    if (!line.empty()) lines.push_back(line);
    if (static_cast<int>(lines.size()) > rows) lines.resize(rows);
    return lines;
}

void Renderer::setPen(std::string& out, Pen want) {
    // Attributes the terminal lacks are dropped before comparing; otherwise pen_ would record them
    // as on, and turning them off later would cost a needless reset.
    if (caps_.bold.empty()) want.bold = false;
    if (caps_.blink.empty()) want.blink = false;
    if (caps_.underline.empty()) want.underline = false;
    if (caps_.reverse.empty()) want.reverse = false;
    if (penKnown_ && want == pen_) return;
    // Attributes can only be switched off all together.
    bool reset = !penKnown_ || (pen_.bold && !want.bold) || (pen_.blink && !want.blink) ||
                 (pen_.underline && !want.underline) || (pen_.reverse && !want.reverse) ||
                 (want.fg < 0 && pen_.fg >= 0) || (want.bg < 0 && pen_.bg >= 0);
    // The reset loses the colours and the other attributes too, so pen_ goes back to the defaults
    // and the lines below send again whatever is wanted. Going from bold red to plain red sends
    // the reset and then red once more.
    if (reset) {
        out += caps_.reset;
        pen_ = Pen{};
    }
    if (want.bold && !pen_.bold) out += caps_.bold;
    if (want.blink && !pen_.blink) out += caps_.blink;
    if (want.underline && !pen_.underline) out += caps_.underline;
    if (want.reverse && !pen_.reverse) out += caps_.reverse;
    // penFor gives foregrounds 0..15 at Sixteen and 0..7 at Eight, and backgrounds 0..7 at both,
    // so the tables need an entry for each of these; -1 sends nothing.
    if (want.fg >= 0 && want.fg != pen_.fg) out += caps_.fg[want.fg];
    if (want.bg >= 0 && want.bg != pen_.bg) out += caps_.bg[want.bg];
    pen_ = want;
    penKnown_ = true;
}

void Renderer::writeCell(std::string& out, int n, Cell cell) {
    int r = n / kScreenCols, c = n % kScreenCols;
    if (!caps_.lastCellSafe && n == Screen::kCells - 1 && rows_ == kScreenRows && cols_ == kScreenCols)
        return;  // the terminal would scroll
    // Neighbouring cells in a row follow on from each other without a move, because the position
    // is tracked after each write.
    if (r != curRow_ || c != curCol_) out += moveTo_[n];
    setPen(out, penFor(cell.attr, caps_.depth));
    out += glyph_[attrHidesText(cell.attr, caps_.depth) ? ' ' : cell.ch];
    curRow_ = r;
    curCol_ = c + 1;  // past the last column the next write moves anyway
}

void Renderer::placeCursor(std::string& out, const CursorState& cursor) {
    if (!cursor.visible) {
        if (!cursorKnown_ || cursorVisible_) out += caps_.hideCursor;
        cursorKnown_ = true;
        cursorVisible_ = false;
        return;
    }
    // The screen's cursor counts from 1 and the terminal's from 0. Values out of range go to the
    // nearest edge, so row 0 is drawn on the first row and the moveTo_ index stays valid.
    int r = std::clamp(cursor.row, 1, kScreenRows) - 1, c = std::clamp(cursor.col, 1, kScreenCols) - 1;
    if (r != curRow_ || c != curCol_) {
        out += moveTo_[r * kScreenCols + c];
        curRow_ = r;
        curCol_ = c;
    }
    // The old adapter drew scan lines start..stop of the cell: a start in the upper part of
    // the cell is a block, anything lower an underline.
    bool block = cursor.start < 5;
    bool showing = !cursorKnown_ || !cursorVisible_;
    if (showing) out += caps_.showCursor;
    // Showing the cursor may reset its shape (xterm's cnorm stops the blinking), so the shape
    // follows every show.
    if (showing || block != cursorBlock_) out += block ? caps_.blockCursor : caps_.underlineCursor;
    cursorKnown_ = true;
    cursorVisible_ = true;
    cursorBlock_ = block;
}

std::string Renderer::render(const Screen& screen) {
    std::string out;
    if (tooSmall()) {
        // Once the notice is up, further calls return an empty string until setSize() or
        // invalidate() clears the flag.
        if (noticeShown_) return out;
        out += caps_.reset;
        out += caps_.hideCursor;
        out += caps_.clear;
        auto lines = tooSmallNotice(rows_, cols_);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (caps_.moveTo) out += caps_.moveTo(static_cast<int>(i), 0);
            out += lines[i];
        }
        // Forgets everything first, then notes what the codes above settled: default pen and
        // hidden cursor. The position stays unknown after the notice text.
        forgetTerminal();
        pen_ = Pen{};
        penKnown_ = true;
        cursorKnown_ = true;
        cursorVisible_ = false;
        noticeShown_ = true;
        // The notice has overwritten the screen, so the next render in a large enough window draws
        // all cells.
        valid_ = false;
        return out;
    }
    bool full = !valid_;
    if (full) {
        // The cursor stays out of sight while the whole screen is drawn.
        out += caps_.reset;
        out += caps_.hideCursor;
        out += caps_.clear;
        pen_ = Pen{};
        penKnown_ = true;
        cursorKnown_ = true;
        cursorVisible_ = false;
        // Clearing leaves the cursor in the top left corner, so the first cell needs no move.
        curRow_ = curCol_ = 0;
    }
    const auto& cells = screen.cells();
    for (int n = 0; n < Screen::kCells; ++n) {
        if (!full && cells[n] == shown_[n]) continue;
        writeCell(out, n, cells[n]);
        // Recorded even when writeCell() leaves out the last cell; a change of window size forces
        // a full draw, which tries it again.
        shown_[n] = cells[n];
    }
    // Comes last because writing cells moves the terminal's cursor. When neither cells nor cursor
    // have changed, the result is an empty string.
    placeCursor(out, screen.cursor);
    valid_ = true;
    return out;
}

}  // namespace lume
