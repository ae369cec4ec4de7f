#include "platform/files/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace lume {
namespace {

std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s += static_cast<char>(v);
    return s;
}

std::string hex(const std::string& s) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (!out.empty()) out += ' ';
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

TEST(FilesNumbers, Int16IsLowByteFirstAndSigned) {
    struct Case { std::int16_t v; std::string b; } cases[] = {
        {0, bytes({0, 0})},          {1, bytes({1, 0})},          {258, bytes({2, 1})},
        {-1, bytes({0xFF, 0xFF})},   {32767, bytes({0xFF, 0x7F})}, {-32768, bytes({0x00, 0x80})},
        {-2, bytes({0xFE, 0xFF})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(int16ToBytes(c.v)), hex(c.b)) << c.v;
        EXPECT_EQ(int16FromBytes(c.b), c.v) << c.v;
    }
    EXPECT_EQ(int16FromBytes(bytes({7})), 7);  // a short field: the missing byte reads as 0
    EXPECT_EQ(int16FromBytes(""), 0);
}

TEST(FilesNumbers, Real4KnownEncodings) {
    struct Case { double v; std::string b; RealStatus st; } cases[] = {
        {0.0, bytes({0, 0, 0, 0}), RealStatus::Exact},
        {1.0, bytes({0, 0, 0, 0x81}), RealStatus::Exact},
        {-1.0, bytes({0, 0, 0x80, 0x81}), RealStatus::Exact},
        {0.5, bytes({0, 0, 0, 0x80}), RealStatus::Exact},
        {10.0, bytes({0, 0, 0x20, 0x84}), RealStatus::Exact},
        {-28.5, bytes({0, 0, 0xE4, 0x85}), RealStatus::Exact},
        {0.1, bytes({0xCD, 0xCC, 0x4C, 0x7D}), RealStatus::Rounded},
        {largestReal4(), bytes({0xFF, 0xFF, 0x7F, 0xFF}), RealStatus::Exact},
        {-largestReal4(), bytes({0xFF, 0xFF, 0xFF, 0xFF}), RealStatus::Exact},
        {std::ldexp(1.0, -128), bytes({0, 0, 0, 0x01}), RealStatus::Exact},  // the smallest
    };
    for (const auto& c : cases) {
        RealStatus st{};
        EXPECT_EQ(hex(real4ToBytes(c.v, &st)), hex(c.b)) << c.v;
        EXPECT_EQ(st, c.st) << c.v;
        if (c.st == RealStatus::Exact) {
            EXPECT_EQ(real4FromBytes(c.b), c.v) << c.v;
        }
    }
    EXPECT_EQ(real4FromBytes(bytes({0xCD, 0xCC, 0x4C, 0x7D})), static_cast<double>(0.1f));
}

TEST(FilesNumbers, Real8KnownEncodings) {
    RealStatus st{};
    EXPECT_EQ(hex(real8ToBytes(1.0, &st)), "00 00 00 00 00 00 00 81");
    EXPECT_EQ(st, RealStatus::Exact);
    EXPECT_EQ(hex(real8ToBytes(-0.5, &st)), "00 00 00 00 00 00 80 80");
    // A double has 53 bits, the 8-byte real 56: every double in range goes in exactly ...
    EXPECT_EQ(hex(real8ToBytes(0.1, &st)), "D0 CC CC CC CC CC 4C 7D");
    EXPECT_EQ(st, RealStatus::Exact);
    // ... and the nearest 8-byte real to a tenth comes back as the double nearest a tenth.
    EXPECT_EQ(real8FromBytes(bytes({0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x4C, 0x7D}), &st), 0.1);
    EXPECT_EQ(st, RealStatus::Rounded);
    EXPECT_EQ(real8FromBytes(real8ToBytes(1234567.89)), 1234567.89);
}

