/*
 * Checks how the parameter file of a group becomes a table of file names and record lengths in b,
 * and how files are found and opened through it. X9150 loads the entries that hold a wanted name
 * and reports a fault through fileParameterProblem(); X8060 and tableRecordLength then search that
 * table. The change of a name to the group's own, tested on X10000, shows again in the results of
 * X8060 and X4500. A test therefore writes the file, sets XPWANT and XPMAX, loads, and only then
 * looks up. A faulty load does not end the program; a lookup that finds nothing does.
 */
#include <gtest/gtest.h>

#include <random>

#include "lib/file_params.h"
#include "tests/support/disk_platform.h"

namespace lume {
namespace {

using testing::ProgramEnded;

// The parameter file the set-up writes for a group whose files all lie on drive B:, with
// RB15 30, TXTLEN 60 and RB16 40.
const Str kSetUpFile =
    "\"N0000000000\"\r\n"
    "\"NNNNNNNNNNNNNNNNN\"\r\n"
    "\"\",\"LMD000.SQL\",0,\"S\",30\r\n"
    "\"\",\"B:XRVDEO.DDF\",20,\"R\",1\r\n"
    "\"\",\"B:XRTEXT.DDF\",100,\"R\",1\r\n"
    "\"\",\"B:XRKEYS.IX1\",37,\"I\",1\r\n"
    "\"\",\"B:XRKEYS.TMP\",38,\"I\",1\r\n"
    "\"\",\"B:XRKEXT.DDF\",42,\"R\",1\r\n"
    "\"\",\"B:XRCDKY.DDF\",66,\"R\",1\r\n"
    "\"\",\"B:XRREFR.DDF\",256,\"R\",1\r\n";

// Names are given without extension and match by containment. KTX000 has no line in the set-up
// file and XRKEYS has two, so these seven names still give seven entries.
const char* const kMenuWanted[] = {"XRREFR", "KTX000", "XRCDKY", "XRVDEO", "XRTEXT", "XRKEXT", "XRKEYS"};

// GRABB and GRLAST start out equal, because a difference between them makes the next name mapping
// draw the group name on row 1.
class FileParams : public testing::DiskTest {
protected:
    void SetUp() override {
        DiskTest::SetUp();
        b.GRABB = "LORE";
        b.GRLAST = "LORE";
        b.GRNAM = "Sermons";
    }
    void wantMenuFiles() {
        // XPWANT counts from 1, so the array index is shifted by one.
        for (std::size_t i = 0; i < 7; ++i) b.XPWANT[i + 1] = kMenuWanted[i];
        b.XPMAX = 7;
    }
    // LOREFILE is what XRFILE becomes for group LORE, the name under which the load looks for its
    // parameters.
    void writeParams(const Str& text, const Str& file = "LOREFILE") { filetest::writeFile(homePath() / file, text); }

