// The group's and the library's small text files (the parameter file XRFILE, the defaults
// file KTXFLT) are written whole: the lines go into a new file beside the old one, which is
// flushed and renamed over it, so a crash leaves the old file or the new one.
#pragma once
#include <vector>

#include "lib/block.h"
#include "platform/files/result.h"

namespace lume::store {

// `name` as the programs write it, resolved through the drives (a drive letter, or the
// current drive).
FileResult replaceTextFile(const Str& name, const std::vector<Str>& lines);

}  // namespace lume::store
