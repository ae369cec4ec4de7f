/*
 * Checks what the headless tests rest on: the code page conversion, the scripted console and the
 * readable key names. Scripted keys wait in one queue and come out in order, whether taken by
 * pollKey, waitKey or traceReadLine. A wait on an empty queue throws ScriptExhausted with the
 * screen's text, so a test fails with a picture instead of hanging.
 */
#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/headless_console.h"

namespace lume {
namespace {

TEST(Cp437, BoxAndBlockGlyphsBothWays) {
    struct Case { unsigned char b; const char* utf8; };
    const Case cases[] = {{0xC9, "╔"}, {0xCD, "═"}, {0xBB, "╗"}, {0xBA, "║"}, {0xB2, "▓"},
                          {0xB0, "░"}, {0x11, "◄"}, {0xD9, "┘"}, {0x81, "ü"}, {'A', "A"}};
    for (const auto& c : cases) {
        std::string one(1, static_cast<char>(c.b));
        EXPECT_EQ(cp437ToUtf8(one), c.utf8) << int(c.b);
        EXPECT_EQ(utf8ToCp437(c.utf8), one) << c.utf8;
    }
    EXPECT_EQ(cp437ToUtf8("a\r\nb\tc"), "a\r\nb\tc");
    EXPECT_EQ(utf8ToCp437("€"), "?");
    // Prose's quotes and dashes, which the code page lacks, in their plain forms.
    EXPECT_EQ(utf8ToCp437("the LORD’s “word” — ‘so’ – yes…"), "the LORD's \"word\" - 'so' - yes...");
    EXPECT_EQ(utf8ToCp437("æ ¶"), "\x91 \x14");
    for (int b = 1; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        if (b == '\t' || b == '\n' || b == '\f' || b == '\r') continue;
        ASSERT_EQ(utf8ToCp437(cp437ToUtf8(one)), one) << b;
    }
}

TEST(HeadlessConsole, ScriptedKeysThenAClearFailure) {
    HeadlessConsole c;
    c.type("ab");
    c.press(key::Up);
    // The idle step stands between two keys and gives one empty poll.
    c.idle(1);
    c.press(key::F(1));
    EXPECT_EQ(c.pollKey(), "a");
    EXPECT_EQ(c.waitKey(10), "b");
    EXPECT_EQ(c.pollKey(), key::Up);
    EXPECT_EQ(c.pollKey(), "");
    EXPECT_EQ(c.waitKey(10), key::F(1));
    // The length is given because the string begins with a zero byte, at which it would otherwise
    // end.
    EXPECT_EQ(key::F(1), std::string("\0;", 2));
    c.screen().set(1, 1, Cell{'Z', 7});
    try {
        c.waitKey(10);
        FAIL() << "a wait with no keys left must not return";
    } catch (const ScriptExhausted& e) {
        EXPECT_EQ(e.screen.substr(0, 1), "Z");
    }
    // A loop that only polls is stopped too, once the empty polls pass this limit.
    c.setIdleLimit(50);
    EXPECT_THROW(
        for (int i = 0; i < 1000; ++i) c.pollKey(), ScriptExhausted);
}

TEST(HeadlessConsole, TraceLinesScrollAndReadInput) {
    HeadlessConsole c;
    // Three columns are left on row 24, so "abc" ends it and "de" wraps to row 25, where the new
    // line has to scroll.
    c.screen().cursor = {24, 78, true, 6, 7};
    c.traceWrite("abcde");
    EXPECT_EQ(c.screen().rowText(24).substr(77), "abc");
    EXPECT_EQ(c.screen().rowText(25).substr(0, 2), "de");
    c.traceNewLine();
    EXPECT_EQ(c.screen().rowText(23).substr(77), "abc") << "the screen scrolled up one row";
    EXPECT_EQ(c.screen().rowText(24).substr(0, 2), "de");
    EXPECT_EQ(c.screen().cursor.row, 25);
    c.type("xy");
    // The \x7f takes back the y.
    c.press("\x7f");
    c.type("z\r");
    EXPECT_EQ(c.traceReadLine(), "xz");
}

TEST(KeyNames, ReadableNames) {
    EXPECT_EQ(key::name(key::Up), "Up");
    EXPECT_EQ(key::name(key::ShiftF(1)), "Shift-F1");
    EXPECT_EQ(key::name(key::Alt('x')), "Alt-X");
    EXPECT_EQ(key::Alt('X'), key::ext(45));
    EXPECT_EQ(key::name("\x03"), "Ctrl-C");
    EXPECT_EQ(key::name("\x1b"), "Esc");
}

}  // namespace
}  // namespace lume
