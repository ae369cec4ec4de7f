// The field engine: every text shown, every field read, every box cleared goes through CURSOR,
// which takes its arguments from the shared parameter block (z, z2, z0, zinit, zlen, zexit ...)
// and leaves its results there.
#pragma once
#include "lib/block.h"

namespace lume {

void CURSOR(SharedBlock& b);

// The two calling patterns every caller repeats. showAt: z, z0 and z2 set, CURSOR called.
// readAt: zinit, zlen, zexit, z0 and z2 set, CURSOR called; the value is in z, the ending in
// zexit and zesc.
void showAt(SharedBlock& b, int pos, const Str& text, const Str& code);
void readAt(SharedBlock& b, int pos, const Str& init, int len, const Str& code, int exitIn = 0);

// A whole row of text (columns 2 to 79, cut or padded to 78) for the screens that report work
// line by line; and the screen brought up to date at once, for work that goes on without keys.
void showRow(SharedBlock& b, int row, const Str& text, const Str& code = "023");
void refreshScreen();

}  // namespace lume
