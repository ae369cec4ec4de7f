// Code page 437: the character set of every text inside Lumenbrook. Texts are held as
// CP437 bytes; they become Unicode only where they leave the system (terminal, print
// files, command-line output) and Unicode becomes CP437 only where it enters.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace lume {

// The glyph a cell showing byte b displays, as the IBM PC draws it (0 shows as a blank).
char32_t cp437Glyph(std::uint8_t b);

// Appends the UTF-8 form of one code point.
void appendUtf8(std::string& out, char32_t cp);

// Text for a file or a command line: every byte becomes its glyph, except the layout
// controls tab, line feed, form feed and carriage return, which stay controls.
std::string cp437ToUtf8(std::string_view cp437);
// The same, appended to `out`: a caller converting many texts keeps one buffer.
void appendCp437AsUtf8(std::string& out, std::string_view cp437);

// UTF-8 typed or read from outside, back into CP437. Typographic quotes, dashes and the
// ellipsis, which the code page lacks, become their plain forms (' " - ...), as in the texts
// of Bibles and word processors ("LORD’s"); other characters without a CP437 form become '?';
// bytes that are not valid UTF-8 are taken as CP437 already.
std::string utf8ToCp437(std::string_view utf8);

// The UTF-8 sequence starting at s[at]: its code point and length; false (len 1) when the
// bytes there are not a whole UTF-8 sequence.
bool utf8At(std::string_view s, std::size_t at, char32_t& cp, std::size_t& len);

// The CP437 byte of a code point, or -1 when the code page has none.
int cp437FromUnicode(char32_t cp);

}  // namespace lume
