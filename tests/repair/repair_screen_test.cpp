// KTX160's screen, headless: the title line with the group, the report of the check a page at
// a time (the same lines in XRCHECK.TXT), the question and its answers, the repair into a
// dated backup folder, and the hand-back to the menu program with the session; and the
// batch modes' statuses.
#include <cstdlib>
#include <regex>

#include "lib/block_io.h"
#include "lib/group_load.h"
#include "lib/index_table.h"
#include "lib/record_formats.h"
#include "lib/upkeep/check_batch.h"
#include "repair/repair_program.h"
#include "tests/store/maintenance_fixture.h"

namespace lume::testing {
namespace {

// The recorder that also keeps the session each hand-over would have taken with it.
class SessionRecorder : public RecordingProcesses {
public:
    std::string handOver(const std::string& path, const std::string& sessionPath) override {
        sessions.push_back(filetest::readFile(sessionPath));
        return RecordingProcesses::handOver(path, sessionPath);
    }
    std::vector<std::string> sessions;
};

constexpr std::size_t kIndexRecord = 15;  // an index record of the fixture (K 8)
const TextLayout kText = textLayout({8, 40, 6});

class RepairScreen : public MaintenanceTest {
protected:
    void SetUp() override {
        MaintenanceTest::SetUp();
        Platform p = platform();
        p.processes = &recorder;
        installPlatform(p);
        drives->setProgramDirectory(homePath());
        setenv("XDG_RUNTIME_DIR", homePath().c_str(), 1);
        filetest::writeScript(homePath() / "KTX000", "exit 0");
        setPowerDown('Y');
    }
    void TearDown() override {
        unsetenv("XDG_RUNTIME_DIR");
        MaintenanceTest::TearDown();
    }

    // The group loaded as the program finds it handed over from the menu.
    void reload() {
        files->closeAll();
        b.GRABB = "XR";
        b.GRLAST = "";
        ASSERT_EQ(loadGroupWithoutMenu(b, "XR", upkeep::checkWantedFiles()), "");
        b.GRNAM = "LORE";
    }
    void setPowerDown(char flag) {
        std::string refr = filetest::readFile(file("REFR.DDF"));
        refr[kPowerDownOffset] = flag;
        filetest::writeFile(file("REFR.DDF"), refr);
    }
    void cutFile(const std::string& name, std::size_t size) {
        std::string all = filetest::readFile(file(name));
        all.resize(size);
        filetest::writeFile(file(name), all);
    }
    void patchFile(const std::string& name, std::size_t at, const std::string& bytes) {
        std::string all = filetest::readFile(file(name));
        all.replace(at, bytes.size(), bytes);
        filetest::writeFile(file(name), all);
    }
    // The back link of the second record after the title of the second item of TEXT floppy 1.
    void breakBackLink() {
        reload();
        const store::GroupCheck c = store::checkGroup(b);
        ASSERT_FALSE(c.floppies.empty());
        ASSERT_GE(c.floppies[0].items.size(), 2u);
        const Int record = c.floppies[0].items[1].title + 2;
        const auto L = static_cast<std::size_t>(textRecordLength({K, 40, 6}));
        patchFile("TEXT.001", (static_cast<std::size_t>(record) - 1) * L + static_cast<std::size_t>(kText.back), int16ToBytes(7000));
    }
    // Damage enough for a report of more than one page: an index file cut off inside a
    // record, a broken back link, the table's count of the second floppy wrong.
    void damageMuch() {
        cutFile("KEYS.001", 5 * kIndexRecord + 7);
        breakBackLink();
        patchFile("CDKY.DDF", 2 * 22 + 18, int16ToBytes(2));
    }

