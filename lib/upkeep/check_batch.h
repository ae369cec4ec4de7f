// The check (and the repair) of a group without a screen: what KTX160 --check|--repair and
// lumen check run.
#pragma once
#include <string>
#include <vector>

#include "lib/block.h"

namespace lume::upkeep {

// The files the check needs of the file-parameter table (the check-and-repair program's
// screen loads the same).
const std::vector<Str>& checkWantedFiles();

// The group named (or the default group) loaded, checked (and with `repair` repaired and
// checked again), the report printed on `out` and written to its file. The exit status: 0 the
// group is whole (after the repair), 1 the repair was refused or left problems, 2 the check
// found problems (no repair asked), 3 the group could not be loaded.
int runCheckBatch(SharedBlock& b, bool repair, const Str& group, std::vector<std::string>& out);

}  // namespace lume::upkeep
