/*
 * Fixed-width text building and trimming by plain string arithmetic, with no shared state; the
 * padding functions return an empty text for a width of zero or less.
 */
#include "lib/text_helpers.h"

#include <cstdlib>

#include "platform/files/numbers.h"

namespace lume {

Str PadZero(const Str& s, int n) {
    if (n <= 0) return "";
    // A full n zeros in front keep the start below from going negative: "7" into 3 is "0007", cut
    // from position 1.
    Str t = Str(static_cast<std::size_t>(n), '0') + s;
    return t.substr(t.size() - static_cast<std::size_t>(n));
}

// A minus sign counts as a character: -5 into 3 is "0-5".
Str PadZero(long v, int n) { return PadZero(std::to_string(v), n); }

Str PadRight(const Str& s, int n) {
    if (n <= 0) return "";
    Str t = s.substr(0, static_cast<std::size_t>(n));
    t.resize(static_cast<std::size_t>(n), ' ');
    return t;
}

Str RightNumber(long v, int n) {
    if (n <= 0) return "";
    Str digits = std::to_string(std::labs(v));
    Str t = Str(static_cast<std::size_t>(n), ' ') + digits;
    return t.substr(t.size() - static_cast<std::size_t>(n));
}

Str TrimRight(const Str& s) {
    std::size_t end = s.find_last_not_of(' ');
    return end == Str::npos ? Str() : s.substr(0, end + 1);
}

Str TrimField(const Str& s) {
    // Blanks and zero bytes may be mixed at the end; an all-zero field comes out empty.
    std::size_t end = s.size();
    while (end > 0 && (s[end - 1] == ' ' || s[end - 1] == '\0')) --end;
    return s.substr(0, end);
}

int CentreColumn(const Str& s) { return centreColumn(static_cast<int>(s.size())); }

Str Counted(long long n, const Str& one, const Str& many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

}  // namespace lume
