#include <gtest/gtest.h>

#include "lib/floppy_select.h"
#include "lib/index_table.h"
#include "tests/support/engine_fixture.h"

namespace lume {
namespace {

class IndexTable : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        b.RB15 = 13;
    }
    void store(Int entry, Str name, Int floppy, Str low, Str high, Int n1 = 0, Int n2 = 0) {
        X4400(b, entry, name, floppy, low, high, n1, n2);
    }
    struct Read {
        Str name = "?", low = "?", high = "?";
        Int floppy = -1, n1 = -1, n2 = -1;
    };
    Read read(Int entry) {
        Read r;
        X4300(b, entry, r.name, r.floppy, r.low, r.high, r.n1, r.n2);
        return r;
    }
    struct Check {
        Dbl n1 = -1, n2 = -1, spare = 123, size = -1;
    };
    Check check(Int quiet) {
        Check c;
        X4600(b, quiet, c.n1, c.n2, c.spare, c.size);
        return c;
    }
};

TEST_F(IndexTable, EntriesAreStoredWithKeysOfTheKeyWidth) {
    store(1, "A", 7, "GRACE", "HOPE, LIVING IN", 12, 3);
    Read r = read(1);
    EXPECT_EQ(r.name, "A");
    EXPECT_EQ(r.floppy, 7);
    EXPECT_EQ(r.low, "GRACE" + Str(8, ' ')) << "5 characters and RB15 - 5 blanks";
    EXPECT_EQ(r.high, "HOPE, LIVING ") << "cut to RB15";
    EXPECT_EQ(r.n1, 12);
    EXPECT_EQ(r.n2, 3);

    b.RB15 = 0;
    store(2, "B", 8, "ANY", "KEY");
    EXPECT_EQ(read(2).low, "") << "no key width, no key";

    // Entry numbers the table does not have.
    for (Int outside : {Int{-1}, Int{31}, Int{32767}}) {
        store(outside, "X", 9, "K", "K", 1, 1);
        Read none = read(outside);
        EXPECT_EQ(none.name, "");
        EXPECT_EQ(none.floppy, 0);
        EXPECT_EQ(none.low, "");
        EXPECT_EQ(none.n1, 0);
    }
    EXPECT_EQ(read(1).floppy, 7) << "nothing else was touched";
}

TEST_F(IndexTable, SplitCheckComparesWithTheCapacity) {
    b.IXCAP = 600;
    struct Case { Int n1, n2; Dbl size; bool split; };
    const Case cases[] = {{25, 5, 600, false}, {25, 6, 620, true}, {0, 0, 0, false}, {29, 1, 600, false}, {30, 1, 620, true}};
    for (const auto& c : cases) {
        b.IXCNT = 1;
        store(1, "A", 1, "AAA", "ZZZ", c.n1, c.n2);
        Check r = check(1);
        SCOPED_TRACE(std::to_string(c.n1) + "+" + std::to_string(c.n2));
        EXPECT_EQ(r.size, c.size) << "records of RB15 + 7 = 20 bytes";
        EXPECT_EQ(r.n1, c.n1);
        EXPECT_EQ(r.n2, c.n2);
        EXPECT_EQ(r.spare, 123) << "not touched";
        EXPECT_EQ(b.IXSPLIT, c.split ? 1 : 0);
        EXPECT_EQ(b.IXNAME[1], c.split ? "*" : "A");
    }
}

TEST_F(IndexTable, SplitCheckMarksEveryLargeEntryAndTellsUnlessQuiet) {
    b.IXCAP = 600;
    b.IXCNT = 3;
    store(1, "A", 1, "AAA", "FAITH", 40, 0);
    store(2, "B", 2, "FAMILY", "LOVE", 10, 0);
    store(3, "C", 3, "LOYAL", "ZEAL", 31, 0);
    Check quiet = check(1);  // a message box would wait for a key the script does not have
    EXPECT_EQ(b.IXSPLIT, 1);
    EXPECT_EQ(b.IXNAME[1], "*");
    EXPECT_EQ(b.IXNAME[2], "B");
    EXPECT_EQ(b.IXNAME[3], "*");
    EXPECT_EQ(quiet.n1, 31) << "the last entry examined";
    EXPECT_EQ(quiet.size, 620);

    try {
        check(0);
        FAIL() << "the message box waits";
    } catch (const ScriptExhausted&) {
        EXPECT_NE(row(25).find("An INDEX Split is Needed First."), Str::npos) << row(25);
    }

    // A later check with everything small again clears the flag but not the marks.
    b.IXN1[1] = 1;
    b.IXN1[3] = 1;
    check(0);
    EXPECT_EQ(b.IXSPLIT, 0);
    EXPECT_EQ(b.IXNAME[1], "*");

    // A damaged count never reaches past the table.
    b.IXCNT = 32000;
    check(1);
    EXPECT_EQ(b.IXSPLIT, 0);
}

