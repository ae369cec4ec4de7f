// The standard one-line dialogues: the message box, the diskette prompt and the title line.
#pragma once
#include "lib/block.h"

namespace lume {

// Shows the message in a box on row 25 and waits until the user acknowledges it. The caller's
// z, z0, z2, zlen and zinit are put back; the exit code is in zexit and zexit2, the Esc flag
// in zesc and zesc2. An empty message comes back as 25 blanks.
void X1900(SharedBlock& b, Str& message);
// Asks for the diskette holding a program or file ("B:KTX110", "KTX110"); what the user types
// replaces the name asked for.
void X2100(SharedBlock& b, Str& wanted);
// The title line on row 1: "Lumenbrook -- " and the title.
void X9300(SharedBlock& b, Str& title);

}  // namespace lume