    bool runProgram() {
        files->closeAll();
        try {
            ktx160::runSteps(b, s, ktx160::Step::StartUp);
            return true;
        } catch (const ScriptExhausted&) {
            return false;
        }
    }
    // The steps up to the report, which waits for its keys (scripted before).
    void checkAndShow() {
        ASSERT_EQ(ktx160::startUp(b, s), ktx160::Step::Check);
        ASSERT_EQ(ktx160::check(b, s), ktx160::Step::Report);
    }
    std::string started() const { return lastStarted(recorder); }
    // The report rows of the screen, trimmed, added to those of the pages before; a row
    // continued from the one before is joined to it.
    void addReportRows(std::vector<std::string>& out) {
        std::vector<std::string> page;
        for (int r = ktx160::kFirstReportRow; r <= ktx160::kLastReportRow; ++r) page.push_back(TrimRight(text(r, 2, 78)));
        while (!page.empty() && page.back().empty()) page.pop_back();
        for (const std::string& line : page) {
            if (line.rfind("    ", 0) == 0 && !out.empty() && !out.back().empty()) {
                EXPECT_EQ(line.find_first_not_of(' '), 4u) << line;
                out.back() += " " + line.substr(4);
            } else {
                out.push_back(line);
            }
        }
    }
    std::vector<std::string> reportFile() const {
        std::vector<std::string> out;
        std::string all = filetest::readFile(file("CHECK.TXT"));
        for (std::size_t at = 0; at < all.size();) {
            std::size_t end = all.find('\n', at);
            if (end == std::string::npos) end = all.size();
            std::string line = all.substr(at, end - at);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            out.push_back(line);
            at = end + 1;
        }
        return out;
    }
    // The block the hand-over took with it.
    SharedBlock handedOver() const {
        SharedBlock got;
        EXPECT_FALSE(recorder.sessions.empty());
        if (!recorder.sessions.empty()) {
            EXPECT_EQ(decodeBlock(recorder.sessions.back(), got), "");
        }
        return got;
    }
    // The index floppy table of the files into a block, as the menu program reads it.
    void tableInto(SharedBlock& into) const {
        into.RB15 = K;
        into.IXCNT = 0;
        for (const IndexFloppyEntry& f : table()) {
            Int entry = static_cast<Int>(into.IXCNT + 1), volume = static_cast<Int>(f.volume), c1 = f.count1, c2 = f.count2;
            Str name = f.name, low = f.low, high = f.high;
            X4400(into, entry, name, volume, low, high, c1, c2);
            into.IXCNT = entry;
        }
    }
    // The group handed over from the menu program: loaded, with its index floppy table.
    void fromTheMenu() {
        reload();
        tableInto(b);
        b.PWRDN = "Y";
    }
    // The session against the group's files as they are now: the group, the power-down flag
    // and the index floppy table as written.
    void expectSessionOfTheFiles(const SharedBlock& got) {
        SharedBlock now;
        tableInto(now);
        EXPECT_EQ(got.GRABB, "XR");
        EXPECT_EQ(got.GRNAM, "LORE");
        EXPECT_EQ(got.PWRDN, Str(1, powerDown()));
        EXPECT_EQ(got.PGDR, b.PGDR);
        EXPECT_GT(now.IXCNT, 0);
        EXPECT_EQ(got.IXCNT, now.IXCNT);
        EXPECT_EQ(got.IXN1, now.IXN1);
        EXPECT_EQ(got.IXLO, now.IXLO);
        EXPECT_EQ(got.IXHI, now.IXHI);
    }
    std::vector<fs::path> backups() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(homePath()))
            if (e.is_directory() && e.path().filename().string().rfind("XRBACKUP-", 0) == 0) out.push_back(e.path());
        return out;
    }
    void expectEveryRowWithin80Columns() {
        for (int r = 1; r <= 25; ++r) EXPECT_LE(row(r).size(), 80u) << r;
    }

    SessionRecorder recorder;
    ktx160::RepairState s;
};

// Handed over from the search, whose parameter table lacks entries the check looks for.
TEST_F(RepairScreen, AWholeGroupIsWholeWhateverProgramHandedOver) {
    files->closeAll();
    ASSERT_EQ(loadGroupWithoutMenu(b, "XR", {"XRTEXT", "XRKEXT", "XRKEYS", "XRCDKY"}), "");
    b.GRNAM = "LORE";
    tableInto(b);
    checkAndShow();
    EXPECT_TRUE(s.check.whole());
    EXPECT_NE(std::find(s.lines.begin(), s.lines.end(), "No problem found: the File Group is whole."), s.lines.end());
}

