/*
 * Checks reading and writing of comma-separated text and plain lines, in memory through TextInput
 * and on disk through TextFile. Values and lines are read from one shared position, so a readLine
 * after a readValue gives only what is left of that line. Values, numbers and whole lines all end
 * at a Ctrl-Z or at the end of the text. The tests on disk add what a file brings with it: reads
 * in pieces, the mode it was opened in, line ends on writing, locks, and opens that fail.
 */
#include "platform/files/text_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "tests/files/files_test_util.h"

namespace lume {
namespace {

using filetest::TempDir;
using namespace std::chrono_literals;

// Reads until the first result that is not Ok, whatever that is, and does not report it. The bound
// of 1000 ends the loop if a reader never reaches its end.
std::vector<std::string> allValues(TextInput in) {
    std::vector<std::string> out;
    std::string v;
    for (int guard = 0; guard < 1000 && in.readValue(v) == FileResult::Ok; ++guard) out.push_back(v);
    return out;
}

std::vector<std::string> allLines(TextInput in) {
    std::vector<std::string> out;
    std::string v;
    for (int guard = 0; guard < 1000 && in.readLine(v) == FileResult::Ok; ++guard) out.push_back(v);
    return out;
}

using Values = std::vector<std::string>;

// A quote counts only as the first character of a value, and after the closing one everything up
// to the comma or line end is dropped. A line end right after a comma adds no empty value, so
// "a,\nb" gives two values, while "a,,b" gives three.
TEST(FilesTextInput, ValuesAsTheOldInputStatementReadThem) {
    struct Case { std::string name, text; Values values; } cases[] = {
        {"plain", "a,b,c\r\n", {"a", "b", "c"}},
        {"quoted commas", "\"x, y\",z\n", {"x, y", "z"}},
        {"blanks", "  lead,trail   ,  both  \n", {"lead", "trail", "both"}},
        {"tabs", "\tx\t,y\n", {"x", "y"}},
        {"empty between commas", "a,,b\n", {"a", "", "b"}},
        {"empty first", ",b\n", {"", "b"}},
        {"empty quoted", "\"\",x\n", {"", "x"}},
        {"quoted keeps blanks", "\"  pad  \"\n", {"  pad  "}},
        {"after the quote skipped", "\"quoted\" junk,next\n", {"quoted", "next"}},
        {"quote never closed", "\"never closed, x\nnext\n", {"never closed, x", "next"}},
        {"quote inside a value", "ab\"c,d\n", {"ab\"c", "d"}},
        {"CR LF", "1,2\r\n3\r\n", {"1", "2", "3"}},
        {"LF alone", "1,2\n3\n", {"1", "2", "3"}},
        {"CR alone", "1,2\r3\r", {"1", "2", "3"}},
        {"mixed line ends", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"no last line end", "a,b", {"a", "b"}},
        {"values run across lines", "a,\nb", {"a", "b"}},
        {"empty lines passed over", "a\n\n\r\n\rb\n", {"a", "b"}},
        {"Ctrl-Z ends the file", "a,b\r\n\x1a", {"a", "b"}},
        {"Ctrl-Z in the middle", "a,b\x1a,c\r\n", {"a", "b"}},
        {"empty file", "", {}},
        {"only line ends", "\r\n\r\n", {}},
        {"blanks then a line end are passed over", "a,   \nb", {"a", "b"}},
        {"blank value between commas", "a, ,b", {"a", "", "b"}},
        {"CP437 bytes pass", "\xC9\xCD\xBB,\x81\n", {"\xC9\xCD\xBB", "\x81"}},
    };
    for (const auto& c : cases) EXPECT_EQ(allValues(TextInput(c.text)), c.values) << c.name;
}

TEST(FilesTextInput, MenuFileReadsFieldByField) {
    TextInput in(
        "3\r\n\"  Main Menu  \"\r\n5,10,\"Search\",\"KTX250\",\"Search the library\"\r\n"
        "7,10,\"Group\",\"\",\"Change File Group, or set up\"\r\n9,10,Quit,SYSTEM,Quit\r\n\x1a");
    double count = 0;
    ASSERT_EQ(in.readNumber(count), FileResult::Ok);
    EXPECT_EQ(count, 3);
    std::string title;
    // The quotes keep the blanks around the title; unquoted, they would be trimmed.
    ASSERT_EQ(in.readValue(title), FileResult::Ok);
    EXPECT_EQ(title, "  Main Menu  ");
    std::vector<Values> items;
    for (int i = 0; i < 3; ++i) {
        double row = 0, col = 0;
        Values texts(3);
        ASSERT_EQ(in.readNumber(row), FileResult::Ok);
        ASSERT_EQ(in.readNumber(col), FileResult::Ok);
        for (auto& t : texts) ASSERT_EQ(in.readValue(t), FileResult::Ok);
        // The rows are 5, 7 and 9. A single field read too many or too few would shift every later
        // one and show here.
        EXPECT_EQ(row, 5 + 2 * i);
        EXPECT_EQ(col, 10);
        items.push_back(texts);
    }
    EXPECT_EQ(items[1], (Values{"Group", "", "Change File Group, or set up"}));
    EXPECT_EQ(items[2], (Values{"Quit", "SYSTEM", "Quit"}));
    EXPECT_TRUE(in.atEnd());
    // The old content shows that a read at the end clears the value and does not leave the
    // previous one to be taken for new.
    std::string v = "stale";
    EXPECT_EQ(in.readValue(v), FileResult::EndOfFile);
    EXPECT_EQ(v, "");
}

TEST(FilesTextInput, NumbersFromValues) {
    // Text that is no number gives 0 and Ok, so "S" and abc cannot be told from a real zero by the
    // result. Quotes do not matter: "12" is 12.
    TextInput in("30,\"S\",1.5, -2 ,abc,\"12\"");
    std::vector<double> got;
    double v;
    while (in.readNumber(v) == FileResult::Ok) got.push_back(v);
    EXPECT_EQ(got, (std::vector<double>{30, 0, 1.5, -2, 0, 12}));
}

TEST(FilesTextInput, WholeLines) {
    EXPECT_EQ(allLines(TextInput("first line, with comma\r\n  second  \rthird")),
              (Values{"first line, with comma", "  second  ", "third"}));
    // Unlike values, lines keep their quotes, and an empty line is returned and not passed over.
    EXPECT_EQ(allLines(TextInput("\"kept\",x\n\nafter blank\n")), (Values{"\"kept\",x", "", "after blank"}));
    EXPECT_EQ(allLines(TextInput("one\r\n\x1atwo\r\n")), (Values{"one"}));
    EXPECT_EQ(allLines(TextInput("")), Values{});
}

TEST(FilesTextInput, EndTestIgnoresTrailingLineEnds) {
    // `reads` is the number of values taken before the test. Only line ends and a Ctrl-Z may
    // remain for the end to be reported; anything after the Ctrl-Z does not count, but a further
    // value does.
    struct Case { std::string text; int reads; bool atEnd; } cases[] = {
        {"a\r\n\r\n", 1, true}, {"a\r\n b", 1, false}, {"a\n\n\x1a junk", 1, true},
        {"", 0, true},          {"\r\n", 0, true},     {"a,b", 1, false},
        {"a,b", 2, true},
    };
    for (const auto& c : cases) {
        TextInput in(c.text);
        std::string v;
        for (int i = 0; i < c.reads; ++i) ASSERT_EQ(in.readValue(v), FileResult::Ok);
        EXPECT_EQ(in.atEnd(), c.atEnd) << '"' << c.text << "\" after " << c.reads;
    }
}

TEST(FilesTextInput, OverlongValueIsCutAndTheRestSkipped) {
    // 500 characters too long. If the rest were not skipped, it would come back as a value of its
    // own and push "next" to third place.
    std::string huge(kMaxTextValue + 500, 'x');
    auto values = allValues(TextInput(huge + ",next\n"));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].size(), kMaxTextValue);
    EXPECT_EQ(values[0].find_first_not_of('x'), std::string::npos);
    EXPECT_EQ(values[1], "next");
}

