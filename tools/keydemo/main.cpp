// keydemo: shows on a real terminal that the console's glyphs, colours, cursor and keys are
// right. It draws box and block characters in every colour and names each key pressed with
// the bytes the programs' keyboard poll returns for it. Esc twice or q leaves.
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>

#include "lib/command_line.h"
#include "platform/cp437.h"
#include "platform/terminal/terminal_console.h"

namespace {

using lume::Cell;
using lume::Screen;

// The text is converted before it is placed, so a column is one character and not one UTF-8 byte:
// the three bytes of a line-drawing sign fill a single cell.
void put(Screen& s, int row, int col, std::string_view utf8, std::uint8_t attr) {
    for (char c : lume::utf8ToCp437(utf8)) s.set(row, col++, Cell{static_cast<std::uint8_t>(c), attr});
}

void fill(Screen& s, int row, int col, int width, std::uint8_t attr) {
    for (int c = col; c < col + width; ++c) s.set(row, c, Cell{' ', attr});
}

// The sides stop one cell short of each end, and the four corners are put last on cells the loops
// left alone.
void box(Screen& s, int top, int left, int bottom, int right, bool dbl, std::uint8_t attr) {
    const char* h = dbl ? "═" : "─";
    const char* v = dbl ? "║" : "│";
    for (int c = left + 1; c < right; ++c) {
        put(s, top, c, h, attr);
        put(s, bottom, c, h, attr);
    }
    for (int r = top + 1; r < bottom; ++r) {
        put(s, r, left, v, attr);
        put(s, r, right, v, attr);
    }
    put(s, top, left, dbl ? "╔" : "┌", attr);
    put(s, top, right, dbl ? "╗" : "┐", attr);
    put(s, bottom, left, dbl ? "╚" : "└", attr);
    put(s, bottom, right, dbl ? "╝" : "┘", attr);
}

std::string hexBytes(const std::string& k) {
    std::string out;
    // Room for two hex digits, the blank and the closing NUL.
    char buf[4];
    // Taken as unsigned char because a negative char would widen to an int with leading F digits,
    // and the small buffer would then cut off the digits that matter.
    for (unsigned char c : k) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    // Drops the blank after the last byte; an empty key has none to drop.
    if (!out.empty()) out.pop_back();
    return out;
}

constexpr std::uint8_t kFrame = 0x1F, kBody = 0x17, kTitle = 0x1E, kKey = 0x1A;

void drawStatic(Screen& s) {
    s.clear(kBody);
    box(s, 1, 1, 25, 80, true, kFrame);
    put(s, 1, 30, " Lumenbrook key demo ", kTitle);
    put(s, 3, 3, "Glyphs: ═ ║ ╔ ╗ ╚ ╝ ╠ ╣ ╦ ╩ ╬  ─ │ ┌ ┐ └ ┘ ├ ┤ ┬ ┴ ┼  ▓ ▒ ░ █ ▄ ▀ ◄ ► ▲ ▼", kBody);
    put(s, 4, 3, "Text:   é ü ß ñ ½ ° ± ≥ π Σ ☺ ♪ ♥ ■ ∙", kBody);

    // Every attribute with blink off: 16 foregrounds on 8 backgrounds, each named in hex.
    box(s, 5, 3, 14, 54, false, kBody);
    put(s, 5, 5, " 16 foregrounds on 8 backgrounds ", kBody);
    // Each cell shows its own attribute, background in the high digit and foreground in the low
    // one: bg 1 and fg 14 give 1E, drawn at row 7, columns 47 and 48.
    for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 16; ++fg) {
            auto attr = static_cast<std::uint8_t>(bg << 4 | fg);
            char name[4];
            std::snprintf(name, sizeof name, "%02X", attr);
            put(s, 6 + bg, 5 + fg * 3, name, attr);
            // The third column of each step takes the same attribute, so a background runs on as
            // an unbroken band.
            put(s, 6 + bg, 7 + fg * 3, " ", attr);
        }
    }
    box(s, 5, 56, 14, 78, false, kBody);
    put(s, 5, 58, " monochrome bytes ", kBody);
    const struct {
        std::uint8_t attr;
        const char* text;
    } mono[] = {{0x07, "07 normal"}, {0x0F, "0F bright"}, {0x70, "70 reverse"},
                {0x01, "01 underline"}, {0x00, "00 invisible"}, {0x87, "87 blink"},
                {0xCE, "CE blink yellow"}};
    int row = 6;
    for (const auto& m : mono) {
        // The strip is laid in 07 first, so that a sample's own attribute covers just its text and
        // can be compared with normal cells beside it.
        fill(s, row, 58, 19, 0x07);
        put(s, row, 58, m.text, m.attr);
        ++row;
    }
    put(s, 15, 3, "Blocks: ", kBody);
    put(s, 15, 11, "░░░░▒▒▒▒▓▓▓▓████", 0x1B);
    put(s, 15, 28, "◄►", 0x1C);
    put(s, 15, 31, "◄ ► ▲ ▼", 0x4E);

    put(s, 23, 3, "Press keys to see them decoded. Insert: cursor shape, F2: cursor on/off.", kBody);
    put(s, 24, 3, "Esc twice or q leaves.", kBody);
}

