#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "lib/block.h"
#include "lib/block_io.h"

namespace lume {
namespace {

// Gives every element of every field a value of its own, different from its start state.
struct Filler {
    int n = 0;
    void set(Int& v) { v = static_cast<Int>(1000 + n++); }
    void set(Dbl& v) { v = 0.125 + n++ * 1.5e-3; }
    void set(Sng& v) { v = 0.25f + static_cast<float>(n++); }
    void set(Str& v) {
        v = "f" + std::to_string(n++);
        v += '\0';            // texts are bytes: zeros and the upper half travel too
        v += '\xB2';
        v += ",\"\r\n";
    }
    template <class T, std::size_t N>
    void set(std::array<T, N>& a) { for (auto& e : a) set(e); }
    template <class F>
    void operator()(const char*, F& f) { set(f); }
};

TEST(SharedBlock, EveryFieldSurvivesTheRoundTrip) {
    SharedBlock sent;
    Filler fill;
    forEachField(sent, fill);
    sent.z = std::string(300, 'x');  // longer than any field of the old screen
    ASSERT_NE(sent, SharedBlock{});

    SharedBlock got;
    ASSERT_EQ(decodeBlock(encodeBlock(sent), got), "");
    EXPECT_EQ(got, sent);
    EXPECT_EQ(got.zovr, sent.zovr);
    EXPECT_EQ(got.dbgsw, sent.dbgsw);
    EXPECT_EQ(got.GRABB, sent.GRABB);
    EXPECT_EQ(got.zdsp[1][9], sent.zdsp[1][9]);
    EXPECT_EQ(got.CHGFLOP[50], sent.CHGFLOP[50]);
}

// The field list must name every member: walk the members it names in order and check that
// each one starts exactly where the one before it ends (after alignment), and that the last
// ends the struct. A member left out of the list leaves a hole and fails here.
struct Layout {
    const char* base;
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // offset, size
    std::vector<std::size_t> aligns;
    std::vector<std::string> names;
    template <class F>
    void operator()(const char* name, const F& f) {
        spans.emplace_back(static_cast<std::size_t>(reinterpret_cast<const char*>(&f) - base), sizeof(F));
        aligns.push_back(alignof(F));
        names.emplace_back(name);
    }
};

TEST(SharedBlock, FieldListCoversEveryMember) {
    SharedBlock b;
    Layout l{reinterpret_cast<const char*>(&b), {}, {}, {}};
    forEachField(b, l);
    std::size_t end = 0;
    for (std::size_t i = 0; i < l.spans.size(); ++i) {
        std::size_t expected = (end + l.aligns[i] - 1) / l.aligns[i] * l.aligns[i];
        EXPECT_EQ(l.spans[i].first, expected) << "a member is missing before " << l.names[i];
        end = l.spans[i].first + l.spans[i].second;
    }
    EXPECT_EQ((end + alignof(SharedBlock) - 1) / alignof(SharedBlock) * alignof(SharedBlock), sizeof(SharedBlock))
        << "a member is missing after " << l.names.back();
}

TEST(SharedBlock, StartsEmpty) {
    SharedBlock b;
    EXPECT_EQ(b.GRABB, "");
    EXPECT_EQ(b.zready, 0);
    EXPECT_EQ(gdbg(b), 0);
    dbg(b, 'G') = 1;
    EXPECT_EQ(gdbg(b), 1);
    EXPECT_EQ(b.dbgsw[6], 1);
}

TEST(SharedBlock, DamagedSessionBytesAreRefusedAndChangeNothing) {
    SharedBlock sent;
    sent.GRABB = "SONG";
    sent.zovr = 1;
    std::string good = encodeBlock(sent);

    std::string wrongField = good;
    wrongField[wrongField.find("GRABB") + 1] = 'X';
    std::string hugeText = good;
    std::size_t at = hugeText.find("GRABB") + 6 + 4;  // the length of its text
    hugeText[at + 3] = '\x7f';

    struct Case { const char* what; std::string bytes; };
    std::vector<Case> cases = {
        {"empty", ""},
        {"not ours", "hello"},
        {"cut short", good.substr(0, good.size() / 2)},
        {"trailing bytes", good + "x"},
        {"other field list", wrongField},
        {"absurd text length", hugeText},
    };
    for (const auto& c : cases) {
        SharedBlock b;
        b.GRABB = "KEEP";
        EXPECT_NE(decodeBlock(c.bytes, b), "") << c.what;
        EXPECT_EQ(b.GRABB, "KEEP") << c.what;
    }
}

}  // namespace
}  // namespace lume
