/*
 * Checks how the search program opens, creates, refuses and asks for the files on TEXT and INDEX
 * floppies, and how it reckons a floppy's capacity. A typical test fills in items and settings,
 * calls build(), moves or alters files on disk, queues keys and calls run(), which returns false
 * when the program wants a key and the script has none left. The screen and the state in s are
 * then those of that last wait, so a prompt is checked by queuing no answer to it. To see what
 * follows an answer, a test resets s and runs again with more keys. HookedConsole serves the tests
 * that must change the disk in the middle of a run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "lib/file_numbers.h"
#include "lib/open_flags.h"
#include "lib/record_formats.h"
#include "tests/search/search_fixture.h"

namespace lume {
namespace {

using DataFiles = testing::SearchTest;
namespace fs = std::filesystem;

// The one text line is derived from the title, so item("LOVE", "Love") holds "Text of Love" on
// floppy 1.
testing::FixtureItem item(const Str& subject, const Str& title, int floppy = 1) {
    testing::FixtureItem it;
    it.subject = subject;
    it.title = title;
    it.lines = {"Text of " + title};
    it.floppy = floppy;
    return it;
}

// Drive D: as a diskette drive with no diskette in: its folder is missing. The folder a
// diskette put in would be is returned.
fs::path emptyDisketteDrive(const fs::path& home, Drives& drives) {
    // The folder is named but not created, so the drive is known and yet empty. A test puts a
    // diskette in by creating this folder.
    const fs::path d = home / "driveD";
    drives.setDirectory('D', d);
    return d;
}

// A console that does something once, just before the program next waits for a key.
class HookedConsole : public HeadlessConsole {
public:
    // The hook runs before the key is handed over, so the program acts on that key with the disk
    // already changed.
    std::string waitKey(int ms) override {
        if (beforeWait) {
            // Taken out and cleared before the call, because the hook may set beforeWait again for
            // the next wait. Clearing it afterwards would wipe out that new setting.
            auto f = std::move(beforeWait);
            // A moved-from std::function need not be empty, so it is cleared explicitly.
            beforeWait = nullptr;
            f();
        }
        return HeadlessConsole::waitKey(ms);
    }
    // Good for one wait; a hook that has to keep watching sets it again itself.
    std::function<void()> beforeWait;
};

// The three counts are next-new record numbers of the pending index, the key extensions and the
// text file. Each is one more than the records in use, header included, so one is taken off each:
// 2 * 23 + 1 * 22 + 9 * 85 = 833.
TEST(CapacityTest, BytesUsedCountsEveryRecordButTheHeaders) {
    // K 15, W 60, X 20: 23-byte pending records, 22-byte continuations, 85-byte text records.
    EXPECT_DOUBLE_EQ(ktx250::bytesUsed(3, 2, 10, 15, 60, 20), 2 * 23 + 1 * 22 + 9 * 85);
    // A next-new number of 1 leaves no record to count, whatever the record lengths are.
    EXPECT_DOUBLE_EQ(ktx250::bytesUsed(1, 1, 1, 15, 60, 20), 0);
    // Counted in doubles: no 16-bit overflow on a full floppy.
    EXPECT_DOUBLE_EQ(ktx250::bytesUsed(32767, 32767, 32767, 30, 60, 40), 32766.0 * (38 + 42 + 100));
}

// Position n in GRDR is the drive letter for floppy n. The map here has eleven C's and then a D,
// so floppy 12 is looked for on drive D:, under the number padded to three digits.
TEST_F(DataFiles, TextFloppyFilesAreNamedByNumberOnTheDriveOfTheDriveMap) {
    // GRABB, not GRNAM, is what the file names begin with. It is set before build() so that the
    // files are made under that name.
    b.GRABB = "DIG";
    b.GRNAM = "DIGEST";
    b.GRDR = "CCCCCCCCCCCD";
    items = {item("LOVE", "On twelve", 12)};
    build();
    const fs::path d = homePath() / "floppy";
    fs::create_directories(d);
    // The files are moved, not copied: a program that ignored the drive map would find nothing in
    // the home folder.
    fs::rename(homePath() / "DIGTEXT.012", d / "DIGTEXT.012");
    fs::rename(homePath() / "DIGKEXT.012", d / "DIGKEXT.012");
    drives->setDirectory('D', d);
    searchSubject("LOVE");
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(10).find("[On twelve]"), std::string::npos);
    EXPECT_TRUE(fs::exists(d / "DIGKEYS.TMP")) << "the pending-changes index goes with the TEXT floppy";
    EXPECT_EQ(s.files.openTextFloppy, 12);
}

// Runs twice: first with no answer to the prompt, to read its wording, then with Enter and PgUp.
// Enter looks at the drive again, and PgUp drops the search and goes back to the criteria.
TEST_F(DataFiles, AMissingTextFloppyIsAskedForUntilTheUserGivesUp) {
    items = {item("LOVE", "Love", 2)};
    build();
    emptyDisketteDrive(homePath(), *drives);
    b.GRDR = "CD";
    // Nothing is queued for the prompt, so the run ends with it still on the screen.
    searchSubject("LOVE");
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(25).find("[ Place TEXT floppy number 2 in Drive D:.  Press ◄──┘ to continue ]"), std::string::npos);
    EXPECT_EQ(text(4, 73, 8), "Message ");

    s = {};
    b.GRDR = "CD";
    searchSubject("LOVE");
    console.press(key::Enter);  // look again: still not there
    console.press(key::PgUp);   // give up
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(25).find("Enter subject"), std::string::npos) << "back in the criteria entry";
    EXPECT_EQ(b.zexit2, 0) << "the prompt's exit code is not kept";
    EXPECT_EQ(s.view.found, 0);
}

// F10 means the same as PgUp at this prompt. At the INDEX floppy prompt it leads out of the
// program instead, as a later test shows.
TEST_F(DataFiles, GivingUpAtTheTextFloppyPromptWithF10DoesNotLeaveTheProgram) {
    items = {item("LOVE", "Love", 2)};
    build();
    emptyDisketteDrive(homePath(), *drives);
    b.GRDR = "CD";
    searchSubject("LOVE");
    console.press(key::F(10));
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(25).find("Enter subject"), std::string::npos);
    EXPECT_TRUE(processes.handOvers.empty());
}

// Needs a hook because the floppy has to be missing when the search opens it and present when the
// queued Enter is read.
TEST_F(DataFiles, TheTextFloppyPutInWhileThePromptWaitsIsTaken) {
    items = {item("LOVE", "Love", 2)};
    build();
    const fs::path file = homePath() / "XRTEXT.002", floppy = emptyDisketteDrive(homePath(), *drives);
    b.GRDR = "CD";
    HookedConsole hooked;
    // The platform holds a pointer to its console, so using another console means installing a
    // platform again; the other parts are the fixture's own.
    Platform p{&hooked, &clock, sound.get(), &processes};
    p.settings = &settings;
    p.drives = drives.get();
    p.files = files.get();
    installPlatform(p);
    hooked.type("LOVE");
    hooked.press(key::Enter);
    hooked.press(key::PgDn);
    hooked.press(key::Enter);  // at the prompt, with the floppy back in
    bool putBack = false;
    std::function<void()> hook;
    // Looks at the screen before each key and sets itself again until the prompt is there. It
    // captures itself by reference, so the variable must live until run() has returned.
    hook = [&] {
        if (hooked.screen().rowText(25).find("Place TEXT floppy") != std::string::npos) {
            fs::create_directories(floppy);
            // Only the text file goes to the new folder. The key extensions stay behind, and the
            // record must be shown all the same.
            fs::rename(file, floppy / "XRTEXT.002");
            putBack = true;
        } else {
            hooked.beforeWait = hook;
        }
    };
    hooked.beforeWait = hook;
    // By now the script holds the one Enter that answers the prompt and nothing for the action
    // menu, so the run stops with the record on the screen.
    EXPECT_FALSE(run());
    EXPECT_TRUE(putBack);
    EXPECT_NE(hooked.screen().rowText(10).find("[Love]"), std::string::npos);
}

// The search keeps the floppy open from one entry to the next while nothing changes; a text
// file taken away meanwhile is still asked for at the next entry.
TEST_F(DataFiles, ATextFloppyTakenOutDuringTheSearchIsAskedForAtTheNextEntry) {
    // Both subjects begin with LOVE, so one search finds two entries and the Fwd Search key has
    // somewhere to go.
    items = {item("LOVE", "Love"), item("LOVELY", "Lovely")};
    build();
    // Floppy 1 in drive D:, taken out with the drive's folder.
    const fs::path floppy = homePath() / "driveD", away = homePath() / "away";
    // The folder must exist before the files are renamed into it, since rename does not create
    // folders.
    fs::create_directories(floppy);
    for (const char* f : {"XRTEXT.001", "XRKEXT.001"}) fs::rename(homePath() / f, floppy / f);
    drives->setDirectory('D', floppy);
    b.GRDR = "D";
    HookedConsole hooked;
    Platform p{&hooked, &clock, sound.get(), &processes};
    p.settings = &settings;
    p.drives = drives.get();
    p.files = files.get();
    installPlatform(p);
    hooked.type("LOVE");
    hooked.press(key::Enter);
    hooked.press(key::PgDn);
    hooked.type("f");  // Fwd Search from the first record
    bool taken = false;
    std::function<void()> hook;
    hook = [&] {
        if (hooked.screen().rowText(24).find("Fwd Search") != std::string::npos) {
            // A file already open can still be read after its folder is renamed, so reading on
            // would succeed. The prompt appears only if the program looks for the file by its path
            // again.
            fs::rename(floppy, away);
            taken = true;
        } else {
            hooked.beforeWait = hook;
        }
    };
    hooked.beforeWait = hook;
    EXPECT_FALSE(run());
    ASSERT_TRUE(taken);
    EXPECT_NE(hooked.screen().rowText(25).find("Place TEXT floppy number 1 in Drive D:."), std::string::npos);
    // The second entry was reached but not shown, so it is not counted.
    EXPECT_EQ(s.view.found, 1);
}

// A text file carries its own floppy number, and one that does not agree with the number wanted is
// treated like a missing diskette.
TEST_F(DataFiles, ATextFileOfAnotherFloppyIsClosedAndAskedForAgain) {
    items = {item("LOVE", "Love", 1)};
    build();
    // Floppy 1's text file now says it is floppy 2's.
    std::string bytes = filetest::readFile(homePath() / "XRTEXT.001");
    // Offset 5 of the header holds the floppy number. One byte is changed in place, so the file
    // keeps its length and everything else in it.
    bytes[5] = '\x02';
    filetest::writeFile(homePath() / "XRTEXT.001", bytes);
    searchSubject("LOVE");
    console.press(key::Enter);  // still the wrong diskette
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(25).find("Place TEXT floppy number 1 in Drive C:."), std::string::npos);
    // The wrong file must not stay open, or the next look could go on using it in place of the
    // diskette put in.
    EXPECT_FALSE(fileOpen(kTextFileNo));
    EXPECT_EQ(s.view.found, 0);
}

// Neither file exists at the start; the search makes both on opening the floppy and then goes on
// to show the record.
TEST_F(DataFiles, AFloppyWithoutKeyExtensionsGetsThemAndAnEmptyPendingIndex) {
    // Must be set before build(), which writes the files.
    writeKeyExtensions = false;
    items = {item("LOVE", "Love")};
    build();
    searchSubject("LOVE");
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(10).find("[Love]"), std::string::npos) << "nothing was reported";
    const std::string ext = filetest::readFile(homePath() / "XRKEXT.001");
    // One record of X + 2 bytes: the header alone.
    ASSERT_EQ(ext.size(), static_cast<std::size_t>(X + 2));
    KeyExtHeader h = unpackKeyExtHeader(ext);
    EXPECT_EQ(h.freeHead, 0);
    EXPECT_EQ(h.nextNew, 2) << "the first allocation gives record 2";

    const std::string tmp = filetest::readFile(homePath() / "XRKEYS.TMP");
    // Record n starts at (n - 1) * len, so the three records are the header at 0, one at len and
    // the high sentinel at 2 * len.
    const int len = K + 8;
    ASSERT_EQ(tmp.size(), static_cast<std::size_t>(3 * len));
    EXPECT_EQ(int16FromBytes(tmp.substr(0, 2)), 3) << "header: the high sentinel is record 3";
    // The key part of a record follows its first six bytes and fills the rest: 6 + (K + 2) = K +
    // 8.
    EXPECT_EQ(tmp.substr(static_cast<std::size_t>(2 * len + 6), static_cast<std::size_t>(K + 2)), Str(static_cast<std::size_t>(K + 2), '\xC8'));
    // The sentinel's first two bytes hold its own record number.
    EXPECT_EQ(int16FromBytes(tmp.substr(static_cast<std::size_t>(2 * len), 2)), 3);
    EXPECT_FALSE(s.files.textFull);
}

// The file is four records of filler, while a new index has three records, so both its length and
// its bytes would show that it had been written over.
TEST_F(DataFiles, AnExistingPendingIndexIsKept) {
    writeKeyExtensions = false;
    items = {item("LOVE", "Love")};
    build();
    filetest::writeFile(homePath() / "XRKEYS.TMP", std::string(static_cast<std::size_t>(4 * (K + 8)), 'p'));
    searchSubject("LOVE");
    EXPECT_FALSE(run());
    EXPECT_EQ(filetest::readFile(homePath() / "XRKEYS.TMP"), std::string(static_cast<std::size_t>(4 * (K + 8)), 'p'));
}

// The limit itself is allowed: with a capacity equal to the bytes used the floppy is not full, and
// with one byte less it is.
TEST_F(DataFiles, AFloppyIsFullOnlyWhenItsBytesExceedTheCapacity) {
    items = {item("LOVE", "Love"), item("MERCY", "Mercy")};
    build();
    // Text: records 2.. of both items; next new is one beyond them.
    const std::string textFile = filetest::readFile(homePath() / "XRTEXT.001");
    const int nextNew = unpackTextHeader(textFile).nextNew;
    // 3 and 2 are the next-new figures of an empty pending index and of key extensions that hold
    // just a header. The text file's figure is read back, as it depends on the items.
    const double used = ktx250::bytesUsed(3, 2, nextNew, K, W, X);
    struct Case {
        double capacity;
        bool full;
    };
    for (const Case& c : {Case{used, false}, Case{used - 1, true}, Case{used + 1, false}}) {
        // Each case is a fresh run, so textFull cannot be left over from the case before.
        s = {};
        b.CFREAL4 = c.capacity;
        searchSubject("LOVE");
        EXPECT_FALSE(run());
        EXPECT_EQ(s.files.textFull, c.full) << "capacity " << c.capacity << ", used " << used;
    }
}

// Two runs again: one stops at the prompt, the other answers it. Down does not count as giving up,
// so PgUp is needed after it.
TEST_F(DataFiles, AMissingIndexFloppyIsAskedForAndGivingUpReturnsToTheCriteria) {
    items = {item("LOVE", "Love")};
    build();
    emptyDisketteDrive(homePath(), *drives);
    // Set after build(), so the index lies in the home folder while the program looks for it on
    // the empty drive D:.
    b.IXDR = "D:";
    searchSubject("LOVE");
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(25).find("[ Please insert INDEX floppy 1 in drive D:.  Press"), std::string::npos);
    s = {};
    b.IXDR = "D:";
    searchSubject("LOVE");
    console.press(key::Down);   // exit code 3: asked again
    console.press(key::PgUp);   // 1: give up
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(25).find("Enter subject"), std::string::npos);
}

// Without the index there is nothing to search, and F10 here goes on to the hand-over list, unlike
// F10 at the TEXT floppy prompt.
TEST_F(DataFiles, GivingUpAtTheIndexFloppyPromptWithF10LeavesTheProgram) {
    items = {item("LOVE", "Love")};
    build();
    emptyDisketteDrive(homePath(), *drives);
    b.IXDR = "D:";
    searchSubject("LOVE");
    console.press(key::F(10));
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(24).find("Search & Modify"), std::string::npos) << "the hand-over list is offered";
}

// The message is longer than the box and comes in parts, with Enter leading to the next one. As
// the screen can be read only where a run stops, there are four runs, with 0, 1, 2 and 3 Enters.
TEST_F(DataFiles, ADamagedIndexHeaderIsReported) {
    items = {item("LOVE", "Love")};
    build();
    std::string bytes = filetest::readFile(homePath() / "XRKEYS.001");
    // The first two bytes hold a record number. 900 lies far beyond the few records of this index,
    // and the file's length is unchanged.
    bytes.replace(0, 2, int16ToBytes(900));
    filetest::writeFile(homePath() / "XRKEYS.001", bytes);
    searchSubject("LOVE");
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(25).find("is damaged"), std::string::npos);
    s = {};
    searchSubject("LOVE");
    console.press(key::Enter);
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(25).find("no record it holds."), std::string::npos) << "the message goes on, whole";
    s = {};
    searchSubject("LOVE");
    console.press(key::Enter);
    console.press(key::Enter);
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(25).find("KTX160"), std::string::npos) << "the way out is offered";
    s = {};
    searchSubject("LOVE");
    console.press(key::Enter);
    console.press(key::Enter);
    console.press(key::Enter);
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(25).find("Enter subject"), std::string::npos);
}

}  // namespace
}  // namespace lume
