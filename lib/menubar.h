// The one-row menu bar at the bottom of the screen: X2650 lays it out and draws it, X2600 lets
// the user choose by hot key, by moving the highlight, or leave with Esc.
#pragma once
#include "lib/block.h"

namespace lume {

void X2650(SharedBlock& b);
void X2600(SharedBlock& b);

// The hot key of a label: its first capital letter, or "" when it has none.
Str hotLetter(const Str& label);

// The item of the bar last drawn that an answer chooses, 0 for none. The current item when the
// answer is its hot key (Enter takes the item the arrows reached, even where another item
// shares its letter); else the first item whose hot key it is; only then the first item whose
// label holds it, so that "S" chooses "Scripture" and not "Alt Subjects" before it.
int itemAnswered(const SharedBlock& b, const Str& answer);

}  // namespace lume
