/*
 * Checks command lines at two levels. The first test calls the option parser in-process with a
 * small table of argument lists and looks at the status, message, operands and option count it
 * returns. The others start the real programs as child processes through runProgram, which waits
 * for the end and hands back exit status, stdout and stderr, and then look at what was or wasn't
 * left in the scratch folder. Both levels take the expected version from suiteVersion(), so a new
 * version number needs no change here.
 */
#include "lib/command_line.h"
#include "lib/version.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/files/files_test_util.h"
#include "tests/support/program_run.h"

namespace lume {
namespace {

// Builds the argument vector a main function would get: {"--all"} becomes argc 2 with the entries
// "prog", "--all" and a closing null. The list is taken by value because the pointers need
// writable strings, and they lead into this local copy, so they hold only until the return.
CommandLine parse(std::vector<std::string> args, const std::vector<CommandOption>& known) {
    // The program name goes in before any pointer is taken, since an insertion moves the strings
    // and may reallocate them, which would leave the pointers dangling.
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The count comes from args and not from argv, so the closing null is not counted as an
    // argument.
    return parseCommandLine(static_cast<int>(args.size()), argv.data(), known, "prog", "usage: prog [--date D] [--all] FILE");
}

TEST(CommandLineOptions, KnownOptionsValuesOperandsAndRefusals) {
    // The flag tells whether the option takes a value: --date without one is refused, and so is
    // --all=yes.
    const std::vector<CommandOption> known = {{"--date", true}, {"--all", false}};
    // A status of 0 or more means the program would end there with that exit status. Operands and
    // options are compared only in rows with -1, so the empty lists in the other rows state no
    // expectation.
    struct Case {
        std::vector<std::string> args;
        int status;               // -1: go on
        const char* message;      // part of what is printed ("" for nothing)
        std::vector<std::string> operands;
        // How many options were given, where a value doesn't count by itself: --date=2024-01-02
        // with --all makes 2, and "--date", "2024-01-02" makes 1.
        std::size_t options;
    };
    const Case cases[] = {
        {{"a.txt"}, -1, "", {"a.txt"}, 0},
        {{"--date", "2024-01-02", "a.txt"}, -1, "", {"a.txt"}, 1},
        {{"--date=2024-01-02", "--all", "a", "b"}, -1, "", {"a", "b"}, 2},
        {{"a.txt", "--all"}, -1, "", {"a.txt"}, 1},
        {{"--", "--help"}, -1, "", {"--help"}, 0},        // a file named --help, asked for plainly
        {{"-"}, -1, "", {"-"}, 0},                        // "-" is an operand
        {{"--help"}, 0, "usage: prog [--date D] [--all] FILE\n", {}, 0},
        {{"a.txt", "-h"}, 0, "usage: prog", {}, 0},
        {{"--version", "--bogus"}, 0, "prog ", {}, 0},
        {{"--bogus", "a.txt"}, 2, "prog: unknown option --bogus\nusage: prog", {}, 0},
        {{"-x"}, 2, "prog: unknown option -x\n", {}, 0},
        {{"--date"}, 2, "prog: --date needs a value\n", {}, 0},
        {{"--date", "", "a.txt"}, 2, "prog: --date needs a value\n", {}, 0},
        {{"--date=", "a.txt"}, 2, "prog: --date needs a value\n", {}, 0},
        {{"--all=yes"}, 2, "prog: --all takes no value\n", {}, 0},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        const CommandLine line = parse(c.args, known);
        EXPECT_EQ(line.exitStatus, c.status);
        EXPECT_NE(line.message.find(c.message), std::string::npos) << line.message;
        if (c.status < 0) {
            EXPECT_EQ(line.operands, c.operands);
            EXPECT_EQ(line.options.size(), c.options);
        }
    }
    const std::string version(suiteVersion());
    // With an empty version the comparison below would still pass on a bare "prog " and a line
    // end, so this has to stop the test first.
    ASSERT_FALSE(version.empty());
    EXPECT_EQ(parse({"--version"}, known).message, "prog " + version + "\n");
}

using testing::ProgramRun;
using testing::runProgram;

// Each row is one real run. Help ends with 0 and an unknown option with 2, while a program that
// belongs behind the menu ends with 1 when it is started bare, because runProgram removes
// LUMENBROOK_SESSION from the environment.
TEST(ProgramCommandLines, HelpUnknownOptionsAndStartsOutsideASession) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
        int status;
        const char* out;  // part of stdout ("" for anything)
        const char* err;  // part of stderr
    };
    // The refusal statuses differ between programs and are part of what is checked: KTX160 ends
    // with 3 on too many arguments but with 2 on an unknown option, where KTX250 and KTX300 give 2
    // for an argument too many.
    const Case cases[] = {
        {"lumegen", {"--help"}, 0, "usage: lumegen [--items N] [--seed S] SOURCE-FILE", ""},
        {"lumegen", {"--itmes", "5", "out.txt"}, 2, "", "lumegen: unknown option --itmes\nusage: lumegen"},
        {"lumegen", {"--items", "x", "out.txt"}, 2, "", "--items takes a whole number above 0"},
        {"lumegen", {"--items", "3", "out.txt"}, 0, "out.txt: 3 items", ""},
        {"lumebuild", {"--help"}, 0, "usage: lumebuild [--date YYYY-MM-DD] LIBRARY-DIR SOURCE...", ""},
        {"lumebuild", {"-n", "lib", "a.txt"}, 2, "", "lumebuild: unknown option -n\nusage: lumebuild"},
        {"lumebuild", {"--date", "tomorrow", "lib", "a.txt"}, 2, "", "--date takes a date"},
        {"lumebuild", {"lib"}, 2, "", "usage: lumebuild"},
        {"KTX000", {"--help"}, 0, "usage: KTX000", ""},
        {"KTX000", {"--batch"}, 2, "", "KTX000: unknown option --batch"},
        {"KTX250", {"--help"}, 0, "usage: KTX250", ""},
        {"KTX250", {}, 1, "", "KTX250 is started from the menu. Start Lumenbrook with KTX000"},
        {"KTX250", {"XR"}, 2, "", "KTX250: takes no arguments"},
        {"KTX110", {}, 1, "", "KTX110 is started from the menu. Start Lumenbrook with KTX000"},
        {"KTX110", {"--bacth"}, 2, "", "KTX110: unknown option --bacth\nusage: KTX110 --batch [GROUP]"},
        {"KTX110", {"--help"}, 0, "usage: KTX110 --batch [GROUP]", ""},
        {"KTX160", {}, 1, "", "KTX160 is started from the menu. Start Lumenbrook with KTX000"},
        {"KTX160", {"--check", "--repair"}, 3, "", "KTX160: too many arguments"},
        {"KTX160", {"-c"}, 2, "", "KTX160: unknown option -c"},
        {"KTX300", {"--help"}, 0, "usage: KTX300", ""},
        {"KTX300", {}, 1, "", "KTX300 is started from the menu. Start Lumenbrook with KTX000"},
        {"KTX300", {"XR"}, 2, "", "KTX300: takes no arguments"},
        {"lumen", {"--help"}, 0, "lumen: search, show and look after", ""},
        {"lumen", {"--help"}, 0, "XRDELETED.TXT in the library home", ""},  // the way back after a deletion
        {"lumen", {"groups", "--frob"}, 2, "", "--frob"},
        {"lumen", {"search", "--group", "", "--subject", "FAITH"}, 2, "", "lumen: --group needs the abbreviation of a File Group.\n"},
        {"lumen", {"check", "-g", ""}, 2, "", "lumen: --group needs the abbreviation of a File Group.\n"},
        {"lumen", {"keys", "--group="}, 2, "", "--group"},  // refused by the option parser itself
        {"lumebuild", {"--date=", "lib", "a.txt"}, 2, "", "lumebuild: --date needs a value\nusage: lumebuild"},
        {"keydemo", {"--help"}, 0, "usage: keydemo", ""},
        {"fielddemo", {"--frob"}, 2, "", "fielddemo: unknown option --frob"},
        {"lumenbrook", {"--help"}, 0, "usage: lumenbrook", ""},
        {"lumenbrook", {"--frob"}, 2, "", "lumenbrook: takes no arguments"},
        {"lumenbrook", {}, 1, "", "Lumenbrook needs a terminal"},
    };
    for (const Case& c : cases) {
        std::string shown = c.program;
        for (const auto& a : c.args) shown += " " + a;
        SCOPED_TRACE(shown);
        // Declared inside the loop so that every row has its own folder. The out.txt one lumegen
        // row writes, or a library some row sets up, cannot influence the next row.
        filetest::TempDir dir;
        const ProgramRun r = runProgram(c.program, c.args, dir.path());
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        // An empty expected text is found at position 0 and never gives npos, which is how "" in
        // the table accepts any output.
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // Nothing is written under a name that was meant as an option, and nothing outside
        // the scratch home.
        EXPECT_FALSE(std::filesystem::exists(dir / "--help"));
        EXPECT_FALSE(std::filesystem::exists(dir / "--itmes"));
    }
}

