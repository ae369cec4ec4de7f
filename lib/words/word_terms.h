// The terms of the word index: a text (UTF-8, as the word filter compares it, in capitals) cut
// into its runs of term characters (ASCII letters and digits, and every non-ASCII character),
// and a searched word cut the same way into the terms it must meet. The word filter asks for
// the word anywhere in a line, parts of words included; a word made of term characters only
// lies inside one run, so the items holding it are exactly the items with a term containing
// it. A word with other characters in it ("NIGHT AFTER", "GOD'S") meets one term per run,
// each ending where the word goes on with another character, and the items holding all of
// those terms are only candidates, each confirmed against its text.
#pragma once
#include <string>
#include <string_view>
#include <cstdint>
#include <vector>

namespace lume::words {

inline bool isTermByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}

// The distinct terms of the text, in the order met.
std::vector<std::string> distinctTerms(std::string_view text);

// The same for many texts one after another, its room kept from one to the next: each term a
// view into the text, valid until the next cut.
class TermCutter {
public:
    const std::vector<std::string_view>& cut(std::string_view text);

private:
    std::vector<std::uint32_t> slots_;  // a term's place in terms_ + 1; 0: empty
    std::vector<std::size_t> used_;     // the places taken
    std::vector<std::string_view> terms_;
};

// One run of term characters of the searched word, and whether the term holding it must begin
// and end with it (another character of the word stands before or after it).
struct WordPiece {
    std::string text;
    bool starts = false;
    bool ends = false;
};

struct WordPieces {
    std::vector<WordPiece> pieces;  // none: the word holds no term character
    bool exact = false;             // the terms alone decide (the word is one run and nothing else)
};
WordPieces splitWord(std::string_view word);

// Whether the term can hold the piece where the word puts it.
bool termFits(std::string_view term, const WordPiece& piece);

}  // namespace lume::words
