// lumen's show, groups, keys, check, repair and maintain on the sample library built into a
// temporary home.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>

#include "cli/commands.h"
#include "lib/words/group_files_open.h"
#include "tests/search/search_fixture.h"
#include "tools/lumebuild/library_build.h"

namespace lume {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test gets its own build of the two groups, so a test may cut or remove files without
// spoiling the next. The commands run in-process through cb, and their exit status and the two
// streams are what is judged.
class LumenCommands : public testing::SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        std::vector<lumebuild::NamedSource> sources;
        for (const char* name : {"lore.txt", "song.txt"}) {
            // The texts are read from the source tree, so the numbers and titles expected below
            // change with lore.txt and song.txt. An unreadable or empty text stops the set-up
            // here, before a build could go on without it.
            std::string text = filetest::readFile(fs::path(LUME_SOURCE_DIR) / "data" / "groups" / name);
            ASSERT_FALSE(text.empty());
            sources.push_back({name, text});
        }
        lumebuild::BuildResult r = lumebuild::buildGroups(sources, homePath(), {1, 1, 2026});
        ASSERT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors[0]);
    }
    void TearDown() override {
        // The group files opened through cb are closed before the base fixture takes down what
        // they rest on.
        words::closeGroupFiles(cb);
        SearchTest::TearDown();
    }
    SharedBlock cb;
    // Both streams gather the output of each command a test sends to them. A test that parses or
    // compares one command's output therefore empties the stream first or uses one of its own.
    std::ostringstream out, err;
};

TEST_F(LumenCommands, ShowGivesTheWholeItemTheSearchFound) {
    cli::SearchOptions o;
    o.group = "XR";
    o.subject = "honesty";
    o.format = cli::Format::Json;
    ASSERT_EQ(cli::runSearch(cb, o, out, err), 0) << err.str();
    const json found = json::parse(out.str());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["title"], "The Borrowed Umbrella");
    // The id comes from the search and is not written out, so the test holds wherever the builder
    // places the item.
    const std::string id = found[0]["id"];

    // Without this the search's JSON would still stand before the item's, and the parser refuses a
    // second document after the first.
    out.str("");
    ASSERT_EQ(cli::runShow(cb, "XR", id, cli::Format::Json, out, err), 0) << err.str();
    const json item = json::parse(out.str());
    EXPECT_EQ(item["subject"], "HONESTY");
    EXPECT_EQ(item["alternates"], json({"INTEGRITY", "CONSCIENCE", "SMALL THINGS, IMPORTANCE OF"}));
    // Arrays compare in order. PROVERBS 10:9 stands last, after 2 CORINTHIANS, so show must give
    // the references as the item holds them and not sort them.
    EXPECT_EQ(item["references"], json({"PROVERBS 11:3", "LUKE 16:10", "2 CORINTHIANS 8:21", "PROVERBS 10:9"}));
    ASSERT_FALSE(item["text"].empty());
    EXPECT_EQ(item["text"][0], "A young clerk borrowed an umbrella from the stand in his");
}

// With --verses each reference is followed by its text; without a Bible the item is shown
// whole, and the reason stands on the error stream.
TEST_F(LumenCommands, ShowWithVersesAddsTheTextOfEachReference) {
    cli::SearchOptions o;
    o.group = "XR";
    o.subject = "honesty";
    ASSERT_EQ(cli::runSearch(cb, o, out, err), 0) << err.str();
    // In the search's plain output the id is what stands before the first tab of the first line.
    const std::string id = out.str().substr(0, out.str().find('\t'));

    out.str("");
    ASSERT_EQ(cli::runShow(cb, "XR", id, cli::Format::Json, out, err, true), 0) << err.str();
    const json item = json::parse(out.str());
    ASSERT_EQ(item["verses"].size(), 4u);
    // The verses keep the order of the references: LUKE 16:10 is the second reference, so it is
    // entry 1 here too.
    EXPECT_EQ(item["verses"][1]["reference"], "LUKE 16:10");
    EXPECT_EQ(item["verses"][1]["verses"][0]["text"],
              "He that is faithful in that which is least is faithful also in much: and he that is unjust in the "
              "least is unjust also in much.");
    // err has not been emptied since the search, so this covers both commands.
    EXPECT_EQ(err.str(), "");

    out.str("");
    ASSERT_EQ(cli::runShow(cb, "XR", id, cli::Format::Text, out, err, true), 0) << err.str();
    const std::string text = out.str();
    // The leading line break ties the reference to the start of a line of its own, and the verse
    // number 10 opens the line after it.
    const std::string luke = "\nLUKE 16:10\n10 He that is faithful in that which is least";
    EXPECT_NE(text.find(luke), std::string::npos) << text;
    EXPECT_LT(text.find("Title:"), text.find(luke));

    // The folder exists but holds no Bible, and it is handed to show in place of the default one.
    // The missing text is no failure of the command: the status stays 0.
    const fs::path empty = homePath() / "no_sword";
    fs::create_directories(empty);
    out.str("");
    std::ostringstream e;
    ASSERT_EQ(cli::runShow(cb, "XR", id, cli::Format::Json, out, e, true, {"KJV", empty, {}}), 0);
    const json without = json::parse(out.str());
    EXPECT_EQ(without["title"], "The Borrowed Umbrella");
    EXPECT_EQ(without["verses"][0]["problem"], "The King James text is not installed: apt-get install sword-text-kjv");
    // The whole stream is compared, so the reason may stand there only once although the item has
    // four references.
    EXPECT_EQ(e.str(), "lumen: The King James text is not installed: apt-get install sword-text-kjv\n");
}

