/*
 * Converts numbers between doubles, the bytes of the group files and text, and holds the shared
 * rounding. Both real widths are written by encodeReal, which splits a double into mantissa and
 * exponent with frexp; the readers rebuild the value with ldexp. The integer, hundredths and
 * centring functions all go through roundHalfUp, so they treat halves alike. No state is kept
 * between calls, and the put functions write straight to the caller's memory, which must have room
 * for the full 2, 4 or 8 bytes.
 */
#include "platform/files/numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace lume {
namespace {

// The cast keeps a byte from 0x80 up from turning negative where char is signed, which would set
// all the higher bits once it is widened.
std::uint8_t byteAt(std::string_view s, std::size_t i) {
    return i < s.size() ? static_cast<std::uint8_t>(s[i]) : std::uint8_t{0};
}

// Encodes v with `bits` significant bits (24 or 56): 3 or 7 mantissa bytes, then the exponent.
RealStatus encodeReal(double v, int bits, char* out) {
    const int nMant = bits == 24 ? 3 : 7;
    auto zero = [&](RealStatus s) {
        for (int i = 0; i <= nMant; ++i) out[i] = 0;
        return s;
    };
    if (std::isnan(v)) return zero(RealStatus::NotANumber);
    // True for -0.0 as well, so the sign of a zero is not stored.
    if (v == 0) return zero(RealStatus::Exact);
    const bool negative = std::signbit(v);
    double a = std::fabs(v);
    RealStatus status = RealStatus::Exact;
    std::uint64_t sig = 0;
    int exponent = 0;
    if (std::isinf(a)) {
        exponent = 256;  // saturates below
    } else {
        int e2 = 0;
        double f = std::frexp(a, &e2);  // a = f * 2^e2, 0.5 <= f < 1: f is the 0.1m mantissa
        // For 1.0, frexp gives 0.5 and e2 = 1, so the exponent byte is 129; a 4-byte real then
        // holds 00 00 00 81, and -1.0 holds 00 00 80 81.
        exponent = e2 + 128;
        double scaled = std::ldexp(f, bits);  // exact: a scaling by a power of two
        double whole = std::floor(scaled);
        double rest = scaled - whole;          // exact
        if (rest != 0) {
            status = RealStatus::Rounded;
            // On an exact half only an odd whole goes up, which makes it even. With 56 bits rest
            // is always 0, since a double has at most 53.
            bool odd = std::fmod(whole, 2.0) != 0;
            if (rest > 0.5 || (rest == 0.5 && odd)) whole += 1;
        }
        sig = static_cast<std::uint64_t>(whole);
        // With 24 bits, 0xFFFFFF rounded up is 0x1000000, which no longer fits; it becomes
        // 0x800000 with the exponent one higher. This must come before the range checks, as the
        // step can carry a value past 2^127 or up to 2^-128.
        if (sig == (std::uint64_t{1} << bits)) {  // rounded up into the next power of two
            sig >>= 1;
            ++exponent;
        }
    }
    if (exponent > 255) {
        status = RealStatus::Overflow;
        exponent = 255;
        sig = (std::uint64_t{1} << bits) - 1;
    } else if (exponent < 1) {
        return zero(RealStatus::Underflow);
    }
    std::uint64_t m = sig & ~(std::uint64_t{1} << (bits - 1));  // the implied bit is not stored
    if (negative) m |= std::uint64_t{1} << (bits - 1);          // its place holds the sign
    for (int i = 0; i < nMant; ++i) out[i] = static_cast<char>((m >> (8 * i)) & 0xFF);
    out[nMant] = static_cast<char>(exponent);
    return status;
}

}  // namespace

void putInt16(char* at, std::int16_t v) {
    auto u = static_cast<std::uint16_t>(v);
    at[0] = static_cast<char>(u & 0xFF);
    at[1] = static_cast<char>(u >> 8);
}

std::string int16ToBytes(std::int16_t v) {
    std::string s(2, '\0');
    putInt16(s.data(), v);
    return s;
}

double real4FromBytes(std::string_view b) {
    int exponent = byteAt(b, 3);
    if (exponent == 0) return 0.0;
    // The sign bit is masked off and the implied 1 put in its place. For 00 00 00 81, sig is 2^23
    // and the power is 129 - 128 - 24 = -23, giving 1.0.
    std::uint32_t sig = static_cast<std::uint32_t>(byteAt(b, 0)) |
                        (static_cast<std::uint32_t>(byteAt(b, 1)) << 8) |
                        (static_cast<std::uint32_t>(byteAt(b, 2) & 0x7F) << 16) | 0x800000u;
    double v = std::ldexp(static_cast<double>(sig), exponent - 128 - 24);
    return (byteAt(b, 2) & 0x80) ? -v : v;
}

