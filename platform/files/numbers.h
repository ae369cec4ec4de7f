// Numbers as the group files hold them, and the rounding rules every caller shares.
//
// Integers: 2 bytes, signed, low byte first.
// Reals: the old binary format. A 4-byte real is three mantissa bytes (low byte first) and an
// exponent byte; an 8-byte real is seven mantissa bytes and an exponent byte. The top bit of
// the last mantissa byte is the sign; the value is 0.1mmm... in binary (an implied 1 after the
// point) times 2^(exponent - 128), and an exponent byte of 0 means zero. So a 4-byte real has
// 24 significant bits, an 8-byte real 56, both with the range 2^-128 <= |x| < 2^127.
//
// Every 4-byte real is exactly a double, and so is every double within the range once it has
// at most 24 (4-byte) or 56 (8-byte) significant bits. Conversions therefore work on double:
// - old -> double: 4-byte exact; 8-byte rounded to nearest, ties to even (56 -> 53 bits).
// - double -> old: rounded to nearest, ties to even (exact for 8-byte within the range);
//   a magnitude that rounds to 2^127 or more saturates to the largest real of that sign
//   (Overflow), infinities too; one below 2^-128 becomes zero (Underflow); NaN becomes zero.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace lume {

// ---- 2-byte integers ----
// Fewer than 2 bytes given: the missing high bytes read as 0. Inline: the checks read a few
// of every record of a group.
inline std::int16_t int16FromBytes(std::string_view bytes) {
    const unsigned low = bytes.size() > 0 ? static_cast<unsigned char>(bytes[0]) : 0u;
    const unsigned high = bytes.size() > 1 ? static_cast<unsigned char>(bytes[1]) : 0u;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
}
std::string int16ToBytes(std::int16_t v);
void putInt16(char* at, std::int16_t v);

// ---- old-format reals ----
enum class RealStatus {
    Exact,
    Rounded,    // the nearest value was taken
    Overflow,   // too large: the largest real of that sign was taken
    Underflow,  // too small: zero was taken
    NotANumber  // zero was taken
};

// Fewer bytes than the width given: the missing bytes read as 0 (a short field reads as zero
// once its exponent byte is missing).
double real4FromBytes(std::string_view bytes);
double real8FromBytes(std::string_view bytes, RealStatus* status = nullptr);

RealStatus putReal4(char* at, double v);
RealStatus putReal8(char* at, double v);
std::string real4ToBytes(double v, RealStatus* status = nullptr);
std::string real8ToBytes(double v, RealStatus* status = nullptr);

// The largest magnitudes each width holds, as doubles (the 8-byte one is rounded: it lies
// just below 2^127).
double largestReal4();
double largestReal8();

// ---- rounding ----
// To the nearest whole number, an exact half upward: floor(x + 0.5) computed exactly, so
// 28.5 -> 29, 2.5 -> 3, -2.5 -> -2, -2.6 -> -3, 0.49999999999999994 -> 0.
double roundHalfUp(double x);
// The same as an integer: saturated to the range of long long; NaN gives 0.
long long roundToInteger(double x);
// As the configuration record's reals are kept: multiply by 100, add 0.5, take the integer
// part (the floor), divide by 100 - done in double arithmetic.
double roundHundredths(double x);

// ---- centring ----
// Blanks in front of a text of `length` characters to centre it in `width`:
// (width - length) / 2 rounded half upward, never below 0.
int centrePadding(int length, int width);
// The start column (1-based) of a text centred on the 80-column screen: the same rounding,
// (80 - length) / 2, never below column 1. A text of 23 characters starts at column 29.
int centreColumn(int length);

// ---- text to number ----
// A text read as a number: leading blanks skipped, then an optional sign, digits, an
// optional point and digits, an optional exponent (E or D); whatever follows is ignored.
// A text that does not begin with a number reads as 0.
double numberFromText(std::string_view text);

}  // namespace lume