// Not an id; an id of no item: no such floppy, a record before the data, a text line of an
// item, past the end, too large; and an item the index names whose file is gone.
TEST_F(LumenCommands, ShowRefusesWhatIsNoItemInTheUsersWords) {
    const std::string notAnId = " is no item: write it as the search lists it, FLOPPY.RECORD (\"1.2\").\n";
    const struct {
        std::string group, id;
        int status;
        std::string err;
    } cases[] = {
        {"XR", "1", 2, "lumen: 1" + notAnId},
        {"XR", "x.2", 2, "lumen: x.2" + notAnId},
        {"XR", "1.2.3", 2, "lumen: 1.2.3" + notAnId},
        {"XR", "99.2", 2, "lumen: There is no item 99.2 in XR.\n"},
        {"XR", "300.1", 2, "lumen: There is no item 300.1 in XR.\n"},
        {"XR", "1.1", 2, "lumen: There is no item 1.1 in XR.\n"},
        {"XR", "1.3", 2, "lumen: There is no item 1.3 in XR.\n"},
        {"XR", "1.30000", 2, "lumen: There is no item 1.30000 in XR.\n"},
        {"XR", "1.99999999999", 2, "lumen: There is no item 1.99999999999 in XR.\n"},
        {"SONG", "9.999", 2, "lumen: There is no item 9.999 in SONG.\n"},
    };
    for (const auto& c : cases) {
        // A fresh stream for each case, because the message is compared whole.
        std::ostringstream e;
        EXPECT_EQ(cli::runShow(cb, c.group, c.id, cli::Format::Text, out, e), c.status) << c.id;
        EXPECT_EQ(e.str(), c.err) << c.id;
        // The cases go from one group to another, so the files of the last one are closed before
        // the next is opened.
        words::closeGroupFiles(cb);
    }
    // A refusal writes to the error stream alone; out was shared by the cases above and must still
    // be empty.
    EXPECT_EQ(out.str(), "");

    // An item the search lists whose TEXT floppy's file is gone is a fault of the group.
    cli::SearchOptions o;
    o.group = "XR";
    o.subject = "honesty";
    ASSERT_EQ(cli::runSearch(cb, o, out, err), 0) << err.str();
    const std::string id = out.str().substr(0, out.str().find('\t'));
    // Closed before the removal: on Linux a file still open could be read on after its name is
    // gone, and the fault would not show.
    words::closeGroupFiles(cb);
    // The floppy number is filled up with zeros to three digits. For an id such as 2.15 the point
    // is at 1, so two zeros go before the 2 and the file is XRTEXT.002.
    fs::remove(homePath() / ("XRTEXT." + std::string(3 - (id.find('.')), '0') + id.substr(0, id.find('.'))));
    std::ostringstream e;
    // The status is 2, as for an id of no item, so only the message tells a damaged group from a
    // mistyped id.
    EXPECT_EQ(cli::runShow(cb, "XR", id, cli::Format::Text, out, e), 2);
    EXPECT_NE(e.str().find("is not there."), std::string::npos) << e.str();
    EXPECT_NE(e.str().find("the index names the item " + id + "; run lumen check."), std::string::npos) << e.str();
}

// With no group named, the default group is searched; finding nothing there, lumen says which
// group that was when the library holds others.
TEST_F(LumenCommands, NothingFoundInTheDefaultGroupNamesIt) {
    const std::string named =
        "lumen: nothing found in the default File Group XR (LORE); the library holds SONG too: name one with --group.\n";
    const struct {
        std::string group, subject;
        bool keys;
        int status;
        std::string err;
    } cases[] = {
        {"", "zzz", false, 1, named},
        {"", "zzz", true, 1, named},
        {"", "honesty", false, 0, ""},
        {"XR", "zzz", false, 1, ""},
        {"XR", "zzz", true, 1, ""},
    };
    // Search and keys must agree: status 1 when nothing is found, with the hint only when the
    // group was left blank. A group named by the user gets no hint, and neither does a search that
    // finds something.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group + " " + c.subject + (c.keys ? " keys" : " search"));
        std::ostringstream o, e;
        int status = 0;
        if (c.keys) {
            cli::KeysOptions k;
            k.group = c.group;
            k.start = c.subject;
            status = cli::runKeys(cb, k, o, e);
        } else {
            cli::SearchOptions search;
            search.group = c.group;
            search.subject = c.subject;
            status = cli::runSearch(cb, search, o, e);
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(e.str(), c.err);
        words::closeGroupFiles(cb);
    }
}