double real8FromBytes(std::string_view b, RealStatus* status) {
    int exponent = byteAt(b, 7);
    if (exponent == 0) {
        if (status) *status = RealStatus::Exact;
        return 0.0;
    }
    // Bit 55 is the implied 1 and is always set, so exactly the three lowest bits are more than a
    // double can hold; they decide the status below.
    std::uint64_t sig = std::uint64_t{1} << 55;
    for (int i = 0; i < 7; ++i) {
        std::uint64_t byte = byteAt(b, static_cast<std::size_t>(i));
        if (i == 6) byte &= 0x7F;
        sig |= byte << (8 * i);
    }
    // 56 significant bits into 53: the conversion rounds to nearest, ties to even.
    if (status) *status = (sig & 7) == 0 ? RealStatus::Exact : RealStatus::Rounded;
    double v = std::ldexp(static_cast<double>(sig), exponent - 128 - 56);
    return (byteAt(b, 6) & 0x80) ? -v : v;
}

RealStatus putReal4(char* at, double v) { return encodeReal(v, 24, at); }
RealStatus putReal8(char* at, double v) { return encodeReal(v, 56, at); }

std::string real4ToBytes(double v, RealStatus* status) {
    std::string s(4, '\0');
    RealStatus st = putReal4(s.data(), v);
    if (status) *status = st;
    return s;
}

std::string real8ToBytes(double v, RealStatus* status) {
    std::string s(8, '\0');
    RealStatus st = putReal8(s.data(), v);
    if (status) *status = st;
    return s;
}

double largestReal4() { return std::ldexp(static_cast<double>((1u << 24) - 1), 127 - 24); }
// Built from 53 bits, because the true largest value with 56 would round up to 2^127 as a double,
// which putReal8 reports as Overflow.
double largestReal8() {
    return std::ldexp(static_cast<double>((std::uint64_t{1} << 53) - 1), 127 - 53);
}

double roundHalfUp(double x) {
    if (!std::isfinite(x)) return x;
    double whole = std::floor(x);
    // The fraction is compared instead of adding 0.5 first, since that sum could itself round up.
    // For -2.5 the floor is -3 and the fraction 0.5, so the result is -2.
    return x - whole >= 0.5 ? whole + 1 : whole;  // x - floor(x) is exact
}

long long roundToInteger(double x) {
    if (std::isnan(x)) return 0;
    double r = roundHalfUp(x);
    constexpr double kTop = 9223372036854775808.0;  // 2^63
    // Casting a double outside the range is undefined, so both ends are caught first. 2^63 itself
    // is already too large, while -2^63 still fits; hence >= here and < below.
    if (r >= kTop) return std::numeric_limits<long long>::max();
    if (r < -kTop) return std::numeric_limits<long long>::min();
    return static_cast<long long>(r);
}

// The product is rounded as a double first: 1.005 * 100 comes out just under 100.5, so the result
// is 1.0 and not 1.01.
double roundHundredths(double x) { return roundHalfUp(x * 100.0) / 100.0; }

int centrePadding(int length, int width) {
    // The subtraction is done in double and cannot overflow an int. Width 10 and length 3 give
    // 3.5, so 4 blanks.
    auto pad = roundToInteger((static_cast<double>(width) - length) / 2.0);
    return pad < 0 ? 0 : static_cast<int>(pad);
}

int centreColumn(int length) {
    auto col = roundToInteger((80.0 - length) / 2.0);
    return col < 1 ? 1 : static_cast<int>(col);
}

double numberFromText(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    auto isDigit = [&](std::size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
    // The number is respelled for from_chars, which takes no leading plus sign and no D exponent:
    // "-1.5D3x" becomes "1.5e3", and the sign is put back at the end, giving -1500.
    std::string clean;
    std::size_t intDigits = 0, fracDigits = 0;
    while (isDigit(i)) clean += t[i++], ++intDigits;
    if (i < t.size() && t[i] == '.') {
        clean += '.';
        ++i;
        while (isDigit(i)) clean += t[i++], ++fracDigits;
    }
    if (intDigits + fracDigits == 0) return 0.0;
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
        std::size_t k = i + 1;
        std::string exp = "e";
        if (k < t.size() && (t[k] == '+' || t[k] == '-')) exp += t[k++];
        // An exponent letter without digits after it is dropped, so "12E+" reads as 12.
        if (isDigit(k)) {
            while (isDigit(k)) exp += t[k++];
            clean += exp;
        }
    }
    if (clean.front() == '.') clean.insert(clean.begin(), '0');
    double v = 0;
    auto [ptr, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), v);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: which one decides the exponent's sign.
        auto e = clean.find('e');
        // 1E-400 gives 0 and 1E400 infinity; from_chars leaves v unchanged on this error, so it is
        // set here.
        bool tiny = e != std::string::npos && e + 1 < clean.size() && clean[e + 1] == '-';
        v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -v : v;
}

}  // namespace lume