TEST_F(RepairScreen, AWholeGroupSaysSoAndHandsBackWithTheSession) {
    fromTheMenu();
    console.type("N");
    EXPECT_FALSE(runProgram());  // the refused start of the menu program waits in its box
    EXPECT_NE(row(1).find("Lumenbrook -- Check and Repair"), std::string::npos);
    EXPECT_NE(row(1).find("[LORE]"), std::string::npos);
    EXPECT_TRUE(shows("No problem found: the File Group is whole."));
    EXPECT_TRUE(shows("This report is also in XRCHECK.TXT."));
    const std::vector<std::string> written = reportFile();
    EXPECT_NE(std::find(written.begin(), written.end(), "No problem found: the File Group is whole."), written.end());
    EXPECT_EQ(started(), "KTX000");
    EXPECT_EQ(powerDown(), 'Y');
    expectSessionOfTheFiles(handedOver());
}

TEST_F(RepairScreen, ADamagedGroupIsReportedInPlainWordsAPageAtATime) {
    damageMuch();
    reload();
    checkAndShow();
    const std::vector<std::string> written = reportFile();
    // The same lines as on the screen, where the screen adds only where they are.
    std::vector<std::string> expected = written;
    expected.push_back("");
    expected.push_back("This report is also in XRCHECK.TXT.");
    EXPECT_EQ(s.lines, expected);

    // Page by page, PgDn or Enter on; the last page has no [More] and the question follows it.
    std::vector<std::string> seen;
    int pagesSeen = 0;
    for (int page = 1;; ++page) {
        for (int i = 1; i < page; ++i) console.press(i % 2 ? key::PgDn : key::Enter);
        bool last = false;
        try {
            ktx160::report(b, s);
            last = true;
        } catch (const ScriptExhausted&) {
        }
        expectEveryRowWithin80Columns();
        addReportRows(seen);
        ++pagesSeen;
        if (last) {
            EXPECT_EQ(row(ktx160::kPageRow).find("[More]"), std::string::npos);
            break;
        }
        EXPECT_NE(row(ktx160::kPageRow).find("Page " + std::to_string(page) + " of "), std::string::npos) << row(ktx160::kPageRow);
        EXPECT_NE(row(ktx160::kPageRow).find("[More]"), std::string::npos);
        ASSERT_LT(page, 10);
    }
    EXPECT_EQ(pagesSeen, 2);
    EXPECT_EQ(seen, expected);
    for (const std::string& named : {std::string("XRKEYS.001: "), std::string("cut off"), std::string("XRTEXT.001, record "),
                                     std::string("back link names record 7000"), std::string("is counted at 2 records")}) {
        bool found = false;
        for (const std::string& l : seen) found = found || l.find(named) != std::string::npos;
        EXPECT_TRUE(found) << named;
    }
    EXPECT_THROW(ktx160::question(b, s), ScriptExhausted);  // waiting for the answer
    EXPECT_NE(row(24).find("Repair the File Group now? [Y/N]"), std::string::npos);
    expectEveryRowWithin80Columns();
}

// A report that cannot be written is said so on the screen, under the report.
TEST_F(RepairScreen, AReportThatCannotBeWrittenIsSaidSo) {
    fs::create_directory(file("CHECK.TXT"));
    reload();
    checkAndShow();
    EXPECT_EQ(ktx160::report(b, s), ktx160::Step::Question);
    EXPECT_TRUE(shows("No problem found: the File Group is whole."));
    EXPECT_TRUE(shows("The report XRCHECK.TXT cannot be written: bad file name."));
    EXPECT_FALSE(shows("This report is also in"));
}

