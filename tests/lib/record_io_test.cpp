/*
 * Runs recordIO against real files in the test's home folder: values placed in recordValues() are
 * packed into a record, written, read back and compared, both as fields and as raw bytes. The
 * fixture sets the field widths in the shared block and opens two files whose record lengths fit
 * those widths, so the two have to change together. The tests reach the routine mostly through a
 * helper that turns a message box into a returned string. Two tests change the installed platform
 * and put it back before they end.
 */
#include <gtest/gtest.h>

#include "lib/file_numbers.h"
#include "lib/messages.h"
#include "lib/record_io.h"
#include "platform/files/file_table.h"
#include "platform/platform.h"
#include "tests/support/disk_platform.h"

namespace lume {
namespace {

class RecordIO : public testing::DiskTest {
protected:
    void SetUp() override {
        DiskTest::SetUp();
        // These widths fix the record lengths used below: a text record takes 2 + 30 + 2 + 2 + 60
        // + 2 + 2 = 100 bytes, a key-extension record 2 + 40 = 42.
        b.RB15 = 30;
        b.TXTLEN = 60;
        b.RB16 = 40;
        ASSERT_EQ(files->openRecord(kTextFileNo, "LORETEXT.DDF", 100), FileResult::Ok);
        ASSERT_EQ(files->openRecord(kKeyExtFileNo, "LOREKEXT.DDF", 42), FileResult::Ok);
    }
    Str fileBytes(const char* name) { return filetest::readFile(homePath() / name); }
    // The message the routine showed, or "" when it showed none. A box waits for Enter.
    Str call(Int file, const Str& op, Int record, Sng tag) {
        // One Enter is queued before the call. If it is still there afterwards no box opened, and
        // it has to be taken out so that it cannot answer a box in a later call.
        console.type("\r");
        recordIO(b, file, op, record, tag);
        if (console.keysLeft() > 0) {
            console.pollKey();  // no box took the Enter
            return "";
        }
        // The box text is picked up from zitem[1], without the two characters in front of it.
        return b.zitem[1].substr(2);
    }
    // Key and text are shorter than their fields, so a round trip also shows the padding: 13
    // characters in the 30-wide key come back with 17 blanks, 19 in the 60-wide text with 41.
    TextRecord sample() { return {-1, "AMAZING GRACE", 12, 30, "How sweet the sound", 7, 9}; }
};

TEST_F(RecordIO, WrittenTextRecordsReadBackWhole) {
    recordValues().text.record = sample();
    EXPECT_EQ(call(kTextFileNo, "023", 5, 1040.1f), "");
    const Str bytes = fileBytes("LORETEXT.DDF");
    // Record 5 occupies offsets 400 to 499, so writing it alone stretches the empty file to 500
    // bytes. Within the record the text starts at 2 + 30 + 2 + 2 = 36.
    ASSERT_EQ(bytes.size(), 500u);
    EXPECT_EQ(bytes.substr(400 + 36, 19), "How sweet the sound");

    // Cleared first, so that the values compared below can only come from the read.
    recordValues().text.record = {};
    EXPECT_EQ(call(kTextFileNo, "100", 5, 1040.1f), "");
    const TextRecord r = recordValues().text.record;
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.key, "AMAZING GRACE" + Str(17, ' ')) << "text fields are taken whole, with their blanks";
    EXPECT_EQ(r.extLink, 12);
    EXPECT_EQ(r.lineNumber, 30);
    EXPECT_EQ(r.text, "How sweet the sound" + Str(41, ' '));
    EXPECT_EQ(r.back, 7);
    EXPECT_EQ(r.forward, 9);

