/*
 * Converts text between CP437 bytes and UTF-8, with one 256-entry glyph table behind both
 * directions. On the way out, runs of printable ASCII are copied whole and other bytes are looked
 * up and encoded one at a time. On the way in, each UTF-8 sequence is decoded to a code point and
 * searched for in a sorted reverse of the same table, with plain substitutes tried before '?'. The
 * tables are constant once built, so no call depends on an earlier one.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace lume {
namespace {

// Indexed by the byte itself, so the position of each entry is its meaning. Bytes 0 and 32 both
// show a blank, and byte 127 is the house U+2302, not the DEL control.
constexpr std::array<char32_t, 256> kGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,};

// Reverse table, sorted by code point, built once.
const std::array<std::pair<char32_t, std::uint8_t>, 256>& reverseTable() {
    // Built on the first call. Pairs sort by code point and then by byte, the order the binary
    // search in cp437FromUnicode relies on.
    static const auto table = [] {
        std::array<std::pair<char32_t, std::uint8_t>, 256> t{};
        for (int i = 0; i < 256; ++i) t[i] = {kGlyphs[i], static_cast<std::uint8_t>(i)};
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}

bool isLayoutControl(std::uint8_t b) { return b == '\t' || b == '\n' || b == '\f' || b == '\r'; }

}  // namespace

char32_t cp437Glyph(std::uint8_t b) { return kGlyphs[b]; }

// The lead byte carries the length and the top bits, each later byte six more bits: U+00E9 becomes
// C3 A9, U+2502 becomes E2 94 82. The glyph table stays below 0x10000, so its entries need three
// bytes at most.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {

// The bytes that are their own UTF-8: printable ASCII whose glyph is that character.
constexpr std::array<bool, 256> kOwnUtf8 = [] {
    std::array<bool, 256> t{};
    // Stops before 0x7F, whose glyph is U+2302 and takes three bytes in UTF-8.
    for (int b = 0x20; b < 0x7F; ++b) t[static_cast<std::size_t>(b)] = kGlyphs[static_cast<std::size_t>(b)] == static_cast<char32_t>(b);
    return t;
}();

}  // namespace

void appendCp437AsUtf8(std::string& out, std::string_view cp437) {
    for (std::size_t i = 0; i < cp437.size();) {
        // A run of printable ASCII (most of any text) is its own UTF-8.
        std::size_t end = i;
        while (end < cp437.size() && kOwnUtf8[static_cast<std::uint8_t>(cp437[end])]) ++end;
        // An empty run means the byte at i needs converting; the code below then consumes exactly
        // that one, so the loop always advances.
        if (end > i) {
            out.append(cp437.substr(i, end - i));
            i = end;
            continue;
        }
        const char c = cp437[i++];
        auto b = static_cast<std::uint8_t>(c);
        // These four have glyphs too (byte 13 is a music note), so the test must come before the
        // lookup or line ends would turn into symbols. Byte 0 goes out as U+0000, unlike
        // cp437Glyph, which gives a blank for it.
        if (isLayoutControl(b))
            out += c;
        else
            appendUtf8(out, b == 0 ? U'\0' : kGlyphs[b]);
    }
}

std::string cp437ToUtf8(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    appendCp437AsUtf8(out, cp437);
    return out;
}

int cp437FromUnicode(char32_t cp) {
    if (cp == 0) return 0;
    // Answering ASCII here also settles the space, which the table holds twice: a search would
    // find byte 0 first, not 32. 0x7F is left to the search, which has no entry for it and gives
    // -1.
    if (cp < 0x80 && cp >= 0x20 && cp != 0x7F) return static_cast<int>(cp);
    if (cp < 0x20) return static_cast<int>(cp);  // controls pass through as themselves
    const auto& t = reverseTable();
    // Byte 0 is the smallest second member, so the search lands on the first pair with this code
    // point, if there is one.
    auto it = std::lower_bound(t.begin(), t.end(), std::pair<char32_t, std::uint8_t>{cp, 0});
    if (it != t.end() && it->first == cp) return it->second;
    return -1;
}

bool utf8At(std::string_view in, std::size_t i, char32_t& cp, std::size_t& length) {
    length = 1;
    cp = 0;
    if (i >= in.size()) return false;
    auto b = static_cast<std::uint8_t>(in[i]);
    // The high bits of the lead byte give the length: 110 means 2, 1110 means 3, 11110 means 4. A
    // stray continuation byte gives 0 and is refused, as is a sequence running past the end of the
    // text.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + static_cast<std::size_t>(len) > in.size()) return false;
    // The mask drops the length bits, leaving 0x0F for three bytes. E2 80 99 starts as 2, grows to
    // 0x80 and ends as 0x2019.
    cp = len == 1 ? b : static_cast<char32_t>(b & (0xFF >> (len + 1)));
    for (int k = 1; k < len; ++k) {
        auto c = static_cast<std::uint8_t>(in[i + static_cast<std::size_t>(k)]);
        if ((c & 0xC0) != 0x80) {
            cp = 0;
            return false;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    length = static_cast<std::size_t>(len);
    return true;
}

namespace {

// The plain form of a character the code page lacks but prose is full of; nullptr for none.
const char* plainForm(char32_t cp) {
    switch (cp) {
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: return "'";
    case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: return "\"";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212: return "-";
    case 0x2026: return "...";
    default: return nullptr;
    }
}

}  // namespace

std::string utf8ToCp437(std::string_view in) {
    std::string out;
    // Enough for the whole result: no sequence yields more bytes than it had, and even "..."
    // replaces a three-byte character.
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        auto b = static_cast<std::uint8_t>(in[i]);
        char32_t cp = 0;
        std::size_t len = 1;
        // Only this one byte is passed through; decoding is tried again at the next, so a lone
        // CP437 byte does not spoil the UTF-8 after it.
        if (!utf8At(in, i, cp, len)) {  // not UTF-8: the byte is taken as CP437 already
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // DEL is kept as byte 127 here because cp437FromUnicode has no answer for it.
        int c = cp == 0x7F ? 0x7F : cp437FromUnicode(cp);
        const char* plain = c < 0 ? plainForm(cp) : nullptr;
        if (plain)
            out += plain;
        else
            out += c < 0 ? '?' : static_cast<char>(c);
        i += len;
    }
    return out;
}

}  // namespace lume
