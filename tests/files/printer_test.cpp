/*
 * Follows printed text from a port name to its destination: the name gives a port number, the
 * settings give that port a PrinterTarget, printerReady tests the target and sendToPrinter
 * delivers to it. No real printer is needed, because the targets are files in a temporary
 * directory and small shell scripts. Failures come back as a PrintOutcome with a result and, for a
 * failed delivery, a message.
 */
#include "platform/printer.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/files/files_test_util.h"

namespace lume {
namespace {

namespace fs = std::filesystem;
using filetest::readFile;
using filetest::TempDir;
using filetest::writeScript;
using namespace std::chrono_literals;

TEST(FilesPrinter, PortNames) {
    // Case, outer spaces and the closing colon do not matter, and ports 1 to 3 exist. A result of
    // 0 means the name is no printer port.
    struct Case { const char* name; int port; } cases[] = {
        {"LPT1:", 1}, {"lpt2:", 2}, {"LPT3", 3}, {" LPT1: ", 1}, {"LPT4:", 0}, {"LPT0:", 0},
        {"LPT:", 0},  {"C:LPT1", 0}, {"LPT1.TXT", 0}, {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(printerPort(c.name), c.port) << c.name;
}

TEST(FilesPrinter, SettingValues) {
    using K = PrinterTarget::Kind;
    // A leading slash does not decide the kind: /dev/lp0 is a path to write to, while /usr/bin/lp
    // is a command. The prefixes command:, file: and device: settle it explicitly.
    struct Case { const char* value; K kind; std::vector<std::string> argv; fs::path path; } cases[] = {
        {"", K::None, {}, {}},
        {"none", K::None, {}, {}},
        {"NONE", K::None, {}, {}},
        {"lp", K::Command, {"lp"}, {}},
        {"lp -d office", K::Command, {"lp", "-d", "office"}, {}},
        {"command:lpr -P 'big one'", K::Command, {"lpr", "-P", "big one"}, {}},
        {"/usr/bin/lp -o \"a b\" x\\ y", K::Command, {"/usr/bin/lp", "-o", "a b", "x y"}, {}},
        {"lp;rm -rf /", K::Command, {"lp;rm", "-rf", "/"}, {}},  // no shell: just words
        {"file:print.txt", K::Path, {}, "/lib/print.txt"},
        {"file:/tmp/p.txt", K::Path, {}, "/tmp/p.txt"},
        {"device:/dev/usb/lp0", K::Path, {}, "/dev/usb/lp0"},
        {"/dev/lp0", K::Path, {}, "/dev/lp0"},
        {"file:~/out.txt", K::Path, {}, "/home/u/out.txt"},
    };
    for (const auto& c : cases) {
        // A relative file name is resolved against the second argument and a leading ~ against the
        // third, so print.txt becomes /lib/print.txt.
        PrinterTarget t = parsePrinterSetting(c.value, "/lib", "/home/u");
        EXPECT_EQ(t.kind, c.kind) << c.value;
        EXPECT_EQ(t.argv, c.argv) << c.value;
        EXPECT_EQ(t.path, c.path) << c.value;
    }
    std::vector<std::string> words;
    // An unclosed quote gives false, yet the words gathered so far are still stored, so the list
    // alone does not reveal the error.
    EXPECT_FALSE(splitCommandLine("lp 'open", words));
    EXPECT_EQ(words, (std::vector<std::string>{"lp", "open"}));
}

TEST(FilesPrinter, DefaultsAndSettings) {
    Settings none;
    // Without settings port 1 falls back to lp, and the others have no printer.
    EXPECT_EQ(printerTarget(none, 1).argv, (std::vector<std::string>{"lp"}));
    EXPECT_EQ(printerTarget(none, 2).kind, PrinterTarget::Kind::None);
    EXPECT_EQ(printerTarget(none, 3).kind, PrinterTarget::Kind::None);
    EXPECT_EQ(printerTarget(none, 4).kind, PrinterTarget::Kind::None);
    Settings s = Settings::parse("LPT1=none\nLPT2=file:p2.txt\n", "/lib",
                                 environmentFrom({{"LUMENBROOK_LPT3", "lpr"}}));
    // An explicit none must switch off the lp default, not count as a missing setting.
    EXPECT_EQ(printerTarget(s, 1).kind, PrinterTarget::Kind::None);
    EXPECT_EQ(printerTarget(s, 2).path, fs::path("/lib/p2.txt"));
    EXPECT_EQ(printerTarget(s, 3).argv, (std::vector<std::string>{"lpr"}));
}

TEST(FilesPrinter, ReadyTest) {
    TempDir dir;
    EXPECT_FALSE(printerReady({}));
    EXPECT_FALSE(printerReady(parsePrinterSetting("lumenbrook-no-such-command-xyz", dir.path())));
    EXPECT_TRUE(printerReady(parsePrinterSetting("sh -c true", dir.path())));
    writeScript(dir / "print.sh", "cat > /dev/null");
    EXPECT_TRUE(printerReady(parsePrinterSetting((dir / "print.sh").string(), dir.path())));
    // This file exists but has no execute bit, unlike the script above, so finding the path is not
    // enough for a command.
    filetest::writeFile(dir / "plain", "");
    EXPECT_FALSE(printerReady(parsePrinterSetting((dir / "plain").string(), dir.path())));  // not executable
    EXPECT_TRUE(printerReady(parsePrinterSetting("file:out.txt", dir.path())));   // to be created
    EXPECT_TRUE(printerReady(parsePrinterSetting("file:plain", dir.path())));     // writable file
    EXPECT_FALSE(printerReady(parsePrinterSetting("file:.", dir.path())));        // a directory
    // A file yet to be created needs an existing parent directory, because printing does not make
    // directories.
    EXPECT_FALSE(printerReady(parsePrinterSetting("file:no/dir/out.txt", dir.path())));
    EXPECT_TRUE(printerReady(parsePrinterSetting("/dev/null", dir.path())));
    EXPECT_FALSE(findCommand("sh", "/usr/bin:/bin").empty());
    EXPECT_TRUE(findCommand("sh", "/nonexistent").empty());
}

TEST(FilesPrinter, ToAFileAppendsUtf8) {
    TempDir dir;
    PrinterTarget t = parsePrinterSetting("file:out.txt", dir.path());
    ASSERT_EQ(sendToPrinter(t, "\xC9\xCD\xBB Title\n").result, FileResult::Ok);
    ASSERT_EQ(sendToPrinter(t, "caf\x82\n\f").result, FileResult::Ok);
    // Bytes from 0x80 up are read as DOS code page characters, so C9 CD BB becomes a piece of box
    // frame and 82 becomes é. Newline and form feed pass unchanged, and the second text follows
    // the first instead of replacing it.
    EXPECT_EQ(readFile(dir / "out.txt"), "╔═╗ Title\ncafé\n\f");
    PrintOutcome bad = sendToPrinter(parsePrinterSetting("file:no/dir/x", dir.path()), "x");
    EXPECT_EQ(bad.result, FileResult::PrinterFailed);
    EXPECT_FALSE(bad.message.empty());
    EXPECT_EQ(sendToPrinter({}, "x").result, FileResult::PrinterNotSet);
}

TEST(FilesPrinter, ToACommandThroughItsStandardInput) {
    TempDir dir;
    writeScript(dir / "capture.sh", "cat > \"$1\"");
    PrinterTarget t;
    t.kind = PrinterTarget::Kind::Command;
    // The file name contains a space and must reach the script as one argument, which holds
    // because argv is passed on without another splitting into words.
    t.argv = {(dir / "capture.sh").string(), (dir / "printed file.txt").string()};
    PrintOutcome out = sendToPrinter(t, "line 1\n\xDB\xB1 line 2\n");
    ASSERT_EQ(out.result, FileResult::Ok) << out.message;
    EXPECT_EQ(readFile(dir / "printed file.txt"), "line 1\n█▒ line 2\n");

    // A large text is taken whole.
    std::string big(1 << 20, 'x');
    // One mebibyte is more than a pipe normally holds, so the sender has to keep writing while the
    // command reads. The script truncates its output file, so the size checked below is that of
    // this text alone.
    ASSERT_EQ(sendToPrinter(t, big).result, FileResult::Ok);
    EXPECT_EQ(fs::file_size(dir / "printed file.txt"), big.size());
}

TEST(FilesPrinter, CommandFailuresAreReported) {
    TempDir dir;
    // The script drains its input first, so the failure comes from exit status 3 and not from a
    // broken pipe. Its error output must end up in the message.
    writeScript(dir / "fail.sh", "cat > /dev/null; echo 'lp: The printer or class does not exist.' >&2; exit 3");
    writeScript(dir / "early.sh", "exit 0");  // leaves before taking the text
    writeScript(dir / "hang.sh", "sleep 30");
    auto run = [&](const std::string& script, const std::string& text, std::chrono::milliseconds limit) {
        PrinterTarget t;
        t.kind = PrinterTarget::Kind::Command;
        t.argv = {(dir / script).string()};
        return sendToPrinter(t, text, limit);
    };
    PrintOutcome failed = run("fail.sh", "text\n", 10s);
    EXPECT_EQ(failed.result, FileResult::PrinterFailed);
    EXPECT_NE(failed.message.find("printer or class does not exist"), std::string::npos) << failed.message;

    // Four mebibytes cannot fit in the pipe, so the writer meets a closed reading end. The exit
    // status is 0, yet the outcome is a failure because the text was not taken.
    PrintOutcome early = run("early.sh", std::string(4 << 20, 'x'), 10s);  // no SIGPIPE death
    EXPECT_EQ(early.result, FileResult::PrinterFailed);

    auto start = std::chrono::steady_clock::now();
    // One byte fits in the pipe at once, so the time limit has to cover waiting for the command to
    // finish as well as writing. The 5 s bound is loose for slow machines but far below the
    // script's 30 s.
    PrintOutcome hung = run("hang.sh", "x", 300ms);
    EXPECT_EQ(hung.result, FileResult::PrinterFailed);
    EXPECT_NE(hung.message.find("in time"), std::string::npos) << hung.message;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

    PrinterTarget missing = parsePrinterSetting("lumenbrook-no-such-command-xyz", dir.path());
    PrintOutcome m = sendToPrinter(missing, "x");
    EXPECT_EQ(m.result, FileResult::PrinterFailed);
    EXPECT_NE(m.message.find("not found"), std::string::npos);
}

}  // namespace
}  // namespace lume
