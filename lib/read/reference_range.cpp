/*
 * Compares packed references byte by byte and builds the keys where an index walk starts or ends.
 * A byte missing from a short string reads as 0, while a stored 1 is the number 0, meaning none
 * was given.
 */
#include "lib/read/reference_range.h"

#include <algorithm>

namespace lume::read {
namespace {

unsigned byteAt(const Str& s, std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; }

}  // namespace

bool referenceInRange(const Str& c, const Str& k) {
    const unsigned c1 = byteAt(c, 0), c2 = byteAt(c, 1), c3 = byteAt(c, 2), c4 = byteAt(c, 3), c5 = byteAt(c, 4);
    const unsigned k1 = byteAt(k, 0), k2 = byteAt(k, 1), k3 = byteAt(k, 2);
    if (k1 != c1) return false;
    if (c2 != 1 && k2 != c2) return false;
    if (c4 != 1 && c4 < k3) return false;
    if (c5 == 2 || (c3 == 1 && c4 == 1)) return true;
    const unsigned m = c3 == c4 ? 0 : std::max(c3, c4);
    return m >= k3;
}

Str referenceStartKey(const Str& reference, int K) {
    const Str r = reference + Str(2, '\x01');
    // The two bytes 1 added above let a reference of the book byte alone be tested for a chapter.
    // With K = 5, either branch gives 6 bytes.
    if (byteAt(r, 1) == 1) return r.substr(0, 1) + Str(static_cast<std::size_t>(std::max(K, 0)), '\x01');
    return r.substr(0, 2) + Str(static_cast<std::size_t>(std::max(K - 1, 0)), '\x01');
}

Str subjectUpperKey(const Str& subject, int prefixLength, int K) {
    Str upper = subject.substr(0, static_cast<std::size_t>(std::max(prefixLength, 0)));
    if (upper.empty() || static_cast<unsigned char>(upper.back()) == 0xFF) return Str(static_cast<std::size_t>(K + 1), '\xFF');
    upper.back() = static_cast<char>(static_cast<unsigned char>(upper.back()) + 1);
    return upper;
}

bool hasReference(const Str& reference) { return !reference.empty() && reference != Str(5, ' '); }

}  // namespace lume::read
