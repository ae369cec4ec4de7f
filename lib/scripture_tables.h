// The three book tables scripture references are checked and shown against, built into the
// shared block once a session by the menu program and only read after that:
// - BOOKAZ(1..66): the books in alphabetical order, each the name padded to 15 characters and
//   one character whose code is the book code (128 + canonical number), for the book lookup;
// - BOOKNM(1..66): the names in canonical order, for showing a book by its number;
// - VERSES(1..66): per book one character per chapter whose code is that chapter's number of
//   verses, for the verse check X1950.
// A program started without the menu program having run finds them empty.
#pragma once
#include "lib/block.h"

namespace lume {

void buildAlphabeticalBooks(SharedBlock& b);
void buildCanonicalBooks(SharedBlock& b);
void buildVerseTable(SharedBlock& b);

// The three builders in the order the session start-up runs them.
void loadBookTables(SharedBlock& b);

// The name of a book by its canonical number (1 GENESIS .. 66 REVELATION), as BOOKNM holds it;
// "" for a number outside the canon.
Str canonicalBookName(int number);

}  // namespace lume
