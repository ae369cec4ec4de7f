// The bounds of an index range: which reference keys a scripture criterion takes in, and the
// key the walk over a reference range starts from. Both work on packed references as stored
// (each byte its value plus 1).
#pragma once
#include "lib/block.h"

namespace lume::read {

// A reference key (its first 5 bytes) against the criterion: the same book; the same chapter
// unless none was asked; the key's first verse not past the criterion's second number; and,
// unless the criterion is an and-following one or a whole chapter or book, not past the
// highest verse the criterion can accept.
bool referenceInRange(const Str& criterion, const Str& key);

// The start key of a reference range: the book byte (and the chapter byte when a chapter was
// asked), then bytes 1 up to K + 1 bytes in all, so that it sorts before every key of the
// book or chapter.
Str referenceStartKey(const Str& reference, int K);

// The key just above every key that begins with the first `prefixLength` characters of the
// subject: its last character one up (LOVE becomes LOVF); K + 1 characters 255 when that
// character is 255 already.
Str subjectUpperKey(const Str& subject, int prefixLength, int K);

// A reference criterion is given: not empty and not five blanks.
bool hasReference(const Str& reference);

}  // namespace lume::read
