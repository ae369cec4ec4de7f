/*
 * Checks how attribute bytes become terminal pens and how the renderer turns a screen of cells
 * into escape sequences. The conversions are tested by table. The renderer tests share one
 * pattern: a first render() sends a full frame and becomes the baseline, then a cell, the cursor
 * or the terminal size changes, and the next output is checked for the difference. The order of
 * steps inside a test matters, because the renderer remembers the cells, pen and cursor it left
 * behind.
 */
#include "platform/terminal/renderer.h"

#include <gtest/gtest.h>

#include "platform/terminal/attr_map.h"

namespace lume {
namespace {

TEST(TerminalAttributes, AdapterColoursSwapRedAndBlue) {
    // The adapter keeps blue in bit 0 and red in bit 2, ANSI the other way round, so those two
    // bits trade places while green and the bright bit stay: 3 (0011) gives 6 (0110), and 9 (1001)
    // gives 12 (1100).
    const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int c = 0; c < 16; ++c) EXPECT_EQ(ansiColour(c), expected[c]) << c;
}

struct PenCase {
    std::uint8_t attr;
    ColourDepth depth;
    // Initialised in the order foreground, background, bold, blink, underline, reverse; the
    // colours are ANSI numbers, or -1 where monochrome sets none.
    Pen pen;
    // Expected only in monochrome: at sixteen colours 0x00 needs no such help, since black on
    // black hides the text by itself.
    bool hidden;
};

TEST(TerminalAttributes, PenOfEachDisplayKind) {
    using D = ColourDepth;
    // Worked through for 0x9C, 1001 1100: the top bit is blink, the next three give background 1,
    // which becomes 4, and the low four give foreground 12, which becomes 9.
    const PenCase cases[] = {
        // 16 colours: bright foregrounds are colours of their own, blink is its own bit
        {0x07, D::Sixteen, {7, 0, false, false, false, false}, false},
        {0x1E, D::Sixteen, {11, 4, false, false, false, false}, false},  // yellow on blue
        {0x4F, D::Sixteen, {15, 1, false, false, false, false}, false},  // white on red
        {0x9C, D::Sixteen, {9, 4, false, true, false, false}, false},    // blinking light red on blue
        {0x00, D::Sixteen, {0, 0, false, false, false, false}, false},
        {0x01, D::Sixteen, {4, 0, false, false, false, false}, false},   // blue, as on a colour adapter
        // 8 colours: the bright half becomes bold
        {0x0F, D::Eight, {7, 0, true, false, false, false}, false},
        {0x1E, D::Eight, {3, 4, true, false, false, false}, false},
        {0x08, D::Eight, {0, 0, true, false, false, false}, false},
        {0xF0, D::Eight, {0, 7, false, true, false, false}, false},
        // monochrome: the adapter's five looks, and colour bytes read sensibly
        {0x07, D::Mono, {-1, -1, false, false, false, false}, false},
        {0x0F, D::Mono, {-1, -1, true, false, false, false}, false},
        {0x70, D::Mono, {-1, -1, false, false, false, true}, false},
        {0x01, D::Mono, {-1, -1, false, false, true, false}, false},
        {0x09, D::Mono, {-1, -1, true, false, true, false}, false},
        {0x00, D::Mono, {-1, -1, false, false, false, false}, true},
        {0x88, D::Mono, {-1, -1, true, true, false, false}, true},
        {0x87, D::Mono, {-1, -1, false, true, false, false}, false},
        {0x30, D::Mono, {-1, -1, false, false, false, true}, false},  // black on cyan
        {0x71, D::Mono, {-1, -1, false, false, false, true}, false},  // blue on grey
        {0x1F, D::Mono, {-1, -1, true, false, false, false}, false},  // white on blue
        {0x77, D::Mono, {-1, -1, false, false, false, false}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(penFor(c.attr, c.depth), c.pen) << std::hex << int(c.attr) << " depth " << int(c.depth);
        EXPECT_EQ(attrHidesText(c.attr, c.depth), c.hidden) << std::hex << int(c.attr);
    }
}

// Counts the occurrences of needle in hay.
int count(const std::string& hay, const std::string& needle) {
    // Occurrences do not overlap, since the search resumes after the whole needle. The needle must
    // not be empty, or the position would never advance.
    int n = 0;
    for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + needle.size())) ++n;
    return n;
}

