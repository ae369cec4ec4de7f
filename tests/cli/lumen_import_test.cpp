// lumen import: items of a builder source added to a built group through the writing layer and
// merged into its index; a source with any fault adds nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "cli/commands.h"
#include "lib/words/group_files_open.h"
#include "lib/words/named_items.h"
#include "cli/group_import.h"
#include "lib/store/item_edits.h"
#include "lib/item/item.h"
#include "tests/search/search_fixture.h"
#include "tests/support/sample_library.h"
#include "tools/lumebuild/library_build.h"

namespace lume {
namespace {

namespace fs = std::filesystem;

// A head without items, to which the tests append theirs. It names no widths, and the import
// accepts that; a width that is given has to agree with the group's.
const std::string kHeader = "[group]\nabbreviation = XR\nname = LORE\n";
// Has a main subject, a second one under "also" and two references, so each way into the index can
// be searched for. The leading line break lets it follow any other piece.
const std::string kStranger =
    "\n[item]\ntitle = The Stranger at the Gate\nsubject = Kindness to strangers\nalso = Hospitality\n"
    "ref = HEB 13:2; LUKE 6:35\n[text]\nBe not forgetful to entertain strangers,\n[end]\n";
const std::string kWell =
    "\n[item]\ntitle = The Deep Well\nsubject = Patience in prayer\nref = JAMES 5:16\n[text]\n"
    "The rope was long, and the bucket came up slowly.\n[end]\n";

// The streams out and err belong to the fixture and keep growing over several imports. A test that
// imports more than once has to empty the one it reads.
class LumenImport : public testing::SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        ASSERT_EQ(testing::buildSampleLore(homePath()), "");
    }
    void TearDown() override {
        words::closeGroupFiles(cb);
        SearchTest::TearDown();
    }
    int import(const std::string& text) {
        // Each call overwrites the same file. Its name does not begin with XR, so groupFiles
        // leaves it out of the comparison.
        const fs::path source = homePath() / "new-items.txt";
        filetest::writeFile(source, text);
        return cli::runImport(cb, "XR", source.string(), out, err);
    }
    // An empty argument leaves that criterion out. The status and the messages are dropped, so an
    // empty result means nothing was listed, whatever the reason.
    std::string search(const std::string& subject, const std::string& reference) {
        cli::SearchOptions o;
        o.group = "XR";
        o.subject = subject;
        o.reference = reference;
        std::ostringstream found, e;
        cli::runSearch(cb, o, found, e);
        return found.str();
    }
    // Takes the bytes of the group's files by name, without the lock file, so that two snapshots
    // can be compared for added, missing and changed files.
    std::map<std::string, std::string> groupFiles() {
        std::map<std::string, std::string> bytes;
        for (const auto& e : fs::directory_iterator(homePath()))
            if (e.path().filename().string().rfind("XR", 0) == 0 && e.path().filename().string().find("LOCK") == std::string::npos)
                bytes[e.path().filename().string()] = filetest::readFile(e.path());
        return bytes;
    }
    SharedBlock cb;
    std::ostringstream out, err;
};

TEST_F(LumenImport, AddsTheItemsAndMergesTheirKeys) {
    ASSERT_EQ(import(kHeader + kStranger + kWell), 0) << err.str();
    EXPECT_NE(out.str().find("XR: 2 items added."), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("entries merged"), std::string::npos) << out.str();
    // Three searches reach the same item through its main subject, its "also" subject and a
    // reference. They would fail if the text were stored but its keys not merged.
    EXPECT_NE(search("kindness", "").find("The Stranger at the Gate"), std::string::npos);
    EXPECT_NE(search("hospitality", "").find("The Stranger at the Gate"), std::string::npos);
    EXPECT_NE(search("", "heb 13:2").find("The Stranger at the Gate"), std::string::npos);
    EXPECT_NE(search("", "james 5:16").find("The Deep Well"), std::string::npos);
    std::ostringstream report, e;
    // The check runs without repair, so status 0 means the group was already in order after the
    // merge.
    EXPECT_EQ(cli::runCheck(cb, "XR", false, report, e), 0) << report.str();
}

TEST_F(LumenImport, ASourceWithAFaultAddsNothing) {
    const std::string wrongWidth = "[group]\nabbreviation = XR\nname = LORE\nkey-width = 15\n";
    // In the first two sources a sound item comes before the bad one. An import that wrote items
    // as it read them would have stored the first before meeting the fault, and the snapshots
    // would differ.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {kHeader + kStranger + "\n[item]\ntitle = Bad\nsubject = Bad reference\nref = JOHN 3:99\n[text]\nx\n[end]\n", "There is no verse 99 in JOHN 3."},
        {kHeader + kStranger + "\n[item]\ntitle = No subject\n[text]\nx\n[end]\n", "subject"},
        {wrongWidth + kStranger, "key-width 15"},
        {kStranger, "[group]"},
    };
    const auto before = groupFiles();
    for (const auto& [text, reason] : cases) {
        // Emptied so that the reason of an earlier case cannot satisfy this one.
        err.str("");
        EXPECT_EQ(import(text), 2) << reason;
        EXPECT_NE(err.str().find(reason), std::string::npos) << err.str();
        words::closeGroupFiles(cb);
        const auto after = groupFiles();
        // The loop below looks only at names that were there before. The equal count is what
        // catches a file that was added.
        EXPECT_EQ(after.size(), before.size()) << reason;
        for (const auto& [name, bytes] : before) EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << name << " changed: " << reason;
    }
    // The sound item of the refused sources must not have reached the index either.
    EXPECT_EQ(search("kindness", ""), "");
}