// Every program and tool names itself and the one version of the suite, on stdout, and ends
// at once: no terminal, no library home.
TEST(ProgramCommandLines, VersionOfEveryProgramAndTool) {
    const std::string version(suiteVersion());
    for (const char* program : {"KTX000", "KTX250", "KTX110", "KTX160", "KTX300", "lumebuild", "lumegen", "lumen",
                                "keydemo", "fielddemo", "lumenbrook"}) {
        SCOPED_TRACE(program);
        filetest::TempDir dir;
        const ProgramRun r = runProgram(program, {"--version"}, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        // The whole of stdout is compared here, not a part as in the table above, so an extra line
        // or a missing line end fails.
        EXPECT_EQ(r.out, std::string(program) + " " + version + "\n");
        EXPECT_EQ(r.err, "");
        // runProgram points LUMENBROOK_HOME at "library" inside the scratch folder when no home is
        // given, so this is where a home would have appeared.
        EXPECT_FALSE(std::filesystem::exists(dir / "library"));
    }
}

// The programs work inside the library home, but a file named on the command line is the
// user's: a relative name is taken from the folder lumen was started in.
TEST(ProgramCommandLines, LumenImportTakesARelativeSourceFromTheStartingFolder) {
    // Both runs share this folder, because the search has to read the library that the import
    // filled.
    filetest::TempDir dir;
    // The source lies in the folder the child starts in, one level above its library home. If the
    // name were looked up from inside the home, the import would miss it.
    filetest::writeFile(dir.path() / "new-items.txt",
                        "[group]\r\nabbreviation = XR\r\nname = LORE\r\n\r\n[item]\r\ntitle = The Stranger at the Gate\r\n"
                        "subject = Kindness to strangers\r\nref = HEB 13:2\r\n[text]\r\nBe not forgetful.\r\n[end]\r\n");
    const ProgramRun r = runProgram("lumen", {"import", "new-items.txt"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("XR: 1 item added."), std::string::npos) << r.out << r.err;
    // The search gives only the beginning of the subject, and in capitals, while the item was
    // written as "Kindness to strangers".
    const ProgramRun found = runProgram("lumen", {"search", "--subject", "KINDNESS TO"}, dir.path());
    EXPECT_NE(found.out.find("The Stranger at the Gate"), std::string::npos) << found.out << found.err;
}

TEST(ProgramCommandLines, AProgramStartedOutsideASessionLeavesNoLibraryBehind) {
    filetest::TempDir dir;
    const ProgramRun r = runProgram("KTX250", {}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "library")) << "refused before the home is set up";
}

// A home that cannot be used is named, with what to do, before a screen or a group is touched.
TEST(ProgramCommandLines, AHomeThatCannotBeUsedIsNamedAtTheStart) {
    // The expected text is searched for as a part of stderr, so a row may give the whole message
    // or just its telling piece.
    struct Case {
        const char* program;
        std::vector<std::string> args;
        const char* home;  // "docs": a folder of the scratch directory holding a folder of letters
        int status;
        const char* err;
    };
    // The same unusable home ends lumen with 3 and KTX000 with 1, so the status belongs to the
    // program and not to the kind of fault.
    const Case cases[] = {
        {"lumen", {"groups"}, "/dev/null", 3,
         "lumen: The library home /dev/null (LUMENBROOK_HOME) is a device, not a folder. Set LUMENBROOK_HOME to a "
         "folder of its own for the library; a missing one is made.\n"},
        {"KTX000", {}, "/dev/null", 1, "Lumenbrook: The library home /dev/null (LUMENBROOK_HOME) is a device"},
        {"lumen", {"search", "--subject", "FAITH"}, "/proc/self", 3,
         "lumen: The library home /proc/self (LUMENBROOK_HOME) holds no library, and the sample library cannot be "
         "copied into it: no file can be made there"},
        {"KTX000", {}, "docs", 1, "it is not a library home"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " in " + c.home);
        filetest::TempDir dir;
        std::string home = c.home;
        // The placeholder becomes a real folder that already holds somebody's file, a/an existing
        // non-library folder; the full path can only be formed here, once the scratch folder
        // exists.
        if (home == "docs") {
            filetest::writeFile(dir / "docs" / "letters" / "a.txt", "mine");
            home = (dir / "docs").string();
        }
        // The braces fill ProgramStart in member order: the home, which replaces the default
        // dir/library, and no further variables.
        const ProgramRun r = runProgram(c.program, c.args, dir.path(), {home, {}});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // The message has to speak of the home itself, not of some file in it that a later step
        // failed to open.
        EXPECT_EQ(r.err.find("file not found"), std::string::npos) << r.err;
        // Tests c.home and not home, which by now holds the full path. The refusal must come
        // before KTX000 puts its own KTX000.SQL among the user's files.
        if (std::string(c.home) == "docs") {
            EXPECT_FALSE(std::filesystem::exists(dir / "docs" / "KTX000.SQL"));
        }
    }
}

}  // namespace
}  // namespace lume
