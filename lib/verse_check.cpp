#include "lib/verse_check.h"

#include "platform/files/numbers.h"

namespace lume {
namespace {

// Compared in a wide type: a typed "40000" or "1E9" has to fail the check, not wrap round
// into a small chapter number.
long long wholeNumber(const Str& text) { return roundToInteger(numberFromText(text)); }

constexpr long long kNotGiven = 199;

}  // namespace

void X1950(SharedBlock& b, Int& book, Str& firstVerse, Str& lastVerse, Str& chapter, Int& result) {
    result = 0;
    if (book < 129 || book > 195) {
        result = 1;
        return;
    }
    long long c = wholeNumber(chapter);
    long long first = wholeNumber(firstVerse);
    long long last = wholeNumber(lastVerse);
    if (c <= 0 || first <= 0 || last <= 0) {
        result = 5;
        return;
    }

    // Element 67 (code 195) names no book and is empty, so any chapter given fails.
    const Str& chapters = b.VERSES[static_cast<std::size_t>(book - 128)];
    if (c == kNotGiven) return;
    if (c > static_cast<long long>(chapters.size())) {
        result = 2;
        return;
    }
    long long verses = static_cast<unsigned char>(chapters[static_cast<std::size_t>(c - 1)]);
    if (first == kNotGiven) return;
    if (first > verses) {
        result = 3;
        return;
    }
    if (last == kNotGiven) return;
    if (last > verses) {
        result = 4;
        return;
    }
    if (first >= last) result = 7;
}

}  // namespace lume
