// KTX110's screens, headless: the title line with the group, the stages, the summary and the
// hand-back to the menu program; nothing to do handed back at once; a damaged file named with
// nothing changed; and the batch mode's lines and status.
#include <cstdlib>

#include "maintain/maintenance_program.h"
#include "tests/store/maintenance_fixture.h"

namespace lume::testing {
namespace {

class MaintenanceScreen : public MaintenanceTest {
protected:
    void SetUp() override {
        MaintenanceTest::SetUp();
        drives->setProgramDirectory(homePath());
        setenv("XDG_RUNTIME_DIR", homePath().c_str(), 1);
        filetest::writeScript(homePath() / "KTX000", "exit 0");
        b.GRNAM = "LORE";
    }
    void TearDown() override {
        unsetenv("XDG_RUNTIME_DIR");
        MaintenanceTest::TearDown();
    }
    // Runs the program until it ends (true) or its keys are used up. The recorder does not
    // start the program handed over to: its refusal waits in a message box.
    bool runProgram() {
        files->closeAll();
        try {
            ktx110::runSteps(b, s, ktx110::Step::StartUp);
            return true;
        } catch (const ScriptExhausted&) {
            return false;
        }
    }
    SeenEntry entry(const Str& subject) const {
        for (const SeenEntry& e : index())
            if (e.keyText == PadRight(subject, K)) return e;
        return {};
    }
    ktx110::MaintenanceState s;
};

TEST_F(MaintenanceScreen, AMergeShowsItsStagesAndSummaryThenHandsBackToTheMenu) {
    const SeenEntry joy = entry("JOY"), bread = entry("BREAD");
    addPending(1, "KINDNESS", bread.textFloppy, bread.title, bread.alternates);
    deleteItem(joy.textFloppy, joy.title);
    console.press(key::Enter);  // the summary's message box
    EXPECT_FALSE(runProgram());
    EXPECT_NE(row(1).find("Index Maintenance"), std::string::npos);
    EXPECT_NE(row(1).find("[LORE]"), std::string::npos);
    EXPECT_TRUE(shows("Merging..."));
    EXPECT_TRUE(shows("Reclaiming TEXT floppy 1..."));
    EXPECT_TRUE(shows("Writing: "));
    EXPECT_TRUE(shows("1 entry merged into the index."));
    EXPECT_TRUE(shows("deleted entries dropped."));
    EXPECT_TRUE(shows("0 INDEX floppies split; the index is on 2 INDEX floppies."));
    EXPECT_TRUE(shows("records of deleted items and replaced subjects reclaimed."));
    EXPECT_EQ(started(), "KTX000");
    EXPECT_TRUE(pending().empty());
}

TEST_F(MaintenanceScreen, WithNothingToDoItSaysSoAndHandsBackAtOnce) {
    EXPECT_FALSE(runProgram());  // no key: nothing waits before the hand-over
    EXPECT_NE(row(24).find("Nothing to do"), std::string::npos);
    EXPECT_EQ(started(), "KTX000");
}

TEST_F(MaintenanceScreen, ADamagedIndexIsNamedAndNothingIsChanged) {
    const SeenEntry hope = entry("HOPE");
    addPending(1, "HEAVEN", hope.textFloppy, hope.title, hope.alternates);
    std::string bytes = filetest::readFile(file("KEYS.001"));
    bytes.replace(0, 2, int16ToBytes(300));
    filetest::writeFile(file("KEYS.001"), bytes);
    ASSERT_EQ(ktx110::startUp(b, s), ktx110::Step::Work);
    ASSERT_EQ(ktx110::work(b, s), ktx110::Step::Summary);
    EXPECT_THROW(ktx110::summary(b, s), ScriptExhausted);  // waiting in the message box
    EXPECT_TRUE(shows("XRKEYS.001 is damaged"));
    EXPECT_NE(row(25).find("Nothing was changed: the group needs repair."), std::string::npos);
    console.press(key::Enter);
    EXPECT_FALSE(runProgram());
    EXPECT_EQ(pending().size(), 1u);
    EXPECT_EQ(powerDown(), 'Y');
    EXPECT_EQ(started(), "KTX000");
}

TEST_F(MaintenanceScreen, TheBatchModeSaysWhatItDidInOneLine) {
    const SeenEntry bread = entry("BREAD");
    addPending(1, "BLESSING", bread.textFloppy, bread.title, bread.alternates);
    std::vector<std::string> out;
    SharedBlock fresh;
    EXPECT_EQ(upkeep::runMaintenanceBatch(fresh, "", out), 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "XR: 1 entry merged, 0 deleted entries dropped, 0 INDEX floppies split (2 now), 0 records reclaimed.");
    out.clear();
    EXPECT_EQ(upkeep::runMaintenanceBatch(fresh, "XR", out), 0);
    EXPECT_EQ(out, std::vector<std::string>{"XR: nothing to do."});
    out.clear();
    EXPECT_EQ(upkeep::runMaintenanceBatch(fresh, "NONE", out), 3);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NE(out[0].find("NONE"), std::string::npos);
}

}  // namespace
}  // namespace lume::testing
