// A group loaded into the block as the menu program's start-up loads it, for a program that
// runs without the menu before it (a batch mode, a script): the default group of KTXFLT
// unless one is named, the file-parameter table for the wanted names, the configuration and
// the drive map, and the capacity of an INDEX floppy.
#pragma once
#include <string>
#include <vector>

#include "lib/block.h"
#include "lib/group_files.h"

namespace lume {

// Empty, or why the group cannot be used (a parameter file that cannot be read is named
// after the configuration and drive map were loaded all the same).
Str loadGroupWithoutMenu(SharedBlock& b, const Str& abbreviation, const std::vector<Str>& wanted);

// The configuration record of the group's reference file (XRREFR.DDF through the file-parameter
// table), and its drive map when asked for: empty, or what cannot be read.
Str readGroupReference(SharedBlock& b, GroupConfig& config, Str* driveMap = nullptr);

}  // namespace lume
