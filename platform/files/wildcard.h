// File name patterns in the old 8.3 sense, for the find of EXIST and FCOUNT.
//
// Pattern and name are each split at their last point into a base and an extension (no point:
// an empty extension) and the two parts are matched separately, letters without regard to
// case:
// - '?' matches any one character, or nothing at the end of a part ("XRTEXT.0??" matches
//   XRTEXT.001 and XRTEXT.0);
// - '*' matches the rest of its part, and what follows it in that part is ignored ("*.DDF",
//   "XR*.*"; "*" alone matches only names without an extension, "*.*" every name).
// Any other character matches itself.
#pragma once
#include <string_view>

namespace lume {

bool hasWildcards(std::string_view pattern);
bool wildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace lume
