/*
 * Checks how terminal input becomes the key strings the program works with, first as single
 * lookups and then as whole streams. The lookups take a curses name, or an escape sequence without
 * its leading Esc, and give an empty string where there is no key. The streams run through
 * readKeyEvent, which pulls codes from a scripted source and may push some back, so what matters
 * there is the order of the codes and the pauses between them. One poll gives one key, a resize,
 * or nothing.
 */
#include "platform/terminal/key_decode.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <vector>

#include "platform/console.h"

namespace lume {
namespace {

// An input and the key string it must give; an empty string means that it is no key.
struct NameCase {
    const char* name;
    std::string expected;
};

TEST(TerminalKeyNames, CursesNamesGiveTheOldScanCodes) {
    // Function keys count in blocks of twelve: 13 is 12 + 1, so Shift-F1, and 22 is Shift-F10. The
    // blocks from 25 and from 37 both give Ctrl, the one from 49 gives Alt, and 0 and 64 fall
    // outside. The digit that ends an extended name is xterm's modifier, 1 plus Shift 1, Alt 2 and
    // Ctrl 4: 5 and 6 give the Ctrl key, 3 the Alt key and 2 the plain key, while 1 gives nothing.
    const NameCase cases[] = {
        {"KEY_UP", key::Up}, {"KEY_DOWN", key::Down}, {"KEY_LEFT", key::Left},
        {"KEY_RIGHT", key::Right}, {"KEY_HOME", key::Home}, {"KEY_END", key::End},
        {"KEY_PPAGE", key::PgUp}, {"KEY_NPAGE", key::PgDn}, {"KEY_IC", key::Insert},
        {"KEY_DC", key::Delete}, {"KEY_BTAB", key::ShiftTab},
        {"KEY_BACKSPACE", "\b"}, {"KEY_ENTER", "\r"},
        // VT220 Find/Select and the keypad corners
        {"KEY_FIND", key::Home}, {"KEY_SELECT", key::End}, {"KEY_A1", key::Home},
        {"KEY_C3", key::PgDn}, {"KEY_B2", ""},
        // Shift leaves the cursor keys as they are
        {"KEY_SR", key::Up}, {"KEY_SLEFT", key::Left}, {"KEY_SNEXT", key::PgDn},
        // function keys in xterm's blocks of twelve
        {"KEY_F(1)", key::F(1)}, {"KEY_F(10)", key::F(10)}, {"KEY_F(11)", key::ext(133)},
        {"KEY_F(12)", key::ext(134)}, {"KEY_F(13)", key::ShiftF(1)}, {"KEY_F(22)", key::ShiftF(10)},
        {"KEY_F(25)", key::CtrlF(1)}, {"KEY_F(34)", key::CtrlF(10)}, {"KEY_F(37)", key::CtrlF(1)},
        {"KEY_F(49)", key::AltF(1)}, {"KEY_F(58)", key::AltF(10)}, {"KEY_F(60)", key::ext(140)},
        {"KEY_F(0)", ""}, {"KEY_F(64)", ""}, {"KEY_F(x)", ""},
        // extended names of the terminal description
        {"kUP5", key::CtrlUp}, {"kDN5", key::CtrlDown}, {"kLFT5", key::CtrlLeft},
        {"kRIT5", key::CtrlRight}, {"kHOM5", key::CtrlHome}, {"kEND5", key::CtrlEnd},
        {"kPRV5", key::CtrlPgUp}, {"kNXT5", key::CtrlPgDn}, {"kUP6", key::CtrlUp},
        {"kUP3", key::ext(152)}, {"kNXT3", key::ext(161)}, {"kDC5", key::ext(147)},
        {"kUP", key::Up}, {"kLFT2", key::Left}, {"kUP1", ""}, {"kUPX", ""},
        {"kxIN", ""}, {"KEY_MOUSE", ""}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(keyFromCursesName(c.name), c.expected) << c.name;
}

TEST(TerminalKeyNames, EscapeSequencesOfCommonTerminals) {
    // The same modifier stands here after the semicolon. 7 is 1 + 2 + 4, Alt and Ctrl together,
    // and Ctrl wins; an unknown 99 leaves the plain key. In the rxvt forms a closing ^ means Ctrl,
    // and $ means Shift, which leaves Insert as it is.
    const NameCase cases[] = {
        // xterm, normal and application cursor keys
        {"[A", key::Up}, {"OA", key::Up}, {"[B", key::Down}, {"OC", key::Right}, {"[D", key::Left},
        {"[H", key::Home}, {"OF", key::End}, {"[Z", key::ShiftTab},
        {"[1;5A", key::CtrlUp}, {"[1;5B", key::CtrlDown}, {"[1;5D", key::CtrlLeft},
        {"[1;5C", key::CtrlRight}, {"[1;5H", key::CtrlHome}, {"[1;5F", key::CtrlEnd},
        {"[1;2A", key::Up}, {"[1;3D", key::ext(155)}, {"[1;7A", key::CtrlUp},
        // VT220 editing keys, with modifiers
        {"[1~", key::Home}, {"[2~", key::Insert}, {"[3~", key::Delete}, {"[4~", key::End},
        {"[5~", key::PgUp}, {"[6~", key::PgDn}, {"[7~", key::Home}, {"[8~", key::End},
        {"[5;5~", key::CtrlPgUp}, {"[6;5~", key::CtrlPgDn}, {"[3;5~", key::ext(147)},
        // function keys
        {"OP", key::F(1)}, {"OS", key::F(4)}, {"[15~", key::F(5)}, {"[21~", key::F(10)},
        {"[23~", key::ext(133)}, {"[1;2P", key::ShiftF(1)}, {"[1;5P", key::CtrlF(1)},
        {"[1;3Q", key::AltF(2)}, {"[15;2~", key::ShiftF(5)}, {"[21;5~", key::CtrlF(10)},
        {"[17;3~", key::AltF(6)}, {"O5P", key::CtrlF(1)}, {"O2S", key::ShiftF(4)},
        {"[[A", key::F(1)}, {"[[E", key::F(5)}, {"[[F", ""},
        // rxvt
        {"Oa", key::CtrlUp}, {"Od", key::CtrlLeft}, {"[a", key::Up}, {"[5^", key::CtrlPgUp},
        {"[7^", key::CtrlHome}, {"[2$", key::Insert}, {"[11^", key::CtrlF(1)},
        // keypad in application mode
        {"Op", "0"}, {"Oy", "9"}, {"Ok", "+"}, {"OM", "\r"},
        // no key: reports, mouse, pastes, broken sequences
        {"[I", ""}, {"[O", ""}, {"[?1;2c", ""}, {"[<0;10;5M", ""}, {"[200~", ""},
        {"[2A", ""}, {"[1;5;7A", ""}, {"[99~", ""}, {"[P", ""}, {"[1;99A", key::Up},
        {"X", ""}, {"", ""}, {"[", ""}};
    // EXPECT goes on after a failure, so one run reports every wrong entry by its name.
    for (const auto& c : cases) EXPECT_EQ(keyFromEscapeSequence(c.name), c.expected) << c.name;
}

// A key source playing back what a terminal and curses delivered. A code of kGap marks the
// end of one burst of input: a read without waiting finds nothing there, a read that waits
// moves on to the next burst.
constexpr int kGap = -2;

// Codes pushed back are served before the script. No time passes in it: waitMs only decides what
// happens at a gap.
class ScriptedSource : public KeySource {
public:
    explicit ScriptedSource(std::vector<int> codes) : codes_(codes.begin(), codes.end()) {}
    int next(int waitMs) override {
        if (!back_.empty()) {
            int c = back_.front();
            back_.pop_front();
            return c;
        }
        while (!codes_.empty() && codes_.front() == kGap) {
            // In {27, kGap, 'x'} a read without waiting uses up the gap and reports nothing, so
            // Esc stands alone and x is a key of its own; a read that waited would fetch the x,
            // and the pair would look like Alt-X. In the split sequence a waiting read steps over
            // the gap and gets the 5 that belongs after the semicolon.
            if (waitMs <= 0) {
                codes_.pop_front();  // the burst ended; the wait is over
                return kNone;
            }
            codes_.pop_front();
        }
        // An empty script answers even a waiting read at once, like a wait that ran out.
        if (codes_.empty()) return kNone;
        int c = codes_.front();
        codes_.pop_front();
        return c;
    }
    // The code pushed last is read first, so several codes have to be pushed back in reverse to
    // keep their order.
    void pushBack(int code) override { back_.push_front(code); }
    // A gap not yet read still counts as input, so this turns true only after a read has passed
    // it.
    bool exhausted() const { return back_.empty() && codes_.empty(); }
    std::string nameOf(int code) override {
        auto it = names_.find(code);
        return it == names_.end() ? "" : it->second;
    }
    // Public so that a test can fill it in after construction; a code without an entry has an
    // empty name.
    std::map<int, std::string> names_;

private:
    std::deque<int> codes_;
    std::deque<int> back_;
};

std::vector<int> bytes(std::string_view s) {
    std::vector<int> v;
    // Without the cast a byte of 128 or more could turn negative, and 0xFE would then be -2, the
    // same as kGap.
    for (char c : s) v.push_back(static_cast<unsigned char>(c));
    return v;
}

// Every poll result until the source runs dry.
std::vector<std::string> readAll(ScriptedSource& src) {
    std::vector<std::string> keys;
    // The limit lets a source that never runs dry fail the comparison and not hang the test.
    for (int i = 0; i < 100; ++i) {
        KeyEvent ev = readKeyEvent(src);
        if (ev.kind == KeyEvent::None) {
            // An empty poll can mean the end of a burst or input that was dropped, so only an
            // exhausted source ends the loop.
            if (src.exhausted()) break;
            continue;  // the end of a burst
        }
        // A resize goes into the same list as the keys, so its place among them is compared too.
        keys.push_back(ev.kind == KeyEvent::Resize ? "<resize>" : ev.key);
    }
    return keys;
}

// The codes one terminal delivers and the full list of keys expected from them; the first field
// names the case when it fails.
struct StreamCase {
    const char* what;
    std::vector<int> input;
    std::vector<std::string> expected;
};

TEST(TerminalKeyReader, OnePollResultPerKey) {
    // What follows Esc decides: a letter or digit makes an Alt key, but a curses key or Enter
    // leaves Esc as a key of its own. An unknown sequence is dropped up to its final letter, so
    // after 9 9 z only the a remains. Complete UTF-8 is turned into its CP437 byte, C3 A9 into 82;
    // a C3 followed by a plain letter is no UTF-8, so both bytes pass as they are.
    const StreamCase cases[] = {
        {"plain letters", bytes("ab"), {"a", "b"}},
        {"Esc alone", {27}, {key::Esc}},
        {"Esc, then later a letter", {27, kGap, 'x'}, {key::Esc, "x"}},
        {"Esc Esc", {27, 27}, {key::Esc, key::Esc}},
        {"Alt-X", {27, 'x'}, {key::Alt('X')}},
        {"Alt-Shift-X", {27, 'X'}, {key::Alt('X')}},
        {"Alt-1", {27, '1'}, {key::ext(120)}},
        {"Alt-O typed alone", {27, 'O'}, {key::Alt('O')}},
        {"Esc then a curses key", {27, 600}, {key::Esc, key::Up}},
        {"Esc then Enter", {27, '\r'}, {key::Esc, "\r"}},
        {"unknown sequence dropped whole", {27, '[', '9', '9', 'z', 'a'}, {"a"}},
        {"raw xterm Ctrl-Up", bytes("\x1b[1;5A"), {key::CtrlUp}},
        {"normal-mode arrow", bytes("\x1b[A"), {key::Up}},
        {"sequence split over two reads", {27, '[', '1', ';', kGap, '5', 'A'}, {key::CtrlUp}},
        {"Linux console F1", bytes("\x1b[[A"), {key::F(1)}},
        {"focus report then a key", bytes("\x1b[Iq"), {"q"}},
        {"sequence broken by an Esc", bytes("\x1b[1;\x1b"), {key::Esc}},
        {"Esc [ alone", {27, '['}, {key::Esc, "["}},
        {"curses names", {600, 601, 602}, {key::Up, key::CtrlUp, "\b"}},
        {"curses key without use", {603, 'a'}, {"a"}},
        {"resize", {604}, {"<resize>"}},
        {"Ctrl-C and DEL stay bytes", {3, 127}, {"\x03", "\x7f"}},
        {"Ctrl-@ is extended 3", {0}, {key::ext(3)}},
        {"UTF-8 e-acute", bytes("\xc3\xa9"), {"\x82"}},
        {"UTF-8 box glyph", bytes("\xe2\x95\x90"), {"\xcd"}},
        {"UTF-8 C-cedilla is 128, not an extended key", bytes("\xc3\x87"), {"\x80"}},
        {"UTF-8 capital E-acute, n-tilde, one half, degree", bytes("\xc3\x89\xc3\xb1\xc2\xbd\xc2\xb0"),
         {"\x90", "\xa4", "\xab", "\xf8"}},
        {"UTF-8 full-width question mark is refused, not taken for a question mark", bytes("\xef\xbc\x9f"), {key::NotInCodePage}},
        {"UTF-8 without a CP437 form", bytes("\xe2\x82\xac"), {key::NotInCodePage}},
        {"UTF-8 glyph of a control code", bytes("\xe2\x98\xba"), {key::NotInCodePage}},
        {"UTF-8 glyph of DEL", bytes("\xe2\x8c\x82"), {key::NotInCodePage}},
        {"broken UTF-8 is CP437", {0xc3, 'a'}, {"\xc3", "a"}},
        {"lone high byte is CP437", {0x82}, {"\x82"}},
    };
    for (const auto& c : cases) {
        ScriptedSource src(c.input);
        // The codes from 600 lie above the byte range, so they cannot be taken for characters;
        // only these names give them a meaning. KEY_MOUSE is named but is no key, and KEY_RESIZE
        // becomes an event of its own kind.
        src.names_ = {{600, "KEY_UP"}, {601, "kUP5"}, {602, "KEY_BACKSPACE"}, {603, "KEY_MOUSE"},
                      {604, "KEY_RESIZE"}};
        EXPECT_EQ(readAll(src), c.expected) << c.what;
    }
}

TEST(TerminalKeyReader, AFloodOfNonKeysEndsThePoll) {
    std::vector<int> junk;
    // 500 focus reports of three codes each, 1500 codes without a gap, none of which is a key.
    for (int i = 0; i < 500; ++i) {
        auto seq = bytes("\x1b[I");
        junk.insert(junk.end(), seq.begin(), seq.end());
    }
    ScriptedSource src(junk);
    EXPECT_EQ(readKeyEvent(src).kind, KeyEvent::None);  // bounded: returns, nothing to report
}

}  // namespace
}  // namespace lume
