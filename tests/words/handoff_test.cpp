// Work made on a thread of its own and handed over in order: every piece once, in the order
// made, across batches, however the caller and the making take turns; a caller that gives up
// stops the making; a making that throws ends the work as broken, not as finished.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "lib/words/handoff.h"

namespace lume::words {
namespace {

TEST(Handoff, EveryPieceComesOnceInTheOrderMade) {
    // Counts that fill no batch, one batch, a batch and a piece, many batches.
    for (const int pieces : {0, 1, 4, 5, 1000}) {
        int made = 0;
        Handoff<std::string> work(4, [&](std::string& s) {
            if (made == pieces) return false;
            s = "piece " + std::to_string(made++);
            return true;
        });
        std::vector<std::string> got;
        while (const std::string* s = work.next()) got.push_back(*s);
        ASSERT_EQ(got.size(), static_cast<std::size_t>(pieces));
        for (int i = 0; i < pieces; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], "piece " + std::to_string(i));
        EXPECT_EQ(work.next(), nullptr);
        EXPECT_FALSE(work.broken());
    }
}

TEST(Handoff, ACallerThatStopsEndsTheMakingEarly) {
    int made = 0;
    Handoff<int> work(8, [&](int& v) {
        v = made++;
        return true;  // never ends by itself
    });
    for (int i = 0; i < 20; ++i) {
        const int* v = work.next();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(*v, i);
    }
    work.stop();
    // At most the batch being filled and the one waiting beyond what was taken.
    EXPECT_LE(made, 20 + 2 * 8);
}

TEST(Handoff, AMakingThatThrowsEndsTheWorkAsBroken) {
    int made = 0;
    Handoff<int> work(3, [&](int& v) {
        if (made == 7) throw std::runtime_error("unreadable");
        v = made++;
        return true;
    });
    int got = 0;
    while (const int* v = work.next()) EXPECT_EQ(*v, got++);
    EXPECT_EQ(got, 7);
    EXPECT_TRUE(work.broken());
}

}  // namespace
}  // namespace lume::words
