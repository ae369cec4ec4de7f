// The display settings a new File Group starts with: the colour table, the key strings of the
// edit actions (edit_keys.h) and the warning tune. A group's own display settings file
// carries the ones in force; these fill it when the set-up or the builder writes one.
#pragma once
#include <array>

#include "lib/block.h"

namespace lume {

// zdsp rows: [0] monochrome, [1] colour; ten colour indexes each.
std::array<std::array<Int, 10>, 2> defaultColours();
Str defaultWarningTune();

// Puts the defaults into a block: colours, edit keys, warning tune and the style table.
void applyDisplayDefaults(SharedBlock& b);

}  // namespace lume
