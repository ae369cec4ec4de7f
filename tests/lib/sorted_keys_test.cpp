// X7000: the sorted key file's edge cases, field by field and byte by byte; a seeded property
// test against a std::map and against a record-by-record model of the routine; damaged files
// and bad arguments.
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lib/sorted_keys.h"
#include "platform/files/numbers.h"
#include "tests/support/disk_platform.h"

namespace lume {
namespace {

// Exercises the sorted key file through X7000, which is driven by a code and the shared block b. A
// test writes whole records as a file, opens it under number 32, sets the key, position and
// pointers in b, calls a code, then checks both the block and the raw bytes on disk. Record 1 is
// the header with the last record number, record 2 the low end, the last record the high end, and
// data lies between. Position YH carries over from one call to the next, and 0 asks for a search
// first. The closing property test runs the same calls on an in-memory model and a std::map.
constexpr int kK = 30;            // RB15
constexpr int kYL = kK + 1;       // index key: K characters and the TEXT floppy number
// Three 2-byte integers and the 31-character key: 6 + 31 = 37 bytes, with nothing to spare. Tests
// that need bytes past the key pass a larger record length.
constexpr int kRL = kK + 7;       // index record length
// std::string compares characters as unsigned, so 200 sorts above '}' (125) even where char is
// signed. The two ends also read differently: code 7100 reports a key of all '}' with Y4 = 1 but
// reads a key of 200s like any record.
const std::string kHigh(kYL, static_cast<char>(200));
const std::string kEnd(kYL, '}');

// Cuts as well as fills: a string longer than n loses its tail, so the result has exactly n
// characters.
std::string pad(std::string s, int n, char with = ' ') {
    s.resize(static_cast<std::size_t>(n), with);
    return s;
}

// A record: the integers, the key blank-padded to yl, then `rest` (zeros) up to rl.
std::string rec(std::vector<int> ints, const std::string& key, int yl = kYL, int rl = kRL,
                char rest = '\0') {
    std::string r;
    for (int v : ints) r += int16ToBytes(static_cast<std::int16_t>(v));
    // The key starts right after however many integers were passed. For YNI = 0 a test must still
    // pass one integer, because the key then starts at byte 2.
    r += pad(key, yl);
    return pad(r, rl, rest);
}

// The two bytes as they stand in the record, for comparing with YF, which holds the integers
// undecoded while YRA holds them as numbers.
std::string i16(int v) { return int16ToBytes(static_cast<std::int16_t>(v)); }

// Fixture for the layout with three integers and a 31-character key. SetUp only prepares the
// block; a test must call make before an operation that is meant to succeed, since no file is open
// until then.
class SortedKeys : public testing::DiskTest {
protected:
    void SetUp() override {
        DiskTest::SetUp();
        b.Y0 = 32;
        b.YL = kYL;
        b.YNI = 3;
    }
    std::filesystem::path filePath() const { return homePath() / "XRKEYS.IX1"; }
    // Writes the records as the file and opens it as file 32.
    void make(const std::vector<std::string>& records, int rl = kRL,
              RecordAccess access = RecordAccess::ReadWrite) {
        std::string all;
        for (const auto& r : records) all += r;
        filetest::writeFile(filePath(), all);
        RecordOpenOptions o;
        o.access = access;
        // A fatal assertion in a helper ends only the helper. If the open fails, the test body
        // goes on and its later checks fail too, so read the first failure.
        ASSERT_EQ(files->openRecord(32, "XRKEYS.IX1", rl, o), FileResult::Ok);
    }
    std::string bytes() const { return filetest::readFile(filePath()); }
    // Record numbers start at 1, so record n begins at (n - 1) * rl. The file is read afresh from
    // disk, so an operation's writes must have reached it by the time the call returns.
    std::string recordOnDisk(int n, int rl = kRL) const {
        return bytes().substr(static_cast<std::size_t>((n - 1) * rl), static_cast<std::size_t>(rl));
    }
    // Passes a named variable, not the literal, so that a change made to the code by the routine
    // would show.
    void call(int code) {
        Int c = static_cast<Int>(code);
        X7000(b, c);
        EXPECT_EQ(c, code) << "the code is not changed";
    }
    // APPLE and BANANA between the low end and a high end of characters 200.
    std::vector<std::string> fruit() const {
        // Record numbers used throughout the tests: 3 is APPLE, 4 is BANANA, 5 is the high end,
        // and the header's first integer is 5 to match. Changing this list shifts the numbers that
        // most tests spell out.
        return {rec({5, 0, 0}, ""), rec({0, 0, 0}, ""), rec({101, 102, 103}, "APPLE"),
                rec({201, 202, 203}, "BANANA"), rec({5, 0, 0}, kHigh)};
    }
    // The pointer arrays are used from index 1, so YRA[1] matches the first integer of the record.
    void pointers(int a, int c, int d) {
        b.YRA[1] = static_cast<Int>(a);
        b.YRA[2] = static_cast<Int>(c);
        b.YRA[3] = static_cast<Int>(d);
    }
};

// ---------------------------------------------------------------------------------------------
// Edge cases of the routine

TEST_F(SortedKeys, EmptyFileSearchStopsAtTheLowEndAndReadingOnGivesTheEnd) {
    // The smallest sound file: header, low end and high end, so the last record number is 3.
    // Entries would go in between and raise it.
    make({rec({3, 0, 0}, ""), rec({0, 0, 0}, ""), rec({3, 0, 0}, kEnd)});
    pointers(9, 9, 9);
    b.YK = "ABC";
    call(7000);
    EXPECT_EQ(b.Y4, 1);
    EXPECT_EQ(b.YH, 2);
    EXPECT_EQ(b.YB, 2);
    EXPECT_EQ(b.YT, 3);  // record 3 was compared: ABC < }}}
    EXPECT_EQ(b.YRA[1], 0);
    EXPECT_EQ(b.YRA[2], 0);
    EXPECT_EQ(b.YRA[3], 0);
    EXPECT_EQ(b.YHD[1], 3);
    EXPECT_EQ(b.YFK, kEnd);  // the last record read
    // A search that finds nothing leaves YH on the last record below the key. The caller adds 1 so
    // that reading on starts with the first key above it.
    b.YH = static_cast<Int>(b.YH + 1);
    call(7100);
    EXPECT_EQ(b.Y4, 1);
    EXPECT_EQ(b.YFK, kEnd);
    EXPECT_EQ(b.YH, 4);
    EXPECT_EQ(b.YRA[1], 3);
    call(7100);  // past the last record: still the end, and no further
    EXPECT_EQ(b.Y4, 1);
    EXPECT_EQ(b.YH, 4);
}

// The search halves between YB = 2 and YT = last + 1 = 6. Record 4 (BANANA) is above "B", so YT =
// 4; record 3 (APPLE) is below, so YB = 3; the next middle is (3 + 4) / 2 = 3, equal to YB, and
// the search stops there.
TEST_F(SortedKeys, SearchingBStopsAtAppleAndReadingOnGivesBanana) {
    make(fruit());
    b.YK = "B";
    call(7000);
    EXPECT_EQ(b.Y4, 1);
    EXPECT_EQ(b.YH, 3);
    EXPECT_EQ(b.YB, 3);
    EXPECT_EQ(b.YT, 4);
    EXPECT_EQ(b.YK, "B") << "an empty YPAD leaves a short key short";
    EXPECT_EQ(b.YFK, pad("APPLE", kYL));
    b.YH = static_cast<Int>(b.YH + 1);
    call(7100);
    EXPECT_EQ(b.Y4, 0);
    EXPECT_EQ(b.YFK, pad("BANANA", kYL));
    EXPECT_EQ(b.YH, 5);
    EXPECT_EQ(b.YRA[1], 201);
    EXPECT_EQ(b.YRA[2], 202);
    EXPECT_EQ(b.YRA[3], 203);
    EXPECT_EQ(b.YF[1], i16(201));
    EXPECT_EQ(b.YF[3], i16(203));
    call(7100);  // the high end of characters 200 is read like any record
    EXPECT_EQ(b.Y4, 0);
    EXPECT_EQ(b.YFK, kHigh);
    EXPECT_EQ(b.YH, 6);
    call(7100);  // beyond the header's last record
    EXPECT_EQ(b.Y4, 1);
    EXPECT_EQ(b.YH, 6);
}

TEST_F(SortedKeys, SearchingApplePaddedFindsRecord3WithItsPointers) {
    make(fruit());
    struct Case { const char* what; Str key; Str padding; };
    const Case cases[] = {
        {"padded by the caller", pad("APPLE", kYL), ""},
        {"padded through YPAD", "APPLE", Str(40, ' ')},
        {"longer than YL, cut", pad("APPLE", kYL) + "XYZ", ""},
    };
    // YH is cleared each time, though 7000 searches whatever YH holds; the three keys must all end
    // as the same 31 characters in YK, because key and YPAD are joined and then cut to YL.
    for (const auto& c : cases) {
        b.YH = 0;
        b.YK = c.key;
        b.YPAD = c.padding;
        call(7000);
        EXPECT_EQ(b.Y4, 0) << c.what;
        EXPECT_EQ(b.YH, 3) << c.what;
        EXPECT_EQ(b.YK, pad("APPLE", kYL)) << c.what;
        EXPECT_EQ(b.YRA[1], 101) << c.what;
        EXPECT_EQ(b.YRA[2], 102) << c.what;
        EXPECT_EQ(b.YRA[3], 103) << c.what;
        EXPECT_EQ(b.YFK, pad("APPLE", kYL)) << c.what;
    }
    b.YPAD = "";
    b.YK = "APPLE";  // unpadded: a prefix of the record's key, so lower than it
    // "APPLE" without blanks sorts below "APPLE" with them, so record 3 becomes the upper bound
    // and the search stops at 2. Callers wanting an exact match must pad the key or set YPAD.
    call(7000);
    EXPECT_EQ(b.Y4, 1);
    EXPECT_EQ(b.YH, 2);
}

// With YH = 0 the search runs first and stops at 3, so the new record becomes 4. Records 5 and 4
// move up to 6 and 5, and the last record number goes from 5 to 6.
TEST_F(SortedKeys, InsertingAvocadoMovesBananaAndTheEndAndRewritesTheNewLastRecord) {
    make(fruit());
    const std::string before = bytes();
    b.YH = 0;
    b.YK = "AVOCADO";
    pointers(301, 302, 303);
    call(7200);
    EXPECT_EQ(b.Y4, 0);
    EXPECT_EQ(b.YH, 3);
    EXPECT_EQ(b.YB, 3);
    EXPECT_EQ(b.YT, 6);
    EXPECT_EQ(b.YHD[1], 6);
    EXPECT_EQ(b.YRA[1], 301) << "the pointers are put back after the search";
    EXPECT_EQ(b.YRA[2], 302);
    EXPECT_EQ(b.YRA[3], 303);
    EXPECT_EQ(b.YRS[1], 301);
    EXPECT_EQ(b.YRS[3], 303);
    EXPECT_EQ(b.YFK, kHigh);
    EXPECT_EQ(b.YF[1], i16(6));
    EXPECT_EQ(b.YF[2], i16(302));
    // The buffer is written three times with only parts replaced in between. So the header keeps
    // the new key and pointers 302 and 303, and the high end keeps those two pointers and takes
    // the new last number 6 as its first integer.
    const std::string expected = rec({6, 302, 303}, "AVOCADO") + before.substr(kRL, 2 * kRL) +
                                 rec({301, 302, 303}, "AVOCADO") + rec({201, 202, 203}, "BANANA") +
                                 rec({6, 302, 303}, kHigh);
    EXPECT_EQ(bytes(), expected);
}

TEST_F(SortedKeys, InsertTakesTheRestOfTheRecordFromTheBufferAsTheOldRoutine) {
    // Records longer than the layout: bytes past the key belong to nobody and come along
    // with the buffer. The new record and the header get the rest of old record YH + 1.
    const int rl = kRL + 3;
    make({rec({5, 0, 0}, "", kYL, rl, 'h'), rec({0, 0, 0}, "", kYL, rl, 'l'),
          rec({101, 102, 103}, "APPLE", kYL, rl, 'a'), rec({201, 202, 203}, "BANANA", kYL, rl, 'b'),
          rec({5, 0, 0}, kHigh, kYL, rl, 'e')},
         rl);
    b.YK = "AVOCADO";
    pointers(301, 302, 303);
    call(7200);
    ASSERT_EQ(b.Y4, 0);
    // Record 4 is the last one read by the move, so its three 'b' bytes stay in the buffer and go
    // out with the new record, the header and the rewritten high end. Record 5 has them because it
    // is the old record 4, moved whole.
    EXPECT_EQ(recordOnDisk(1, rl), rec({6, 302, 303}, "AVOCADO", kYL, rl, 'b'));
    EXPECT_EQ(recordOnDisk(4, rl), rec({301, 302, 303}, "AVOCADO", kYL, rl, 'b'));
    EXPECT_EQ(recordOnDisk(5, rl), rec({201, 202, 203}, "BANANA", kYL, rl, 'b'));
    EXPECT_EQ(recordOnDisk(6, rl), rec({6, 302, 303}, kHigh, kYL, rl, 'b'));
}

// The search finds record 3, then records 4 and 5 move down to 3 and 4. The file keeps its five
// records; only the header's number, now 4, says where the data ends.
TEST_F(SortedKeys, DeletingAppleMovesEveryLaterRecordBackAndLowersTheHeader) {
    make(fruit());
    b.YK = pad("APPLE", kYL);
    pointers(7, 8, 9);
    call(7300);
    EXPECT_EQ(b.Y4, 0);
    EXPECT_EQ(b.YH, 3);
    EXPECT_EQ(b.YRA[1], 7) << "the caller's pointers come back";
    EXPECT_EQ(b.YRS[1], 7);
    EXPECT_EQ(b.YT, 5) << "the header as read in step 2";
    EXPECT_EQ(b.YHD[1], 5);
    EXPECT_EQ(b.YFK, kHigh);
    EXPECT_EQ(b.YF[1], i16(4));
    // The header is written over the buffer's copy of the last record; the old last record
    // stays behind, past the new last one.
    const std::string expected = rec({4, 0, 0}, kHigh) + rec({0, 0, 0}, "") +
                                 rec({201, 202, 203}, "BANANA") + rec({5, 0, 0}, kHigh) +
                                 rec({5, 0, 0}, kHigh);
    EXPECT_EQ(bytes(), expected);
}

TEST_F(SortedKeys, DeletingAKeyThatIsNotThereDeletesNothing) {
    make(fruit());
    const std::string before = bytes();
    // APRICOT sorts between APPLE and BANANA, so the search stops at 3 without a match. The
    // nonzero YH alone must not be taken as a position to delete.
    b.YK = "APRICOT";
    pointers(7, 8, 9);
    call(7300);
    EXPECT_EQ(b.Y4, 1);
    EXPECT_EQ(b.YH, 3);
    EXPECT_EQ(b.YRA[1], 7);
    EXPECT_EQ(bytes(), before);
}

TEST_F(SortedKeys, DeletingAtAGivenPosition) {
    make(fruit());
    // A position other than 0 skips the search, so the key in YK plays no part and record 4 goes
    // whatever its key is.
    b.YH = 4;
    b.YK = "whatever";
    call(7300);
    EXPECT_EQ(b.Y4, 0);
    EXPECT_EQ(bytes(), rec({4, 0, 0}, kHigh) + rec({0, 0, 0}, "") + rec({101, 102, 103}, "APPLE") +
                           rec({5, 0, 0}, kHigh) + rec({5, 0, 0}, kHigh));
}

TEST_F(SortedKeys, RewriteWritesRecordYHPlus1FromTheBufferAndNothingElse) {
    make(fruit());
    b.YK = pad("BANANA", kYL);
    call(7000);  // the buffer now holds record 4
    ASSERT_EQ(b.Y4, 0);
    // A search leaves YH on the record found, but 7290 writes record YH + 1, so the caller steps
    // back from 4 to 3. That matches the state after an insert, where YH + 1 is the new record.
    b.YH = 3;
    pointers(-4, 202, 203);
    b.Y4 = 5;
    call(7290);
    EXPECT_EQ(b.Y4, 5) << "nothing else changes";
    EXPECT_EQ(b.YH, 3);
    EXPECT_EQ(b.YF[1], i16(-4));
    EXPECT_EQ(recordOnDisk(4), rec({-4, 202, 203}, "BANANA"));
    EXPECT_EQ(recordOnDisk(1), rec({5, 0, 0}, ""));
    EXPECT_EQ(bytes().size(), 5u * kRL);
}

TEST_F(SortedKeys, ReadingTheHeader) {
    make(fruit());
    b.Y4 = 7;
    call(7090);
    EXPECT_EQ(b.YT, 5);
    EXPECT_EQ(b.YHD[1], 5);
    EXPECT_EQ(b.YHD[2], 0);
    EXPECT_EQ(b.Y4, 7) << "a sound header leaves Y4 alone";
    EXPECT_EQ(b.YFK, pad("", kYL));
}

TEST_F(SortedKeys, CodesWithoutAnOperationChangeNothing) {
    make(fruit());
    const std::string before = bytes();
    b.YK = "APPLE";
    b.YH = 0;
    pointers(1, 2, 3);
    for (int code : {7390, 0, 7001, 7301, -7000, 32767}) {
        // The copy is taken anew for each code, so a change is blamed on the code that made it.
        const SharedBlock was = b;
        call(code);
        EXPECT_TRUE(b == was) << code;
        EXPECT_EQ(bytes(), before) << code;
    }
    // Not even the file number is looked at.
    b.Y0 = 99;
    const SharedBlock was = b;
    call(7390);
    EXPECT_TRUE(b == was);
}

TEST_F(SortedKeys, ReadOnWithoutAPositionSearchesFirst) {
    make(fruit());
    b.YH = 0;
    b.YK = "B";
    // YH = 0 makes 7100 search first. It then reads the record the search stopped on, without the
    // step past it that the caller makes after a separate search; hence APPLE for "B", and YH = 4
    // afterwards.
    call(7100);  // the search stops at APPLE, and APPLE is read
    EXPECT_EQ(b.Y4, 0);
    EXPECT_EQ(b.YFK, pad("APPLE", kYL));
    EXPECT_EQ(b.YH, 4);
    b.YH = 0;
    b.YK = pad("BANANA", kYL);
    call(7100);
    EXPECT_EQ(b.YFK, pad("BANANA", kYL));
    EXPECT_EQ(b.YRA[1], 201);
    EXPECT_EQ(b.YH, 5);
}

TEST_F(SortedKeys, InsertAtAGivenPositionAndEqualKeysGoAfterTheOneFound) {
    make(fruit());
    b.YH = 0;
    b.YK = pad("APPLE", kYL);
    pointers(111, 0, 0);
    // Equal keys are accepted. The new record goes to YH + 1 whether or not the key was found, so
    // it lands behind the one the search hit.
    call(7200);  // found at 3: the new record goes to 4
    EXPECT_EQ(b.Y4, 0);
    EXPECT_EQ(recordOnDisk(3), rec({101, 102, 103}, "APPLE"));
    EXPECT_EQ(recordOnDisk(4), rec({111, 0, 0}, "APPLE"));
    EXPECT_EQ(recordOnDisk(5), rec({201, 202, 203}, "BANANA"));
    b.YH = 5;  // after BANANA, before the high end
    // With YH = 5 given, the key is not compared with its neighbours. The caller is responsible
    // for an order-keeping position, here between BANANA at 5 and the high end at 6.
    b.YK = "CHERRY";
    pointers(501, 502, 503);
    call(7200);
    EXPECT_EQ(b.Y4, 0);
    EXPECT_EQ(b.YT, 7);
    EXPECT_EQ(recordOnDisk(1), rec({7, 502, 503}, "CHERRY"));
    EXPECT_EQ(recordOnDisk(5), rec({201, 202, 203}, "BANANA"));
    EXPECT_EQ(recordOnDisk(6), rec({501, 502, 503}, "CHERRY"));
    EXPECT_EQ(recordOnDisk(7), rec({7, 502, 503}, kHigh));
    EXPECT_EQ(bytes().size(), 7u * kRL);
}

// ---- YNI = 0: one pointer YR, the header's one integer in YT, no new high end ----

class SortedKeysOnePointer : public SortedKeys {
protected:
    // One 2-byte integer and a 10-character key fill the 12-byte record exactly.
    static constexpr int kL = 10;
    static constexpr int kR = 12;
    void SetUp() override {
        // The base SetUp must come first, because it sets the three-integer layout that the next
        // lines replace.
        SortedKeys::SetUp();
        b.YNI = 0;
        b.YL = kL;
        make({rec({5}, "", kL, kR), rec({0}, "", kL, kR), rec({11}, "APPLE", kL, kR),
              rec({12}, "BANANA", kL, kR), rec({5}, std::string(kL, '}'), kL, kR)},
             kR);
    }
};

TEST_F(SortedKeysOnePointer, HeaderSearchAndReadOn) {
    b.YHD[1] = 77;
    call(7090);
    EXPECT_EQ(b.YT, 5);
    EXPECT_EQ(b.YHD[1], 77) << "YHD is not used when YNI is 0";
    b.YR = 9;
    b.YK = "B";
    call(7000);
    EXPECT_EQ(b.Y4, 1);
    EXPECT_EQ(b.YH, 3);
    EXPECT_EQ(b.YR, 0);
    b.YK = "BANANA";
    b.YPAD = "    ";
    call(7000);
    EXPECT_EQ(b.Y4, 0);
    EXPECT_EQ(b.YH, 4);
    EXPECT_EQ(b.YR, 12);
    // The search found the key, so YH = 4 is the record itself and needs no step forward. This
    // call reads BANANA and the next one the end key at 5.
    call(7100);
    EXPECT_EQ(b.YFK, pad("BANANA", kL));
    EXPECT_EQ(b.Y4, 0);
    call(7100);
    EXPECT_EQ(b.YFK, std::string(kL, '}'));
    EXPECT_EQ(b.Y4, 1) << "the end key";
    EXPECT_EQ(b.YR, 5);
    EXPECT_EQ(b.YH, 6);
}

// In this layout the end record is moved but not rewritten, so its own integer stays 5 while the
// header counts up to 6 and 7. The header's number must be trusted, not the one in the end record.
TEST_F(SortedKeysOnePointer, InsertAndDelete) {
    b.YK = "AVOCADO";
    b.YR = 33;
    b.YT = 0;
    call(7200);
    EXPECT_EQ(b.Y4, 0);
    EXPECT_EQ(b.YH, 3);
    EXPECT_EQ(b.YR, 33);
    EXPECT_EQ(b.YRS[0], 33);
    EXPECT_EQ(b.YT, 5) << "YT is the last record number read from the header";
    EXPECT_EQ(b.YFK, pad("AVOCADO", kL));
    // No record of characters 200: the end record just moves; the header comes from the
    // buffer, that is with the new key.
    EXPECT_EQ(bytes(), rec({6}, "AVOCADO", kL, kR) + rec({0}, "", kL, kR) +
                           rec({11}, "APPLE", kL, kR) + rec({33}, "AVOCADO", kL, kR) +
                           rec({12}, "BANANA", kL, kR) + rec({5}, std::string(kL, '}'), kL, kR));
    // A second insert at a position, with a stale YT: the header decides.
    b.YH = 2;
    b.YT = 3;
    b.YK = "AARDVARK";
    b.YR = 44;
    call(7200);
    EXPECT_EQ(b.Y4, 0);
    EXPECT_EQ(b.YT, 6);
    EXPECT_EQ(recordOnDisk(1, kR), rec({7}, "AARDVARK", kL, kR));
    EXPECT_EQ(recordOnDisk(3, kR), rec({44}, "AARDVARK", kL, kR));
    EXPECT_EQ(recordOnDisk(7, kR), rec({5}, std::string(kL, '}'), kL, kR));
    // Delete APPLE (now record 4).
    b.YH = 0;
    b.YK = "APPLE     ";
    call(7300);
    EXPECT_EQ(b.Y4, 0);
    EXPECT_EQ(b.YT, 7);
    // Records 5 to 7 moved down to 4 to 6, and the header was written from the buffer still
    // holding the end record, which gives it the key of '}' characters. The former record 7
    // remains as a leftover.
    EXPECT_EQ(bytes(), rec({6}, std::string(kL, '}'), kL, kR) + rec({0}, "", kL, kR) +
                           rec({44}, "AARDVARK", kL, kR) + rec({33}, "AVOCADO", kL, kR) +
                           rec({12}, "BANANA", kL, kR) + rec({5}, std::string(kL, '}'), kL, kR) +
                           rec({5}, std::string(kL, '}'), kL, kR));
}

// ---------------------------------------------------------------------------------------------
// Damaged files and bad arguments: refused with Y4 = 1, nothing written, the block unchanged.

class SortedKeysRefused : public SortedKeys {
protected:
    // Every operation on the open file is refused and leaves file and block as they were.
    void expectAllRefused(const std::string& what) {
        const std::string before = bytes();
        for (int code : {7000, 7100, 7200, 7300}) {
            // Both ways in are tried: 0 starts with a search, 3 is a position the operations would
            // accept in a sound file.
            for (int yh : {0, 3}) {
                b.YH = static_cast<Int>(yh);
                b.YK = "APPLE";
                b.Y4 = 0;
                SharedBlock was = b;
                call(code);
                // The expected block is the one from before the call with only Y4 raised, so a
                // search that had already cleared the pointers or moved YH would fail the
                // comparison.
                was.Y4 = 1;
                EXPECT_TRUE(b == was) << what << ", code " << code << ", YH " << yh;
                EXPECT_EQ(bytes(), before) << what << ", code " << code;
            }
        }
    }
};

// A sound last record number is at least 3 (header, low end, high end) and no more than the
// records in the file, here 5.
TEST_F(SortedKeysRefused, HeadersThatCannotBeRight) {
    struct Case { const char* what; int last; };
    const Case cases[] = {
        {"zero", 0}, {"negative", -5}, {"the header itself", 1}, {"no high end", 2},
        {"more records than the file holds", 6}, {"far more", 30000}, {"largest", 32767},
    };
    for (const auto& c : cases) {
        auto records = fruit();
        records[0] = rec({c.last, 0, 0}, "");
        make(records);
        expectAllRefused(c.what);
        b.Y4 = 0;
        call(7090);  // the header is still read, and reported as unsound
        EXPECT_EQ(b.Y4, 1) << c.what;
        EXPECT_EQ(b.YT, c.last) << c.what;
        // Frees number 32 so that make can open the next damaged file under it.
        files->close(32);
    }
}

TEST_F(SortedKeysRefused, AnEmptyFile) {
    make({});
    expectAllRefused("empty");
    call(7090);
    EXPECT_EQ(b.Y4, 1);
    EXPECT_EQ(b.YT, 0);
    EXPECT_EQ(bytes(), "");
}

TEST_F(SortedKeysRefused, FileNumbersThatAreNotAnOpenRecordFile) {
    make(fruit());
    const std::string before = bytes();
    // Gives the list a number that is open but as a text file, next to numbers with no file open.
    ASSERT_EQ(files->openText(33, "NOTES.TXT", TextMode::Output), FileResult::Ok);
    for (int y0 : {0, -1, 31, 33, 300}) {
        b.Y0 = static_cast<Int>(y0);
        for (int code : {7000, 7090, 7100, 7200, 7290, 7300}) {
            b.Y4 = 0;
            SharedBlock was = b;
            call(code);
            was.Y4 = 1;
            EXPECT_TRUE(b == was) << y0 << " " << code;
        }
    }
    EXPECT_EQ(bytes(), before);
}

TEST_F(SortedKeysRefused, LayoutsTheRecordCannotHold) {
    make(fruit());
    const std::string before = bytes();
    // Worked limits for the 37-byte record: {5, 28} needs 10 + 28 = 38 and {0, 36} needs 2 + 36 =
    // 38. {1, 32} and {2, 32} are refused as well, though their own integers would fit, because
    // the layouts from 1 to 3 integers are held to 6 + YL.
    struct Case { int yni; int yl; };
    // YNI outside 0..5, YL below 1, 2 * YNI + YL (or 6 + YL, or 2 + YL) beyond 37 bytes.
    const Case cases[] = {{-1, kYL}, {6, kYL}, {32767, 1}, {3, 0}, {3, -4}, {3, kYL + 1},
                          {5, 28}, {1, 32}, {0, 36}, {2, 32}};
    for (const auto& c : cases) {
        b.YNI = static_cast<Int>(c.yni);
        b.YL = static_cast<Int>(c.yl);
        for (int code : {7000, 7090, 7100, 7200, 7290, 7300}) {
            b.Y4 = 0;
            b.YH = 0;
            SharedBlock was = b;
            call(code);
            was.Y4 = 1;
            EXPECT_TRUE(b == was) << c.yni << "/" << c.yl << " " << code;
        }
    }
    EXPECT_EQ(bytes(), before);
    // What just fits works.
    b.YNI = 5;
    // Exactly full: 2 * 5 + 27 = 37 here and 2 + 35 = 37 below. One more key character in either
    // would be refused.
    b.YL = 27;
    call(7090);
    EXPECT_EQ(b.YHD[1], 5);
    b.YNI = 0;
    b.YL = 35;
    call(7090);
    EXPECT_EQ(b.YT, 5);
}

TEST_F(SortedKeysRefused, PositionsOutsideTheDataRecords) {
    make(fruit());
    const std::string before = bytes();
    // With the last record at 5, an insert takes positions 2 to 4, since the new record must land
    // after the low end and before the high end. A delete takes 3 or 4 only. For 7290 at 32767, YH
    // + 1 would not fit in 16 bits.
    struct Case { int code; int yh; };
    const Case cases[] = {
        {7200, 1}, {7200, 5}, {7200, 6}, {7200, -3}, {7300, 1}, {7300, 2},
        {7300, 5}, {7300, 9}, {7300, -1}, {7100, -2}, {7290, -1}, {7290, 32767},
    };
    for (const auto& c : cases) {
        b.YH = static_cast<Int>(c.yh);
        b.YK = "KIWI";
        b.Y4 = 0;
        SharedBlock was = b;
        call(c.code);
        was.Y4 = 1;
        EXPECT_TRUE(b == was) << c.code << " at " << c.yh;
        EXPECT_EQ(bytes(), before) << c.code << " at " << c.yh;
    }
    // A key above the high end would land after it: refused after its search.
    b.YH = 0;
    b.YK = std::string(3, static_cast<char>(255));
    // Characters 255 sort above the 200s, so the search walks up to the high end and stops at 5.
    // The position comes from the search, so the block has changed by then; only the file is
    // untouched.
    call(7200);
    EXPECT_EQ(b.Y4, 1);
    EXPECT_EQ(b.YH, 5);
    // Deleting the high end found by its key.
    b.YH = 0;
    b.YK = kHigh;
    call(7300);
    EXPECT_EQ(b.Y4, 1);
    EXPECT_EQ(bytes(), before);
}

TEST_F(SortedKeysRefused, AFullFileTakesNoFurtherRecord) {
    // 32766 is the highest last record number that is accepted: the search uses last + 1 = 32767
    // as its upper bound, the largest value of a 16-bit integer.
    std::vector<std::string> records{rec({32766, 0, 0}, ""), rec({0, 0, 0}, "")};
    // Adding 100000 keeps the numbers at six digits, so text order equals record order and the key
    // of record i is K followed by 100000 + i.
    for (int i = 3; i < 32766; ++i) records.push_back(rec({i, 0, 0}, "K" + std::to_string(100000 + i)));
    records.push_back(rec({32766, 0, 0}, kHigh));
    make(records);
    b.YK = pad("K100005", kYL);
    call(7000);
    EXPECT_EQ(b.Y4, 0);
    EXPECT_EQ(b.YH, 5);
    const auto size = bytes().size();
    b.YH = 0;
    // Sorts between K100005 and K100006, so the position is sound and the refusal can only come
    // from the count.
    b.YK = "K1000055";
    call(7200);
    EXPECT_EQ(b.Y4, 1);
    EXPECT_EQ(bytes().size(), size);
    b.YH = 0;
    b.YK = pad("K100005", kYL);
    call(7300);  // deleting still works
    EXPECT_EQ(b.Y4, 0);
    call(7090);
    EXPECT_EQ(b.YT, 32765);
}

TEST_F(SortedKeysRefused, ReadOnlyFileIsSearchedButNotChanged) {
    make(fruit(), kRL, RecordAccess::ReadOnly);
    const std::string before = bytes();
    b.YK = pad("BANANA", kYL);
    call(7000);
    EXPECT_EQ(b.Y4, 0);
    // Each writing code gets a position that would do on a writable file, so the refusal comes
    // from the read-only access.
    for (int code : {7200, 7290, 7300}) {
        b.YH = 3;
        b.Y4 = 0;
        SharedBlock was = b;
        call(code);
        was.Y4 = 1;
        EXPECT_TRUE(b == was) << code;
    }
    EXPECT_EQ(bytes(), before);
}

TEST_F(SortedKeys, WithoutAHighEndReadingStopsAtTheHeadersLastRecord) {
    // Record 5 holds a key where the high end should be, and the file goes on past it.
    make({rec({5, 0, 0}, ""), rec({0, 0, 0}, ""), rec({1, 0, 0}, "APPLE"), rec({2, 0, 0}, "BANANA"),
          rec({3, 0, 0}, "CHERRY"), rec({4, 0, 0}, "DATE")});
    b.YH = 3;
    std::vector<std::string> seen;
    // The bound keeps the test from looping forever if the end is not reported. Starting at 3,
    // three reads return records 3 to 5, and the fourth finds YH = 6 above the header's 5 and
    // gives Y4 = 1; DATE in record 6 is not reached.
    for (int guard = 0; guard < 10; ++guard) {
        call(7100);
        if (b.Y4 == 1) break;
        seen.push_back(b.YFK);
    }
    EXPECT_EQ(b.Y4, 1);
    EXPECT_EQ(b.YH, 6);
    EXPECT_EQ(seen, (std::vector<std::string>{pad("APPLE", kYL), pad("BANANA", kYL),
                                              pad("CHERRY", kYL)}));
    // An insert would move CHERRY up and write the new high end over it: refused. Deleting
    // works (the last record stays the last).
    const std::string before = bytes();
    b.YK = "BLUEBERRY";
    b.YH = 0;
    call(7200);
    EXPECT_EQ(b.Y4, 1);
    EXPECT_EQ(bytes(), before);
    b.YK = pad("APPLE", kYL);
    b.YH = 0;
    call(7300);
    EXPECT_EQ(b.Y4, 0);
    // Records 4 and 5 moved down to 3 and 4, so CHERRY is last again, and the header written from
    // the buffer carries its key too.
    EXPECT_EQ(recordOnDisk(4), rec({3, 0, 0}, "CHERRY"));
    EXPECT_EQ(recordOnDisk(1), rec({4, 0, 0}, "CHERRY"));
}

TEST_F(SortedKeys, ADamagedPartialLastRecordReadsWithZeros) {
    auto records = fruit();
    // Ten bytes are the three integers and four key characters. The cut record still counts as
    // record 5, otherwise the header's 5 would be refused.
    records.back() = records.back().substr(0, 10);  // the high end cut short
    make(records);
    b.YH = 5;
    call(7100);
    EXPECT_EQ(b.Y4, 0);
    EXPECT_EQ(b.YFK, std::string(4, static_cast<char>(200)) + std::string(kYL - 4, '\0'));
    b.YK = pad("BANANA", kYL);
    b.YH = 0;
    call(7000);
    EXPECT_EQ(b.Y4, 0);
    EXPECT_EQ(b.YH, 4);
}

TEST_F(SortedKeys, KeysOutOfOrderStillEndTheSearch) {
    make({rec({7, 0, 0}, ""), rec({0, 0, 0}, ""), rec({1, 0, 0}, "ZEBRA"), rec({2, 0, 0}, "APPLE"),
          rec({3, 0, 0}, "MANGO"), rec({4, 0, 0}, "BANANA"), rec({7, 0, 0}, kHigh)});
    // In a disordered file a key that exists may be missed, so only the bounds of YH are checked.
    // With the last record at 7 the middle starts between 2 and 8 and can only end from 2 to 7.
    for (const char* key : {"APPLE", "MANGO", "A", "ZZZ", "", "BANANA"}) {
        b.YK = key;
        b.YH = 0;
        call(7000);
        EXPECT_GE(b.YH, 2) << key;
        EXPECT_LE(b.YH, 7) << key;
    }
}


TEST_F(SortedKeys, TheFirstKeyOutOfOrderIsFoundAndNothingElseIs) {
    const std::string lowEnd = rec({0, 0, 0}, "");
    // The last record number is the count of keys plus 3, for header, low end and high end, unless
    // a case passes its own to make the header wrong.
    auto file = [&](const std::vector<std::string>& keys, int last = 0) {
        std::vector<std::string> r{rec({last ? last : static_cast<int>(keys.size()) + 3, 0, 0}, ""), lowEnd};
        for (const std::string& k : keys) r.push_back(rec({1, 0, 0}, k));
        r.push_back(rec({0, 0, 0}, kHigh));
        return r;
    };
    const struct {
        const char* name;
        std::vector<std::string> records;
        // The record number expected back, 0 for none. In "two swapped" the keys are in records 3,
        // 4 and 5, and APPLE in 4 is the first that sorts below its predecessor. Equal keys are in
        // order.
        int fault;
    } cases[] = {
        {"in order", file({"APPLE", "BANANA", "MANGO"}), 0},
        {"equal keys", file({"APPLE", "APPLE", "BANANA"}), 0},
        {"a key that begins the next", file({"APP", "APPLE"}), 0},
        {"two swapped", file({"BANANA", "APPLE", "MANGO"}), 4},
        {"the last entry low", file({"APPLE", "BANANA", "MANGO", "CHERRY"}), 6},
        {"only one entry", file({"ZEBRA"}), 0},
        {"empty", file({}), 0},
        {"a header past the file", file({"BANANA", "APPLE"}, 40), 0},
        {"a header below the high end of an empty file", file({"BANANA", "APPLE"}, 2), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        files->closeAll();
        make(c.records);
        RecordFile& f = *files->record(32);
        // Fills the buffer with a marker, because the check must give it back untouched: later
        // operations write what is in it.
        f.buffer() = std::string(kRL, 'u');
        EXPECT_EQ(firstKeyOutOfOrder(f, 3, kYL), c.fault);
        EXPECT_EQ(f.buffer(), std::string(kRL, 'u'));
    }
    // Uses the file left open by the last case; three integers and a key of 37 would need 43 bytes
    // of 37.
    EXPECT_EQ(firstKeyOutOfOrder(*files->record(32), 3, kRL), 0) << "a layout the record cannot hold";
}

TEST_F(SortedKeys, AnInsertIntoAFileThatCannotGrowChangesNothing) {
    make(fruit());
    const std::string before = bytes();
    {
        // Limits files to their present size, so the sixth record cannot be written. The insert
        // must find this out before it changes an existing record, or the comparison of the bytes
        // fails. The limit ends with the block.
        filetest::FileSizeLimit full(before.size());
        b.YK = "AVOCADO";
        pointers(1, 2, 3);
        call(7200);
        EXPECT_EQ(b.Y4, 1);
        EXPECT_EQ(bytes(), before);
    }
    b.YH = 0;
    b.YK = pad("BANANA", kYL);
    call(7000);
    EXPECT_EQ(b.Y4, 0);
    EXPECT_EQ(b.YH, 4);
    b.YH = 0;
    b.YK = "AVOCADO";
    pointers(1, 2, 3);
    call(7200);  // with room again
    EXPECT_EQ(b.Y4, 0);
    EXPECT_EQ(recordOnDisk(4), rec({1, 2, 3}, "AVOCADO"));
}

TEST_F(SortedKeys, TheProgramsOwnWritesToTheFileAreSeen) {
    // The file open a second time under another number, as a program may, and an entry marked
    // deleted in place through it (pointer 1 = -4).
    make(fruit());
    b.YK = pad("BANANA", kYL);
    call(7000);
    ASSERT_EQ(b.Y4, 0);
    ASSERT_EQ(files->openRecord(33, "XRKEYS.IX1", kRL), FileResult::Ok);
    RecordFile& other = *files->record(33);
    ASSERT_EQ(other.read(4), FileResult::Ok);
    other.putInt16(0, -4);
    ASSERT_EQ(other.write(4), FileResult::Ok);
    b.YH = 0;
    // The same search as before must now see pointer -4, so the routine may not answer from
    // records it remembers from its earlier call.
    call(7000);
    EXPECT_EQ(b.YRA[1], -4);
    b.YK = "CHERRY";
    // YH is still 4 from the search that found BANANA, so there is no new search: CHERRY goes to
    // record 5 with the pointers that search left in YRA, -4 included.
    call(7200);
    ASSERT_EQ(b.Y4, 0);
    ASSERT_EQ(other.read(5), FileResult::Ok);
    EXPECT_EQ(other.buffer(), rec({b.YRA[1], b.YRA[2], b.YRA[3]}, "CHERRY"));
    EXPECT_EQ(other.count(), 6);
}

// ---------------------------------------------------------------------------------------------
// Property test: random inserts, deletes, rewrites, searches and reads against a std::map, and
// the file byte for byte against a record-by-record model of the routine.

// The routine as the old programs had it, one record read and written at a time on memory,
// with the choices docs/sorted_keys.md describes (the insert takes the last record number from
// the header).
class RecordByRecordModel {
public:
    RecordByRecordModel(std::vector<std::string> records, int ni, int yl, int rl)
        : recs_(std::move(records)), ni_(ni), yl_(yl), rl_(rl), buf_(static_cast<std::size_t>(rl), '\0') {}

    // Holds none of the routine's checks on header, layout or position, so the caller must send
    // valid calls only. It changes the block it is given, the records and its own buffer, as the
    // routine does.
    void run(SharedBlock& s, int code) {
        switch (code) {
            case 7000: search(s); break;
            case 7090: header(s); break;
            case 7100:
                if (s.YH == 0) search(s);
                get(s.YH);
                takePointers(s);
                bind(s);
                // Only a key of all '}' sets the end mark, and the position still moves on. Going
                // past the last record is not modelled, so the range test has to stop at the high
                // end.
                s.Y4 = s.YFK == std::string(static_cast<std::size_t>(yl_), '}') ? 1 : 0;
                s.YH = static_cast<Int>(s.YH + 1);
                break;
            case 7200: insert(s); break;
            case 7290:
                putPointers(s);
                putKey(s.YK);
                put(s.YH + 1);
                bind(s);
                break;
            case 7300: remove(s); break;
            default: break;
        }
    }
    // The program's own use of the file between calls: a read into the buffer, and a write
    // of the buffer with other bytes after the key.
    void programRead(int n) { get(n); }
    // Takes over the program's whole buffer, so that both sides go on with the same bytes.
    void programWrite(int n, const std::string& buffer) {
        buf_ = buffer;
        put(n);
    }
    std::string bytes() const {
        std::string all;
        for (const auto& r : recs_) all += r;
        return all;
    }

private:
    int keyAt() const { return ni_ == 0 ? 2 : 2 * ni_; }
    // Beyond the records a read gives zeros, while put fills a gap with zero records, so a write
    // past the end grows the file.
    void get(int n) {
        buf_ = n >= 1 && n <= static_cast<int>(recs_.size()) ? recs_[static_cast<std::size_t>(n - 1)]
                                                           : std::string(static_cast<std::size_t>(rl_), '\0');
    }
    void put(int n) {
        if (n > static_cast<int>(recs_.size()))
            recs_.resize(static_cast<std::size_t>(n), std::string(static_cast<std::size_t>(rl_), '\0'));
        recs_[static_cast<std::size_t>(n - 1)] = buf_;
    }
    int intAt(int i) const { return int16FromBytes(buf_.substr(static_cast<std::size_t>(2 * (i - 1)), 2)); }
    void setInt(int i, int v) { buf_.replace(static_cast<std::size_t>(2 * (i - 1)), 2, i16(v)); }
    std::string key() const { return buf_.substr(static_cast<std::size_t>(keyAt()), static_cast<std::size_t>(yl_)); }
    // Cuts a long key and pads a short one with blanks, which is why an insert at a given position
    // may pass an unpadded key.
    void putKey(const std::string& k) { buf_.replace(static_cast<std::size_t>(keyAt()), static_cast<std::size_t>(yl_), pad(k.substr(0, std::min(k.size(), static_cast<std::size_t>(yl_))), yl_)); }
    void bind(SharedBlock& s) const {
        s.YFK = key();
        for (int i = 1; i <= ni_; ++i) s.YF[static_cast<std::size_t>(i)] = buf_.substr(static_cast<std::size_t>(2 * (i - 1)), 2);
    }
    void takePointers(SharedBlock& s) const {
        if (ni_ == 0) s.YR = static_cast<Int>(intAt(1));
        for (int i = 1; i <= ni_; ++i) s.YRA[static_cast<std::size_t>(i)] = static_cast<Int>(intAt(i));
    }
    void putPointers(const SharedBlock& s) {
        if (ni_ == 0) setInt(1, s.YR);
        for (int i = 1; i <= ni_; ++i) setInt(i, s.YRA[static_cast<std::size_t>(i)]);
    }
    void header(SharedBlock& s) {
        get(1);
        bind(s);
        if (ni_ == 0) {
            s.YT = static_cast<Int>(intAt(1));
        } else {
            for (int i = 1; i <= ni_; ++i) s.YHD[static_cast<std::size_t>(i)] = static_cast<Int>(intAt(i));
            s.YT = s.YHD[1];
        }
    }
    void search(SharedBlock& s) {
        header(s);
        s.YB = 2;
        // One above the last record, so that the last record itself can still become the middle.
        // With last = 5 the bounds are 2 and 6 and the first record compared is 4.
        s.YT = static_cast<Int>(s.YT + 1);
        s.Y4 = 1;
        s.YK = (s.YK + s.YPAD).substr(0, std::min((s.YK + s.YPAD).size(), static_cast<std::size_t>(yl_)));
        if (ni_ == 0) s.YR = 0;
        for (int i = 1; i <= ni_; ++i) s.YRA[static_cast<std::size_t>(i)] = 0;
        for (;;) {
            s.YH = static_cast<Int>((s.YB + s.YT) / 2);
            // Stops before reading when the middle meets a bound, so the low end in record 2 is
            // not compared. A blank key can therefore be stored as an ordinary entry.
            if (s.YH == s.YT || s.YH == s.YB) break;
            get(s.YH);
            const std::string fk = key();
            if (s.YK < fk) {
                s.YT = s.YH;
            } else if (s.YK > fk) {
                s.YB = s.YH;
            } else {
                s.Y4 = 0;
                takePointers(s);
                break;
            }
        }
        bind(s);
    }
    // The search clears the pointers or loads those of the record found, yet in YR or YRA the
    // caller has put the new record's. They are kept in YRS during the search and put back.
    void savedSearch(SharedBlock& s) {
        if (ni_ == 0) s.YRS[0] = s.YR;
        for (int i = 1; i <= ni_; ++i) s.YRS[static_cast<std::size_t>(i)] = s.YRA[static_cast<std::size_t>(i)];
        search(s);
        if (ni_ == 0) s.YR = s.YRS[0];
        for (int i = 1; i <= ni_; ++i) s.YRA[static_cast<std::size_t>(i)] = s.YRS[static_cast<std::size_t>(i)];
    }
    void insert(SharedBlock& s) {
        if (s.YH == 0) savedSearch(s);
        // The header's last record (the documented choice), then the old steps.
        const int last = int16FromBytes(recs_[0].substr(0, 2));
        if (ni_ == 0) {
            s.YT = static_cast<Int>(last);
        } else {
            for (int i = 1; i <= ni_; ++i)
                s.YHD[static_cast<std::size_t>(i)] =
                    static_cast<Int>(int16FromBytes(recs_[0].substr(static_cast<std::size_t>(2 * (i - 1)), 2)));
        }
        // From the top down, so each record is copied before the one below overwrites it. The
        // buffer ends up holding the old record YH + 1, whose bytes past the key go into the next
        // writes.
        for (int r = last; r >= s.YH + 1; --r) {
            get(r);
            put(r + 1);
        }
        putPointers(s);
        putKey(s.YK);
        put(s.YH + 1);
        setInt(1, last + 1);
        put(1);
        // With YNI = 0 the end record has simply been moved. Otherwise the moved copy is
        // overwritten by a new high end made from the buffer, which by now has the new last number
        // as its first integer.
        if (ni_ > 0) {
            putKey(std::string(static_cast<std::size_t>(yl_), static_cast<char>(200)));
            put(last + 1);
            s.YHD[1] = static_cast<Int>(last + 1);
            s.YT = s.YHD[1];
        }
        bind(s);
        s.Y4 = 0;
    }
    void remove(SharedBlock& s) {
        if (s.YH == 0) {
            savedSearch(s);
            if (s.Y4 == 1) return;
        }
        header(s);
        const int last = s.YT;
        // From the bottom up, the reverse of the insert, so each record is copied down before its
        // place is reused. The buffer is left with the old last record, and the header is written
        // from it.
        for (int r = s.YH + 1; r <= last; ++r) {
            get(r);
            put(r - 1);
        }
        setInt(1, last - 1);
        put(1);
        bind(s);
        s.Y4 = 0;
    }

    std::vector<std::string> recs_;
    int ni_, yl_, rl_;
    std::string buf_;
};

struct PropertyCase {
    int ni;
    int yl;
    int rl;
    unsigned seed;
};
// A case is named by its shape and seed: in the test list and in the name ctest gives it.
void PrintTo(const PropertyCase& c, std::ostream* os) {
    *os << "YNI" << c.ni << "_YL" << c.yl << "_len" << c.rl << "_seed" << c.seed;
}

class SortedKeysProperty : public SortedKeys, public ::testing::WithParamInterface<PropertyCase> {};

TEST_P(SortedKeysProperty, RandomWorkKeepsTheFileSortedAndEqualToTheMapAndTheModel) {
    const PropertyCase pc = GetParam();
    b.YNI = static_cast<Int>(pc.ni);
    b.YL = static_cast<Int>(pc.yl);
    // Even with YNI = 0 a record holds one integer, so this, not pc.ni, sizes the pointer lists
    // and gives the offset of the key.
    const int ints = pc.ni == 0 ? 1 : pc.ni;
    const std::string high(static_cast<std::size_t>(pc.yl), pc.ni == 0 ? '}' : static_cast<char>(200));
    std::vector<int> zeros(static_cast<std::size_t>(ints), 0);
    std::vector<int> three = zeros;
    three[0] = 3;
    // Bytes past the key (where the record has any) travel with the buffer: give them values.
    const std::vector<std::string> empty{rec(three, "", pc.yl, pc.rl, 'h'), rec(zeros, "", pc.yl, pc.rl, 'l'),
                                         rec(three, high, pc.yl, pc.rl, 'e')};
    make(empty, pc.rl);
    RecordByRecordModel model(empty, pc.ni, pc.yl, pc.rl);
    // Copied after the layout is set, so both blocks start equal; from here each assignment to b
    // must be made to s as well.
    SharedBlock s = b;  // the model's block

    std::map<std::string, std::vector<int>> truth;  // padded key -> pointers
    std::mt19937 rng(pc.seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto randomKey = [&]() {
        std::string k;
        const int len = 1 + pick(std::min(pc.yl, 6));
        // Blanks and "}" make prefixes and near-ends; bytes above "}" only below a high end of
        // characters 200.
        const int letters = pc.ni == 0 ? 7 : 9;
        // The last letter is 199, just below the high end of 200s, so with YNI above 0 no key
        // reaches the high end. With YNI = 0 the letters stop at '}', and a full-length key of
        // them equals the end key, which the steps skip.
        for (int i = 0; i < len; ++i) k += static_cast<char>("ABCab }\x80\xC7"[pick(letters)]);
        return k;
    };
    auto padded = [&](const std::string& k) { return pad(k.substr(0, std::min<std::size_t>(k.size(), static_cast<std::size_t>(pc.yl))), pc.yl); };
    auto setPointers = [&](SharedBlock& blk, const std::vector<int>& p) {
        if (pc.ni == 0) blk.YR = static_cast<Int>(p[0]);
        for (int i = 1; i <= pc.ni; ++i) blk.YRA[static_cast<std::size_t>(i)] = static_cast<Int>(p[static_cast<std::size_t>(i - 1)]);
    };
    auto getPointers = [&](const SharedBlock& blk) {
        std::vector<int> p;
        if (pc.ni == 0) p.push_back(blk.YR);
        for (int i = 1; i <= pc.ni; ++i) p.push_back(blk.YRA[static_cast<std::size_t>(i)]);
        return p;
    };
    auto both = [&](int code) {
        model.run(s, code);
        call(code);
    };
    auto sameBlocks = [&](const std::string& what) {
        ASSERT_TRUE(b == s) << what << ": YH " << b.YH << "/" << s.YH << " Y4 " << b.Y4 << "/" << s.Y4
                            << " YT " << b.YT << "/" << s.YT << " YB " << b.YB << "/" << s.YB;
    };

    const int steps = 3000;
    for (int step = 0; step < steps; ++step) {
        const std::string key = randomKey();
        const std::string pk = padded(key);
        std::vector<int> ptrs;
        for (int i = 0; i < ints; ++i) ptrs.push_back(pick(30000) - 10000);
        const int op = pick(11);
        b.YPAD = s.YPAD = pick(2) ? std::string(static_cast<std::size_t>(pc.yl), ' ') : "";
        b.YK = s.YK = pk;
        if (op <= 3) {  // insert a key not there yet: by YH = 0, or at the position a search left
            // One record per key is what lets the map describe the file. Equal keys have their own
            // test.
            if (truth.count(pk)) continue;
            if (pk == high) continue;
            b.YH = s.YH = 0;
            if (op == 3) {
                // The key is missing, so the search leaves YH on the last record below it, which
                // is just the position the insert needs; YH is at least 2, so the insert does not
                // search again.
                both(7000);
                ASSERT_EQ(b.Y4, 1);
                b.YK = s.YK = key;  // unpadded: the insert pads it
            }
            setPointers(b, ptrs);
            setPointers(s, ptrs);
            both(7200);
            ASSERT_EQ(b.Y4, 0) << step;
            truth[pk] = ptrs;
        } else if (op <= 5) {  // delete an existing key (or try a missing one)
            auto it = truth.lower_bound(pk);
            const bool present = it != truth.end() && pick(4) != 0;
            // When present is false, pk may still happen to be in the map. The check after the
            // call therefore asks the map, not the flag.
            const std::string target = present ? it->first : pk;
            if (target == high) continue;
            b.YK = s.YK = target;
            b.YH = s.YH = 0;
            if (op == 5 && present) {
                both(7000);
                ASSERT_EQ(b.Y4, 0);
            }
            setPointers(b, ptrs);
            setPointers(s, ptrs);
            both(7300);
            ASSERT_EQ(b.Y4, truth.count(target) ? 0 : 1) << step;
            truth.erase(target);
        } else if (op == 6) {  // rewrite the pointers of an existing key in place
            if (truth.empty()) continue;
            auto it = truth.begin();
            std::advance(it, pick(static_cast<int>(truth.size())));
            b.YK = s.YK = it->first;
            b.YH = s.YH = 0;
            both(7000);
            ASSERT_EQ(b.Y4, 0);
            // 7290 writes record YH + 1. The search has left the found record in the buffer, so
            // its bytes past the key are kept.
            b.YH = s.YH = static_cast<Int>(b.YH - 1);
            setPointers(b, ptrs);
            setPointers(s, ptrs);
            both(7290);
            it->second = ptrs;
        } else if (op <= 8) {  // search, padded or not
            b.YH = s.YH = 0;
            if (pick(2)) b.YK = s.YK = key;
            both(7000);
            // Looks up the key as the call left it, with YPAD applied. A short key with an empty
            // YPAD stays short and must not be found, even when its padded form is in the map.
            const bool exact = truth.count(b.YK) != 0;
            ASSERT_EQ(b.Y4, exact ? 0 : 1) << step;
            if (exact) {
                ASSERT_EQ(getPointers(b), truth[padded(b.YK)]);
            }
            // YH: the record of the key, or of the last key below it.
            const auto below = std::distance(truth.begin(), truth.lower_bound(b.YK));
            // Keys start at record 3, so with n keys below, the last lower one is record 2 + n.
            // With APPLE and BANANA stored, "B" gives 2 + 1 = 3 and padded BANANA gives 2 + 1 + 1
            // = 4.
            ASSERT_EQ(b.YH, 2 + below + (exact ? 1 : 0)) << step;
        } else if (op == 10) {  // the program reads a record itself, and may write it back
            RecordFile& f = *files->record(32);
            const int last = int16FromBytes(bytes().substr(0, 2));
            const int r = 1 + pick(last);
            ASSERT_EQ(f.read(r), FileResult::Ok);
            // Keeps the model's buffer level with the real one, which this read has changed behind
            // the routine's back.
            model.programRead(r);
            if (pick(2) && r != 1) {
                for (int i = 2 * ints + pc.yl; i < pc.rl; ++i)
                    f.buffer()[static_cast<std::size_t>(i)] = static_cast<char>('a' + pick(26));
                ASSERT_EQ(f.write(r), FileResult::Ok);
                model.programWrite(r, f.buffer());
            }
        } else {  // read a range of up to 20 keys from where a search leaves off
            b.YH = s.YH = 0;
            both(7000);
            // After a miss, YH is on the key below, and one step gives the first key of the range.
            // After a hit it is already there, and this matches lower_bound in the map.
            if (b.Y4 == 1) {
                b.YH = s.YH = static_cast<Int>(b.YH + 1);
            }
            auto it = truth.lower_bound(b.YK);
            for (int n = 0; n < 20; ++n) {
                both(7100);
                if (it == truth.end()) {
                    ASSERT_EQ(b.YFK, high);
                    break;
                }
                ASSERT_EQ(b.YFK, it->first);
                ASSERT_EQ(getPointers(b), it->second);
                ++it;
            }
        }
        sameBlocks("step " + std::to_string(step));
        // A fatal assertion inside the lambda returns only from the lambda, so the test has to
        // stop here itself.
        if (HasFatalFailure()) return;
        if (step % 50 == 0 || step == steps - 1) {
            // Compares the whole file, including old records left behind the last one by deletes.
            // It is read every 50 steps and not each time to limit the work.
            ASSERT_EQ(bytes(), model.bytes()) << "step " << step;
            // Header, order and high end, straight from the file.
            const std::string all = bytes();
            const int last = int16FromBytes(all.substr(0, 2));
            ASSERT_EQ(last, 3 + static_cast<int>(truth.size()));
            auto keyOf = [&](int r) {
                return all.substr(static_cast<std::size_t>((r - 1) * pc.rl + 2 * ints), static_cast<std::size_t>(pc.yl));
            };
            auto it = truth.begin();
            for (int r = 3; r < last; ++r, ++it) ASSERT_EQ(keyOf(r), it->first) << "record " << r;
            ASSERT_EQ(keyOf(last), high);
        }
    }
    EXPECT_GT(truth.size(), 100u);
}

// The shapes cover YNI of 0, 1, 3 and 5, both with the record exactly full (5 integers and 4
// characters in 14 bytes) and with spare bytes (3 integers and 8 characters in 20 leave 6), where
// the filler carried by the buffer matters.
INSTANTIATE_TEST_SUITE_P(Seeds, SortedKeysProperty,
                         ::testing::Values(PropertyCase{3, kYL, kRL, 1}, PropertyCase{3, kYL, kRL, 2},
                                           PropertyCase{3, 8, 20, 3}, PropertyCase{0, 6, 8, 4},
                                           PropertyCase{0, 12, 20, 5}, PropertyCase{5, 4, 14, 6},
                                           PropertyCase{1, 5, 12, 7}));

}  // namespace
}  // namespace lume