TEST(FilesNumbers, RealLimits) {
    RealStatus st{};
    // Too large: the largest real of that sign, flagged.
    EXPECT_EQ(hex(real4ToBytes(1e39, &st)), "FF FF 7F FF");
    EXPECT_EQ(st, RealStatus::Overflow);
    EXPECT_EQ(hex(real4ToBytes(-std::numeric_limits<double>::infinity(), &st)), "FF FF FF FF");
    EXPECT_EQ(st, RealStatus::Overflow);
    // Rounding up into 2^127 overflows too.
    EXPECT_EQ(hex(real4ToBytes(std::nextafter(std::ldexp(1.0, 127), 0.0), &st)), "FF FF 7F FF");
    EXPECT_EQ(st, RealStatus::Overflow);
    // The largest 8-byte real reads as 2^127 (rounded), which goes back to the largest real.
    std::string max8 = bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF});
    EXPECT_EQ(real8FromBytes(max8, &st), std::ldexp(1.0, 127));
    EXPECT_EQ(hex(real8ToBytes(real8FromBytes(max8), &st)), hex(max8));
    EXPECT_EQ(st, RealStatus::Overflow);
    EXPECT_EQ(real8FromBytes(real8ToBytes(largestReal8(), &st)), largestReal8());
    EXPECT_EQ(st, RealStatus::Exact);
    // Too small: zero.
    EXPECT_EQ(hex(real4ToBytes(std::ldexp(1.0, -129), &st)), "00 00 00 00");
    EXPECT_EQ(st, RealStatus::Underflow);
    EXPECT_EQ(hex(real8ToBytes(-1e-300, &st)), "00 00 00 00 00 00 00 00");
    EXPECT_EQ(st, RealStatus::Underflow);
    // 1e-38 lies below the smallest normal float but inside the old range.
    double tiny = real4FromBytes(real4ToBytes(1e-38, &st));
    EXPECT_EQ(st, RealStatus::Rounded);
    EXPECT_NEAR(tiny, 1e-38, 1e-38 * std::ldexp(1.0, -24));
    float denormal = 1e-38f;  // a denormal float: fewer than 24 bits, so it goes in exactly
    EXPECT_EQ(real4FromBytes(real4ToBytes(denormal, &st)), static_cast<double>(denormal));
    EXPECT_EQ(st, RealStatus::Exact);
    // Zero in its forms; any mantissa under an exponent byte of 0 is zero.
    EXPECT_EQ(hex(real4ToBytes(-0.0, &st)), "00 00 00 00");
    EXPECT_EQ(hex(real4ToBytes(std::nan(""), &st)), "00 00 00 00");
    EXPECT_EQ(st, RealStatus::NotANumber);
    EXPECT_EQ(real4FromBytes(bytes({0x12, 0x34, 0xD6, 0})), 0.0);
    EXPECT_EQ(real8FromBytes(bytes({1, 2, 3, 4, 5, 6, 7, 0})), 0.0);
    EXPECT_EQ(real4FromBytes("\x01"), 0.0);  // a field cut short before its exponent
}

TEST(FilesNumbers, Real4EveryPatternRoundTripsThroughDouble) {
    std::mt19937 rng(4711);
    for (int i = 0; i < 200000; ++i) {
        auto r = static_cast<std::uint32_t>(rng());
        std::string b = bytes({int(r & 0xFF), int((r >> 8) & 0xFF), int((r >> 16) & 0xFF),
                               int(1 + (r >> 24) % 255)});
        RealStatus st{};
        ASSERT_EQ(hex(real4ToBytes(real4FromBytes(b), &st)), hex(b));
        ASSERT_EQ(st, RealStatus::Exact);
    }
}

TEST(FilesNumbers, Real4FromDoubleRoundsToNearestEven) {
    std::mt19937_64 rng(99);
    for (int i = 0; i < 200000; ++i) {
        double v = std::ldexp(static_cast<double>(rng() >> 11) / std::ldexp(1.0, 53) + 0.5,
                              static_cast<int>(rng() % 250) - 126);
        // float rounds the same way, and every normal float is a 4-byte real.
        float f = static_cast<float>(v);
        if (!std::isnormal(f)) continue;
        ASSERT_EQ(real4FromBytes(real4ToBytes(v)), static_cast<double>(f)) << v;
    }
    // A tie goes to the even mantissa.
    double tie = 1.0 + std::ldexp(1.0, -24);  // halfway between 1 and 1 + 2^-23
    EXPECT_EQ(real4FromBytes(real4ToBytes(tie)), 1.0);
    double tie2 = 1.0 + 3 * std::ldexp(1.0, -24);
    EXPECT_EQ(real4FromBytes(real4ToBytes(tie2)), 1.0 + std::ldexp(1.0, -22));
}