// The pages of a long report: PgDn and Enter on, PgUp back (not before the first), the last
// page without [More]; a line longer than a row cut at a blank and continued indented.
TEST_F(RepairScreen, ThePageKeysGoBothWaysToTheLastPage) {
    reload();
    ASSERT_EQ(ktx160::startUp(b, s), ktx160::Step::Check);
    for (int n = 1; n <= 45; ++n) s.lines.push_back("  XRTEXT.001, record " + std::to_string(n) + ": its back link names record 7000.");
    const std::string longLine =
        "  XRCDKY.DDF: thirteen subjects and references of whole items are in no index that can be read, "
        "and the table counts them on a floppy that does not hold them.";
    s.lines.insert(s.lines.begin() + 19, longLine);  // its continuation is the first row of page 2
    const auto pageShown = [&](const std::vector<std::string>& keys) {
        for (const std::string& k : keys) console.press(k);
        try {
            ktx160::report(b, s);
        } catch (const ScriptExhausted&) {
            const std::string line = row(ktx160::kPageRow);
            EXPECT_NE(line.find("[More]"), std::string::npos);
            expectEveryRowWithin80Columns();
            return std::atoi(line.substr(line.find("Page ") + 5).c_str());
        }
        EXPECT_EQ(row(ktx160::kPageRow).find("[More]"), std::string::npos);
        return 3;  // the last page waits for no key
    };
    struct Case {
        std::vector<std::string> keys;
        int page;
    } cases[] = {
        {{}, 1},
        {{key::PgUp}, 1},
        {{key::PgDn}, 2},
        {{key::Enter}, 2},
        {{key::PgDn, key::PgUp}, 1},
        {{key::PgDn, key::PgUp, key::PgDn}, 2},
        {{"x"}, 2},
        {{key::PgDn, key::PgDn}, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pageShown(c.keys), c.page) << c.keys.size();
        EXPECT_EQ(console.keysLeft(), 0u);
    }
    EXPECT_TRUE(shows("record 45: its back link names record 7000."));

    // The long line: cut at a blank at the foot of page 1, continued indented on page 2.
    std::vector<std::string> joined;
    pageShown({});
    const std::string cutAt = TrimRight(text(ktx160::kLastReportRow, 2, 78));
    ASSERT_EQ(longLine.rfind(cutAt, 0), 0u) << cutAt;
    EXPECT_EQ(longLine[cutAt.size()], ' ');
    addReportRows(joined);
    pageShown({key::PgDn});
    const std::string top = TrimRight(text(ktx160::kFirstReportRow, 2, 78));
    EXPECT_EQ(top.find_first_not_of(' '), 4u) << top;
    addReportRows(joined);
    EXPECT_NE(std::find(joined.begin(), joined.end(), longLine), joined.end());
}

// Esc or F10 on the first page: straight to the question, the rest of the report not shown.
TEST_F(RepairScreen, EscOrF10LeavesThePagesForTheQuestion) {
    damageMuch();
    reload();
    checkAndShow();
    for (const std::string& k : {key::Esc, key::F(10)}) {
        console.press(k);
        EXPECT_EQ(ktx160::report(b, s), ktx160::Step::Question) << key::name(k);
        EXPECT_NE(row(ktx160::kFirstReportRow).find("Check of the File Group LORE (XR)"), std::string::npos) << key::name(k);
        EXPECT_FALSE(shows("This report is also in XRCHECK.TXT.")) << key::name(k);
    }
}

TEST_F(RepairScreen, NoHandsBackWithEveryFileAsItWas) {
    damageMuch();
    fromTheMenu();
    const auto before = snapshot();
    console.press(key::PgDn);  // the second page
    console.type("N");
    EXPECT_FALSE(runProgram());
    EXPECT_EQ(started(), "KTX000");
    auto after = snapshot();
    after.erase("XRCHECK.TXT");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(backups().empty());
    EXPECT_EQ(powerDown(), 'Y');
    expectSessionOfTheFiles(handedOver());
}

// Y or N (small letters too) answer the question; Enter, Esc and the arrows take the N shown;
// whatever else is typed is no answer, and the question stays.
struct Answer {
    const char* name;
    std::vector<std::string> keys;
    bool repaired;
};
// A case is named by its name: in the test list and in the name ctest gives it.
void PrintTo(const Answer& a, std::ostream* os) { *os << a.name; }
class RepairQuestion : public RepairScreen, public ::testing::WithParamInterface<Answer> {};

TEST_P(RepairQuestion, OnlyYesRepairs) {
    breakBackLink();
    reload();
    checkAndShow();
    for (const std::string& k : GetParam().keys) console.press(k);
    ktx160::Step step = ktx160::Step::Report;
    try {
        step = ktx160::report(b, s);
        step = ktx160::question(b, s);
    } catch (const ScriptExhausted&) {
        FAIL() << "the question did not take its answer";
    }
    EXPECT_EQ(step, GetParam().repaired ? ktx160::Step::Repair : ktx160::Step::HandOver);
    EXPECT_EQ(console.keysLeft(), 0u);
}

