// The one-row menu bar at the bottom of the screen: X2650 lays it out and draws it, X2600 lets
// the user choose by hot key, by moving the highlight, or leave with Esc.
#pragma once
#include "lib/block.h"

namespace lume {

void X2650(SharedBlock& b);
void X2600(SharedBlock& b);

}  // namespace lume
