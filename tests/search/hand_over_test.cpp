/*
 * Checks how the search program is left: from which places F10 works, which program is started
 * next, and what happens when that program is not there. Each test builds the same one-item group,
 * puts scripts named after programs into the home folder with program(), and runs with F10 among
 * the keys. The process recorder notes the program asked for but refuses to start it, so run()
 * returns false here too and started() gives the name. A split waiting in IXSPLIT is dealt with
 * before the list of choices is offered.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "lib/file_numbers.h"
#include "tests/search/search_fixture.h"

namespace lume {
namespace {

namespace fs = std::filesystem;

class HandOver : public testing::SearchTest {
protected:
    void SetUp() override {
        // The base class comes first: it makes the drives and the home folder used below.
        SearchTest::SetUp();
        drives->setProgramDirectory(homePath());
        // Keeps what is written to the user's runtime folder inside the test's own folder.
        setenv("XDG_RUNTIME_DIR", homePath().c_str(), 1);
        testing::FixtureItem it;
        it.subject = "LOVE";
        it.title = "Love";
        it.lines = {"Text"};
        // Set but not built, so that a test can still add programs or change settings before
        // build().
        items = {it};
    }
    void TearDown() override {
        // The variable belongs to the whole process; left set, it would point later tests at this
        // test's folder.
        unsetenv("XDG_RUNTIME_DIR");
        SearchTest::TearDown();
    }
    void program(const std::string& name) {
        const fs::path p = homePath() / name;
        // The script just has to be there to be found. Its contents do not matter, since the
        // recorder never runs it.
        filetest::writeScript(p, "exit 0");
    }
};

TEST_F(HandOver, LeavingOffersTheHandOverList) {
    build();
    console.press(key::F(10));
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(24).find("Search & Modify  Options  Quit to menu"), std::string::npos);
    EXPECT_NE(rowText(25).find("Description 1"), std::string::npos);
    EXPECT_TRUE(processes.handOvers.empty());
}

// An initial letter picks an entry of the list, and Esc does the same as q.
TEST_F(HandOver, TheChoiceNamesTheProgramToStart) {
    program("KTX000");
    program("KTX250");
    build();
    struct Case {
        std::string key;
        const char* program;
    };
    const Case cases[] = {{"q", "KTX000"}, {key::Esc, "KTX000"}, {"s", "KTX250"}, {"o", "KTX000"}};
    for (const Case& c : cases) {
        s = {};
        // The recorder is shared by the cases; without this, started() could give an earlier
        // case's program.
        processes.handOvers.clear();
        console.press(key::F(10));
        console.press(c.key);
        EXPECT_FALSE(run()) << "the recorder does not start the program: its refusal is shown";
        EXPECT_EQ(started(), c.program) << key::name(c.key);
        EXPECT_NE(rowText(25).find("not started: this is a test"), std::string::npos);
        // The next program opens the same files, so all the numbered ones must be closed before it
        // is asked for.
        for (Int f = 1; f <= kLastFlaggedFileNo; ++f) EXPECT_FALSE(files->isOpen(f)) << "file " << f;
    }
}

TEST_F(HandOver, LeavingFromARecordAndFromTheOtherFields) {
    program("KTX000");
    build();
    // An Enter on an empty field goes on to the next, so the number of leading Enters tells which
    // field F10 is pressed in.
    const std::vector<std::vector<std::string>> scripts = {
        {"L", "O", "V", "E", key::Enter, key::PgDn, key::F(10), "q"},  // at the action menu
        {key::Enter, key::F(10), "q"},                                 // in the scripture field
        {key::Enter, key::Enter, key::F(10), "q"},                     // in the text-word field
        {key::Enter, key::Enter, key::Enter, key::F(10), "q"},         // in the All/New field
    };
    for (const auto& keys : scripts) {
        s = {};
        processes.handOvers.clear();
        for (const auto& k : keys) console.press(k);
        EXPECT_FALSE(run());
        EXPECT_EQ(started(), "KTX000") << keys.size() << " keys";
    }
}

// Nothing is queued after F10 and no other program exists, so reaching KTX110 shows that the list
// was passed over.
TEST_F(HandOver, APendingSplitGoesToKTX110WithoutAChoice) {
    program("KTX110");
    build();
    b.IXSPLIT = 1;
    console.press(key::F(10));
    EXPECT_FALSE(run());
    EXPECT_EQ(started(), "KTX110");
}

// Enter looks again, finds nothing and brings the same prompt back.
TEST_F(HandOver, KTX110IsAskedForUntilItIsThere) {
    build();
    b.IXSPLIT = 1;
    console.press(key::F(10));
    console.press(key::Enter);
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(25).find("Place PROGRAM disk with KTX110 in drive C:."), std::string::npos);
    EXPECT_TRUE(processes.handOvers.empty());
}

// The first F10 leaves the search and the second gives up the prompt, after which q is read by the
// list.
TEST_F(HandOver, GivingUpWaitingForKTX110LeadsToTheHandOverList) {
    program("KTX000");
    build();
    b.IXSPLIT = 1;
    console.press(key::F(10));
    console.press(key::F(10));  // at "Place PROGRAM disk with KTX110 ..."
    console.press("q");
    EXPECT_FALSE(run());
    EXPECT_EQ(started(), "KTX000");
}

// A missing program is noticed before the hand-over, with a prompt instead of the recorder's
// refusal.
TEST_F(HandOver, AProgramOfTheListThatIsMissingIsAskedFor) {
    build();
    console.press(key::F(10));
    console.type("s");
    EXPECT_FALSE(run());
    // The message box holds 52 characters of it.
    EXPECT_NE(rowText(25).find("[ Please place PROGRAM disk with KTX250.EXE in drive C  Press"), std::string::npos);
}

TEST_F(HandOver, WithoutAListTheMenuProgramFollows) {
    program("KTX000");
    build();
    // N2 at 0 leaves no entries to offer, so KTX000 is started without a further key.
    b.N2 = 0;
    console.press(key::F(10));
    EXPECT_FALSE(run());
    EXPECT_EQ(started(), "KTX000");
}

TEST_F(HandOver, TheBlockTravelsWithTheFrameDrawn) {
    program("KTX000");
    build();
    console.press(key::F(10));
    console.type("q");
    EXPECT_FALSE(run());
    // Read from b after the choice, so these are the values the hand-over leaves for the next
    // program.
    EXPECT_EQ(b.FRAMED, 1);
    EXPECT_EQ(b.CHGCNT, 0);
}

}  // namespace
}  // namespace lume
