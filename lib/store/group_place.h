// Where a File Group keeps the files that guard it: beside its group reference file
// (XRREFR.DDF, on the current drive) stand its lock file XRLOCK.LCK and, while a change is
// being saved, its rollback journal XRSAVE.JNL ("XR" replaced by the group's abbreviation, as
// for every group file).
#pragma once
#include <filesystem>

#include "lib/block.h"

namespace lume::store {

struct GroupPlace {
    std::filesystem::path folder;   // the folder of the group reference file
    Str abbreviation;               // GRABB; "XR" for the default group
    std::filesystem::path config;   // the group reference file
    std::filesystem::path lockFile;
    std::filesystem::path journal;
    bool valid() const { return !folder.empty(); }
};

// The group of the block (GRABB) on the current drive of the installed platform.
GroupPlace groupPlace(SharedBlock& b);
// A group in a folder, by its abbreviation (an empty one is the default group "XR").
GroupPlace groupPlaceAt(const std::filesystem::path& folder, const Str& abbreviation);

}  // namespace lume::store
