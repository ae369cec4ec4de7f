#include "platform/terminal/key_decode.h"

#include <cstddef>

#include "platform/console.h"
#include "platform/cp437.h"

namespace lume {
namespace {

// The keys that terminals report with modifiers, in the order of the scan code tables below.
enum class Base { None, Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, F, ShiftTab, Centre };

struct Mods {
    bool shift = false, alt = false, ctrl = false;
};

// The xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
Mods modsFromParam(int m) {
    if (m < 2 || m > 16) return {};
    int bits = m - 1;
    return {(bits & 1) != 0, (bits & (2 | 8)) != 0, (bits & 4) != 0};
}

// Scan codes of the enhanced keyboard for Up, Down, Left, Right, Home, End, PgUp, PgDn,
// Insert, Delete; Shift leaves them as they are.
constexpr int kPlainScan[10] = {72, 80, 75, 77, 71, 79, 73, 81, 82, 83};
constexpr int kCtrlScan[10] = {141, 145, 115, 116, 119, 117, 132, 118, 146, 147};
constexpr int kAltScan[10] = {152, 160, 155, 157, 151, 159, 153, 161, 162, 163};

std::string withMods(Base b, int fn, Mods m) {
    switch (b) {
    case Base::None:
    case Base::Centre:
        return "";
    case Base::ShiftTab:
        return key::ShiftTab;
    case Base::F:
        if (fn >= 1 && fn <= 10) {
            if (m.ctrl) return key::CtrlF(fn);
            if (m.alt) return key::AltF(fn);
            if (m.shift) return key::ShiftF(fn);
            return key::F(fn);
        }
        if (fn == 11 || fn == 12) {
            int i = fn - 11;  // F11 133, Shift 135, Ctrl 137, Alt 139
            if (m.ctrl) return key::ext(137 + i);
            if (m.alt) return key::ext(139 + i);
            if (m.shift) return key::ext(135 + i);
            return key::ext(133 + i);
        }
        return "";
    default: {
        int i = static_cast<int>(b) - static_cast<int>(Base::Up);
        if (m.ctrl) return key::ext(kCtrlScan[i]);
        if (m.alt) return key::ext(kAltScan[i]);
        return key::ext(kPlainScan[i]);
    }
    }
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Digits only, within a sane range; -1 otherwise.
int parseNumber(std::string_view s) {
    if (s.empty() || s.size() > 4) return -1;
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The F number of a "CSI n ~" key in the VT220 numbering that xterm, rxvt and the Linux
// console share (the gaps at 16 and 22 are real).
int functionKeyOfTilde(int n) {
    if (n >= 11 && n <= 15) return n - 10;
    if (n >= 17 && n <= 21) return n - 11;
    if (n == 23 || n == 24) return n - 12;
    return 0;
}

Base editKeyOfTilde(int n) {
    switch (n) {
    case 1: case 7: return Base::Home;  // 1 is the VT220 Find key, 7 rxvt's Home
    case 2: return Base::Ins;
    case 3: return Base::Del;
    case 4: case 8: return Base::End;   // 4 is the VT220 Select key, 8 rxvt's End
    case 5: return Base::PgUp;
    case 6: return Base::PgDn;
    default: return Base::None;
    }
}

Base cursorKeyOfFinal(char f) {
    switch (f) {
    case 'A': return Base::Up;
    case 'B': return Base::Down;
    case 'C': return Base::Right;
    case 'D': return Base::Left;
    case 'H': return Base::Home;
    case 'F': return Base::End;
    case 'E': case 'G': return Base::Centre;
    case 'Z': return Base::ShiftTab;
    default: return Base::None;
    }
}

// The keypad in application mode sends SS3 and a letter for each key.
char keypadCharOfSs3(char f) {
    if (f >= 'p' && f <= 'y') return static_cast<char>('0' + (f - 'p'));
    switch (f) {
    case 'j': return '*';
    case 'k': return '+';
    case 'l': return ',';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    case 'X': return '=';
    case 'M': return '\r';
    default: return 0;
    }
}

std::string altOf(int c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return key::Alt(static_cast<char>(c));
    if (c >= '1' && c <= '9') return key::ext(120 + (c - '1'));  // Alt-1 .. Alt-9
    if (c == '0') return key::ext(129);
    return "";
}

bool isContinuation(int c) { return c >= 0x80 && c <= 0xBF; }

KeyEvent keyEvent(std::string k) { return {KeyEvent::Key, std::move(k)}; }

// One typed character whose first byte c is at or above 0x80.
KeyEvent readUtf8(KeySource& in, int c) {
    int len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 1;
    std::string bytes(1, static_cast<char>(c));
    while (static_cast<int>(bytes.size()) < len) {
        int n = in.next(kSequenceWaitMs);
        if (!isContinuation(n)) {
            // Not UTF-8 after all: the first byte is taken as CP437 and the rest is read again.
            if (n != KeySource::kNone) in.pushBack(n);
            for (std::size_t i = bytes.size(); i-- > 1;) in.pushBack(static_cast<unsigned char>(bytes[i]));
            return keyEvent(std::string(1, static_cast<char>(c)));
        }
        bytes += static_cast<char>(n);
    }
    if (len == 1) return keyEvent(bytes);
    std::string cp = utf8ToCp437(bytes);
    auto b = cp.empty() ? 0 : static_cast<unsigned char>(cp[0]);
    // The glyphs of the control codes (☺, ♪, ⌂ ...) must not arrive as Ctrl keys or as DEL.
    if (cp.size() != 1 || b < 0x20 || b == 0x7F || b == '?') return keyEvent(key::NotInCodePage);
    return keyEvent(cp);
}

// What follows an Esc. An empty key means a sequence that is no key: it is dropped whole.
KeyEvent readAfterEsc(KeySource& in) {
    int n = in.next(0);
    if (n == KeySource::kNone) return keyEvent(key::Esc);
    if (n == '[' || n == 'O') {
        std::string seq(1, static_cast<char>(n));
        int c = in.next(kSequenceWaitMs);
        if (c == KeySource::kNone) {
            if (n == 'O') return keyEvent(key::Alt('O'));
            in.pushBack(n);
            return keyEvent(key::Esc);
        }
        if (n == '[' && c == '[') {  // the Linux console's F1..F5: Esc [ [ A..E
            seq += '[';
            c = in.next(kSequenceWaitMs);
        }
        // Parameters and intermediates up to the final byte, bounded; an Esc or a curses code
        // inside means the sequence broke off, and what came after it is read again.
        while (c != KeySource::kNone && seq.size() < 24) {
            if (c > 255 || c == 27 || c < 0x20) {
                in.pushBack(c);
                break;
            }
            seq += static_cast<char>(c);
            if (c >= 0x40 && c <= 0x7E && seq.size() > 1) break;
            c = in.next(kSequenceWaitMs);
        }
        return keyEvent(keyFromEscapeSequence(seq));
    }
    std::string alt = n <= 255 ? altOf(n) : "";
    if (!alt.empty()) return keyEvent(alt);
    in.pushBack(n);
    return keyEvent(key::Esc);
}

}  // namespace

std::string keyFromCursesName(std::string_view name) {
    struct Named {
        const char* name;
        Base base;
    };
    static const Named named[] = {
        {"KEY_UP", Base::Up},       {"KEY_DOWN", Base::Down},     {"KEY_LEFT", Base::Left},
        {"KEY_RIGHT", Base::Right}, {"KEY_HOME", Base::Home},     {"KEY_END", Base::End},
        {"KEY_PPAGE", Base::PgUp},  {"KEY_NPAGE", Base::PgDn},    {"KEY_IC", Base::Ins},
        {"KEY_DC", Base::Del},      {"KEY_BTAB", Base::ShiftTab}, {"KEY_FIND", Base::Home},
        {"KEY_SELECT", Base::End},  {"KEY_A1", Base::Home},       {"KEY_A3", Base::PgUp},
        {"KEY_B2", Base::Centre},   {"KEY_C1", Base::End},        {"KEY_C3", Base::PgDn},
        // The shifted keys curses names itself read as the plain ones, as Shift did on the PC.
        {"KEY_SR", Base::Up},       {"KEY_SF", Base::Down},       {"KEY_SLEFT", Base::Left},
        {"KEY_SRIGHT", Base::Right}, {"KEY_SHOME", Base::Home},   {"KEY_SEND", Base::End},
        {"KEY_SPREVIOUS", Base::PgUp}, {"KEY_SNEXT", Base::PgDn}, {"KEY_SIC", Base::Ins},
        {"KEY_SDC", Base::Del}};
    for (const auto& n : named)
        if (name == n.name) return withMods(n.base, 0, {});
    if (name == "KEY_BACKSPACE") return key::Backspace;
    if (name == "KEY_ENTER") return key::Enter;

    // KEY_F(n): xterm numbers the modified function keys in blocks of twelve.
    if (startsWith(name, "KEY_F(") && name.size() > 7 && name.back() == ')') {
        int n = parseNumber(name.substr(6, name.size() - 7));
        if (n < 1 || n > 63) return "";
        int block = (n - 1) / 12, fn = (n - 1) % 12 + 1;
        static const Mods blocks[6] = {{}, {true, false, false}, {false, false, true},
                                       {true, false, true}, {false, true, false}, {true, true, false}};
        return withMods(Base::F, fn, blocks[block]);
    }

    // Extended names of the terminal description: kUP5 is Up with modifier parameter 5.
    struct Ext {
        const char* prefix;
        Base base;
    };
    static const Ext ext[] = {{"kUP", Base::Up},   {"kDN", Base::Down},  {"kLFT", Base::Left},
                              {"kRIT", Base::Right}, {"kHOM", Base::Home}, {"kEND", Base::End},
                              {"kPRV", Base::PgUp}, {"kNXT", Base::PgDn}, {"kIC", Base::Ins},
                              {"kDC", Base::Del}};
    for (const auto& e : ext) {
        if (!startsWith(name, e.prefix)) continue;
        std::string_view rest = name.substr(std::char_traits<char>::length(e.prefix));
        if (rest.empty()) return withMods(e.base, 0, {true, false, false});  // kUP is Shift-Up
        int m = parseNumber(rest);
        if (m < 2 || m > 16) continue;
        return withMods(e.base, 0, modsFromParam(m));
    }
    return "";
}

std::string keyFromEscapeSequence(std::string_view seq) {
    if (seq.size() < 2 || (seq[0] != '[' && seq[0] != 'O')) return "";
    bool ss3 = seq[0] == 'O';
    if (seq.size() == 3 && seq[1] == '[') {  // Linux console F1..F5
        char f = seq[2];
        return f >= 'A' && f <= 'E' ? withMods(Base::F, f - 'A' + 1, {}) : "";
    }
    char final = seq.back();
    std::string_view params = seq.substr(1, seq.size() - 2);
    for (char c : params)
        if ((c < '0' || c > '9') && c != ';') return "";  // private or mouse reports: no key
    // At most two parameters; an empty one is -1 (its default).
    int p[2] = {-1, -1};
    int count = 0;
    if (!params.empty()) {
        for (std::size_t start = 0;;) {
            std::size_t end = params.find(';', start);
            if (end == std::string_view::npos) end = params.size();
            if (count == 2) return "";
            p[count++] = end > start ? parseNumber(params.substr(start, end - start)) : -1;
            if (end == params.size()) break;
            start = end + 1;
        }
    }
    int first = p[0], modParam = p[1];
    // Old xterms put the modifier as the only parameter of SS3: Esc O 5 P is Ctrl-F1.
    if (ss3 && count == 1) modParam = first;
    Mods mods = modsFromParam(modParam);

    if (ss3 && count == 0) {
        if (char k = keypadCharOfSs3(final)) return std::string(1, k);
        if (final >= 'a' && final <= 'd') {  // rxvt: Esc O a is Ctrl-Up
            static const Base arrows[4] = {Base::Up, Base::Down, Base::Right, Base::Left};
            return withMods(arrows[final - 'a'], 0, {false, false, true});
        }
    }
    if (!ss3 && count == 0 && final >= 'a' && final <= 'd') {  // rxvt: Esc [ a is Shift-Up
        static const Base arrows[4] = {Base::Up, Base::Down, Base::Right, Base::Left};
        return withMods(arrows[final - 'a'], 0, {true, false, false});
    }
    // CSI 1 ; m A and friends: the first parameter must be 1 (or left out).
    bool firstIsOne = first == 1 || first == -1;
    if (final >= 'P' && final <= 'S') {
        if (ss3 || (count > 0 && firstIsOne)) return withMods(Base::F, final - 'P' + 1, mods);
        return "";
    }
    if (Base b = cursorKeyOfFinal(final); b != Base::None) {
        if (b == Base::ShiftTab) return ss3 ? "" : key::ShiftTab;
        if (ss3 || count == 0 || firstIsOne) return withMods(b, 0, mods);
        return "";
    }
    if (ss3) return "";
    // CSI n ~, and rxvt's CSI n ^ (Ctrl), CSI n $ (Shift), CSI n @ (Ctrl-Shift).
    if (final == '~' || final == '^' || final == '$' || final == '@') {
        if (count == 0) return "";
        if (final == '^') mods = {false, false, true};
        if (final == '$') mods = {true, false, false};
        if (final == '@') mods = {true, false, true};
        if (int fn = functionKeyOfTilde(first)) return withMods(Base::F, fn, mods);
        return withMods(editKeyOfTilde(first), 0, mods);
    }
    return "";
}

KeyEvent readKeyEvent(KeySource& in) {
    // Input that is no key is dropped; a flood of it still ends the poll after a bound.
    for (int dropped = 0; dropped < 64; ++dropped) {
        int c = in.next(0);
        if (c == KeySource::kNone) return {};
        KeyEvent ev;
        if (c > 255) {
            std::string name = in.nameOf(c);
            if (name == "KEY_RESIZE") return {KeyEvent::Resize, ""};
            ev = keyEvent(keyFromCursesName(name));
        } else if (c == 27) {
            ev = readAfterEsc(in);
        } else if (c == 0) {
            ev = keyEvent(key::ext(3));  // Ctrl-@ gave the extended code 3 on the PC
        } else if (c >= 0x80) {
            ev = readUtf8(in, c);
        } else {
            ev = keyEvent(std::string(1, static_cast<char>(c)));
        }
        if (!ev.key.empty()) return ev;
    }
    return {};
}

}  // namespace lume
