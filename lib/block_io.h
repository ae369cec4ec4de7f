// The shared parameter block as bytes, for the hand-over from one program to the next.
#pragma once
#include <string>

#include "lib/block.h"

namespace lume {

// Every field, in declaration order, each with its name, kind and element count, so that a
// program reading a block written by a different build of the suite notices at once.
std::string encodeBlock(const SharedBlock& b);

// Fills b from bytes written by encodeBlock. On any mismatch or damage b is left as it was
// and the reason comes back; an empty result means success.
std::string decodeBlock(const std::string& bytes, SharedBlock& b);

}  // namespace lume