TEST_F(IndexTable, FloppySelectionByKeyRange) {
    // Floppy numbers that are not the positions, to tell the two apart.
    b.IXCNT = 2;
    store(1, "A", 4, "AAA", "FAITH");
    store(2, "B", 9, "FAMILY", "ZEAL");
    struct Case { const char* key; Int floppy; Int next; };
    const Case cases[] = {
        {"GRACE", 9, 3},
        {"FAITHFUL", 4, 2},   // between the two; FAITHFUL does not occur in FAMILY
        {"FAM", 9, 3},        // between the two; FAM occurs in FAMILY
        {"FAITH, HOPE AND", 4, 2},
        {"FAMILY", 9, 3},
        {"FAITH", 4, 2},
        {"AARON", 4, 2},
        {"ZEALOUS", 9, 3},    // above the highest key of the last floppy
        {"\x82\x05\x11\x01\xc8", 9, 3},  // a reference key sorts above every subject
        {"A", 4, 2},          // below the lowest key of the first floppy
        {"", 4, 2},
    };
    for (const auto& c : cases) {
        Int floppy = -1, next = -1;
        Str low, high;
        selectIndexFloppy(b, c.key, floppy, low, high, next);
        EXPECT_EQ(floppy, c.floppy) << c.key;
        EXPECT_EQ(next, c.next) << c.key;
        EXPECT_EQ(low, c.floppy == 4 ? "AAA" + Str(10, ' ') : "FAMILY" + Str(7, ' ')) << c.key;
        EXPECT_EQ(high, c.floppy == 4 ? "FAITH" + Str(8, ' ') : "ZEAL" + Str(9, ' ')) << c.key;
    }
}

TEST_F(IndexTable, FloppySelectionLeadWords) {
    struct Word { const char* key; const char* lead; };
    const Word words[] = {{"LOVE, GOD'S", "LOVE"}, {"GOD OF LOVE", "GOD"}, {"HOPE", "HOPE"},
                          {"A, B C", "A"},         {" LEADING", ""},        {"\x8a\x03 \x01", "\x8a"}};
    for (const auto& w : words) EXPECT_EQ(leadWord(w.key), w.lead) << w.key;

    // Three floppies; keys between them go by the lead words of the later floppy's lowest key.
    b.IXCNT = 3;
    store(1, "A", 1, "AAA", "LORD");
    store(2, "B", 2, "LOVE, GOD'S", "PRAYER");
    store(3, "C", 3, "\x83\x02\x02\x02\xc8", "\xc3\x02\x02\x02\xc8");
    struct Case { const char* key; Int floppy; };
    const Case cases[] = {
        {"LOT", 1},                    // LOT does not occur in LOVE
        {"LOV", 2},
        {"LOVE", 2},
        {"LOVE OF CHRIST", 2},         // its lead word LOVE occurs in LOVE
        {"ZEAL", 2},                   // between 2 and 3: Z does not occur in the reference byte
        {"\x83\x01", 3},               // same book byte as floppy 3's lowest key
        {"\x82\x09", 2},               // another book, below floppy 3
    };
    for (const auto& c : cases) {
        Int floppy = -1, next = -1;
        Str low, high;
        selectIndexFloppy(b, c.key, floppy, low, high, next);
        EXPECT_EQ(floppy, c.floppy) << c.key;
        EXPECT_EQ(next, c.floppy + 1) << c.key;
    }

    // One floppy takes every key; no floppy answers none.
    b.IXCNT = 1;
    Int floppy = -1, next = -1;
    Str low, high;
    selectIndexFloppy(b, "ZZZ", floppy, low, high, next);
    EXPECT_EQ(floppy, 1);
    EXPECT_EQ(next, 2);
    b.IXCNT = 0;
    selectIndexFloppy(b, "ZZZ", floppy, low, high, next);
    EXPECT_EQ(floppy, 0);
    EXPECT_EQ(low, "");
    EXPECT_EQ(next, 1);
}

}  // namespace
}  // namespace lume
