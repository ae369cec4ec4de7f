// The field engine: every text shown, every field read, every box cleared goes through CURSOR,
// which takes its arguments from the shared parameter block (z, z2, z0, zinit, zlen, zexit ...)
// and leaves its results there.
#pragma once
#include "lib/block.h"

namespace lume {

void CURSOR(SharedBlock& b);

}  // namespace lume