TEST(FilesNumbers, Real8BothWays) {
    std::mt19937_64 rng(1234);
    for (int i = 0; i < 200000; ++i) {
        // double -> 8-byte -> double is the identity within the range.
        double v = std::ldexp(static_cast<double>(rng() >> 11) / std::ldexp(1.0, 53) + 0.5,
                              static_cast<int>(rng() % 254) - 127);
        if (rng() & 1) v = -v;
        RealStatus st{};
        std::string b = real8ToBytes(v, &st);
        ASSERT_EQ(st, RealStatus::Exact);
        ASSERT_EQ(real8FromBytes(b), v);
        // 8-byte -> double rounds to nearest even: long double holds the 56 bits exactly.
        std::uint64_t m = rng() & ((std::uint64_t{1} << 55) - 1);
        int e = 1 + static_cast<int>(rng() % 255);
        std::string raw;
        for (int k = 0; k < 7; ++k) raw += static_cast<char>((m >> (8 * k)) & 0xFF);
        raw += static_cast<char>(e);
        long double exact = std::ldexp(static_cast<long double>(m | (std::uint64_t{1} << 55)), e - 184);
        ASSERT_EQ(real8FromBytes(raw), static_cast<double>(exact));
    }
}

TEST(FilesNumbers, RoundingHalfUpward) {
    struct Case { double x; double r; } cases[] = {
        {28.5, 29}, {28.4999, 28}, {2.5, 3}, {-2.5, -2}, {-2.6, -3}, {-0.5, 0}, {0.0, 0},
        {0.49999999999999994, 0}, {1e300, 1e300}, {-7.0, -7}, {4503599627370495.5, 4503599627370496.0},
    };
    for (const auto& c : cases) EXPECT_EQ(roundHalfUp(c.x), c.r) << c.x;
    EXPECT_EQ(roundToInteger(28.5), 29);
    EXPECT_EQ(roundToInteger(-2.5), -2);
    EXPECT_EQ(roundToInteger(1e300), std::numeric_limits<long long>::max());
    EXPECT_EQ(roundToInteger(-1e300), std::numeric_limits<long long>::min());
    EXPECT_EQ(roundToInteger(std::nan("")), 0);
}

TEST(FilesNumbers, Hundredths) {
    struct Case { double x; double r; } cases[] = {
        {1.234, 1.23}, {3.14159, 3.14}, {2.999, 3.0}, {0.005, 0.01}, {-0.005, 0.0},
        {-1.236, -1.24}, {360000.0, 360000.0}, {12.5, 12.5},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(roundHundredths(c.x), c.r) << c.x;
    // What the configuration record holds: a 4-byte real read and rounded.
    EXPECT_DOUBLE_EQ(roundHundredths(real4FromBytes(real4ToBytes(19.95))), 19.95);
}

TEST(FilesNumbers, Centring) {
    EXPECT_EQ(centreColumn(23), 29);  // (80 - 23) / 2 = 28.5, rounded upward
    EXPECT_EQ(centreColumn(24), 28);
    EXPECT_EQ(centreColumn(1), 40);
    EXPECT_EQ(centreColumn(0), 40);
    EXPECT_EQ(centreColumn(78), 1);
    EXPECT_EQ(centreColumn(80), 1);   // never left of the screen
    EXPECT_EQ(centreColumn(200), 1);
    EXPECT_EQ(centrePadding(23, 78), 28);
    EXPECT_EQ(centrePadding(78, 78), 0);
    EXPECT_EQ(centrePadding(100, 78), 0);
    EXPECT_EQ(centrePadding(0, 78), 39);
}

TEST(FilesNumbers, TextAsNumber) {
    struct Case { const char* t; double v; } cases[] = {
        {"12", 12},    {"  -3.5x", -3.5}, {"abc", 0},   {"", 0},     {".5", 0.5}, {"-.25", -0.25},
        {"1E3", 1000}, {"1d2", 100},      {"+7", 7},    {"1e", 1},   {"-", 0},    {"2.", 2},
        {"1,5", 1},    {"\t42", 42},      {"1e-400", 0}, {"007", 7}, {"3e+2z", 300},
    };
    for (const auto& c : cases) EXPECT_EQ(numberFromText(c.t), c.v) << '"' << c.t << '"';
    EXPECT_EQ(numberFromText("1e999"), std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace lume
