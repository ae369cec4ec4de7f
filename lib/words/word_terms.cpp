#include "lib/words/word_terms.h"


namespace lume::words {

const std::vector<std::string_view>& TermCutter::cut(std::string_view text) {
    terms_.clear();
    seen_.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && !isTermByte(static_cast<unsigned char>(text[i]))) ++i;
        const std::size_t from = i;
        while (i < text.size() && isTermByte(static_cast<unsigned char>(text[i]))) ++i;
        if (i > from && seen_.insert(text.substr(from, i - from)).second) terms_.push_back(text.substr(from, i - from));
    }
    return terms_;
}

std::vector<std::string> distinctTerms(std::string_view text) {
    TermCutter cutter;
    const std::vector<std::string_view>& terms = cutter.cut(text);
    return std::vector<std::string>(terms.begin(), terms.end());
}

WordPieces splitWord(std::string_view word) {
    WordPieces out;
    bool otherBefore = false;
    std::size_t i = 0;
    while (i < word.size()) {
        if (!isTermByte(static_cast<unsigned char>(word[i]))) {
            otherBefore = true;
            ++i;
            continue;
        }
        const std::size_t from = i;
        while (i < word.size() && isTermByte(static_cast<unsigned char>(word[i]))) ++i;
        out.pieces.push_back({std::string(word.substr(from, i - from)), otherBefore, i < word.size()});
        otherBefore = false;
    }
    out.exact = out.pieces.size() == 1 && out.pieces[0].text.size() == word.size();
    return out;
}

bool termFits(std::string_view term, const WordPiece& piece) {
    const std::string_view p = piece.text;
    if (term.size() < p.size()) return false;
    if (piece.starts && piece.ends) return term == p;
    if (piece.starts) return term.substr(0, p.size()) == p;
    if (piece.ends) return term.substr(term.size() - p.size()) == p;
    return term.find(p) != std::string_view::npos;
}

}  // namespace lume::words
