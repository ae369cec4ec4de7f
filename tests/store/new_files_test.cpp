// The bytes of the new files the writing layer makes, field by field against the record
// layouts: the two kinds of index with their header, lower bound, order and high sentinel,
// a text file and a key-extension file with their headers, the group's own files, and the
// empty files a TEXT floppy is given when it has none.
#include <gtest/gtest.h>

#include "lib/group_files.h"
#include "lib/record_formats.h"
#include "lib/store/new_files.h"
#include "platform/files/numbers.h"
#include "tests/files/files_test_util.h"

namespace lume::store {
namespace {

// Records are counted from 1, as the pointers inside the files count them: record n starts at byte
// (n - 1) * length, so record 3 of 38-byte records starts at byte 76. A start beyond the end makes
// substr throw, which is why the tests assert the file size before they take records out.
std::string recordAt(const std::string& file, int length, int n) {
    return file.substr(static_cast<std::size_t>((n - 1) * length), static_cast<std::size_t>(length));
}
// Offsets count from 0 within the record. The two bytes are read as a signed number, so a status
// of -1 comes back as -1 and not as 65535.
int intAt(const std::string& rec, int offset) { return int16FromBytes(rec.substr(static_cast<std::size_t>(offset), 2)); }
// The cast keeps a byte of 128 or more positive where char is signed.
int byteAt(const std::string& rec, int offset) { return static_cast<unsigned char>(rec[static_cast<std::size_t>(offset)]); }
std::string repeat(int n, char c) { return std::string(static_cast<std::size_t>(n), c); }

TEST(NewFiles, EmptyPendingIndexOfATextFloppyIsHeaderBlankLowerBoundAndSentinel) {
    filetest::TempDir dir;
    // K 30: records of 38 bytes; a parameter table may give a longer record, zero-filled.
    for (int length : {38, 41}) {
        // Both lengths use the same path, so the second round also shows that an index already
        // there is replaced: its size must be 123 bytes, not 114 or a sum of the two.
        const auto path = dir / "XRKEYS.TMP";
        ASSERT_EQ(createEmptyPendingIndex(path, length, 30), FileResult::Ok);
        const std::string f = filetest::readFile(path);
        ASSERT_EQ(f.size(), static_cast<std::size_t>(3 * length));
        // A successful creation leaves nothing behind under the name with .new added.
        EXPECT_FALSE(std::filesystem::exists(dir / "XRKEYS.TMP.new"));
        const std::string header = recordAt(f, length, 1), low = recordAt(f, length, 2), high = recordAt(f, length, 3);
        EXPECT_EQ(intAt(header, 0), 3) << "the high sentinel is record 3";
        EXPECT_EQ(header.substr(2), repeat(length - 2, '\0'));
        // Lower bound: pointers 0, INDEX floppy byte 0, 30 blanks of key text, TEXT floppy byte 0.
        EXPECT_EQ(low.substr(0, 7), repeat(7, '\0'));
        // The key text starts at 7: three pointers of two bytes take 0 to 5 and the INDEX floppy
        // byte takes 6. The TEXT floppy byte follows at 37, and whatever a longer record has after
        // that is zero.
        EXPECT_EQ(low.substr(7, 30), repeat(30, ' '));
        EXPECT_EQ(low.substr(37), repeat(length - 37, '\0'));
        // High sentinel: pointer 1 its own record, key of K + 2 bytes 200.
        EXPECT_EQ(intAt(high, 0), 3);
        EXPECT_EQ(intAt(high, 2), 0);
        EXPECT_EQ(intAt(high, 4), 0);
        // The 32 bytes are the INDEX floppy byte, the 30 of key text and the TEXT floppy byte, all
        // raised together. They end at byte 38, so a 41-byte record has three zero bytes left and
        // a 38-byte one has none, where substr(38) is a valid empty string.
        EXPECT_EQ(high.substr(6, 32), repeat(32, static_cast<char>(200)));
        EXPECT_EQ(high.substr(38), repeat(length - 38, '\0'));
    }
    // A record length of 0 is refused before anything is created, so no empty file is left in the
    // folder.
    EXPECT_EQ(createEmptyPendingIndex(dir / "BAD.TMP", 0, 30), FileResult::BadRecordLength);
    EXPECT_FALSE(std::filesystem::exists(dir / "BAD.TMP"));
}

TEST(NewFiles, EmptyKeyExtensionFileHasAHeaderWhoseFirstAllocationIsRecord2) {
    filetest::TempDir dir;
    const auto path = dir / "XRKEXT.004";
    // These 29 bytes would turn the size into 71 if the header were appended to them; the file
    // must hold the 42 bytes of the header record and nothing else.
    filetest::writeFile(path, "an older file, replaced whole");
    ASSERT_EQ(createEmptyKeyExtFile(path, 42), FileResult::Ok);
    const std::string f = filetest::readFile(path);
    ASSERT_EQ(f.size(), 42u);
    EXPECT_EQ(intAt(f, 0), 0) << "free head";
    EXPECT_EQ(intAt(f, 2), 2) << "next new";
    EXPECT_EQ(f.substr(4), repeat(38, '\0'));

    RecordFile ext;
    ASSERT_EQ(ext.open(path, 42), FileResult::Ok);
    // The header is put to use as well as read: with a free head of 0 there is no released record
    // to hand out again, so the allocation takes the next new number, 2, the first after the
    // header.
    EXPECT_EQ(allocateRecord(ext).record, 2);
}

TEST(NewFiles, IndexFileHoldsItsEntriesInKeyOrderBetweenLowerBoundAndSentinel) {
    // L is three pointers of two bytes, the key text and the TEXT floppy byte: 6 + 8 + 1 = 15.
    // This kind of index has no INDEX floppy byte.
    constexpr int K = 8, L = K + 7;
    // The second pointer is made from the first, so the checks below can tell that both moved with
    // their key when the entries were sorted.
    auto entry = [](Int title, const Str& key, Int floppy) {
        IndexEntry e;
        e.pointer1 = title;
        e.pointer2 = static_cast<Int>(title + 1);
        e.pointer3 = 0;
        e.keyText = key;
        e.textFloppy = floppy;
        return e;
    };
    const Str reference = referenceKeyText(Str("\x82\x04\x11\x01\xC8", 5), K);  // a packed reference
    // Given out of order: a reference (bytes of 128 and more) sorts after every subject, the
    // same key text on floppy 1 before floppy 2, "ZEAL" after "ZEA".
    const std::string f = indexFileBytes(K, {entry(10, reference, 1), entry(20, "ZEAL", 2), entry(30, "ZEAL", 1),
                                             entry(40, "ZEA", 1), entry(50, "DUTY", 3)});
    // Eight records: the header, the lower bound, five entries and the high sentinel.
    ASSERT_EQ(f.size(), static_cast<std::size_t>(8 * L));
    EXPECT_EQ(intAt(recordAt(f, L, 1), 0), 8);
    // All zeros here, key text included, whereas the lower bound of the pending index has blanks
    // in its key text.
    EXPECT_EQ(recordAt(f, L, 2), repeat(L, '\0')) << "the lower bound";
    // Keys are padded with blanks to K before the floppy byte. "ZEA" comes before "ZEAL" because
    // its padding blank (32) is lower than the L (76) in the same place.
    const std::pair<int, Str> expected[] = {{50, "DUTY    \x03"}, {40, "ZEA     \x01"}, {30, "ZEAL    \x01"},
                                            {20, "ZEAL    \x02"}, {10, reference + "\x01"}};
    for (int i = 0; i < 5; ++i) {
        // Entry i, counted from 0, is record i + 3, since the header and the lower bound come
        // first.
        const std::string rec = recordAt(f, L, i + 3);
        EXPECT_EQ(intAt(rec, 0), expected[i].first) << i;
        EXPECT_EQ(intAt(rec, 2), expected[i].first + 1) << i;
        EXPECT_EQ(intAt(rec, 4), 0) << i;
        EXPECT_EQ(rec.substr(6), expected[i].second) << i;
    }
    const std::string high = recordAt(f, L, 8);
    EXPECT_EQ(intAt(high, 0), 8);
    // K + 1 bytes, one fewer than in the pending index, because there is no INDEX floppy byte to
    // raise.
    EXPECT_EQ(high.substr(6), repeat(K + 1, static_cast<char>(200)));

    // The pending-changes index carries the INDEX floppy byte before the key text.
    IndexEntry pending = entry(7, "GRACE", 2);
    pending.indexFloppy = 1;
    // The INDEX floppy byte makes each record one longer, K + 8 = 16. A single entry gives four
    // records, and the entry is the third.
    const std::string p = pendingIndexBytes(K + 8, K, {pending});
    ASSERT_EQ(p.size(), static_cast<std::size_t>(4 * (K + 8)));
    EXPECT_EQ(recordAt(p, K + 8, 3).substr(6), "\x01GRACE   \x02");
}

TEST(NewFiles, TextAndKeyExtensionFilesCarryTheirHeadersAndRecordsInTheirFields) {
    // Key text 30, line text 60, extension text 40. A text record is then 2 + 30 + 2 + 2 + 60 + 2
    // + 2 = 100 bytes and an extension record 2 + 40 = 42.
    const RecordWidths w{30, 60, 40};
    TextRecord title;
    title.status = 0;
    title.key = "GRACE";
    title.extLink = 2;
    title.lineNumber = 0;
    title.text = "Amazing";
    title.back = 0;
    title.forward = 3;
    TextRecord line = title;
    line.status = kTextLine;
    line.lineNumber = 10;
    line.text = "One line";
    line.back = 2;
    line.forward = 0;
    // Records are written in the order given, after the header: the title becomes record 2 and the
    // line record 3. The links set above rely on that, 3 forward from the title and 2 back from
    // the line.
    const std::string t = textFileBytes(w, 7, {title, line});
    ASSERT_EQ(t.size(), 300u) << "three records of 100 bytes";
    const std::string header = recordAt(t, 100, 1);
    EXPECT_EQ(intAt(header, 0), 0) << "free head";
    EXPECT_EQ(intAt(header, 2), 4) << "next new after the last record";
    EXPECT_EQ(header[4], ' ');
    EXPECT_EQ(byteAt(header, 5), 7) << "the TEXT floppy number";
    EXPECT_EQ(intAt(header, 6), 0);
    const std::string r = recordAt(t, 100, 3);
    EXPECT_EQ(intAt(r, 0), -1);
    EXPECT_EQ(r.substr(2, 30), "GRACE" + repeat(25, ' '));
    EXPECT_EQ(intAt(r, 32), 2) << "extension link";
    EXPECT_EQ(intAt(r, 34), 10) << "line number";
    EXPECT_EQ(r.substr(36, 60), "One line" + repeat(52, ' '));
    EXPECT_EQ(intAt(r, 96), 2) << "back link";
    EXPECT_EQ(intAt(r, 98), 0) << "forward link";

    // The first text goes to record 2 and its link names record 3; the link of 0 in record 3 ends
    // the chain.
    const std::string x = keyExtFileBytes(w, {{3, "FIRST"}, {0, "LAST"}});
    ASSERT_EQ(x.size(), 126u);
    EXPECT_EQ(intAt(x, 0), 0);
    EXPECT_EQ(intAt(x, 2), 4);
    EXPECT_EQ(x.substr(4, 38), repeat(38, '\0'));
    EXPECT_EQ(intAt(recordAt(x, 42, 2), 0), 3);
    EXPECT_EQ(recordAt(x, 42, 2).substr(2), "FIRST" + repeat(35, ' '));
    EXPECT_EQ(intAt(recordAt(x, 42, 3), 0), 0);

    // With no records the header stands alone and the next new record is 2, the same state
    // createEmptyKeyExtFile gives.
    const std::string empty = keyExtFileBytes(w, {});
    EXPECT_EQ(empty.size(), 42u);
    EXPECT_EQ(intAt(empty, 2), 2);
}

TEST(NewFiles, GroupFilesReadBackThroughTheirUnpackers) {
    GroupConfig c;
    c.RB15 = 17;
    c.RB16 = 40;
    c.TXTLEN = 60;
    c.PGDR = c.IXDR = c.TXDR = "C:";
    c.groupName = "LORE";
    const std::string refr = groupReferenceBytes(c, Str(255, 'C'));
    // The configuration takes the first 256 bytes and the drive map the other 256, of which 255
    // come back as map characters.
    ASSERT_EQ(refr.size(), 512u);
    GroupConfig back;
    unpackConfig(refr.substr(0, 256), back);
    EXPECT_EQ(back.RB15, 17);
    EXPECT_EQ(back.TXTLEN, 60);
    EXPECT_EQ(unpackDriveMap(refr.substr(256)), Str(255, 'C'));

    DisplaySettings d;
    d.colours[0][3] = 14;
    const std::string video = displaySettingsBytes(d);
    ASSERT_EQ(video.size(), static_cast<std::size_t>(kDisplayRecords * kDisplayRecordLength));
    DisplaySettings read;
    // Every record is unpacked into the same settings object, each call adding the part that its
    // record number stands for.
    for (int n = 1; n <= kDisplayRecords; ++n) unpackDisplayRecord(n, recordAt(video, kDisplayRecordLength, n), read);
    EXPECT_EQ(read.colours[0][3], 14);

    IndexFloppyEntry e;
    e.name = " ";
    e.volume = 2;
    e.low = "MERCY";
    e.high = "ZEAL";
    e.count1 = 9;
    // The same entry twice makes three records with the header, so the next new record is 4.
    // Reading record 3 back shows that the second entry starts where the record length says.
    const std::string table = indexFloppyFileBytes(8, {e, e});
    ASSERT_EQ(table.size(), static_cast<std::size_t>(3 * indexFloppyRecordLength(8)));
    Int next = 0, hdr = 0;
    unpackIndexHeader(recordAt(table, indexFloppyRecordLength(8), 1), next, hdr);
    EXPECT_EQ(next, 4) << "the record after the last floppy";
    const IndexFloppyEntry got = unpackIndexEntry(recordAt(table, indexFloppyRecordLength(8), 3), 8);
    EXPECT_EQ(got.volume, 2);
    EXPECT_EQ(got.count1, 9);

    std::string expected;
    // Each line ends in CR LF, the last one too.
    for (const Str& line : parameterFileLines(c)) expected += line + "\r\n";
    EXPECT_EQ(parameterFileBytes(c), expected);
}

}  // namespace
}  // namespace lume::store
