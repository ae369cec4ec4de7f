/*
 * Matches file names against patterns by cutting both at their last point and comparing base with
 * base and extension with extension, so a '*' in one part never reaches into the other.
 */
#include "platform/files/wildcard.h"

namespace lume {
namespace {

char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool partMatch(std::string_view pat, std::string_view name) {
    std::size_t i = 0;
    for (; i < pat.size(); ++i) {
        if (pat[i] == '*') return true;
        if (i >= name.size()) {
            // Past the name: only '?' (matching nothing) or a '*' may remain.
            for (std::size_t k = i; k < pat.size(); ++k) {
                if (pat[k] == '*') return true;
                if (pat[k] != '?') return false;
            }
            return true;
        }
        if (pat[i] != '?' && fold(pat[i]) != fold(name[i])) return false;
    }
    // The pattern is used up, and so must the name be: AB does not match ABC, where i is 2 of 3.
    return i >= name.size();
}

void split(std::string_view s, std::string_view& base, std::string_view& ext) {
    auto dot = s.rfind('.');
    if (dot == std::string_view::npos) {
        base = s;
        // An empty extension still matches '*', which is why *.* finds README.
        ext = {};
    } else {
        base = s.substr(0, dot);
        ext = s.substr(dot + 1);
    }
}

}  // namespace

bool hasWildcards(std::string_view pattern) {
    return pattern.find_first_of("*?") != std::string_view::npos;
}

bool wildcardMatch(std::string_view pattern, std::string_view name) {
    std::string_view pb, pe, nb, ne;
    split(pattern, pb, pe);
    split(name, nb, ne);
    return partMatch(pb, nb) && partMatch(pe, ne);
}

}  // namespace lume