TEST(FilesTextInput, QuotedValuesRoundTrip) {
    // Not every character survives: a double quote inside the text comes back as a single one. The
    // reader ends a quoted value at the next double quote, so one left inside would cut the value
    // short.
    std::string line = csvQuoted("a, b") + "," + csvQuoted("say \"hi\"") + "," + csvQuoted("");
    EXPECT_EQ(allValues(TextInput(line)), (Values{"a, b", "say 'hi'", ""}));
}

class FilesTextFile : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path file = dir / "XRFILE";
};

TEST_F(FilesTextFile, ReadsAFileAcrossBufferRefills) {
    // A CR at the end of one 64 KiB read and its LF at the start of the next are one line end.
    std::string a(30000, 'a'), b(30000, 'b'), c(5530, 'c');
    // The comma is at 30000, b runs from 30003 to 60002 and c from 60005 to 65534. That puts the
    // CR after c at 65535, the last byte of the first 64 KiB, and its LF in the next read.
    std::string text = a + "," + "\r\n" + b + "\r\n" + c + "\r\nlast";
    ASSERT_EQ(text[65535], '\r');
    filetest::writeFile(file, text);
    TextFile f;
    ASSERT_EQ(f.open(file, TextMode::Input), FileResult::Ok);
    std::string v;
    ASSERT_EQ(f.readValue(v), FileResult::Ok);
    EXPECT_TRUE(v == a);
    std::vector<std::size_t> sizes;
    while (f.readLine(v) == FileResult::Ok) sizes.push_back(v.size());
    // The rest of the first line after its comma, then b, c and "last" - no empty line between.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{0, 30000, 5530, 4}));
    EXPECT_EQ(v, "");
    EXPECT_TRUE(f.atEnd());
    EXPECT_EQ(f.readLine(v), FileResult::EndOfFile);
    // A file opened for input refuses writes with a result of its own, distinct from the one for a
    // closed file.
    EXPECT_EQ(f.write("x"), FileResult::WrongKind);
    EXPECT_EQ(f.close(), FileResult::Ok);
    EXPECT_EQ(f.readLine(v), FileResult::NotOpen);
}