// Every fault of a source in one run, in the order of the file: the reading's, a width that is
// not the group's, and each fault of every item, several in one item.
TEST_F(LumenImport, EveryFaultOfTheSourceIsNamedInOneRun) {
    const std::string source = "[group]\nabbreviation = XR\nname = LORE\nkey-width = 15\ncolours = yes\n\n"
                               "[item]\ntitle = One\nsubject = Faith\nref = JHON 3:16\nref = GEN 51:1\n[text]\n" +
                               std::string(61, 'x') + "\n[end]\n\n[item]\nsubject = Hope\n[text]\nx\n[end]\n" + kStranger;
    const auto before = groupFiles();
    EXPECT_EQ(import(source), 2);
    const std::string file = (homePath() / "new-items.txt").string();
    const std::vector<std::pair<int, std::string>> expected = {
        {4, "key-width 15 is not the group's 17"},
        {5, "unknown group key \"colours\""},
        {10, "reference JHON 3:16: Scripture error -- Invalid book: JHON. Did you mean JOHN?"},
        {11, "reference GEN 51:1: There is no chapter 51 in GENESIS."},
        {13, "the text line is 61 characters; the group's text-width allows 60"},
        {16, "the item has no title"},
    };
    std::istringstream lines(err.str());
    std::string line;
    for (const auto& [at, reason] : expected) {
        ASSERT_TRUE(std::getline(lines, line)) << err.str();
        EXPECT_TRUE(line.starts_with(file + ":" + std::to_string(at) + ": ")) << line;
        EXPECT_NE(line.find(reason), std::string::npos) << line;
    }
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "lumen: nothing was added to XR.");
    // No further line may follow. This proves that the sound item at the end of the source drew no
    // complaint and that no fault was reported twice.
    EXPECT_FALSE(std::getline(lines, line)) << err.str();
    words::closeGroupFiles(cb);
    EXPECT_EQ(groupFiles(), before);
}

// The way back after a deletion: the item the Delete kept in XRDELETED.TXT is added again by
// lumen import of that file, whole, and found again under its subjects and references.
TEST_F(LumenImport, TheRecycleFileBringsADeletedItemBack) {
    const Str title = "The Lighthouse Keeper's Log";
    // Needs the group open for reading. If the title is not found it returns an empty item, which
    // the counts of alternates and references below then reject.
    auto find = [&]() {
        std::vector<Str> notices;
        for (const words::Item& it : words::groupItems(cb, notices))
            if (it.title == title) return it;
        return words::Item{};
    };
    ASSERT_EQ(words::openGroupForReading(cb, "XR"), "");
    const words::Item before = find();
    ASSERT_EQ(before.alternates.size(), 4u);
    ASSERT_EQ(before.references.size(), 5u);
    // The deletion works on the text floppy that holds the item, so that one is opened first, by
    // the number found in its id.
    ASSERT_EQ(words::openTextFloppy(cb, before.id.floppy, false), "");
    store::ItemEdit e;
    e.textFloppy = static_cast<Int>(before.id.floppy);
    e.title = before.id.title;
    e.firstAlternate = before.firstAlternate;
    // The callback opens the index floppy asked for and turns the answer into a number: an empty
    // text becomes 0, a problem becomes 5.
    const store::EditResult r = store::deleteItem(cb, e, [&](int n) { return words::openIndexFloppy(cb, n).empty() ? Int{0} : Int{5}; });
    ASSERT_TRUE(r.saved()) << r.problem;
    ASSERT_EQ(r.keptIn, "XRDELETED.TXT");
    words::closeGroupFiles(cb);
    // Other items may carry the same reference, so the test looks for the title and does not
    // expect an empty result.
    EXPECT_EQ(search("", "col 3:23").find(title), std::string::npos) << "deleted";

    // The kept file goes to the import as it stands. It therefore has to carry a [group] head of
    // its own, since a source without one is refused.
    ASSERT_EQ(cli::runImport(cb, "XR", (homePath() / r.keptIn).string(), out, err), 0) << err.str();
    EXPECT_NE(out.str().find("XR: 1 item added."), std::string::npos) << out.str();
    ASSERT_EQ(words::openGroupForReading(cb, "XR"), "");
    const words::Item after = find();
    // The item's place is not compared, because an added item need not lie where the deleted one
    // lay. Its content must be equal in every part.
    EXPECT_EQ(after.subject, before.subject);  // longer than the key: its rest in a continuation
    EXPECT_EQ(after.alternates, before.alternates);
    EXPECT_EQ(after.references, before.references);
    EXPECT_EQ(after.lines, before.lines);
    words::closeGroupFiles(cb);
    // Reading the item back proves only the text. These searches prove that the index leads to it
    // again by subject and by reference.
    for (const auto& [subject, reference] : std::vector<std::pair<std::string, std::string>>{
             {"faithfulness", ""}, {"service, unseen", ""}, {"", "col 3:23"}, {"", "gal 6:9"}})
        EXPECT_NE(search(subject, reference).find(title), std::string::npos) << subject << reference;
    std::ostringstream report, e2;
    EXPECT_EQ(cli::runCheck(cb, "XR", false, report, e2), 0) << report.str();
}

}  // namespace
}  // namespace lume
