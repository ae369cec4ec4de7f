#include "lib/words/word_terms.h"

namespace lume::words {
namespace {

// FNV-1a: terms are short words, for which it is quicker than the library's string hash.
std::size_t termHash(std::string_view t) {
    std::uint64_t h = 1469598103934665603ULL;
    for (const char c : t) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

}  // namespace

const std::vector<std::string_view>& TermCutter::cut(std::string_view text) {
    // The terms met so far found through a table of at least twice as many places as the text
    // can hold terms, emptied again place by place (the last text's terms may be gone).
    for (std::size_t at : used_) slots_[at] = 0;
    used_.clear();
    terms_.clear();
    std::size_t room = 16;
    while (room < text.size() + 2) room *= 2;  // a term takes a byte and a separator at least
    if (slots_.size() < room) slots_.assign(room, 0);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && !isTermByte(static_cast<unsigned char>(text[i]))) ++i;
        const std::size_t from = i;
        while (i < text.size() && isTermByte(static_cast<unsigned char>(text[i]))) ++i;
        if (i == from) continue;
        const std::string_view t = text.substr(from, i - from);
        std::size_t at = termHash(t) & mask;
        bool seen = false;
        for (; slots_[at] != 0; at = (at + 1) & mask)
            if (terms_[slots_[at] - 1] == t) {
                seen = true;
                break;
            }
        if (seen) continue;
        terms_.push_back(t);
        slots_[at] = static_cast<std::uint32_t>(terms_.size());
        used_.push_back(at);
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
        // "GOD'S" gives GOD with ends set and S with starts set.
        out.pieces.push_back({std::string(word.substr(from, i - from)), otherBefore, i < word.size()});
        otherBefore = false;
    }
    out.exact = out.pieces.size() == 1 && out.pieces[0].text.size() == word.size();
    return out;
}

bool termFits(std::string_view term, const WordPiece& piece) {
    const std::string_view p = piece.text;
    // Without this check the subtraction in the suffix case would wrap around.
    if (term.size() < p.size()) return false;
    if (piece.starts && piece.ends) return term == p;
    if (piece.starts) return term.substr(0, p.size()) == p;
    if (piece.ends) return term.substr(term.size() - p.size()) == p;
    return term.find(p) != std::string_view::npos;
}

}  // namespace lume::words