    // Record 1 is the header, by its own layout; the floppy number is one byte.
    recordValues().text.header = {4, 12, "*", 17, 99};
    call(kTextFileNo, "023", 1, 400);
    // Two 2-byte integers, low byte first (4 and 12), one character, 17 as the single byte 0x11,
    // then 99 as 0x63 0x00. The length 8 is given because the literal holds zero bytes, where a
    // plain conversion would stop.
    EXPECT_EQ(fileBytes("LORETEXT.DDF").substr(0, 8), Str("\x04\x00\x0c\x00*\x11\x63\x00", 8));
    recordValues().text.header = {};
    call(kTextFileNo, "100", 1, 400);
    EXPECT_EQ(recordValues().text.header.floppy, 17);
    EXPECT_EQ(recordValues().text.header.nextNew, 12);
    EXPECT_EQ(recordValues().text.header.reservedInt, 99);
    EXPECT_EQ(recordValues().text.record.text.substr(0, 9), "How sweet") << "the record values stay";

    // The key-extension file: its record and header.
    recordValues().ext.record = {6, "OF GOD"};
    recordValues().ext.header = {0, 7};
    call(kKeyExtFileNo, "023", 3, 500);
    call(kKeyExtFileNo, "023", 1, 500);
    // Cleared only after both writes, so record 3 and the header in record 1 must each come back
    // from the file by its own layout.
    recordValues().ext = {};
    call(kKeyExtFileNo, "100", 3, 500);
    call(kKeyExtFileNo, "100", 1, 500);
    EXPECT_EQ(recordValues().ext.record.next, 6);
    EXPECT_EQ(recordValues().ext.record.data, "OF GOD" + Str(34, ' '));
    EXPECT_EQ(recordValues().ext.header.nextNew, 7);
}

// A refused number leaves the values and both files as they were. Reads report 8000 and writes
// 8035. A number that is not negative prints with a leading blank, hence "x= 0" beside "x=-7".
TEST_F(RecordIO, RecordNumbersBelowOneAreRefused) {
    recordValues().text.record = sample();
    const TextRecord before = sample();
    struct Case { Int file; const char* op; Int record; Sng tag; const char* message; };
    const Case cases[] = {
        {kTextFileNo, "100", 0, 340, "Call BRV - Error in 8000: x0= 2  x= 0 @ line  340"},
        {kTextFileNo, "1", -7, 1040.1f, "Call BRV - Error in 8000: x0= 2  x=-7 @ line  1040.1"},
        {kKeyExtFileNo, "100", 0, 2210, "Call BRV - Error in 8000: x0= 3  x= 0 @ line  2210"},
        {kTextFileNo, "023", 0, 4512.5f, "Call BRV - Error in 8035: x0= 2  x= 0 @ line  4512.5"},
        {kKeyExtFileNo, "001", -1, 60, "Call BRV - Error in 8035: x0= 3  x=-1 @ line  60"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call(c.file, c.op, c.record, c.tag), c.message) << c.op;
        EXPECT_EQ(recordValues().text.record.text, before.text) << "no record value changes";
        EXPECT_EQ(recordValues().text.record.forward, before.forward);
    }
    EXPECT_EQ(fileBytes("LORETEXT.DDF"), "") << "nothing reached the file";
    EXPECT_EQ(fileBytes("LOREKEXT.DDF"), "");
}

// The operation goes by position: the first digit asks for a read, the second for packing the
// values into the buffer, the third for writing the buffer. "023" therefore packs and writes,
// while "02" stops after packing.
TEST_F(RecordIO, ShortOperationsAreFilledWithZeros) {
    recordValues().text.record = sample();
    call(kTextFileNo, "023", 2, 1);
    const Str written = fileBytes("LORETEXT.DDF");

    // "1" is "1000": a read, nothing packed or written.
    recordValues().text.record.text = "changed";
    call(kTextFileNo, "1", 2, 1);
    EXPECT_EQ(recordValues().text.record.text.substr(0, 9), "How sweet");
    EXPECT_EQ(fileBytes("LORETEXT.DDF"), written);

    // "02" packs only: the buffer holds the values, the file is unchanged.
    recordValues().text.record.text = "packed";
    call(kTextFileNo, "02", 2, 1);
    EXPECT_EQ(files->record(kTextFileNo)->buffer().substr(36, 6), "packed");
    EXPECT_EQ(fileBytes("LORETEXT.DDF"), written);

    // "001" writes the buffer as it stands.
    call(kTextFileNo, "001", 3, 1);
    // Record 3 starts at offset 200. It receives "packed" although that was packed by a call
    // naming record 2: the buffer belongs to the file, not to a record number.
    EXPECT_EQ(fileBytes("LORETEXT.DDF").substr(200 + 36, 6), "packed");

    // "" does nothing at all, not even for a record number that would be refused.
    EXPECT_EQ(call(kTextFileNo, "", 0, 1), "");
}

// File 5 has no layout, file 3 is reopened with 20-byte records where the widths call for 42, file
// 2 is closed, and at the end RB15 is 0. Each condition has its own message.
TEST_F(RecordIO, FilesItCannotUseAreReportedAndLeftAlone) {
    recordValues().text.record = sample();
    files->close(kKeyExtFileNo);
    ASSERT_EQ(files->openRecord(kKeyExtFileNo, "SHORT.DDF", 20), FileResult::Ok);
    filetest::writeFile(homePath() / "READONLY.DDF", Str(300, 'r'));
    ASSERT_EQ(files->openRecord(7, "READONLY.DDF", 100, {RecordAccess::ReadOnly}), FileResult::Ok);
    struct Case { Int file; const char* op; Int record; const char* message; };
    const Case cases[] = {
        {5, "100", 2, "File 5 has no record layout @ line  77"},
        {kKeyExtFileNo, "100", 2, "File 3 has 20-byte records, not 42 @ line  77"},
        {kKeyExtFileNo, "023", 2, "File 3 has 20-byte records, not 42 @ line  77"},
    };
    for (const auto& c : cases) EXPECT_EQ(call(c.file, c.op, c.record, 77), c.message);
    files->close(kTextFileNo);
    EXPECT_EQ(call(kTextFileNo, "100", 2, 77), "File 2 is not open @ line  77");
    EXPECT_EQ(recordValues().text.record.text, sample().text);

    // With RB15 at 0 a length of 100 would no longer fit the widths either, yet the message names
    // the key width, so that check comes before the length check.
    b.RB15 = 0;
    ASSERT_EQ(files->openRecord(kTextFileNo, "LORETEXT.DDF", 100), FileResult::Ok);
    EXPECT_EQ(call(kTextFileNo, "100", 2, 77), "File 2: bad key width 0 @ line  77");
    EXPECT_EQ(fileBytes("SHORT.DDF"), "");
}

TEST_F(RecordIO, ReadsPastTheEndGiveZerosAndWriteFailuresAreShown) {
    recordValues().text.record = sample();
    EXPECT_EQ(call(kTextFileNo, "100", 40, 1), "");
    EXPECT_EQ(recordValues().text.record.status, 0) << "a record never written reads as zeros";
    // The fill is zero bytes, not blanks, which tells a record never written from one written with
    // an empty text.
    EXPECT_EQ(recordValues().text.record.text, Str(60, '\0'));

    files->close(kTextFileNo);
    filetest::writeFile(homePath() / "LORETEXT.DDF", Str(300, 't'));
    ASSERT_EQ(files->openRecord(kTextFileNo, "LORETEXT.DDF", 100, {RecordAccess::ReadOnly}), FileResult::Ok);
    EXPECT_EQ(call(kTextFileNo, "023", 2, 88), "Write x0= 2  x= 2 @ line  88: wrong file mode");
    EXPECT_EQ(fileBytes("LORETEXT.DDF"), Str(300, 't'));
}

// Without a screen nothing waits for a key (none is typed here: a box would end the test): each
// refusal is kept for the caller, with the file's own result where the file refused, and a
// message box's text is kept for the program to print.
TEST_F(RecordIO, WithoutAScreenRefusalsAreKeptAndNothingWaits) {
    platform().noScreen = true;
    // The destructor restores the flag even when an ASSERT below returns from the test early.
    struct Restore {
        ~Restore() { platform().noScreen = false; }
    } restore;
    files->close(kTextFileNo);
    filetest::writeFile(homePath() / "LORETEXT.DDF", Str(300, 't'));
    ASSERT_EQ(files->openRecord(kTextFileNo, "LORETEXT.DDF", 100, {RecordAccess::ReadOnly}), FileResult::Ok);
    struct Case { Int file; const char* op; Int record; FileResult result; const char* message; };
    const Case cases[] = {
        {kTextFileNo, "023", 2, FileResult::WrongKind, "Write x0= 2  x= 2 @ line  88: wrong file mode"},
        {kTextFileNo, "100", 0, FileResult::BadRecordNumber, "Call BRV - Error in 8000: x0= 2  x= 0 @ line  88"},
        {kTextFileNo, "001", -1, FileResult::BadRecordNumber, "Call BRV - Error in 8035: x0= 2  x=-1 @ line  88"},
        {5, "100", 2, FileResult::NotOpen, "File 5 has no record layout @ line  88"},
    };
    for (const auto& c : cases) {
        // The count runs on from call to call, so only its growth by one is checked.
        const unsigned long long before = recordRefusals();
        recordIO(b, c.file, c.op, c.record, 88);
        EXPECT_EQ(recordRefusals(), before + 1) << c.message;
        const RecordRefusal r = lastRecordRefusal();
        EXPECT_EQ(r.file, c.file);
        EXPECT_EQ(r.record, c.record);
        EXPECT_EQ(r.result, c.result) << c.message;
        EXPECT_EQ(r.message, c.message);
    }
    const unsigned long long before = recordRefusals();
    recordIO(b, kTextFileNo, "100", 2, 88);
    EXPECT_EQ(recordRefusals(), before) << "a read that went well is no refusal";
    EXPECT_EQ(recordValues().text.record.text.substr(0, 3), "ttt");
    EXPECT_EQ(fileBytes("LORETEXT.DDF"), Str(300, 't'));

    Str message = "The index is full.";
    X1900(b, message);
    EXPECT_EQ(b.zexit, 0);
    EXPECT_EQ(takeUnshownMessages(), std::vector<Str>{"The index is full."});
    EXPECT_TRUE(takeUnshownMessages().empty()) << "taken once";
}

// A number that is not negative gets a blank where the sign would be, and a fraction below one
// loses its zero: 0.5 becomes " .5". 1040.1f is not exactly 1040.1 once widened to double, yet it
// must print with one decimal.
TEST(RecordIONumbers, NumbersAsTheMessagesShowThem) {
    struct Case { double value; const char* text; };
    const Case cases[] = {{340, " 340"}, {1040.1f, " 1040.1"}, {0, " 0"},       {-2, "-2"},
                          {0.5, " .5"},  {-0.25, "-.25"},      {32767, " 32767"}, {1234567, " 1234567"}};
    for (const auto& c : cases) EXPECT_EQ(numberText(c.value), c.text) << c.value;
}

// The values belong to the program's file table: read through one table, they are not there
// for a program (or a test) with a table of its own, and nothing has to forget them.
TEST_F(RecordIO, ValuesLiveAsLongAsTheFileTable) {
    recordValues().text.record = sample();
    ASSERT_EQ(call(kTextFileNo, "023", 2, 10), "");
    ASSERT_EQ(call(kTextFileNo, "100", 2, 11), "");
    EXPECT_EQ(recordValues().text.record.key.substr(0, 13), "AMAZING GRACE");

    // Same drives and settings as the first table, so the empty key below can only be due to the
    // change of table.
    FileTable other(*drives, settings);
    Platform p = platform();
    p.files = &other;
    installPlatform(p);
    EXPECT_EQ(recordValues().text.record.key, "") << "another program's table starts empty";
    // The fixture's table goes back in before "other" is destroyed at the end of the scope;
    // otherwise the platform would be left pointing at a dead object.
    p.files = files.get();
    installPlatform(p);
}

}  // namespace
}  // namespace lume
