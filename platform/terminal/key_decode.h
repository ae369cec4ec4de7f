// Turning what a terminal sends for a key into the old keyboard poll's result: "" for nothing
// the programs know, one character, or character 0 and the scan code of an extended key.
// Kept free of curses so that every mapping can be checked from a table.
#pragma once
#include <string>
#include <string_view>

namespace lume {

// A key named as ncurses names it: "KEY_UP", "KEY_F(13)", "KEY_BTAB", "KEY_BACKSPACE", or an
// extended name of the terminal description such as "kUP5" (Ctrl-Up) or "kNXT3" (Alt-PgDn).
// Keys the programs have no use for give "".
std::string keyFromCursesName(std::string_view name);

// An escape sequence without its leading Esc, for terminals whose description does not name
// the key: "[A", "OP", "[1;5A", "[15;2~", "[[A" (the Linux console's F1), "Oa" (rxvt's Ctrl-Up).
// Sequences that are no key give "".
std::string keyFromEscapeSequence(std::string_view seq);

// Where the decoder reads from: bytes 0..255 as they come, or a curses key code above 255.
class KeySource {
public:
    static constexpr int kNone = -1;
    virtual ~KeySource() = default;
    // The next code, waiting up to waitMs milliseconds for it; kNone when nothing came.
    virtual int next(int waitMs) = 0;
    // Gives a code back; the next call of next() returns it first.
    virtual void pushBack(int code) = 0;
    // The curses name of a code above 255 ("KEY_UP", "kUP5", "KEY_RESIZE").
    virtual std::string nameOf(int code) = 0;
};

struct KeyEvent {
    enum Kind { None, Key, Resize } kind = None;
    std::string key;  // the poll result when kind is Key
};

// How long the rest of a sequence may take to arrive once its first bytes are in.
constexpr int kSequenceWaitMs = 30;

// Reads one key, skipping input that is no key (unknown sequences, focus reports). An Esc
// followed at once by a letter or digit is Alt with that key; any other escape sequence is
// taken whole, so that it never reaches the program as Esc and letters. Typed UTF-8 becomes
// its code page 437 byte.
KeyEvent readKeyEvent(KeySource& in);

}  // namespace lume