const Answer kAnswers[] = {
    {"Y", {"Y"}, true},
    {"LowerY", {"y"}, true},
    {"N", {"N"}, false},
    {"EnterIsN", {key::Enter}, false},
    {"Esc", {key::Esc}, false},
    {"OtherLettersAsked", {"X", "1", " ", "Y"}, true},
    {"ArrowTakesTheN", {key::Up}, false},
    {"OtherThenEnter", {"Q", key::Enter}, false},
};
INSTANTIATE_TEST_SUITE_P(Answers, RepairQuestion, ::testing::ValuesIn(kAnswers));

TEST_F(RepairScreen, YesRepairsIntoABackupAndHandsBackWithThePowerDownFlagDown) {
    damageMuch();
    fromTheMenu();
    const auto before = snapshot();
    console.press(key::PgDn);  // the second page
    console.type("Y");
    console.press(key::Enter);  // "The File Group is whole again."
    EXPECT_FALSE(runProgram());
    EXPECT_TRUE(shows("The File Group was repaired: 13 items"));
    EXPECT_EQ(started(), "KTX000");
    EXPECT_EQ(powerDown(), 'N');
    expectSessionOfTheFiles(handedOver());
    EXPECT_EQ(s.exitCode, 0);  // the repair left nothing wrong

    const std::vector<fs::path> folders = backups();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(std::regex_match(folders[0].filename().string(), std::regex("XRBACKUP-[0-9]{8}-[0-9]{6}")));
    EXPECT_EQ(filetest::readFile(folders[0] / "XRKEYS.001"), before.at("XRKEYS.001"));
    EXPECT_EQ(filetest::readFile(folders[0] / "XRREFR.DDF"), before.at("XRREFR.DDF"));

    const std::vector<std::string> written = reportFile();
    EXPECT_NE(std::find_if(written.begin(), written.end(), [](const std::string& l) { return l.find("XRKEYS.001") != std::string::npos; }),
              written.end());
    EXPECT_NE(std::find_if(written.begin(), written.end(),
                           [](const std::string& l) { return l.rfind("The File Group was repaired", 0) == 0; }),
              written.end());

    SharedBlock fresh;
    std::vector<std::string> out;
    EXPECT_EQ(upkeep::runCheckBatch(fresh, false, "XR", out), 0);
}

TEST_F(RepairScreen, TheBatchModesEndWithTheirStatus) {
    std::vector<std::string> out;
    SharedBlock clean;
    EXPECT_EQ(upkeep::runCheckBatch(clean, false, "", out), 0);
    EXPECT_NE(std::find(out.begin(), out.end(), "No problem found: the File Group is whole."), out.end());

    breakBackLink();
    out.clear();
    SharedBlock checked;
    EXPECT_EQ(upkeep::runCheckBatch(checked, false, "XR", out), 2);
    EXPECT_EQ(powerDown(), 'Y');
    EXPECT_TRUE(backups().empty());

    out.clear();
    SharedBlock repaired;
    EXPECT_EQ(upkeep::runCheckBatch(repaired, true, "XR", out), 0);
    EXPECT_EQ(powerDown(), 'N');
    EXPECT_EQ(backups().size(), 1u);
    EXPECT_EQ(out.back(), "The report is in XRCHECK.TXT.");

    // A parameter file that disagrees with the configuration is not repaired.
    std::string params = filetest::readFile(file("FILE"));
    const std::size_t at = params.find("XRKEYS.IX1\",");
    ASSERT_NE(at, std::string::npos);
    const std::size_t from = at + 12, to = params.find(',', from);
    params.replace(from, to - from, "99");
    filetest::writeFile(file("FILE"), params);
    out.clear();
    SharedBlock refused;
    EXPECT_EQ(upkeep::runCheckBatch(refused, true, "XR", out), 1);

    out.clear();
    SharedBlock none;
    EXPECT_EQ(upkeep::runCheckBatch(none, false, "NONE", out), 3);
}

}  // namespace
}  // namespace lume::testing
