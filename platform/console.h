// The console: the cell screen shown on a terminal, the keyboard poll and the trace lines.
// Two implementations: the real terminal (ncursesw) and the headless console the tests drive.
#pragma once
#include <array>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace lume {

// Key results of a poll, as the old keyboard service gave them: "" when no key waits, one
// character for an ordinary key, or character 0 followed by the scan code for an extended key.
namespace key {
inline std::string ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }
inline const std::string Up = ext(72), Down = ext(80), Left = ext(75), Right = ext(77);
inline const std::string Home = ext(71), End = ext(79), PgUp = ext(73), PgDn = ext(81);
inline const std::string Insert = ext(82), Delete = ext(83), ShiftTab = ext(15);
inline const std::string CtrlLeft = ext(115), CtrlRight = ext(116), CtrlEnd = ext(117);
inline const std::string CtrlPgDn = ext(118), CtrlHome = ext(119), CtrlPgUp = ext(132);
inline const std::string CtrlUp = ext(141), CtrlDown = ext(145);
inline std::string F(int n) { return ext(58 + n); }        // F1..F10: 59..68
inline std::string ShiftF(int n) { return ext(83 + n); }   // 84..93
inline std::string CtrlF(int n) { return ext(93 + n); }    // 94..103
inline std::string AltF(int n) { return ext(103 + n); }    // 104..113
std::string Alt(char letter);                              // Alt+letter: its scan code
inline const std::string Esc = "\x1b", Enter = "\r", Tab = "\t", Backspace = "\b";
// A character typed that code page 437 cannot hold (or only as a control code): no key of
// the PC gave this code, so nothing is bound to it, and an input field refuses it aloud.
inline const std::string NotInCodePage = ext(0);
// A readable name of a poll result ("Up", "F1", "Alt-X", "'a'", "Ctrl-C", "Esc" ...).
std::string name(std::string_view k);
}  // namespace key

class Console {
public:
    virtual ~Console() = default;

    // The cells. Writing them shows nothing yet; the console sends what changed when it is
    // refreshed, which every key poll does first.
    Screen& screen() { return screen_; }
    const Screen& screen() const { return screen_; }

    virtual void refresh() = 0;
    // Returns at once: "" when no key waits.
    virtual std::string pollKey() = 0;
    // Waits up to ms milliseconds for a key; "" when none came.
    virtual std::string waitKey(int ms) = 0;
    // An audible signal without the sound device.
    virtual void bell() = 0;
    // Gives the terminal back in its original state (shell escape, hand-over, exit) and takes
    // it again, repainting the whole screen.
    virtual void suspend() = 0;
    virtual void resume() = 0;

    // Trace lines: text written at the cursor, running on to the next row and scrolling the
    // screen up at the bottom; a newline starts the next row.
    void traceWrite(std::string_view cp437);
    void traceNewLine();
    // A line typed at the cursor, echoed, with Backspace; Enter ends it (not echoed as text).
    std::string traceReadLine();

    // What the library's screen routines keep with the console they draw on, for as long as
    // it lives: the cells a window covers (saved by SCRNSAVE, put back by SCRNREST), whether
    // a window is open over them, the clock text last shown during input, and an Enter owed
    // to the next input field (the "*" answer of the Abort prompt). A console starts with
    // none, so a program, or a test, that gets a console of its own has nothing left over.
    struct EngineMarks {
        std::array<Cell, Screen::kCells> savedCells{};
        bool windowSaved = false;
        std::string lastClock;
        bool autoEnter = false;
    };
    EngineMarks& engineMarks() { return marks_; }

protected:
    Screen screen_;
    EngineMarks marks_;
};

}  // namespace lume