TEST_F(FilesTextFile, DataLinesEndWithCrLf) {
    TextFile f;
    ASSERT_EQ(f.open(file, TextMode::Output), FileResult::Ok);
    EXPECT_EQ(f.writeLine("N0000000000"), FileResult::Ok);
    // csvQuoted is applied to the texts only; the numbers go in bare, and the commas are put in by
    // the caller.
    EXPECT_EQ(f.writeLine(csvQuoted("") + "," + csvQuoted("C:XRVDEO.DDF") + ",20," + csvQuoted("R") + ",1"),
              FileResult::Ok);
    std::string v;
    EXPECT_EQ(f.readValue(v), FileResult::WrongKind);
    ASSERT_EQ(f.close(), FileResult::Ok);
    EXPECT_EQ(filetest::readFile(file), "N0000000000\r\n\"\",\"C:XRVDEO.DDF\",20,\"R\",1\r\n");

    // Output replaces, append adds (before a DOS end mark).
    filetest::writeFile(file, "old\r\n\x1a");
    ASSERT_EQ(f.open(file, TextMode::Append), FileResult::Ok);
    ASSERT_EQ(f.writeLine("new"), FileResult::Ok);
    ASSERT_EQ(f.close(), FileResult::Ok);
    // The end mark is gone. Had it stayed in front of the new line, a reader would stop there and
    // never see "new".
    EXPECT_EQ(filetest::readFile(file), "old\r\nnew\r\n");
    ASSERT_EQ(f.open(file, TextMode::Output), FileResult::Ok);
    ASSERT_EQ(f.writeLine("XR"), FileResult::Ok);
    ASSERT_EQ(f.close(), FileResult::Ok);
    EXPECT_EQ(filetest::readFile(file), "XR\r\n");
}

TEST_F(FilesTextFile, PrintFilesAreUtf8WithLf) {
    TextFile f;
    ASSERT_EQ(f.open(file, TextMode::Output, TextFormat::Print), FileResult::Ok);
    ASSERT_EQ(f.writeLine("\xC9\xCD\xBB card 12.3"), FileResult::Ok);
    // write adds no line end, so the empty writeLine after it is what finishes this line.
    ASSERT_EQ(f.write("caf\x82"), FileResult::Ok);
    ASSERT_EQ(f.writeLine(""), FileResult::Ok);
    ASSERT_EQ(f.close(), FileResult::Ok);
    // The bytes written were CP437: C9, CD and BB are the box characters and 82 is é. Each takes
    // more than one byte in the file.
    EXPECT_EQ(filetest::readFile(file), "╔═╗ card 12.3\ncafé\n");
}

TEST_F(FilesTextFile, LockedFileIsNotTruncated) {
    filetest::writeFile(file, "precious\r\n");
    int other = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // A flock lock belongs to the open file, not to the process, so this second descriptor stands
    // in for another program.
    ASSERT_EQ(::flock(other, LOCK_SH), 0);
    TextFile f;
    // The open gives up after 50 ms. The file may be emptied only once the lock is held, or a
    // refused open would already have destroyed the content checked next.
    EXPECT_EQ(f.open(file, TextMode::Output, TextFormat::Data, 50ms), FileResult::Locked);
    EXPECT_EQ(filetest::readFile(file), "precious\r\n");
    // Reading alongside another reader is fine.
    EXPECT_EQ(f.open(file, TextMode::Input, TextFormat::Data, 50ms), FileResult::Ok);
    f.close();
    ::close(other);
}

TEST_F(FilesTextFile, OpenFailuresAreResults) {
    TextFile f;
    EXPECT_EQ(f.open(dir / "MISSING", TextMode::Input), FileResult::NotFound);
    // Output creates a missing file but not a missing directory.
    EXPECT_EQ(f.open(dir / "no" / "dir", TextMode::Output), FileResult::NotFound);
    EXPECT_EQ(f.open(dir.path(), TextMode::Input), FileResult::BadName);
    // A plain open of a FIFO for reading waits until some program opens it for writing, and here
    // none does.
    ASSERT_EQ(::mkfifo((dir / "FIFO").c_str(), 0600), 0);
    EXPECT_EQ(f.open(dir / "FIFO", TextMode::Input), FileResult::BadName);  // no hang
    EXPECT_FALSE(f.isOpen());
    // A failed open leaves the object closed, so there is nothing to close.
    EXPECT_EQ(f.close(), FileResult::NotOpen);
}

}  // namespace
}  // namespace lume
