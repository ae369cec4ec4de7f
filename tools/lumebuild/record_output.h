// The builder's new files go into the library's replacement (lib/store/group_replace.h), which
// writes them into its temporary folder; their bytes come from lib/store/new_files.h.
#pragma once
#include <string>

#include "lib/block.h"
#include "lib/store/group_replace.h"

namespace lume::lumebuild {

// "" when written, otherwise what went wrong, naming the file.
std::string addFile(store::GroupReplacement& out, const Str& name, const std::string& bytes);

}  // namespace lume::lumebuild