// Googletest builds a new fixture for each test, so the renderer starts with no frame sent and the
// first render() is a full one.
class TerminalRenderer : public ::testing::Test {
protected:
    Renderer r{TermCaps::ansi(ColourDepth::Sixteen)};
    Screen s;
};

TEST_F(TerminalRenderer, FirstFrameSendsEveryCellAndTheCursor) {
    s.set(1, 1, Cell{0xC9, 0x1E});  // ╔ yellow on blue
    s.set(1, 2, Cell{0xCD, 0x1E});  // ═
    s.set(25, 80, Cell{0xB2, 0x07});  // ▓ in the last cell
    s.cursor = {5, 10, true, 6, 7};
    std::string out = r.render(s);
    EXPECT_EQ(out.find("\x1b[m\x1b[?25l\x1b[H\x1b[2J"), 0u) << "reset, hide the cursor, clear";
    EXPECT_NE(out.find("\x1b[93m\x1b[44m╔═"), std::string::npos);
    EXPECT_NE(out.find("▓"), std::string::npos);
    // Every other cell is a blank (one more blank is part of the cursor shape sequence).
    EXPECT_EQ(count(out, " "), Screen::kCells - 3 + 1);
    // The cursor ends where it belongs, shown, as an underline.
    const std::string tail = "\x1b[5;10H\x1b[?25h\x1b[3 q";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST_F(TerminalRenderer, AnUnchangedScreenSendsNothing) {
    r.render(s);
    EXPECT_EQ(r.render(s), "");
    EXPECT_EQ(r.render(s), "");
}

TEST_F(TerminalRenderer, OneChangedCellSendsOnlyThatCell) {
    s.cursor = {1, 1, false, 6, 7};
    r.render(s);
    s.set(12, 40, Cell{'X', 0x07});
    EXPECT_EQ(r.render(s), "\x1b[12;40HX");  // same attribute as the last one written
    s.set(12, 50, Cell{'Y', 0x4F});
    EXPECT_EQ(r.render(s), "\x1b[12;50H\x1b[97m\x1b[41mY");
    s.set(13, 1, Cell{'Z', 0x4F});
    s.set(13, 2, Cell{'W', 0x4F});
    // Writing Z leaves the terminal's cursor at column 2, just where W belongs, and the pen is
    // still 0x4F.
    EXPECT_EQ(r.render(s), "\x1b[13;1HZW") << "consecutive cells need no second move";
}

TEST_F(TerminalRenderer, OnlyTheAttributesThatChangeAreSent) {
    s.cursor.visible = false;
    s.clear(0x17);
    r.render(s);
    s.set(3, 3, Cell{' ', 0x1F});  // only the foreground differs
    EXPECT_EQ(r.render(s), "\x1b[3;3H\x1b[97m ");
    s.set(3, 4, Cell{' ', 0x9F});  // blink on: nothing else changes
    EXPECT_EQ(r.render(s), "\x1b[5m ");
    s.set(3, 5, Cell{' ', 0x1F});  // blink off needs a reset, then the colours again
    EXPECT_EQ(r.render(s), "\x1b[m\x1b[97m\x1b[44m ");
}

TEST_F(TerminalRenderer, CursorChangesAloneSendOnlyTheCursor) {
    s.cursor = {1, 1, true, 6, 7};
    r.render(s);
    s.cursor.col = 2;
    EXPECT_EQ(r.render(s), "\x1b[1;2H");
    s.cursor.start = 0;  // block
    EXPECT_EQ(r.render(s), "\x1b[1 q");
    s.cursor.visible = false;
    EXPECT_EQ(r.render(s), "\x1b[?25l");
    s.cursor.visible = true;
    EXPECT_EQ(r.render(s), "\x1b[?25h\x1b[1 q");
    s.cursor.col = 99;  // past the edge: held at the last column
    EXPECT_EQ(r.render(s), "\x1b[1;80H");
}

TEST_F(TerminalRenderer, ASmallTerminalShowsTheNoticeOnceThenTheScreenAgain) {
    s.set(1, 1, Cell{'A', 0x07});
    r.render(s);
    r.setSize(24, 80);
    std::string notice = r.render(s);
    EXPECT_NE(notice.find("80 x 25"), std::string::npos);
    EXPECT_NE(notice.find("80 x 24"), std::string::npos);
    EXPECT_EQ(notice.find('A'), std::string::npos) << "no cell is drawn";
    // The change is kept in the screen while the notice is up; the full repaint below must show it
    // beside A.
    s.set(1, 2, Cell{'B', 0x07});
    EXPECT_EQ(r.render(s), "") << "the notice stays without being sent again";
    r.setSize(30, 100);
    std::string back = r.render(s);
    EXPECT_NE(back.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(back.find("AB"), std::string::npos);
}

TEST_F(TerminalRenderer, InvalidateRepaintsEverything) {
    s.cursor.visible = false;
    r.render(s);
    r.invalidate();
    // One blank per cell and none more: with the cursor hidden there is no shape sequence to add
    // the extra one counted in the first-frame test.
    EXPECT_EQ(count(r.render(s), " "), Screen::kCells);
}

TEST(TerminalNotice, WrapsToNarrowWindows) {
    auto wide = Renderer::tooSmallNotice(10, 200);
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_NE(wide[0].find("200 x 10"), std::string::npos);
    auto narrow = Renderer::tooSmallNotice(20, 12);
    EXPECT_GT(narrow.size(), 3u);
    for (const auto& l : narrow) EXPECT_LE(l.size(), 12u) << l;
    // The lines are limited by the window's rows as well, so two rows give at most two lines and
    // no window gives none.
    EXPECT_LE(Renderer::tooSmallNotice(2, 12).size(), 2u);
    EXPECT_TRUE(Renderer::tooSmallNotice(0, 0).empty());
}

TEST(TerminalRendererDepth, EightColoursAndMonochrome) {
    Screen s;
    s.cursor.visible = false;
    Renderer eight{TermCaps::ansi(ColourDepth::Eight)};
    eight.render(s);
    s.set(1, 1, Cell{'x', 0x1E});
    // 0x1E has foreground 14: the bright bit becomes bold, the remaining 6 becomes ANSI 3, and
    // background 1 becomes 4.
    EXPECT_EQ(eight.render(s), "\x1b[1;1H\x1b[1m\x1b[33m\x1b[44mx");

    Renderer mono{TermCaps::ansi(ColourDepth::Mono)};
    Screen m;
    m.cursor.visible = false;
    mono.render(m);
    m.set(1, 1, Cell{'u', 0x01});
    m.set(1, 2, Cell{'r', 0x70});
    m.set(1, 3, Cell{'h', 0x00});
    // Underline has to be dropped before reverse, hence the reset between u and r. The 0x00 cell
    // hides its text, so a blank goes out in place of h.
    EXPECT_EQ(mono.render(m), "\x1b[1;1H\x1b[4mu\x1b[m\x1b[7mr\x1b[m ");
}

TEST(TerminalRendererDepth, TheBottomRightCellIsKeptWhereItWouldScroll) {
    TermCaps caps = TermCaps::ansi(ColourDepth::Sixteen);
    caps.lastCellSafe = false;
    Renderer r{caps};
    Screen s;
    s.cursor.visible = false;
    r.render(s);
    s.set(25, 80, Cell{'Z', 0x07});
    EXPECT_EQ(r.render(s), "") << "80 x 25 exactly: writing there would scroll the screen";
    // With a 26th row the cell is no longer in the terminal's corner, so Z is sent now, although
    // the screen has not changed since.
    r.setSize(26, 80);
    EXPECT_NE(r.render(s).find('Z'), std::string::npos);
}

}  // namespace
}  // namespace lume
