// lumen verse on the King James text SWORD finds on this machine, and without it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>

#include "cli/commands.h"
#include "tests/support/headless_platform.h"

namespace lume {
namespace {

using nlohmann::json;

// GoogleTest builds a new fixture object for each test, so both streams start empty. They gather
// text across calls, so a test that runs the command more than once needs separate streams for
// each run.
class LumenVerse : public testing::HeadlessPlatform {
protected:
    std::ostringstream out, err;
};

TEST(LumenVerseWords, WordsAreJoinedAndSemicolonsPartReferences) {
    // Loose words are joined with a space until a semicolon ends the reference, while a word that
    // already holds a space stands by itself: Jude, 1, Obad 1, Gen, 3:16ff gives three references
    // with no semicolon typed. Blank pieces are dropped, so the last row gives none.
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> refs;
    } cases[] = {
        {{"John", "3:16"}, {"John 3:16"}},
        {{"John", "3:16;", "Ps", "23"}, {"John 3:16", "Ps 23"}},
        {{"John 3:16", "Ps 23"}, {"John 3:16", "Ps 23"}},
        {{"John 3:16; 1 Cor 13:4-7"}, {"John 3:16", "1 Cor 13:4-7"}},
        {{"Jude", "1", "Obad 1", "Gen", "3:16ff"}, {"Jude 1", "Obad 1", "Gen 3:16ff"}},
        {{";", " ", ""}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(cli::typedReferences(c.words), c.refs) << c.words.front();
}

TEST_F(LumenVerse, ReferencesAsTypedGiveTheirNumberedVerses) {
    ASSERT_EQ(cli::runVerse({"John", "3:16;", "jude", "1"}, cli::Format::Text, out, err), 0) << err.str();
    // The space after \xB6 also ends the hex escape: the F of For put straight after it would be
    // read as another hex digit.
    EXPECT_EQ(out.str(),
              "JOHN 3:16\n"
              "16 \xC2\xB6 For God so loved the world, that he gave his only begotten Son, that whosoever believeth in "
              "him should not perish, but have everlasting life.\n"
              "\n"
              "JUDE 1\n"
              "1 Jude, the servant of Jesus Christ, and brother of James, to them that are sanctified by God the "
              "Father, and preserved in Jesus Christ, and called:\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(LumenVerse, JsonNamesTheBibleAndEachReferenceWithItsVerses) {
    ASSERT_EQ(cli::runVerse({"1 cor 13:4-7", "Ps 148ff"}, cli::Format::Json, out, err), 0) << err.str();
    const json j = json::parse(out.str());
    EXPECT_EQ(j["bible"], "engKJV2006eb: King James Version");
    ASSERT_EQ(j["references"].size(), 2u);
    const json& cor = j["references"][0];
    EXPECT_EQ(cor["typed"], "1 cor 13:4-7");
    EXPECT_EQ(cor["reference"], "1 CORINTHIANS 13:4-7");
    ASSERT_EQ(cor["verses"].size(), 4u);
    EXPECT_EQ(cor["verses"][3]["verse"], 7);
    EXPECT_EQ(cor["verses"][3]["text"], "Beareth all things, believeth all things, hopeth all things, endureth all things.");
    EXPECT_FALSE(cor.contains("problem"));
    // Ps 148ff runs past its own chapter to the end of the book: 14 verses in Psalm 148, 9 in 149
    // and 6 in 150 make 29, so index 28 falls in Psalm 150.
    EXPECT_EQ(j["references"][1]["verses"].size(), 29u);
    EXPECT_EQ(j["references"][1]["verses"][28]["chapter"], 150);
}

TEST_F(LumenVerse, WhatCannotBeShownIsNamedWithItsStatus) {
    const std::filesystem::path empty = std::filesystem::path(::testing::TempDir()) / "lumen_verse_no_sword";
    std::filesystem::create_directories(empty);
    // Status 2 answers a reference that is absent, misspelt or out of range; status 3 answers a
    // Bible text that is not installed.
    const struct {
        std::vector<std::string> words;
        verses::ReaderOptions bible;
        int status;
        std::string err;
    } cases[] = {
        {{"JOHN 3:40"}, {}, 2, "lumen: JOHN 3:40: There is no verse 40 in JOHN 3.\n"},
        {{"JHON 3:16"}, {}, 2, "lumen: JHON 3:16: Scripture error -- Invalid book: JHON. Did you mean JOHN?\n"},
        {{}, {}, 2, "lumen: name a reference, as JOHN 3:16 or \"PS 23; 1 COR 13:4-7\".\n"},
        {{"JOHN 3:16"}, {"KJV", empty, {}}, 3, "lumen: The King James text is not installed: apt-get install sword-text-kjv\n"},
        {{"JOHN 3:16"}, {"ASV", {}, {}}, 3, "lumen: The Bible text ASV is not installed; SWORD has engKJV2006eb (KJV).\n"},
    };
    for (const auto& c : cases) {
        // Fresh streams for each row, or the exact comparisons would also see the messages of the
        // rows before.
        std::ostringstream o, e;
        EXPECT_EQ(cli::runVerse(c.words, cli::Format::Text, o, e, c.bible), c.status) << c.err;
        EXPECT_EQ(e.str(), c.err);
        EXPECT_EQ(o.str(), "");
    }
}

}  // namespace
}  // namespace lume
