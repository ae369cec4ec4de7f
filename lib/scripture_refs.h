// Scripture references as the index and the records store them, and as the user types and
// reads them.
//
// A packed reference is five bytes: book code (128 + canonical number), chapter, first verse,
// second verse, form. Each byte is its value plus 1, except that 199 (none / any) is stored
// as 1, so "none" sorts before every real number and no byte is ever 0. The form is 199 for a
// single verse, chapter or book, 1 for a verse and those following it ("FF"), 2 for a range
// ("-") and 4 for a list of two verses (","). An empty string is no reference.
#pragma once
#include "lib/block.h"

namespace lume {

// Turns typed text (upper case, as the entry field delivers it) into a packed reference.
// Returns 0 when it is accepted, otherwise the error code, after showing the reason in a
// message box; packed is then empty:
//   1 no such book   2 no such chapter   3 no such first verse   4 no such second verse
//   5 a chapter or verse that is not a positive number   6 no book   7 second verse not above
//   the first.
// A book is found by the beginning of its name, else by the usual abbreviations and other
// names (JN, MK, SOS, QOH, 1COR, I COR, II KINGS, FIRST JOHN ...). Several references in one
// text ("ROM 5:1; 8:28", "ROM 5:1, 8:28") and a third verse are refused (code 5), never cut.
// A book that is not found is offered, the likeliest first, with a Yes/No question on the menu
// bar (No first when no book is much like the text); zexit2 and
// zesc2 tell the caller how that question was left (both 0 when none was asked). Leaving it
// with exit code 1, 2 or 5 accepts the whole offered book.
// Blank text is handed back as it is, with 0.
int parseReference(SharedBlock& b, const Str& typed, Str& packed);

// For a typed reference whose book is not found, the book its question offers first when that
// one is likely meant ("JOHN" for "JHON 3:16"), for a program that cannot ask; "" when the book
// is found or no book is much like the text.
Str likelyMeantBook(const SharedBlock& b, const Str& typed);

// The display form: "GENESIS 3:16-18", "JUDE 5", "JOHN 3:16ff", "PSALMS " for a whole book.
// A book code outside the table is reported in a message box and gives "".
Str decodeReference(SharedBlock& b, const Str& packed);

// Whether the reference of a record satisfies the reference searched for.
bool matchReference(const Str& query, const Str& record);

}  // namespace lume
