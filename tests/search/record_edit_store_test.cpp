// Delete, Modify and Extend through the real edit writers: what a save leaves on the disk is
// what the next search shows.
#include <gtest/gtest.h>

#include "tests/search/search_fixture.h"

namespace lume {
namespace {

using testing::packRef;

class EditJourney : public testing::SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        b.IXCAP = 1e9;
        for (const char* name : {"A", "B"}) {
            testing::FixtureItem it;
            it.subject = Str("LOVE ") + name;
            it.title = name;
            it.lines = {"Line one", "Line two"};
            it.alternates = {"CHARITY"};
            it.references = {packRef(43, 3, 16)};
            items.push_back(it);
        }
        build();
    }

    // A run of the program from its start, with the keys, until they are used up.
    void session(const std::vector<std::string>& keys) {
        s = {};
        searchSubject("LOVE");
        for (const std::string& k : keys) {
            if (k.size() == 1 || k[0] == '\0')
                console.press(k);
            else
                console.type(k);
        }
        EXPECT_FALSE(run());
    }
};

TEST_F(EditJourney, TheMessageLineSaysWhereADeletedItemWent) {
    session({"d", "y"});
    EXPECT_NE(rowText(25).find("Deleted.  Kept in XRDELETED.TXT."), std::string::npos) << rowText(25);
    EXPECT_NE(filetest::readFile(homePath() / "XRDELETED.TXT").find("subject = LOVE A\n"), std::string::npos);
}

TEST_F(EditJourney, ADeletedItemIsPassedByAndFoundNoMore) {
    session({"d", "y", key::Enter, "f"});
    EXPECT_EQ(text(4, 8, 6), "LOVE B") << "Fwd Search after the deletion";
    session({});
    EXPECT_EQ(text(4, 8, 6), "LOVE B") << "a new search finds the deleted item no more";
    EXPECT_EQ(text(3, 76, 4), "   1");
}

TEST_F(EditJourney, AModifiedSubjectIsStored) {
    session({"m", "HOPE", key::Enter, key::PgDn, key::PgDn, key::PgDn, "y"});
    EXPECT_TRUE(s.saving);
    EXPECT_EQ(text(5, 8, 5), "HOPE ");
    session({});
    EXPECT_EQ(text(4, 8, 6), "LOVE A");
    EXPECT_EQ(text(5, 8, 8), "HOPE    ") << "found again, the new subject is shown";
}

TEST_F(EditJourney, ATitleAndALineModifiedAreStored) {
    session({"m", key::PgDn, key::PgDn, "Faith", key::Enter, "First", key::Enter, key::Esc, "y"});
    EXPECT_TRUE(s.saving);
    session({});
    EXPECT_NE(rowText(10).find("[Faith]"), std::string::npos);
    EXPECT_EQ(text(11, 11, 6), "First ");
    EXPECT_EQ(text(12, 11, 8), "Line two");
}

TEST_F(EditJourney, ExtendedTextFollowsTheLastLine) {
    session({"e", "t", "Line three", key::Enter, key::PgDn, "y"});
    EXPECT_TRUE(s.saving);
    EXPECT_EQ(text(11, 11, 10), "Line three") << "the page loaded again from the new line, where it was typed";
    EXPECT_EQ(text(24, 1, 13), "Extend More: ");
    session({});
    EXPECT_EQ(text(11, 11, 8), "Line one");
    EXPECT_EQ(text(13, 11, 10), "Line three");
    EXPECT_EQ(text(14, 11, 10), Str(10, ' '));
}

// The first text lines of an item that had none follow its title: a Modify straight after
// offers the title, and a title typed there is stored with the lines.
TEST_F(EditJourney, AfterTheFirstLinesAreAddedModifyOffersTheTitle) {
    items[0].lines.clear();
    build();
    session({"e", "t", "Line one", key::Enter, key::PgDn, "y", "n", "m", key::PgDn, key::PgDn});
    EXPECT_EQ(text(9, 1, 8), "Title: A") << "the title is offered on the first page";
    files->closeAll();
    build();  // the item without text again
    session({"e", "t", "Line one", key::Enter, key::PgDn, "y", "n", "m", key::PgDn, key::PgDn, "Faith", key::Enter,
             key::Esc, "y"});
    session({});
    EXPECT_NE(rowText(10).find("[Faith]"), std::string::npos);
    EXPECT_EQ(text(11, 11, 8), "Line one");
}

}  // namespace
}  // namespace lume
