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

// The name of the first key the group's own key table (zkey, from its display settings) binds
// to edit action `action` (1 to 20), for the help texts: "PgDn", "F10", "Ctrl-Y". A group
// written elsewhere may bind other keys than the shipped ones.
Str editKeyName(const SharedBlock& b, int action);

}  // namespace lume