    // The starting values are ones a lookup is not expected to give, so a test can tell a field
    // that was set from one left alone; a drive still "?" means that no open took place.
    struct Lookup {
        Int status = 7, spare = 0, length = -1, driveNumber = -1;
        Str name, full, drive = "?";
    };
    // The name goes in as the logical name and comes back as the full one. A negative entries
    // searches the whole table of b.XP entries; a smaller number hides those behind it.
    Lookup lookup(const Str& logical, Int fileNumber = 0, Str mode = "", Int entries = -1) {
        Lookup l;
        l.name = logical;
        Str spareText;
        Int n = entries < 0 ? b.XP : entries;
        X8060(b, fileNumber, mode, l.name, l.status, l.spare, spareText, n, l.full, l.length, l.drive, l.driveNumber);
        return l;
    }
};

TEST_F(FileParams, GroupNamesReplaceTheTwoLettersAfterTheDrive) {
    // The drive, if there is one, stays in front and the next two characters give way to the
    // group: "B:XRKEYS.IX1" becomes "B:" + "LORE" + "KEYS.IX1". A name shorter than that just
    // loses what it has, so "X" becomes "LORE".
    struct Case { const char* group; const char* in; const char* out; };
    const Case cases[] = {
        {"LORE", "XRTEXT.DDF", "LORETEXT.DDF"},
        {"LORE", "B:XRKEYS.IX1", "B:LOREKEYS.IX1"},
        {"LORE", "XRFILE", "LOREFILE"},
        {"DIG", "C:XRREFR.DDF", "C:DIGREFR.DDF"},
        {"SONG", "XRKEYS.007", "SONGKEYS.007"},
        // The two letters are replaced whatever they are.
        {"LORE", "ABTEXT.DDF", "LORETEXT.DDF"},
        {"LORE", "X", "LORE"},
        {"LORE", "A:", "A:LORE"},
        {"XR", "B:XRKEYS.IX1", "B:XRKEYS.IX1"},
        {"XR", "XRTEXT.DDF", "XRTEXT.DDF"},
        // No group set yet: the base group's names.
        {"", "XRTEXT.DDF", "XRTEXT.DDF"},
    };
    for (const auto& c : cases) {
        b.GRABB = c.group;
        b.GRLAST = c.group;
        Str name = c.in;
        X10000(b, name);
        EXPECT_EQ(name, c.out) << c.group << " " << c.in;
    }
}

TEST_F(FileParams, GroupNameIsShownOnceAfterAChange) {
    b.GRABB = "XR";
    b.GRLAST = "XR";
    Str name = "XRTEXT.DDF";
    X10000(b, name);
    EXPECT_EQ(row(1), Str(80, ' ')) << "no change of group, nothing shown";

    // GRABB now differs from GRLAST, which triggers the display; the mapping then copies the group
    // to GRLAST, and so the next call stays silent.
    b.GRABB = "LORE";
    b.z2 = "caller's";
    name = "XRTEXT.DDF";
    X10000(b, name);
    EXPECT_EQ(row(1).substr(69, 9), "[Sermons]");
    EXPECT_EQ(attrAt(1, 70), colourOfIndex(4));
    EXPECT_EQ(b.GRLAST, "LORE");
    // A caller that needs z2 after a mapping has to save it, but only the call that shows the
    // group overwrites it.
    EXPECT_NE(b.z2, "caller's") << "the group name went through the field engine";

    screen().clear(0);
    b.z2 = "caller's";
    name = "B:XRKEYS.IX1";
    X10000(b, name);
    EXPECT_EQ(name, "B:LOREKEYS.IX1");
    EXPECT_EQ(row(1), Str(80, ' ')) << "shown once only";
    EXPECT_EQ(b.z2, "caller's");
}

TEST_F(FileParams, SwitchGTracesTheMappingAndWaitsOnce) {
    gdbg(b) = 1;
    b.GRDR = "BBB";
    screen().cursor = {2, 1, true, 6, 7};
    console.type("\r");
    Str name = "B:XRKEXT.DDF";
    X10000(b, name);
    EXPECT_EQ(console.keysLeft(), 0u);
    const char* const lines[] = {"In 10000 wirh gdbg ...", "GRABB$= LORE", "GRNAM$= Sermons", "GRDR$=  BBB",
                                 "FIDR$=  B:",             "XHLD$=  B:XRKEXT.DDF", "X$=     B:LOREKEXT.DDF"};
    // Rows are blank-padded to the full width, so just the length of each expected line is
    // compared; the trace starts at the cursor's row 2 and ends on row 8.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(row(2 + i).substr(0, Str(lines[i]).size()), lines[i]) << i;
}

// The answer has three values: 0 for found, -1 for not found and 2 when the check itself failed.
// Prefix and name are rewritten in place, full joins them, and colon is the position of the
// drive's colon, 2 in "B:" and 0 without a drive.
TEST_F(FileParams, ExistenceCheckMapsSplitsAndAnswers) {
    filetest::writeFile(homePath() / "LOREKEXT.DDF", "x");
    filetest::writeFile(homePath() / "XRKEXT.DDF", "x");
    const auto programs = homePath() / "programs";
    // The program is stored without an extension, yet it answers to KTX250.EXE.
    filetest::writeScript(programs / "KTX250", "exit 0");
    drives->setProgramDirectory(programs);
    // This directory is not created, which separates a drive that cannot be searched from a file
    // missing on a working drive.
    drives->setDirectory('Q', homePath() / "no-such-drive");

    struct Case {
        const char* group; const char* prefix; const char* name;
        Int exists; const char* full; const char* prefixOut; const char* nameOut; Int colon;
    };
    const Case cases[] = {
        {"LORE", "B:", "XRKEXT.DDF", 0, "B:LOREKEXT.DDF", "B:", "LOREKEXT.DDF", 2},
        {"LORE", "", "XRKEXT.DDF", 0, "LOREKEXT.DDF", "", "LOREKEXT.DDF", 0},
        {"XR", "B:", "XRKEXT.DDF", 0, "B:XRKEXT.DDF", "B:", "XRKEXT.DDF", 2},
        {"LORE", "B:", "XRTEXT.DDF", -1, "B:LORETEXT.DDF", "B:", "LORETEXT.DDF", 2},
        // Program files keep their names and are looked for among the programs.
        {"LORE", "", "KTX250.EXE", 0, "KTX250.EXE", "", "KTX250.EXE", 0},
        {"LORE", "", "KTX110.EXE", -1, "KTX110.EXE", "", "KTX110.EXE", 0},
        {"LORE", "", "LMD000.SQL", -1, "LMD000.SQL", "", "LMD000.SQL", 0},
        // A drive that is not there: the check failed.
        {"LORE", "Q:", "XRKEXT.DDF", 2, "Q:LOREKEXT.DDF", "Q:", "LOREKEXT.DDF", 2},
    };
    for (const auto& c : cases) {
        b.GRABB = c.group;
        b.GRLAST = c.group;
        // Preset to a value the check does not give, so that the 0 expected after an ordinary
        // answer proves it was written.
        b.zint = 99;
        Str prefix = c.prefix, name = c.name, full;
        Int exists = 7, colon = 7;
        X4500(b, prefix, name, exists, full, colon);
        SCOPED_TRACE(Str(c.prefix) + c.name);
        EXPECT_EQ(exists, c.exists);
        EXPECT_EQ(full, c.full);
        EXPECT_EQ(prefix, c.prefixOut);
        EXPECT_EQ(name, c.nameOut);
        EXPECT_EQ(colon, c.colon);
        EXPECT_EQ(b.zint, c.exists == 2 ? 2 : 0);
    }
}

TEST_F(FileParams, SetUpFileGivesOneEntryPerWantedLine) {
    writeParams(kSetUpFile);
    wantMenuFiles();
    X9150(b);
    EXPECT_EQ(fileParameterProblem(), "");
    EXPECT_EQ(b.XPW, 7);
    // The switch follows the third character of the first text: "N0000000000" has 0 there, where
    // "N01" in the next test turns it on.
    EXPECT_EQ(dbg(b, 'X'), 0);
    struct Entry { const char* name; Int length; };
    const Entry expected[] = {{"B:XRVDEO.DDF", 20}, {"B:XRTEXT.DDF", 100}, {"B:XRKEYS.IX1", 37}, {"B:XRKEYS.TMP", 38},
                              {"B:XRKEXT.DDF", 42}, {"B:XRCDKY.DDF", 66},  {"B:XRREFR.DDF", 256}};
    ASSERT_EQ(b.XP, 7) << "LMD000.SQL is not wanted; XRKEYS is in two lines";
    for (std::size_t i = 0; i < 7; ++i) {
        // The table keeps the names as the file has them; the group's letters are put in when an
        // entry is looked up.
        EXPECT_EQ(b.XPNAME[i + 1], expected[i].name) << i;
        EXPECT_EQ(b.XPLEN[i + 1], expected[i].length) << i;
    }
    EXPECT_FALSE(files->isOpen(1)) << "file 1 is closed again";

    // The first entry holding the name is the one found.
    Lookup keys = lookup("XRKEYS");
    EXPECT_EQ(keys.full, "B:LOREKEYS.IX1");
    EXPECT_EQ(keys.length, 37);
    EXPECT_EQ(lookup("XRKEYS.TMP").length, 38);

    // The record length alone, as the programs ask for it, opens nothing.
    EXPECT_EQ(tableRecordLength(b, "XRKEYS"), 37);
    EXPECT_EQ(tableRecordLength(b, "XRKEYS.TMP"), 38);
    EXPECT_EQ(tableRecordLength(b, "XRREFR.DDF"), 256);
    for (int n = 1; n <= 45; ++n) EXPECT_FALSE(files->isOpen(n)) << n;
}

TEST_F(FileParams, WantedNamesSwitchXAndDuplicates) {
    writeParams(
        "\"N01\",\"\"\r\n"
        "\"\",\"B:XRTEXT.DDF\",100,\"R\",1\r\n"
        "\"\",\"C:XRTEXT.DDF\",90,\"R\",1\r\n"
        "\"\",\"B:XRKEXT.DDF\",42,\"R\",1\r\n");
    b.XPWANT[1] = "XRTEXT";
    b.XPWANT[2] = "";
    b.XPWANT[3] = "XRKEXT";  // after the first empty name: not wanted
    // Zero sets no limit: the load raises it to 20, the size of the table, and the first empty
    // name ends the list instead.
    b.XPMAX = 0;
    screen().cursor = {2, 1, true, 6, 7};
    console.type("\r\r\r\r\r");
    X9150(b);
    // Each entry read waits once and each one taken waits again: 3 + 2 = 5.
    EXPECT_EQ(console.keysLeft(), 0u) << "three entries read, two taken: five waits";
    EXPECT_EQ(b.XPMAX, 20);
    EXPECT_EQ(b.XPW, 1);
    EXPECT_EQ(dbg(b, 'X'), 1) << "third character of the first text";
    ASSERT_EQ(b.XP, 2);
    EXPECT_EQ(b.XPNAME[2], "C:XRTEXT.DDF");
    EXPECT_EQ(b.XPLEN[2], 90);
    Str all = screen().text();
    EXPECT_NE(all.find("XP1$, XP2$, XP3%, XP4$, XP5%= B:XRTEXT.DDF 100 R 1"), Str::npos) << all;
    EXPECT_NE(all.find("XP%;XP2$;XP3%;= 2 C:XRTEXT.DDF 90"), Str::npos) << all;
    EXPECT_EQ(all.find("XP%;XP2$;XP3%;= 3"), Str::npos) << all;

    Lookup text = lookup("XRTEXT");
    EXPECT_EQ(text.full, "B:LORETEXT.DDF") << "a duplicate never hides the first entry";
    EXPECT_EQ(text.length, 100);

    // XPMAX limits the wanted names even when more follow.
    writeParams("N00,N\r\n\"\",\"B:XRTEXT.DDF\",100,\"R\",1\r\n\"\",\"B:XRKEXT.DDF\",42,\"R\",1\r\n");
    b.XPWANT[1] = "XRTEXT";
    b.XPWANT[2] = "XRKEXT";
    b.XPMAX = 1;
    X9150(b);
    // The load also turns the switch off: "N00" undoes what the file before had set, and no key is
    // scripted for traces here.
    EXPECT_EQ(dbg(b, 'X'), 0);
    EXPECT_EQ(b.XPW, 1);
    EXPECT_EQ(b.XP, 1) << fileParameterProblem();
}

TEST_F(FileParams, DamagedOrMissingParameterFiles) {
    struct Case {
        const char* what; Str text; Int entries; const char* problem;
    };
    // Entries read before a fault are kept, as the cut-off entry shows: its line gives "", the
    // name and 42, which is 3 of 5 values, and the entry before it stays. Blank lines and whatever
    // follows Ctrl-Z count as the end, not as a fault.
    const Case cases[] = {
        {"missing", "", 0, "LOREFILE: file not found"},
        {"empty", "\r\n\r\n", 0, "LOREFILE: the first line lacks its two texts"},
        {"one text only", "\"N0000\"\r\n", 0, "LOREFILE: the first line lacks its two texts"},
        {"last entry cut short", "N00,N\r\n\"\",\"B:XRTEXT.DDF\",100,\"R\",1\r\n\"\",\"B:XRKEXT.DDF\",42\r\n", 1,
         "LOREFILE: the last entry has 3 of its 5 values"},
        {"trailing blank lines", "N00,N\r\n\"\",\"B:XRTEXT.DDF\",100,\"R\",1\r\n   \r\n\r\n", 1, ""},
        {"Ctrl-Z end mark", "N00,N\r\n\"\",\"B:XRTEXT.DDF\",100,\"R\",1\r\n\x1a garbage,,,", 1, ""},
        {"length out of range", "N00,N\r\n\"\",\"B:XRTEXT.DDF\",99999,\"R\",1\r\n", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(homePath() / "LOREFILE");
        if (Str(c.what) != "missing") writeParams(c.text);
        b.XPWANT[1] = "XRTEXT";
        b.XPWANT[2] = "XRKEXT";
        b.XPMAX = 2;
        // A stale count, to show that a load starts over even when the file is missing.
        b.XP = 5;
        X9150(b);
        EXPECT_EQ(b.XP, c.entries);
        EXPECT_EQ(fileParameterProblem(), c.problem);
        EXPECT_FALSE(files->isOpen(1));
    }
    // Reads the table left by the last case, so the case with length 99999 has to stay at the end
    // of the list.
    EXPECT_EQ(b.XPLEN[1], 32767) << "a record length too large for an int saturates";

    // File 1 held by someone else is not taken from them.
    writeParams(kSetUpFile);
    ASSERT_EQ(files->openText(1, "OTHER.TXT", TextMode::Output), FileResult::Ok);
    X9150(b);
    EXPECT_EQ(b.XP, 0);
    EXPECT_EQ(fileParameterProblem(), "LOREFILE: file number already open");
    EXPECT_TRUE(files->isOpen(1));
    files->close(1);

    // The program stops at the first file it needs, saying why the table is short.
    std::filesystem::remove(homePath() / "LOREFILE");
    // The load only records the missing file; the lookup below then adds that reason to its own
    // message.
    X9150(b);
    try {
        lookup("XRTEXT");
        FAIL() << "the program goes on without its file";
    } catch (const ProgramEnded& e) {
        EXPECT_EQ(e.message, "XRTEXT not found in fileparm.\n(LOREFILE: file not found)");
        EXPECT_NE(e.code, 0);
    }
}

TEST_F(FileParams, TableHoldsTwentyEntriesAtMost) {
    Str text = "N00,N\r\n";
    // The 25 entries run from XRTEXT.100 to XRTEXT.124. The first 20 fill the table up to .119,
    // and so .120 is the first one named in the report.
    for (int i = 0; i < 25; ++i) text += "\"\",\"B:XRTEXT." + std::to_string(100 + i) + "\"," + std::to_string(i) + ",\"R\",1\r\n";
    writeParams(text);
    b.XPWANT[1] = "XRTEXT";
    b.XPMAX = 1;
    X9150(b);
    EXPECT_EQ(b.XP, 20);
    EXPECT_EQ(b.XPNAME[20], "B:XRTEXT.119");
    EXPECT_EQ(fileParameterProblem(), "LOREFILE: more than 20 entries wanted, B:XRTEXT.120 and later left out");
}

TEST_F(FileParams, LookUpAndOpen) {
    writeParams(kSetUpFile +
                "\"\",\"B:XRNOTE.TXT\",0,\"S\",1\r\n");
    wantMenuFiles();
    b.XPWANT[8] = "XRNOTE";
    b.XPMAX = 8;
    X9150(b);
    ASSERT_EQ(b.XP, 8);
    filetest::writeFile(homePath() / "LORENOTE.TXT", "one,two\r\n");

    // File number 0 only looks the name up.
    Lookup only = lookup("XRTEXT");
    EXPECT_EQ(only.status, 0);
    EXPECT_EQ(only.name, "B:LORETEXT.DDF");
    EXPECT_EQ(only.full, "B:LORETEXT.DDF");
    EXPECT_EQ(only.length, 100);
    EXPECT_EQ(only.spare, 10) << "an empty spare text sets the spare number";
    EXPECT_EQ(only.drive, "?") << "drive untouched without an open";
    EXPECT_EQ(only.driveNumber, -1);
    EXPECT_FALSE(files->isOpen(2));
    EXPECT_FALSE(std::filesystem::exists(homePath() / "LORETEXT.DDF"));

    // A record file and a sequential file in the sharing-aware form.
    Lookup text = lookup("XRTEXT", 2);
    // Both opens pass an empty mode, so the caller says nothing about record or sequential access;
    // file 2 still becomes a record file and file 5 a text file.
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.drive, "B");
    EXPECT_EQ(text.driveNumber, 2);
    ASSERT_NE(files->record(2), nullptr);
    EXPECT_EQ(files->record(2)->recordLength(), 100);
    Lookup note = lookup("XRNOTE", 5);
    EXPECT_EQ(note.status, 0);
    ASSERT_NE(files->text(5), nullptr);
    Str value;
    files->text(5)->readValue(value);
    EXPECT_EQ(value, "one");

    // An open that fails leaves status 1 and says why.
    Lookup again = lookup("XRKEXT", 2);
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(lastOpenResult(), FileResult::AlreadyOpen);
    EXPECT_EQ(again.full, "B:LOREKEXT.DDF");

    // The plain form takes the mode given and the default record length.
    b.fo[0] = 1;
    // Entry 5 because XRKEYS takes two places before it. A length of 0 makes the open fall back to
    // 128 bytes.
    b.XPLEN[5] = 0;  // B:XRKEXT.DDF without a length
    Lookup plain = lookup("XRKEXT", 3, "R");
    EXPECT_EQ(plain.status, 0);
    ASSERT_NE(files->record(3), nullptr);
    EXPECT_EQ(files->record(3)->recordLength(), 128);
    Lookup bad = lookup("XRVDEO", 4, "Z");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(lastOpenResult(), FileResult::WrongKind);
    EXPECT_FALSE(files->isOpen(4));
}

TEST_F(FileParams, MenuFilesKeepTheirNamesAndUnknownNamesEndTheProgram) {
    writeParams(kSetUpFile);
    b.XPWANT[1] = "LMD000";
    b.XPWANT[2] = "XRTEXT";
    b.XPMAX = 2;
    X9150(b);
    ASSERT_EQ(b.XP, 2);
    EXPECT_EQ(lookup("LMD000").full, "LMD000.SQL");

    struct Case { const char* name; Int entries; };
    // XRTEXT is entry 2 here, so a search limited to 1 entry ends at LMD000. The empty name needs
    // a rule of its own, since every text contains it and entry 1 would match.
    const Case cases[] = {
        {"XRREFR", -1},  // not loaded
        {"XRTEXT", 1},   // beyond the entries searched
        {"", -1},        // an empty name names no file
    };
    for (const auto& c : cases) {
        try {
            lookup(c.name, 0, "", c.entries);
            ADD_FAILURE() << c.name << " was found";
        } catch (const ProgramEnded& e) {
            // No reason in brackets follows, because this load had no problem to report.
            EXPECT_EQ(e.message, Str(c.name) + " not found in fileparm.");
        }
    }
    try {
        tableRecordLength(b, "XRREFR");
        ADD_FAILURE() << "XRREFR was found";
    } catch (const ProgramEnded& e) {
        EXPECT_EQ(e.message, "XRREFR not found in fileparm.");
    }
}

// Random bytes as a parameter file: the load ends, keeps to the table and takes only entries
// that name a wanted file.
TEST_F(FileParams, RandomParameterFilesNeverCrashOrHang) {
    // The fixed seed makes a failing round repeatable. Odd rounds use arbitrary bytes, even ones
    // characters that make up real entries, so that more of them get past the header.
    std::mt19937 rng(20240611);
    const char alphabet[] = "\",\r\n \tXRTEXT.DDF0123456789N\x1a";
    for (int round = 0; round < 300; ++round) {
        Str text;
        const int size = static_cast<int>(rng() % 600);
        for (int i = 0; i < size; ++i)
            text += round % 2 ? static_cast<char>(rng() % 256) : alphabet[rng() % (sizeof alphabet - 1)];
        writeParams(text);
        b.XPWANT[1] = "XRTEXT";
        // A single letter lets many random names through; as "XRTEXT" holds a T as well, one check
        // for T covers both wanted names.
        b.XPWANT[2] = "T";
        b.XPMAX = 2;
        console.type(Str(500, '\r'));  // for the traces, should the bytes turn switch X on
        X9150(b);
        // These checks are fatal because the loop below uses XP to index the table.
        ASSERT_GE(b.XP, 0);
        ASSERT_LE(b.XP, 20);
        for (Int i = 1; i <= b.XP; ++i)
            EXPECT_NE(b.XPNAME[static_cast<std::size_t>(i)].find('T'), Str::npos) << round;
        EXPECT_FALSE(files->isOpen(1));
        // Turned off by hand so that no round starts with the switch a former one left on.
        dbg(b, 'X') = 0;
    }
}

}  // namespace
}  // namespace lume
