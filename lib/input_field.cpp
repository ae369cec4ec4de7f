// The input field of the field engine: set-up, the key loop with its twenty edit actions, the
// ending with the returned text and its numeric values, the clock and the Abort prompt.
#include <algorithm>
#include <cmath>

#include "lib/engine.h"
#include "lib/lowlevel.h"
#include "platform/files/numbers.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace lume::engine {
namespace {

constexpr std::size_t kBuffer = 81;
// How long one wait for a key lasts before the loop looks at the clock again.
constexpr int kWaitMs = 100;
constexpr char kEnter = 13;

enum class Outcome { Continue, End, Leave };

Str rtrim(Str s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

struct Field {
    SharedBlock& b;
    Console& con;
    int row, col, len;
    char kind;            // position 1 of the format code
    Int fieldColour;
    bool autoAccept;
    bool sixSeven;        // zexit was negative on entry: actions 17 and 18 give 6 and 7
    int idx = 1;          // cursor index in the field, from 1

    Screen& screen() { return con.screen(); }
    bool capitals() const { return kind == 'C' || kind == 'M' || kind == 'H'; }
    bool silent() const { return kind == 'H' || kind == 'h'; }

    void redraw() {
        if (len > 0) write(row, col, b.zbuf.substr(0, static_cast<std::size_t>(len)), fieldColour);
    }
    // Removes the character under the cursor; the rest moves left and a blank comes in.
    void removeAtCursor() {
        auto at = static_cast<std::size_t>(idx - 1);
        if (at < kBuffer) {
            std::move(b.zbuf.begin() + static_cast<long>(at) + 1, b.zbuf.end(), b.zbuf.begin() + static_cast<long>(at));
            b.zbuf.back() = ' ';
        }
    }
    Outcome endWith(int code) {
        b.zexit = static_cast<Int>(code);
        return Outcome::End;
    }

    Outcome type(char c) {
        if (idx > len) {
            warn(b);
            return Outcome::Continue;
        }
        if (capitals() && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        auto at = static_cast<std::size_t>(idx - 1);
        if (b.zovr == 0) {
            // The buffer keeps its 81 places: the last character drops off.
            std::move_backward(b.zbuf.begin() + static_cast<long>(at), b.zbuf.end() - 1, b.zbuf.end());
            b.zbuf[at] = c;
        } else {
            b.zbuf[at] = c;
        }
        if (!silent()) redraw();
        ++idx;
        if (autoAccept && idx > len) return Outcome::End;
        return Outcome::Continue;
    }

    Outcome action(int n) {
        switch (n) {
        case 1:
            if (idx == 1) { warn(b); break; }
            removeAtCursor();
            redraw();
            --idx;
            break;
        case 2:
            if (len == 1) return endWith(2);
            if (kind == 'M') return Outcome::Leave;
            if (idx == 1) { warn(b); break; }
            --idx;
            break;
        case 3:
            idx = 1;
            break;
        case 4:
            if (idx > len) return Outcome::End;
            for (std::size_t k = static_cast<std::size_t>(len); k < kBuffer; ++k) b.zbuf[k] = ' ';
            redraw();
            idx = len + 1;
            break;
        case 5:
            if (len == 1) return endWith(3);
            if (kind == 'M') return Outcome::Leave;
            if (idx > len) { warn(b); break; }
            ++idx;
            break;
        case 6: {
            if (len == 1) break;
            auto& cur = screen().cursor;
            int r = cur.row, c = cur.col;
            b.zovr = b.zovr == 0 ? 1 : 0;
            drawInsertIndicator(b);
            cur.row = r;
            cur.col = c;
            break;
        }
        case 7: return endWith(3);
        case 8: return endWith(1);
        case 9: return endWith(4);
        case 10: return endWith(5);
        case 11:
            b.zbuf.assign(kBuffer, ' ');
            redraw();
            idx = 1;
            break;
        case 12: return endWith(2);
        case 13: return endWith(8);
        case 14: return endWith(9);
        case 15:
            if (idx > len) { warn(b); break; }
            removeAtCursor();
            redraw();
            break;
        case 16:
            abortPrompt();
            break;
        case 17: return endWith(sixSeven ? 6 : 2);
        case 18: return endWith(sixSeven ? 7 : 3);
        case 19: return endWith(10);
        case 20: return endWith(11);
        default: break;
        }
        return Outcome::Continue;
    }

    // The edit action whose key string holds the key, the lowest-numbered first; 0 for none.
    int actionOf(const Str& k) const {
        for (int n = 1; n <= 20; ++n)
            if (b.zkey[static_cast<std::size_t>(n - 1)].find(k) != Str::npos) return n;
        return 0;
    }

    void runClock() {
        SYSTIME(b.ztime);
        Str now = b.ztime.substr(0, 8);
        // The clock text changes every second; comparing for a change rather than for a later
        // time keeps it running past midnight.
        if (now == state().lastClock) return;
        CursorState saved = screen().cursor;
        write(b.ztpos / 100, b.ztpos % 100, now, colour(b, 1));
        screen().cursor = saved;
        state().lastClock = now;
    }

    // A line typed with echo at row, col, kept within the row.
    Str readLineAt(int r, int c, Int attr) {
        Str line;
        for (;;) {
            screen().cursor.row = r;
            screen().cursor.col = c + static_cast<int>(line.size());
            std::string k = con.waitKey(kWaitMs);
            if (k.empty()) continue;
            if (k == "\r" || k == "\n") return line;
            if (k == "\b" || k == "\x7f") {
                if (!line.empty()) {
                    line.pop_back();
                    write(r, c + static_cast<int>(line.size()), " ", attr);
                }
                continue;
            }
            if (k.size() != 1 || static_cast<unsigned char>(k[0]) < 32) continue;
            if (c + static_cast<int>(line.size()) > 80) continue;
            write(r, c + static_cast<int>(line.size()), k, attr);
            line += k;
        }
    }

    void abortPrompt() {
        CursorState saved = screen().cursor;
        write(1, 41, "Abort Program [Y/N/S/D/*]:", colour(b, 4));
        warn(b);
        screen().cursor.row = 1;
        screen().cursor.col = 68;
        screen().cursor.visible = true;
        std::string k;
        while (k.empty()) k = con.waitKey(kWaitMs);
        write(1, 41, Str(28, ' '), colour(b, 1));
        char c = k[0] == '\0' && k.size() > 1 ? '\0' : k[0];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == '*') {
            state().autoEnter = true;
        } else if (c == 'D') {
            debugPrompt();
        } else if (c != 'N') {
            // The answer is echoed where it was typed; the backspace after it leaves the cursor there.
            write(1, 68, Str(1, c), colour(b, 1));
            screen().cursor.col = 68;
            if (c == 'Y') platform().processes->endProgram(0, "");
            if (c == 'S')
                shellEscape();
            else
                warn(b);
        }
        screen().cursor = saved;
    }

    void debugPrompt() {
        write(1, 41, "Debug A-Z: ", colour(b, 4));
        Str line = readLineAt(1, 52, colour(b, 4));
        write(1, 41, Str(28, ' '), colour(b, 1));
        UPS(line);
        for (int i = 0; i < 26; ++i) b.dbgsw[static_cast<std::size_t>(i)] = line.find(static_cast<char>('A' + i)) != Str::npos;
    }

    void shellEscape() {
        b.z0 = 101;
        b.zlen = 2580;
        openWindow(b);
        screen().clear(0x07);
        platform().processes->runShell();
        closeWindow(b);
    }

    void finish() {
        Str z = b.zbuf.substr(0, static_cast<std::size_t>(idx - 1));
        if (z.empty()) z = rtrim(b.zinit);
        if (static_cast<int>(z.size()) > len) z.resize(static_cast<std::size_t>(len));
        b.z = z;
        write(row, col, z, fieldColour);
        hideCursor();
        clearInsertIndicator(b);
        b.ztpos = 0;

        b.zint = 0;
        b.znum = 0;
        b.zsng = 0;
        if (z.size() < 16) b.znum = numberFromText(z);
        if (b.znum < 999999 && z.size() < 9 && std::fabs(b.znum) <= 3.4e38) b.zsng = static_cast<Sng>(b.znum);
        if (b.znum < 32767 && z.size() < 6) {
            double r = roundHalfUp(b.znum);
            if (r >= -32768) b.zint = static_cast<Int>(r);
        }
    }
};

}  // namespace

void inputField(SharedBlock& b, bool sixSeven) {
    Console& con = *platform().console;
    const Str& code = b.z2;
    b.zexit = 0;
    b.zesc = 0;
    bool autoAccept = false;
    if (b.zlen <= 0) {
        b.zlen = static_cast<Int>(-b.zlen);
        autoAccept = true;
    }
    Field f{b, con, b.z0 / 100, b.z0 % 100, b.zlen, code[0], colourOf(b, code[9]), autoAccept, sixSeven};
    if (f.len > 80) f.len = 80;  // the buffer holds one screen row and one more place

    if (f.len != 1) drawInsertIndicator(b);
    if (code[2] != '0') {
        con.screen().cursor.row = f.row;
        con.screen().cursor.col = f.col;
    }
    Str shown = b.zinit;
    shown.resize(static_cast<std::size_t>(f.len), ' ');
    if (f.len > 0) write(f.row, f.col, shown, f.fieldColour);
    b.z.clear();
    b.zbuf = b.zinit.substr(0, kBuffer);
    b.zbuf.resize(kBuffer, ' ');

    for (;;) {
        if (b.ztpos > 0) f.runClock();
        Screen& s = con.screen();
        s.cursor.row = f.row;
        s.cursor.col = f.col + f.idx - 1;
        showCursor(b);

        std::string k;
        if (state().autoEnter) {
            k = con.pollKey();
            if (k.empty())
                k = Str(1, kEnter);
            else
                state().autoEnter = false;
        } else {
            k = con.waitKey(kWaitMs);
            if (k.empty()) continue;
        }

        int codeOfKey;
        if (k.size() >= 2 && k[0] == '\0') {
            codeOfKey = static_cast<unsigned char>(k[1]);
            k = Str(1, '\x80') + k[1];
        } else {
            k = k.substr(0, 1);
            codeOfKey = static_cast<unsigned char>(k[0]);
        }
        b.zkeyin = k;

        Outcome out = Outcome::Continue;
        bool extended = k.size() == 2;
        if (!extended && ((codeOfKey >= 32 && codeOfKey <= 126) || codeOfKey >= 128)) {
            // The letters and signs of the code page above 127 (é, Ç, ñ, ½, °) are typed like
            // any other; they are never looked up in the key table, where an extended key's
            // strings begin with character 128 and would take Ç for an edit key.
            out = f.type(k[0]);
        } else if (extended && codeOfKey == 0) {
            warn(b);  // a character the code page does not have
        } else if (!extended && codeOfKey == 13) {
            out = Outcome::End;
        } else if (!extended && codeOfKey == 27) {
            b.zesc = 1;
            out = Outcome::End;
        } else if (int n = f.actionOf(k); n != 0) {
            out = f.action(n);
        } else if (extended && ((codeOfKey >= 59 && codeOfKey <= 68) || (codeOfKey >= 84 && codeOfKey <= 113))) {
            out = Outcome::End;
        }
        if (out == Outcome::Leave) return;
        if (out == Outcome::End) {
            f.finish();
            return;
        }
    }
}

}  // namespace lume::engine
