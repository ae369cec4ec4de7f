/*
 * Pins down the byte layout of index, text, header and key-extension records, and checks the code
 * that allocates records and follows their links. The first tests pack values into strings and
 * compare offsets and bytes, with no file involved. The RecordChains tests build small files on
 * disk: an open helper sets the widths, other helpers pack records by them, and the functions
 * under test then allocate from, walk or read the result. Broken links have to come back as a
 * problem text together with the records read so far. Random files and unusable key widths come
 * last.
 */
#include <gtest/gtest.h>

#include <random>

#include "lib/record_formats.h"
#include "platform/files/numbers.h"
#include "tests/files/files_test_util.h"

namespace lume {
namespace {

// The three widths differ, so a layout that took one for another would give wrong lengths.
const RecordWidths kWide{30, 60, 40};
// Room for the three alternate-subject slots: 3 * (13 + 2) = 45 <= 60.
const RecordWidths kSmall{13, 60, 8};

// Builds a string from byte values, since a plain C string would end at its first zero byte. The
// cast keeps the low eight bits, so 0xFF or 201 becomes one byte.
Str bytes(std::initializer_list<int> values) {
    Str s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

TEST(RecordFormats, RecordLengthsAndOffsetsOfTheGroupsWidths) {
    // Three two-byte integers, the key text and one floppy byte make 6 + 30 + 1 = 37. The pending
    // index has a second floppy byte. A text record is 10 bytes of integers plus 30 and 60
    // characters, and a key-extension record is a two-byte link plus 40.
    EXPECT_EQ(indexRecordLength(30), 37);
    EXPECT_EQ(pendingRecordLength(30), 38);
    EXPECT_EQ(textRecordLength(kWide), 100);
    EXPECT_EQ(keyExtRecordLength(40), 42);

    // Index: pointers at 0, 2, 4, key text 6..35, TEXT floppy at 36.
    const IndexLayout ix = indexLayout(30);
    Str rec(37, '\0');
    // Integers are stored low byte first in two's complement, so 0x0102 becomes 02 01 and -4
    // becomes FC FF. The INDEX floppy 99 has no place in this layout: it is dropped here and reads
    // back as 0.
    packIndexEntry(ix, {0x0102, -4, 0x0506, 99, "GRACE", 7}, rec);
    EXPECT_EQ(rec.substr(0, 6), bytes({0x02, 0x01, 0xFC, 0xFF, 0x06, 0x05}));
    EXPECT_EQ(rec.substr(6, 30), "GRACE" + Str(25, ' '));
    EXPECT_EQ(rec[36], '\x07');
    EXPECT_EQ(ix.keyField, 6);
    // The key covers the text and the floppy byte after it, 30 + 1, so entries with the same text
    // on different floppies have different keys.
    EXPECT_EQ(ix.keyLength, 31);
    EXPECT_EQ(ix.leadingInts, 3);
    IndexEntry back = unpackIndexEntry(ix, rec);
    EXPECT_EQ(back.pointer2, kDeletedEntry);
    EXPECT_EQ(back.indexFloppy, 0) << "the main index has no INDEX floppy byte";
    EXPECT_EQ(indexKey(ix, back), "GRACE" + Str(25, ' ') + "\x07");

    // Pending-changes index: INDEX floppy at 6, key text 7..36, TEXT floppy at 37.
    const IndexLayout tmp = pendingIndexLayout(30);
    Str pending(38, '\0');
    packIndexEntry(tmp, {1, 2, 3, 4, "GRACE", 250}, pending);
    EXPECT_EQ(pending[6], '\x04');
    EXPECT_EQ(pending.substr(7, 30), "GRACE" + Str(25, ' '));
    EXPECT_EQ(static_cast<unsigned char>(pending[37]), 250);
    // Both floppy bytes belong to the key here, one before the text and one after it: 1 + 30 + 1.
    EXPECT_EQ(tmp.keyLength, 32);
    // The escape \x04 ends before the G because G is not a hexadecimal digit. A subject starting
    // with A to F would need the literal split there.
    EXPECT_EQ(indexKey(tmp, unpackIndexEntry(tmp, pending)), "\x04GRACE" + Str(25, ' ') + "\xFA");

    // Text record: text field 36..95, back link 96, forward link 98.
    const TextLayout t = textLayout(kWide);
    // Each offset is the sum of the fields before it: 2 bytes of status and 30 of key give 32, and
    // two more integers put the text at 36.
    EXPECT_EQ(t.extLink, 32);
    EXPECT_EQ(t.lineNumber, 34);
    EXPECT_EQ(t.text, 36);
    EXPECT_EQ(t.back, 96);
    EXPECT_EQ(t.forward, 98);
    Str text(100, '\0');
    // Each link has two different bytes, so swapped bytes and swapped links would both show.
    packTextRecord(kWide, {-1, "GRACE", 3, 20, "Amazing grace", 0x0A0B, 0x0C0D}, text);
    EXPECT_EQ(text.substr(0, 2), bytes({0xFF, 0xFF}));
    EXPECT_EQ(text.substr(2, 30), "GRACE" + Str(25, ' '));
    EXPECT_EQ(text.substr(32, 4), bytes({3, 0, 20, 0}));
    EXPECT_EQ(text.substr(36, 60), "Amazing grace" + Str(47, ' '));
    EXPECT_EQ(text.substr(96, 4), bytes({0x0B, 0x0A, 0x0D, 0x0C}));

    // Headers: text floppy number one byte at 5.
    Str header(100, 'z');
    // The header is shorter than the record that holds it. The z filling shows that just the first
    // 8 bytes are replaced.
    packTextHeader({0, 17, "R", 201, -2}, header);
    EXPECT_EQ(header.substr(0, 8), bytes({0, 0, 17, 0, 'R', 201, 0xFE, 0xFF}));
    EXPECT_EQ(header.substr(8), Str(92, 'z')) << "the rest of the header is left as it was";
    TextHeader h = unpackTextHeader(header);
    // 201 is above 127, so the byte has to be read back as unsigned; as a signed char it would
    // give -55.
    EXPECT_EQ(h.floppy, 201);
    EXPECT_EQ(h.reserved, "R");

    // Key-extension record: next link, then X characters.
    Str ext(42, '\0');
    packKeyExtRecord(kWide, {9, "REST"}, ext);
    EXPECT_EQ(ext.substr(0, 2), bytes({9, 0}));
    EXPECT_EQ(ext.substr(2), "REST" + Str(36, ' '));
}

TEST(RecordFormats, IndexKeysAndSentinels) {
    // A subject key is in capitals and exactly as wide as asked: cut at 10 characters here, padded
    // with blanks to 6 in the next case.
    EXPECT_EQ(subjectKeyText("grace, amazing", 10), "GRACE, AMA");
    EXPECT_EQ(subjectKeyText("hope", 6), "HOPE  ");
    // Reference keys are padded in the same way, but their bytes are otherwise kept as they are.
    EXPECT_EQ(referenceKeyText(bytes({0x82, 4, 17, 1, 0xC8}), 8), bytes({0x82, 4, 17, 1, 0xC8, ' ', ' ', ' '}));
    EXPECT_EQ(highSentinelKey(indexLayout(4)), Str(5, '\xC8'));
    struct Case { Str key; bool ends; };
    // A leading zero byte ends the entries even with text after it, while 0xC7, one below the
    // sentinel byte, still belongs to an ordinary key.
    const Case cases[] = {{Str(5, '\xC8'), true}, {bytes({0, 'A'}), true}, {"", true},
                          {"GRACE", false},       {bytes({0x82, 1}), false}, {bytes({0xC7}), false}};
    for (const auto& c : cases) EXPECT_EQ(endsEntries(c.key), c.ends) << c.key;
}

TEST(RecordFormats, AlternateSubjectAndReferenceSlots) {
    // Slots take 13 + 2 = 15 bytes, so numbers 0, 1 and 2 start at 0, 15 and 30, and the last 15
    // of the 60 bytes belong to no slot.
    Str text(60, ' ');
    putAlternateSlot(text, 13, 0, {"GRACE", 0});
    putAlternateSlot(text, 13, 1, {reservedSubjectText(), 0});
    // The 18 characters are cut to 13, and the link goes straight after them, low byte first.
    putAlternateSlot(text, 13, 2, {"FORGIVENESS OF SIN", 0x0203});
    EXPECT_EQ(text.substr(15, 13), "Reserved.....");
    EXPECT_EQ(text.substr(30, 15), "FORGIVENESS O" + bytes({3, 2}));
    EXPECT_EQ(text.substr(45), Str(15, ' ')) << "beyond the three slots";
    EXPECT_EQ(alternateSlot(text, 13, 2).extLink, 0x0203);
    EXPECT_EQ(alternateSlot(text, 13, 0).subject, "GRACE" + Str(8, ' '));
    EXPECT_EQ(alternateSlot(text, 13, 3).subject, "") << "there are three slots";

    struct Case { const char* slot; bool reserved; };
    // The mark is still recognised when its front is gone or just dots are left. Case matters, so
    // the same word in capitals is not taken for it.
    const Case cases[] = {{"Reserved.....", true}, {"served.......", true}, {"...........", true},
                          {"GRACE        ", false}, {"             ", false}, {"RESERVED.....", false}};
    for (const auto& c : cases) EXPECT_EQ(isReservedSlot(c.slot), c.reserved) << c.slot;
    EXPECT_EQ(reservedSubjectText().size(), 55u);

    // Slots of a text field too short for them are cut, never read past its end.
    Str narrow(20, 'n');
    // Slot 1 starts at 15, which leaves 5 of the 20 bytes for the subject; its link would lie at
    // 28 and reads as 0. Slot 2 would start at 30, so writing to it changes nothing.
    EXPECT_EQ(alternateSlot(narrow, 13, 1).subject, "nnnnn");
    EXPECT_EQ(alternateSlot(narrow, 13, 1).extLink, 0);
    putAlternateSlot(narrow, 13, 2, {"X", 1});
    EXPECT_EQ(narrow, Str(20, 'n'));

    // References: floor(W / 5) slots of 5 bytes.
    EXPECT_EQ(referenceSlots(60), 12);
    EXPECT_EQ(referenceSlots(62), 12);
    EXPECT_EQ(referenceSlots(4), 0);
    Str refs;
    // The first byte differs from slot to slot, so slot 11, at bytes 55 to 59, must begin with
    // 0x82 + 11 = 0x8D. The two characters added after the loop are the remainder of a 62-byte
    // field.
    for (int i = 0; i < 12; ++i) refs += bytes({0x82 + i, 2, 3, 1, 0xC8});
    refs += "XY";
    EXPECT_EQ(referenceSlot(refs, 11), bytes({0x8D, 2, 3, 1, 0xC8}));
    EXPECT_TRUE(isEmptyReference("     "));
    EXPECT_FALSE(isEmptyReference(referenceSlot(refs, 0)));
    // Empty means five blanks; zero bytes do not count as an empty slot.
    EXPECT_FALSE(isEmptyReference(Str(5, '\0')));
}

TEST(RecordFormats, WidthsTheLayoutsCanTake) {
    // An empty result means the widths can be used; otherwise it is a text naming the problem.
    EXPECT_EQ(widthsProblem(kWide), "");
    EXPECT_NE(widthsProblem({0, 60, 40}), "");
    EXPECT_NE(widthsProblem({30, -1, 40}), "");
    EXPECT_NE(widthsProblem({30, 60, 1}), "") << "the key-extension header needs 4 bytes";
    // The text record would take 10 + 30 + 32767 = 32807 bytes, more than a signed 16-bit length
    // can hold.
    EXPECT_NE(widthsProblem({30, 32767, 40}), "");
    SharedBlock b;
    b.RB15 = 30;
    b.TXTLEN = 60;
    b.RB16 = 40;
    RecordWidths w = recordWidths(b);
    EXPECT_EQ(w.K, 30);
    EXPECT_EQ(w.W, 60);
    EXPECT_EQ(w.X, 40);
}

// ---------------------------------------------------------------- files

class RecordChains : public ::testing::Test {
protected:
    // Call an open helper before the record helpers: it sets the widths they pack by, and they
    // take the record length from the open file. A failed ASSERT in a helper leaves just that
    // helper, so the test itself carries on.
    void openText(const RecordWidths& w = kSmall) {
        widths = w;
        ASSERT_EQ(text.open(dir / "TEXT.DDF", textRecordLength(w)), FileResult::Ok);
    }
    void openExt(const RecordWidths& w = kSmall) {
        widths = w;
        ASSERT_EQ(ext.open(dir / "KEXT.DDF", keyExtRecordLength(w.X)), FileResult::Ok);
    }
    void putRecord(RecordFile& f, long long n, const Str& rec) { ASSERT_EQ(f.writeRecords(n, rec), FileResult::Ok); }
    // Writes record n whole, with line number n * 10. The key is always GRACE, so a record written
    // here is never all zeros, even with status 0 and no text.
    void textRecord(Int n, Int status, Int forward, const Str& line = "", Int back = 0) {
        Str rec(static_cast<std::size_t>(text.recordLength()), '\0');
        packTextRecord(widths, {status, "GRACE", 0, static_cast<Int>(n * 10), line, back, forward}, rec);
        putRecord(text, n, rec);
    }
    void extRecord(Int n, Int next, const Str& data) {
        Str rec(static_cast<std::size_t>(ext.recordLength()), '\0');
        packKeyExtRecord(widths, {next, data}, rec);
        putRecord(ext, n, rec);
    }
    // Serves both kinds of file, since their headers begin with the same two integers, which
    // headerOf reads back through the key-extension layout. The 8 header bytes also fit the
    // 10-byte extension records of kSmall.
    void header(RecordFile& f, Int freeHead, Int nextNew) {
        Str rec(static_cast<std::size_t>(f.recordLength()), '\0');
        packTextHeader({freeHead, nextNew, "R", 3, 0}, rec);
        putRecord(f, 1, rec);
    }
    KeyExtHeader headerOf(RecordFile& f) {
        Str rec;
        f.readRecords(1, 1, rec);
        return unpackKeyExtHeader(rec);
    }
    static std::vector<Int> numbers(const std::vector<ChainRecord>& records) {
        std::vector<Int> n;
        for (const auto& r : records) n.push_back(r.number);
        return n;
    }

    // Declared before the files, so it is destroyed after them.
    filetest::TempDir dir;
    RecordWidths widths;
    RecordFile text, ext;
};

TEST_F(RecordChains, AllocationTakesTheFreeListFirstThenNewRecords) {
    openText();
    // The free list holds 4, then 5, and 6 is the first record never used. A free record keeps the
    // number of the next free one in its status field, and 0 ends the list.
    header(text, 4, 6);
    textRecord(2, -1, 0);
    textRecord(3, -1, 0);
    textRecord(4, 5, 0);   // free: the next free record is 5
    textRecord(5, 0, 0);   // free: the last one
    text.buffer().assign(text.buffer().size(), 'q');  // what the program last read

    struct Step { Int record; Int freeHead; Int nextNew; };
    // Taking 4 moves the free head to 5 and taking 5 empties the list, with next new still at 6.
    // From then on next new goes up by one per call.
    const Step steps[] = {{4, 5, 6}, {5, 0, 6}, {6, 0, 7}, {7, 0, 8}};
    for (const auto& s : steps) {
        Allocation a = allocateRecord(text);
        EXPECT_EQ(a.problem, "");
        EXPECT_EQ(a.record, s.record);
        KeyExtHeader h = headerOf(text);
        EXPECT_EQ(h.freeHead, s.freeHead) << s.record;
        EXPECT_EQ(h.nextNew, s.nextNew) << s.record;
        if (s.record >= 6) textRecord(s.record, -1, 0);  // the caller writes what it took
    }
    Str rec;
    text.readRecords(1, 1, rec);
    EXPECT_EQ(unpackTextHeader(rec).floppy, 3) << "the rest of the header is written back as read";
    EXPECT_EQ(unpackTextHeader(rec).reserved, "R");
    EXPECT_EQ(text.buffer(), Str(83, 'q')) << "the program's record buffer is left alone";
}

TEST_F(RecordChains, AllocationRefusesAHeaderItCannotTrust) {
    openText();
    struct Case { const char* what; Int freeHead, nextNew; const char* problem; };
    // The loop below leaves four records in the file, so a usable free head lies in 2 to 4. With a
    // free head of 0 the next new number counts instead: 0 and 1 are refused, and so is a record
    // that holds data.
    const Case cases[] = {
        {"free head is the header", 1, 5, "the free list starts at record 1, outside records 2 to 4"},
        {"free head negative", -3, 5, "the free list starts at record -3, outside records 2 to 4"},
        {"free head past the end", 90, 5, "the free list starts at record 90, outside records 2 to 4"},
        {"empty header", 0, 0, "the header names record 0 as the next new one"},
        {"next new on the header", 0, 1, "the header names record 1 as the next new one"},
        {"next new over a record in use", 0, 3, "record 3 holds data but the header calls it new"},
    };
    for (const auto& c : cases) {
        header(text, c.freeHead, c.nextNew);
        textRecord(2, -1, 3, "title");
        textRecord(3, -1, 4, "line");
        textRecord(4, 0, 0);
        // The whole file is compared, so a header changed before the refusal would show too.
        const Str before = filetest::readFile(dir / "TEXT.DDF");
        Allocation a = allocateRecord(text);
        EXPECT_EQ(a.record, 0) << c.what;
        EXPECT_EQ(a.problem, c.problem) << c.what;
        EXPECT_EQ(filetest::readFile(dir / "TEXT.DDF"), before) << c.what << ": nothing written";
    }

    // A record at next new that holds only zeros (a file grown ahead) may be taken.
    header(text, 0, 4);
    Str zeros(static_cast<std::size_t>(text.recordLength()), '\0');
    putRecord(text, 4, zeros);
    EXPECT_EQ(allocateRecord(text).record, 4);

    // Next new beyond the end of the file: a hole of zero records, nothing lost.
    header(text, 0, 9);
    EXPECT_EQ(allocateRecord(text).record, 9);
    EXPECT_EQ(headerOf(text).nextNew, 10);

    // The zero record written next stretches the file to just below the limit. Next new at
    // kMaxRecordNumber is refused with NoSpace and record 0, so that number itself is not given
    // out as new.
    header(text, 0, kMaxRecordNumber);
    putRecord(text, kMaxRecordNumber - 1, zeros);
    Allocation full = allocateRecord(text);
    EXPECT_EQ(full.record, 0);
    EXPECT_EQ(full.result, FileResult::NoSpace);
}

TEST_F(RecordChains, LongSubjectsOfKAndKPlusOneCharacters) {
    openExt();
    header(ext, 0, 2);
    // A subject of exactly 13 characters fills the key field with nothing left over, so no record
    // is taken and the link is 0.
    const Str exact(13, 'S');
    EXPECT_TRUE(continuationData(exact, widths).empty());
    ContinuationWrite none = writeContinuation(ext, widths, exact);
    EXPECT_EQ(none.link, 0);
    EXPECT_EQ(headerOf(ext).nextNew, 2) << "nothing allocated";

    const Str longer = exact + "T";
    ContinuationWrite one = writeContinuation(ext, widths, longer);
    EXPECT_EQ(one.problem, "");
    EXPECT_EQ(one.link, 2);
    EXPECT_EQ(headerOf(ext).nextNew, 3);
    Str rec;
    ext.readRecords(2, 1, rec);
    KeyExtRecord k = unpackKeyExtRecord(widths, rec);
    EXPECT_EQ(k.next, 0);
    EXPECT_EQ(k.data, "T" + Str(7, ' ')) << "one character and X - 1 blanks";
    // The padding is not trimmed on reading: 13 characters plus a full record of 8 give 21.
    LongText back = readLongText(ext, widths, exact, one.link);
    EXPECT_EQ(back.text, longer + Str(7, ' '));
    EXPECT_EQ(back.records, 1);
    EXPECT_EQ(back.problem, "");

    // Three records, chained in order.
    const Str story = exact + "ABCDEFGHIJKLMNOPQRSTU";  // 21 characters beyond K
    // The 21 extra characters fill two records of 8 and 5 places of a third, hence three blanks at
    // the end. Record 2 is in use by now, so the chain starts at 3.
    ContinuationWrite three = writeContinuation(ext, widths, story);
    EXPECT_EQ(three.link, 3);
    LongText all = readLongText(ext, widths, story.substr(0, 13), three.link);
    EXPECT_EQ(all.text, story + Str(3, ' '));
    EXPECT_EQ(all.records, 3);
}

TEST_F(RecordChains, ContinuationDataOfZerosAddsNothing) {
    openExt();
    extRecord(2, 3, "ABCDEFGH");
    // Eight zero bytes are left out of the text, yet the record is counted and its link to 4 is
    // followed.
    extRecord(3, 4, Str(8, '\0'));
    extRecord(4, 0, "IJ");
    LongText t = readLongText(ext, widths, "KEY", 2);
    EXPECT_EQ(t.text, "KEYABCDEFGHIJ      ");
    EXPECT_EQ(t.records, 3);
    EXPECT_EQ(t.problem, "");
}

TEST_F(RecordChains, DamagedContinuationsStopWithWhatWasRead) {
    openExt();
    struct Case { const char* what; Int link2; Int link3; const char* problem; };
    // The chain begins at record 2, and link2 and link3 are what records 2 and 3 link to. A
    // message names the record holding the bad link as well as its target.
    const Case cases[] = {
        {"past the end", 3, 77, "key-extension file: record 3 links to record 77, past the end of the file (3 records)"},
        {"loop", 3, 2, "key-extension file: record 3 links to record 2 again (a loop)"},
        {"self", 2, 0, "key-extension file: record 2 links to record 2 again (a loop)"},
        {"negative", 3, -9, "key-extension file: record 3 links to record -9"},
        {"header", 3, 1, "key-extension file: record 3 links to the header (record 1)"},
    };
    for (const auto& c : cases) {
        extRecord(2, c.link2, "AAAAAAAA");
        extRecord(3, c.link3, "BBBBBBBB");
        LongText t = readLongText(ext, widths, "K", 2);
        EXPECT_EQ(t.problem, c.problem) << c.what;
        // Just this much is common to all cases: the self link stops the read before record 3,
        // while the others also return its data.
        EXPECT_EQ(t.text.substr(0, 9), "KAAAAAAAA") << c.what;
        EXPECT_LE(t.records, 2) << c.what;
    }
    EXPECT_EQ(readLongText(ext, widths, "K", 0).text, "K") << "no link, no continuation";
    EXPECT_EQ(readLongText(ext, widths, "K", 5).problem,
              "key-extension file: the chain starts at record 5, past the end of the file (3 records)");

    RecordFile wrong;
    // The record length is judged before any link: the file is empty, yet the message is about the
    // 2 + 8 = 10 bytes needed and not about its end.
    ASSERT_EQ(wrong.open(dir / "SHORT.DDF", 4), FileResult::Ok);
    EXPECT_EQ(readLongText(wrong, widths, "K", 2).problem,
              "key-extension file: its records are 4 bytes, the layout needs 10");
}

TEST_F(RecordChains, AnItemsChainFromTitleToReferences) {
    openText();
    // The links run 2, 3, 4, 9, 5, 6, 7, so chain order differs from record order. The status
    // tells the kinds apart: -1 for title and lines, then alternates, then references. No record
    // links to the deleted record 8.
    textRecord(2, -1, 3, "Title");
    textRecord(3, -1, 4, "Line one", 2);
    textRecord(4, -1, 9, "\x0eT120 O3 CDE", 3);  // a music line
    textRecord(9, kAlternates, 5, "", 4);
    textRecord(5, kAlternates, 6, "", 9);
    textRecord(6, kReferences, 7, "", 5);
    textRecord(7, kReferences, 0, "", 6);
    textRecord(8, kDeletedRecord, 0);

    ChainWalk lines = walkTextLines(text, widths, 2);
    EXPECT_EQ(lines.problem, "");
    // The lines end at the first record with a subject status: 4 links to 9, but 9 is not
    // returned, and this is no problem.
    EXPECT_EQ(numbers(lines.records), (std::vector<Int>{2, 3, 4}));
    EXPECT_EQ(lines.records[1].record.text.substr(0, 8), "Line one");

    SubjectWalk subjects = walkSubjects(text, widths, 9);
    EXPECT_EQ(subjects.problem, "");
    EXPECT_EQ(numbers(subjects.alternates), (std::vector<Int>{9, 5}));
    EXPECT_EQ(numbers(subjects.references), (std::vector<Int>{6, 7}));

    // A walk may start at a reference record, which leaves the alternates empty.
    SubjectWalk fromReferences = walkSubjects(text, widths, 6);
    EXPECT_TRUE(fromReferences.alternates.empty());
    EXPECT_EQ(numbers(fromReferences.references), (std::vector<Int>{6, 7}));
    EXPECT_TRUE(walkSubjects(text, widths, 0).alternates.empty()) << "no alternate subjects";

    // A title alone; an item with lines but no subjects.
    textRecord(10, -1, 0, "Lone title");
    EXPECT_EQ(numbers(walkTextLines(text, widths, 10).records), (std::vector<Int>{10}));
}

TEST_F(RecordChains, DamagedChainsAreReportedNotFollowed) {
    openText();
    struct Case { const char* what; Int start; Int link3; Int link4; std::vector<Int> walked; const char* problem; };
    // The field walked lists the records returned before the walk gave up. A start of 0 is a
    // problem for walkTextLines, whereas walkSubjects given 0 returns no alternates.
    const Case cases[] = {
        {"past the end", 2, 4, 500, {2, 3, 4}, "record 4 links to record 500, past the end of the file (4 records)"},
        {"back into a loop", 2, 4, 2, {2, 3, 4}, "record 4 links to record 2 again (a loop)"},
        {"onto itself", 2, 3, 0, {2, 3}, "record 3 links to record 3 again (a loop)"},
        {"negative link", 2, -2, 0, {2, 3}, "record 3 links to record -2"},
        {"to the header", 2, 1, 0, {2, 3}, "record 3 links to the header (record 1)"},
        {"title 0", 0, 4, 0, {}, "the chain starts at record 0"},
        {"title negative", -4, 4, 0, {}, "the chain starts at record -4"},
        {"title past the end", 40, 4, 0, {}, "the chain starts at record 40, past the end of the file (4 records)"},
    };
    for (const auto& c : cases) {
        textRecord(2, -1, 3, "Title");
        textRecord(3, -1, c.link3, "Line");
        textRecord(4, -1, c.link4, "Line");
        ChainWalk w = walkTextLines(text, widths, c.start);
        EXPECT_EQ(numbers(w.records), c.walked) << c.what;
        EXPECT_EQ(w.problem, c.problem) << c.what;
    }

    // A reference record that links back into the alternate subjects.
    textRecord(2, kAlternates, 3);
    textRecord(3, kReferences, 4);
    textRecord(4, kReferences, 2);
    // One walk covers both kinds, so the loop is found although it leads from a reference to an
    // alternate, and 2 is not listed twice.
    SubjectWalk s = walkSubjects(text, widths, 2);
    EXPECT_EQ(numbers(s.alternates), (std::vector<Int>{2}));
    EXPECT_EQ(numbers(s.references), (std::vector<Int>{3, 4}));
    EXPECT_EQ(s.problem, "record 4 links to record 2 again (a loop)");

    RecordFile wrong;
    ASSERT_EQ(wrong.open(dir / "SHORT.DDF", 50), FileResult::Ok);
    EXPECT_EQ(walkTextLines(wrong, widths, 2).problem, "text file: its records are 50 bytes, the layout needs 83");
}

TEST_F(RecordChains, TheLongestChainIsWalkedWhole) {
    // These widths make records of 10 + 5 + 5 = 20 bytes, so the 3000 records come to 60000 bytes
    // and go out in a single write.
    openText({5, 5, 8});
    // Records 2 .. 3001 in one chain, each linking to the next.
    const Int last = 3001;
    Str all;
    for (Int n = 2; n <= last; ++n) {
        Str rec(static_cast<std::size_t>(text.recordLength()), '\0');
        // Both arms of the conditional are Int, so nothing is narrowed inside the braces. Record
        // 2's back link names the header, which the walk does not mind, as it goes by forward
        // links.
        packTextRecord(widths, {-1, "K", 0, n, "L", static_cast<Int>(n - 1), n == last ? Int{0} : static_cast<Int>(n + 1)}, rec);
        all += rec;
    }
    ASSERT_EQ(text.writeRecords(2, all), FileResult::Ok);
    ChainWalk w = walkTextLines(text, widths, 2);
    EXPECT_EQ(w.problem, "");
    EXPECT_EQ(w.records.size(), 3000u);
}

// Random bytes as text and key-extension files: every walk and read ends, keeps to the
// records the file holds and never changes the file.
TEST_F(RecordChains, RandomFilesNeverCrashOrHang) {
    // The fixed seed gives the same sequence on every run, so a failing round can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 120; ++round) {
        // Extension data is at least 2 characters wide, because the header needs 4 bytes and the
        // link supplies just 2 of them.
        const RecordWidths w{static_cast<int>(1 + rng() % 20), static_cast<int>(1 + rng() % 70),
                             static_cast<int>(2 + rng() % 20)};
        const int records = static_cast<int>(rng() % 60);
        Str textBytes, extBytes;
        // Small link values, so that chains run through the file rather than off its end.
        auto randomByte = [&]() { return static_cast<char>(rng() % 3 == 0 ? rng() % 256 : rng() % (records + 3)); };
        // The limit is drawn afresh on each pass but exceeds the whole records by at most 6, so
        // the text file ends with 0 to 6 stray bytes, less than a record.
        for (int i = 0; i < records * textRecordLength(w) + static_cast<int>(rng() % 7); ++i) textBytes += randomByte();
        for (int i = 0; i < records * keyExtRecordLength(w.X); ++i) extBytes += randomByte();
        filetest::writeFile(dir / "R.DDF", textBytes);
        filetest::writeFile(dir / "E.DDF", extBytes);
        RecordFile t, e;
        ASSERT_EQ(t.open(dir / "R.DDF", textRecordLength(w), {RecordAccess::ReadOnly}), FileResult::Ok);
        ASSERT_EQ(e.open(dir / "E.DDF", keyExtRecordLength(w.X), {RecordAccess::ReadOnly}), FileResult::Ok);
        // Starts run from below zero, through 0 and the header, to just past the last record.
        for (int start = -1; start < records + 2; ++start) {
            ChainWalk lines = walkTextLines(t, w, static_cast<Int>(start));
            // A walk that visits no record twice cannot return more records than the file holds.
            ASSERT_LE(lines.records.size(), static_cast<std::size_t>(t.count()));
            SubjectWalk subjects = walkSubjects(t, w, static_cast<Int>(start));
            ASSERT_LE(subjects.alternates.size() + subjects.references.size(), static_cast<std::size_t>(t.count()));
            LongText long_ = readLongText(e, w, "K", static_cast<Int>(start));
            ASSERT_LE(long_.records, e.count());
            for (const auto& r : lines.records) {
                AlternateSlot slot = alternateSlot(r.record.text, w.K, static_cast<int>(rng() % 3));
                ASSERT_LE(slot.subject.size(), static_cast<std::size_t>(w.K));
                ASSERT_EQ(r.record.text.size(), static_cast<std::size_t>(w.W));
            }
        }
        // Unpacking records of any length, the layouts' own or not.
        const Str cut = textBytes.substr(0, rng() % (textBytes.size() + 1));
        // The cut can have any length from 0 to the whole text, so fields may be partly or wholly
        // absent.
        TextRecord r = unpackTextRecord(w, cut);
        ASSERT_LE(r.text.size(), static_cast<std::size_t>(w.W));
        IndexEntry ie = unpackIndexEntry(pendingIndexLayout(w.K), cut);
        ASSERT_LE(ie.keyText.size(), static_cast<std::size_t>(w.K));
        EXPECT_EQ(filetest::readFile(dir / "R.DDF"), textBytes);
        EXPECT_EQ(filetest::readFile(dir / "E.DDF"), extBytes);
    }
}

}  // namespace
}  // namespace lume

namespace lume {
namespace {

// A damaged configuration's key width gives layouts with no key field: no key, and no throw.
TEST(IndexKeyOfABadWidth, IsEmpty) {
    IndexEntry e;
    e.keyText = "GRACE";
    // 32767 is positive, but with the 7 other bytes of an index record it makes 32774, too long
    // for a signed 16-bit length.
    for (int K : {-32768, -7, -1, 0, 32767}) {
        SCOPED_TRACE(K);
        EXPECT_EQ(indexKey(indexLayout(K), e), "");
        EXPECT_EQ(indexKey(pendingIndexLayout(K), e), "");
    }
    // The explicit length 6 keeps the zero floppy byte, which a plain literal would lose.
    EXPECT_EQ(indexKey(indexLayout(5), e), Str("GRACE\0", 6)) << "a sound width still makes its key";
}

}  // namespace
}  // namespace lume
