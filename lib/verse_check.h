// X1950, the library's check of a scripture reference against the verse table VERSES.
#pragma once
#include "lib/block.h"

namespace lume {

// Checks chapter, first and last verse of a book (code 129..195) and sets result:
//   0 valid, or valid as far as the first part given as 199 (not given)
//   1 book code outside 129..195
//   2 chapter above the book's number of chapters
//   3 first verse above the chapter's number of verses
//   4 last verse above it
//   5 chapter, first or last verse 0 or negative
//   7 first verse not below the last
// The texts are read as whole numbers; an empty or non-numeric text counts as 0. Note the
// order of the parameters: the chapter comes after the verses.
void X1950(SharedBlock& b, Int& book, Str& firstVerse, Str& lastVerse, Str& chapter, Int& result);

}  // namespace lume