void drawKey(Screen& s, const std::string& k, std::deque<std::string>& history) {
    std::string line = "Key: " + lume::key::name(k);
    // resize pads a short part and cuts a long one. The bytes therefore begin at the same column
    // in each row, and the finished line has exactly the 76 characters that the drawing loop below
    // indexes.
    line.resize(30, ' ');
    line += "Bytes: " + hexBytes(k);
    line.resize(76, ' ');
    history.push_front(line);
    while (history.size() > 4) history.pop_back();
    // The newest key is at the front, on row 17 in the highlight colour; older ones move down as
    // far as row 20.
    for (std::size_t i = 0; i < history.size(); ++i) {
        // key::name gives ASCII (or a CP437 byte for a typed character), so it goes in as is.
        int r = 17 + static_cast<int>(i);
        for (int c = 0; c < 76; ++c)
            s.set(r, 3 + c, Cell{static_cast<std::uint8_t>(history[i][c]), i == 0 ? kKey : kBody});
    }
}

void drawCursor(Screen& s) {
    auto& cur = s.cursor;
    std::string text = "Cursor: ";
    // A start line below 5 counts as a block, the same limit the Insert key uses in main, so the
    // label and the toggle agree.
    text += !cur.visible ? "hidden" : cur.start < 5 ? "block" : "underline";
    text += " (scan lines " + std::to_string(cur.start) + " to " + std::to_string(cur.stop) + ")";
    // The fixed width wipes what a longer earlier text left behind.
    text.resize(40, ' ');
    put(s, 16, 3, text, kBody);
}

}  // namespace

int main(int argc, char** argv) {
    const lume::CommandLine line = lume::parseCommandLine(argc, argv, {}, "keydemo", "usage: keydemo   (Esc twice or q leaves)");
    if (line.exitStatus >= 0) return lume::endCommandLine(line);
    if (!line.operands.empty()) {
        std::fputs("keydemo: takes no arguments\n", stderr);
        return 2;
    }
    std::string error;
    auto con = lume::TerminalConsole::open({}, &error);
    if (!con) {
        std::fprintf(stderr, "keydemo: %s\n", error.c_str());
        return 1;
    }
    // A reference into the console: it must not be used once con is reset.
    Screen& s = con->screen();
    drawStatic(s);
    s.cursor = {22, 4, true, 6, 7};
    drawCursor(s);
    put(s, 17, 3, "Key: (none yet)", kKey);

    std::deque<std::string> history;
    std::string previous;
    for (;;) {
        std::string k = con->waitKey(1000);
        // No key came in this wait. The loop goes round without touching `previous`, so a pause
        // between two Escs does not part them, while another key does.
        if (k.empty()) continue;
        drawKey(s, k, history);
        if (k == lume::key::Insert) {
            bool block = s.cursor.start < 5;
            s.cursor.start = block ? 6 : 0;
            s.cursor.stop = 7;
        } else if (k == lume::key::F(2)) {
            s.cursor.visible = !s.cursor.visible;
        }
        // Redrawn after the switches above, so that the line shows the new state.
        drawCursor(s);
        if (k == "q" || (k == lume::key::Esc && previous == lume::key::Esc)) break;
        previous = k;
    }
    con.reset();
    return 0;
}
