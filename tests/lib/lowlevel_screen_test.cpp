/*
 * Checks the low-level screen routines, mostly by drawing on an in-memory screen and reading back
 * characters and attributes. Rows and columns count from 1, while the text from row() is indexed
 * from 0, so substr(75) starts at column 76. QPRINT and APRINT write from the cursor, whereas the
 * box routines take their corners as arguments.
 */
#include <gtest/gtest.h>

#include "lib/lowlevel.h"
#include "tests/support/headless_platform.h"

namespace lume {
namespace {

using LowLevelScreen = testing::HeadlessPlatform;

Cell at(Screen& s, int r, int c) { return s.get(r, c); }

TEST_F(LowLevelScreen, QprintWritesConsecutiveCellsAndLeavesTheCursor) {
    Int attr = 0x1E;
    screen().cursor.row = 3;
    screen().cursor.col = 76;
    // Columns 76 to 80 hold five characters, so "FGHIJ" runs on to the next row. The cursor stays
    // where it was, and a caller that prints again must move it.
    QPRINT("ABCDEFGHIJ", attr);
    EXPECT_EQ(row(3).substr(75), "ABCDE");
    EXPECT_EQ(row(4).substr(0, 6), "FGHIJ ");
    EXPECT_EQ(at(screen(), 4, 5).attr, 0x1E);
    EXPECT_EQ(at(screen(), 4, 6).attr, 0x07);
    EXPECT_EQ(screen().cursor.row, 3);
    EXPECT_EQ(screen().cursor.col, 76);

    // From column 75 six cells are left on the row, so four characters run on.
    screen().cursor = {10, 75, true, 6, 7};
    QPRINT("abcdefghij", attr);
    EXPECT_EQ(row(10).substr(74), "abcdef");
    EXPECT_EQ(row(11).substr(0, 5), "ghij ");

    Screen before = screen();
    QPRINT("", attr);
    EXPECT_EQ(screen().cells(), before.cells());
}

TEST_F(LowLevelScreen, QprintNeverWritesPastTheLastCell) {
    Int attr = 0x70;
    screen().cursor.row = 25;
    screen().cursor.col = 78;
    // Three cells are left from column 78 on. The rest is dropped: it neither scrolls the screen
    // nor wraps to row 1.
    QPRINT("XYZWVU", attr);
    EXPECT_EQ(row(25).substr(77), "XYZ");
    EXPECT_EQ(row(1).substr(0, 3), "   ");
}

TEST_F(LowLevelScreen, AprintPadsEachRowToTheWidth) {
    Str rows[3] = {"ABCD", "abcdefghijklmnop", ""};
    Int count = 3, start = 1, width = 10, attr = 0x4F;
    // A guard just right of the box: width 10 from column 6 ends at column 15.
    screen().set(5, 16, Cell{'#', 0x07});
    screen().cursor.row = 5;
    screen().cursor.col = 6;
    APRINT(rows, count, start, width, attr);
    EXPECT_EQ(row(5).substr(5, 11), "ABCD      #");
    EXPECT_EQ(row(6).substr(5, 10), "abcdefghij");
    EXPECT_EQ(row(7).substr(5, 10), "          ");
    for (int c = 6; c <= 15; ++c) EXPECT_EQ(at(screen(), 5, c).attr, 0x4F);
    EXPECT_EQ(at(screen(), 5, 16).attr, 0x07);

    // The count is 1 here despite the variable's name. Starting at character 3 skips "ab", and the
    // width then cuts the row after "l".
    Int two = 1, from = 3;
    screen().cursor.row = 10;
    APRINT(rows + 1, two, from, width, attr);
    EXPECT_EQ(row(10).substr(5, 10), "cdefghijkl");
}

TEST_F(LowLevelScreen, PaintboxChangesOnlyAttributes) {
    screen().set(2, 2, Cell{'Q', 0x07});
    // Both corners belong to the box, so row 3, column 4 changes and column 5 does not.
    Int t = 2, l = 2, b = 3, r = 4, attr = 0x2A;
    PAINTBOX(t, l, b, r, attr);
    EXPECT_EQ(at(screen(), 2, 2), (Cell{'Q', 0x2A}));
    EXPECT_EQ(at(screen(), 3, 4).attr, 0x2A);
    EXPECT_EQ(at(screen(), 3, 5).attr, 0x07);
    EXPECT_EQ(at(screen(), 4, 2).attr, 0x07);
}

TEST_F(LowLevelScreen, Wind2ScrollsOrClears) {
    for (int r = 1; r <= 5; ++r) screen().set(r, 3, Cell{static_cast<std::uint8_t>('0' + r), 0x07});
    Int t = 2, l = 3, b = 4, r = 3, lines = 1, attr = 0x30;
    // One line up inside rows 2 to 4: '3' and '4' move up, '2' is lost, and the freed bottom row
    // gets blanks in the given attribute. Rows 1 and 5 lie outside and stay.
    WIND2(t, l, b, r, lines, attr);
    EXPECT_EQ(at(screen(), 1, 3).ch, '1');
    EXPECT_EQ(at(screen(), 2, 3).ch, '3');
    EXPECT_EQ(at(screen(), 3, 3).ch, '4');
    EXPECT_EQ(at(screen(), 4, 3), (Cell{' ', 0x30}));
    EXPECT_EQ(at(screen(), 5, 3).ch, '5');

    Int t2 = 1, l2 = 1, b2 = 5, r2 = 80, zero = 0;
    // A line count of 0 clears the whole box instead of leaving it alone.
    WIND2(t2, l2, b2, r2, zero, attr);
    for (int rr = 1; rr <= 5; ++rr)
        for (int c = 1; c <= 80; ++c) ASSERT_EQ(at(screen(), rr, c), (Cell{' ', 0x30}));
    EXPECT_EQ(at(screen(), 6, 1), (Cell{' ', 0x07}));
}

TEST_F(LowLevelScreen, ScreenSaveAndRestoreOfThirtyCells) {
    // Character and attribute together tell neighbours apart: (5,11) and (6,10) share a letter but
    // have attributes 26 and 28, so a cell restored to the wrong place is noticed.
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c)
            screen().set(r, c, Cell{static_cast<std::uint8_t>('A' + (r + c) % 26), static_cast<std::uint8_t>(r * 3 + c)});
    Screen original = screen();
    Int t = 5, l = 10, b = 7, r = 19;
    SCRNSAVE(t, l, b, r);
    Int t2 = 1, l2 = 1, b2 = 25, r2 = 80, zero = 0, attr = 0x11;
    // Wipes the screen between save and restore, so what reappears can only come from the saved
    // box.
    WIND2(t2, l2, b2, r2, zero, attr);
    SCRNREST(t, l, b, r);
    int restored = 0;
    for (int rr = 1; rr <= 25; ++rr)
        for (int c = 1; c <= 80; ++c) {
            bool inside = rr >= 5 && rr <= 7 && c >= 10 && c <= 19;
            if (inside) {
                ASSERT_EQ(at(screen(), rr, c), original.get(rr, c));
                ++restored;
            } else {
                ASSERT_EQ(at(screen(), rr, c), (Cell{' ', 0x11}));
            }
        }
    // 3 rows of 10 columns; the count proves that the inner comparison really ran.
    EXPECT_EQ(restored, 30);
}

TEST_F(LowLevelScreen, UpsAndSystime) {
    Str s = "john 3:16 \x84";
    UPS(s);
    EXPECT_EQ(s, "JOHN 3:16 \x84");
    // Every byte, at every place of the eight a step takes: only a..z change.
    for (std::size_t shift = 0; shift < 8; ++shift) {
        // The leading '@' characters move each byte to another place within a step of eight.
        Str all(shift, '@');
        for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
        Str upper = all;
        UPS(upper);
        for (std::size_t i = 0; i < all.size(); ++i) {
            const char c = all[i];
            ASSERT_EQ(upper[i], c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c) << "byte " << (c & 0xFF);
        }
    }

    clock.now = {9, 5, 3, 7};
    // SYSTIME overwrites the first 11 characters in place and never changes the length: a longer
    // text keeps its tail, and one shorter than 11 is left as it is.
    Str t = "hh:mm:ss:cc";
    SYSTIME(t);
    EXPECT_EQ(t, "09:05:03:07");
    Str longer = "xxxxxxxxxxxxxx";
    clock.now = {23, 59, 58, 99};
    SYSTIME(longer);
    EXPECT_EQ(longer, "23:59:58:99xxx");
    Str shortText = "12345";
    SYSTIME(shortText);
    EXPECT_EQ(shortText, "12345");
}

}  // namespace
}  // namespace lume