TEST_F(LumenCommands, GroupsCountTheirItemsAndEntries) {
    ASSERT_EQ(cli::runGroups(cb, cli::Format::Json, out, err), 0) << err.str();
    const json groups = json::parse(out.str());
    ASSERT_EQ(groups.size(), 2u);
    // The checks go by position, so they also hold the order of the list: SONG before XR.
    EXPECT_EQ(groups[0]["group"], "SONG");
    EXPECT_EQ(groups[1]["group"], "XR");
    EXPECT_EQ(groups[1]["name"], "LORE");
    // The builder's own count of the sample library.
    EXPECT_EQ(groups[1]["items"], 69);
    // There are far more entries than items because one item is indexed under its main subject,
    // its alternates and its references.
    EXPECT_EQ(groups[1]["entries"], 608);
    EXPECT_EQ(groups[1]["text_floppies"], 3);
    EXPECT_EQ(groups[1]["index_floppies"], 2);
}

TEST_F(LumenCommands, KeysListFromTheStartAsThePickListDoes) {
    cli::KeysOptions o;
    o.group = "XR";
    // The start need not be a whole key, nor in capitals: from "lov" the list begins at LOVE, with
    // a tab and its number of entries.
    o.start = "lov";
    o.count = 3;
    ASSERT_EQ(cli::runKeys(cb, o, out, err), 0) << err.str();
    std::istringstream lines(out.str());
    std::string first;
    std::getline(lines, first);
    EXPECT_EQ(first, "LOVE\t2");
    std::size_t n = 0;
    for (std::string l; std::getline(lines, l);) ++n;
    // One line was read above and two are left, which makes the three asked for by count.
    EXPECT_EQ(n, 2u);

    std::ostringstream refs;
    o.references = true;
    o.start = "john";
    o.count = 0;
    o.format = cli::Format::Csv;
    ASSERT_EQ(cli::runKeys(cb, o, refs, err), 0) << err.str();
    // With the position 0, rfind looks only at the start of the text: the CSV heading comes first,
    // and right after it a key of JOHN.
    EXPECT_EQ(refs.str().rfind("key,entries\nJOHN ", 0), 0u) << refs.str();
    // GENESIS comes before JOHN both in the Bible and in the alphabet, so it would show only if
    // the start were ignored.
    EXPECT_EQ(refs.str().find("GENESIS"), std::string::npos) << "listed from the start on";
}

TEST_F(LumenCommands, CheckMaintainAndRepairAWholeGroup) {
    EXPECT_EQ(cli::runCheck(cb, "XR", false, out, err), 0) << out.str() << err.str();
    EXPECT_EQ(cli::runMaintain(cb, "XR", out, err), 0) << err.str();
    // A newly built group leaves the maintenance no work. The line is searched for, not compared,
    // because out already holds what the check wrote.
    EXPECT_NE(out.str().find("XR: nothing to do."), std::string::npos) << out.str();
    std::ostringstream repaired;
    EXPECT_EQ(cli::runCheck(cb, "XR", true, repaired, err), 0) << repaired.str() << err.str();
    // Repaired, the group still finds what it found.
    cli::SearchOptions o;
    o.group = "XR";
    o.subject = "love";
    std::ostringstream found;
    // Status 0 means that something was found; a repair that lost the entries of this subject
    // would give 1.
    EXPECT_EQ(cli::runSearch(cb, o, found, err), 0) << err.str();
}

TEST_F(LumenCommands, CheckNamesADamagedIndex) {
    // The second INDEX floppy's header cut off.
    fs::resize_file(homePath() / "XRKEYS.002", 10);
    EXPECT_EQ(cli::runCheck(cb, "XR", false, out, err), 2) << out.str();
    EXPECT_NE(out.str().find("XRKEYS.002"), std::string::npos) << out.str();
    cli::SearchOptions o;
    o.group = "XR";
    o.subject = "love";
    std::ostringstream e;
    // Damage gives status 2, which keeps it apart from the 1 of a sound group in which nothing is
    // found.
    EXPECT_EQ(cli::runSearch(cb, o, out, e), 2);
    EXPECT_NE(e.str().find("damaged"), std::string::npos) << e.str();
}

TEST_F(LumenCommands, AGroupWithoutItsParameterFileIsNamedWithThatFile) {
    fs::remove(homePath() / "SONGFILE");
    cli::SearchOptions o;
    o.group = "SONG";
    o.subject = "joy";
    // A parameter file that cannot be read has a status of its own, 3, apart from the 2 of a
    // damaged index.
    EXPECT_EQ(cli::runSearch(cb, o, out, err), 3);
    EXPECT_NE(err.str().find("The parameter file SONGFILE of the File Group SONG cannot be read."), std::string::npos)
        << err.str();
}

}  // namespace
}  // namespace lume
