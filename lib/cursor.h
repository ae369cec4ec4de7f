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

// The value a field of length `len` was left with, as the user sees it. The engine hands back
// the default when nothing was typed, so a field the user emptied (the clear key, or Delete
// until nothing is left) and then left with Enter would bring its old value back: a buffer
// that is blank while the default was not gives "" instead.
Str fieldValue(const SharedBlock& b, int len);

// A whole row of text (columns 2 to 79, cut or padded to 78) for the screens that report work
// line by line; and the screen brought up to date at once, for work that goes on without keys.
void showRow(SharedBlock& b, int row, const Str& text, const Str& code = "023");
void refreshScreen();

}  // namespace lume
