/*
 * Turns key codes into readable names and back, and runs the trace lines, a simple teletype on the
 * cell screen. Trace output and typed input share one state, the cursor in screen_, whose rows and
 * columns count from 1. traceReadLine takes keys from waitKey, echoes them through traceWrite, and
 * both leave row changes to traceNewLine.
 */
#include "platform/console.h"

#include <cstdio>

namespace lume {

namespace key {

namespace {
// Scan codes of Alt+letter, in the order of the letters.
constexpr unsigned char kAltScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                        49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
}  // namespace

// Either case of a letter gives the same key: 'x' becomes 'X', entry 23 of the table, scan 45.
// Other characters give the empty string, which is also what a poll returns when no key waits.
std::string Alt(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    if (letter < 'A' || letter > 'Z') return "";
    return ext(kAltScan[letter - 'A']);
}

std::string name(std::string_view k) {
    if (k.empty()) return "(none)";
    if (k.size() == 2 && k[0] == '\0') {
        int s = static_cast<unsigned char>(k[1]);
        struct Named { int scan; const char* text; };
        static const Named named[] = {
            {72, "Up"}, {80, "Down"}, {75, "Left"}, {77, "Right"}, {71, "Home"}, {79, "End"},
            {73, "PgUp"}, {81, "PgDn"}, {82, "Insert"}, {83, "Delete"}, {15, "Shift-Tab"},
            {115, "Ctrl-Left"}, {116, "Ctrl-Right"}, {117, "Ctrl-End"}, {118, "Ctrl-PgDn"},
            {119, "Ctrl-Home"}, {132, "Ctrl-PgUp"}, {141, "Ctrl-Up"}, {145, "Ctrl-Down"}};
        for (const auto& n : named)
            if (n.scan == s) return n.text;
        char buf[32];
        // The function keys lie in four runs of ten, so the number is the distance from the run's
        // start: scan 60 is F2, scan 85 is Shift-F2.
        if (s >= 59 && s <= 68) { std::snprintf(buf, sizeof buf, "F%d", s - 58); return buf; }
        if (s >= 84 && s <= 93) { std::snprintf(buf, sizeof buf, "Shift-F%d", s - 83); return buf; }
        if (s >= 94 && s <= 103) { std::snprintf(buf, sizeof buf, "Ctrl-F%d", s - 93); return buf; }
        if (s >= 104 && s <= 113) { std::snprintf(buf, sizeof buf, "Alt-F%d", s - 103); return buf; }
        for (int i = 0; i < 26; ++i)
            if (kAltScan[i] == s) { std::snprintf(buf, sizeof buf, "Alt-%c", 'A' + i); return buf; }
        std::snprintf(buf, sizeof buf, "scan %d", s);
        return buf;
    }
    if (k.size() == 1) {
        auto c = static_cast<unsigned char>(k[0]);
        char buf[32];
        if (c == 27) return "Esc";
        if (c == 13) return "Enter";
        if (c == 9) return "Tab";
        if (c == 8) return "Backspace (8)";
        if (c == 127) return "Backspace (127)";
        // Adding '@' gives the letter, so 3 becomes Ctrl-C. Ctrl-H, Ctrl-I and Ctrl-M never get
        // here, as their codes 8, 9 and 13 were named above.
        if (c < 32) { std::snprintf(buf, sizeof buf, "Ctrl-%c", '@' + c); return buf; }
        std::snprintf(buf, sizeof buf, "'%c' (%d)", c < 128 ? c : '?', c);
        return buf;
    }
    return "(" + std::to_string(k.size()) + " bytes)";
}

}  // namespace key

void Console::traceNewLine() {
    auto& cur = screen_.cursor;
    cur.col = 1;
    // On the bottom row the text moves up instead of the cursor, so the row never passes
    // kScreenRows.
    if (cur.row >= kScreenRows) {
        screen_.scrollUp(1, 1, kScreenRows, kScreenCols, 1, 0x07);
        cur.row = kScreenRows;
    } else {
        ++cur.row;
    }
}

void Console::traceWrite(std::string_view text) {
    auto& cur = screen_.cursor;
    for (char c : text) {
        if (c == '\n') { traceNewLine(); continue; }
        if (c == '\r') { cur.col = 1; continue; }
        // The wrap waits for the next character, so the cursor may rest one column past the edge.
        // A line that exactly fills the row and then ends in a newline therefore takes one row,
        // not two.
        if (cur.col > kScreenCols) traceNewLine();
        // Trace lines never set a colour of their own: they appear in the display's plain one.
        screen_.set(cur.row, cur.col, Cell{static_cast<std::uint8_t>(c), 0x07});
        ++cur.col;
    }
}

std::string Console::traceReadLine() {
    std::string line;
    auto& cur = screen_.cursor;
    for (;;) {
        std::string k = waitKey(1000);
        // An empty result means only that the second ran out; the loop goes on until Enter.
        if (k.empty()) continue;
        if (k == "\r" || k == "\n") break;
        if (k == "\b" || k == "\x7f") {
            if (!line.empty()) {
                line.pop_back();
                if (cur.col > 1) --cur.col;
                screen_.set(cur.row, cur.col, Cell{' ', screen_.get(cur.row, cur.col).attr});
            }
            continue;
        }
        // Extended keys are two bytes long and control codes lie below 32, so neither enters the
        // line.
        if (k.size() != 1 || static_cast<unsigned char>(k[0]) < 32) continue;
        line += k;
        traceWrite(k);
    }
    traceNewLine();
    return line;
}

}  // namespace lume
