// The terms of the word index: a text cut into its runs of letters, digits and non-ASCII
// characters, and a searched word into the pieces its terms must hold.
#include <gtest/gtest.h>

#include "lib/words/word_terms.h"

namespace lume::words {
namespace {

TEST(WordTerms, ATextIsCutIntoItsDistinctRuns) {
    // "THE" stands twice in the text but once in the result, at its first place. The apostrophe
    // parts GOD from S, while the two bytes \xC3\x89 (a UTF-8 capital E acute) stay joined to the
    // T between them.
    EXPECT_EQ(distinctTerms("THE LAMP, THE LIGHT\nGOD'S 1984 \xC3\x89T\xC3\x89  "),
              (std::vector<std::string>{"THE", "LAMP", "LIGHT", "GOD", "S", "1984", "\xC3\x89T\xC3\x89"}));
    EXPECT_TRUE(distinctTerms(" ,.;-\n ").empty());
}

// One cutter for every item of a group: each text's terms are its own, whatever texts came
// before it and though their bytes are gone (the buffer they stood in holds the next text).
TEST(WordTerms, ACutterKeptFromTextToTextCutsEachAsItStands) {
    std::vector<std::string> texts = {
        "THE LAMP, THE LIGHT\nGOD'S 1984", "LAMP LAMP LAMP", "", "A B C D E F G H I J K L M N O P A B C",
        std::string(3000, 'X') + " Y " + std::string(3000, 'X'), "THE LIGHT THE LAMP", "GOD S 1984 GOD"};
    // And many of a few words each, repeated, as a group's items are.
    unsigned seed = 7;
    for (int t = 0; t < 300; ++t) {
        std::string text;
        for (int w = 0; w < 30; ++w) {
            seed = seed * 1103515245u + 12345u;
            text += "W" + std::to_string((seed >> 16) % 40) + (w % 7 ? " " : ",\n");
        }
        texts.push_back(text);
    }
    TermCutter cutter;
    std::string buffer;
    for (int round = 0; round < 2; ++round)
        for (const std::string& text : texts) {
            buffer = text;
            const std::vector<std::string> expected = distinctTerms(text);
            const std::vector<std::string_view>& got = cutter.cut(buffer);
            EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), expected) << text.substr(0, 40);
            buffer.assign(buffer.size(), '#');  // the text is gone before the next is cut
        }
}

// A separator in the word pins the piece beside it: in "GOD'S" the first piece must end its term
// and the second must begin one. Without separators nothing is pinned and the word is exact.
TEST(WordTerms, AWordIsCutIntoPiecesThatMustBeginOrEndTheirTerms) {
    struct Case {
        const char* word;
        std::vector<WordPiece> pieces;
        bool exact;
    };
    const Case cases[] = {
        {"LIGHT", {{"LIGHT", false, false}}, true},
        {"GOD'S", {{"GOD", false, true}, {"S", true, false}}, false},
        {" LAMP", {{"LAMP", true, false}}, false},
        {"LAMP,", {{"LAMP", false, true}}, false},
        {"NIGHT AFTER NIGHT", {{"NIGHT", false, true}, {"AFTER", true, true}, {"NIGHT", true, false}}, false},
        {"--", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const WordPieces w = splitWord(c.word);
        EXPECT_EQ(w.exact, c.exact);
        // ASSERT, not EXPECT: the loop below indexes w.pieces by the expected count and would read
        // past a shorter result.
        ASSERT_EQ(w.pieces.size(), c.pieces.size());
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(w.pieces[i].text, c.pieces[i].text);
            EXPECT_EQ(w.pieces[i].starts, c.pieces[i].starts);
            EXPECT_EQ(w.pieces[i].ends, c.pieces[i].ends);
        }
    }
}

TEST(WordTerms, ATermFitsAPieceWhereTheWordPutsIt) {
    struct Case {
        const char* term;
        WordPiece piece;
        bool fits;
    };
    // With neither flag set a piece may lie inside the term, as HOUS does in LIGHTHOUSE. Both
    // flags together demand equality, so LIGHTS fails against LIGHT.
    const Case cases[] = {
        {"LIGHTHOUSE", {"HOUS", false, false}, true}, {"LIGHTHOUSE", {"HOUS", true, false}, false},
        {"LIGHTHOUSE", {"LIGHT", true, false}, true}, {"LIGHTHOUSE", {"HOUSE", false, true}, true},
        {"LIGHTHOUSE", {"LIGHT", false, true}, false}, {"LIGHT", {"LIGHT", true, true}, true},
        {"LIGHTS", {"LIGHT", true, true}, false},      {"LI", {"LIGHT", false, false}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(termFits(c.term, c.piece), c.fits) << c.term << " " << c.piece.text;
}

}  // namespace
}  // namespace lume::words
