// The key strings of the twenty edit actions as this system ships them. A group's display
// settings carry their own; these are what the bundled library and a new group start with.
#pragma once
#include <array>

#include "lib/block.h"

namespace lume {

// In the form the field engine compares: an extended key is character 128 and its scan code.
std::array<Str, 20> defaultEditKeys();

// The names of the keys bound to each action, for help texts and the README's table.
std::array<const char*, 20> defaultEditKeyNames();

}  // namespace lume
