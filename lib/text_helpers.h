// The small text helpers every program uses: zero padding, right padding, right-justified
// numbers, trimming, the start column that centres a text, and a count with its noun.
#pragma once
#include "lib/block.h"

namespace lume {

// The last n characters of n "0" and s: 7 into 3 places is 007; a longer s loses characters
// on the left (1234 into 3 is 234).
Str PadZero(const Str& s, int n);
Str PadZero(long v, int n);
// The first n characters of s followed by n blanks.
Str PadRight(const Str& s, int n);
// The digits of v (no sign, no blank) right-justified in n characters.
Str RightNumber(long v, int n);
// s without trailing blanks.
Str TrimRight(const Str& s);
// s without trailing blanks or zero bytes: a field of a record never written holds zeros.
Str TrimField(const Str& s);
// The start column that centres s on the 80-column screen, an exact half upward.
int CentreColumn(const Str& s);
// n and the noun it takes: "1 INDEX floppy", "2 INDEX floppies", "0 entries".
Str Counted(long long n, const Str& one, const Str& many);

}  // namespace lume
