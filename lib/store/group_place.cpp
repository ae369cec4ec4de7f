/*
 * Works out where a group's guard files lie: groupPlace resolves the group reference file through
 * the drives, and groupPlaceAt builds the other names in the folder it was found in. Without
 * drives, or when the name does not resolve, the result is an empty place whose valid() is false.
 */
#include "lib/store/group_place.h"

#include "lib/file_params.h"
#include "platform/files/drives.h"
#include "platform/platform.h"

namespace lume::store {
namespace {

Str trimmed(const Str& s) {
    std::size_t a = s.find_first_not_of(' '), z = s.find_last_not_of(' ');
    // An all-blank string has no first non-blank, and substr at npos would throw.
    return a == Str::npos ? Str() : s.substr(a, z - a + 1);
}

// A group file's name on disk: the spelling found in the folder, else as the group names it.
std::filesystem::path entry(const std::filesystem::path& folder, const Str& name) {
    std::filesystem::path found = matchEntry(folder, name);
    return found.empty() ? folder / name : found;
}

}  // namespace

GroupPlace groupPlaceAt(const std::filesystem::path& folder, const Str& abbreviation) {
    GroupPlace p;
    p.folder = folder;
    // Blanks around it are cut, so " AB " leads to ABREFR.DDF, and a blank one counts as empty.
    p.abbreviation = trimmed(abbreviation).empty() ? Str("XR") : trimmed(abbreviation);
    p.config = entry(folder, p.abbreviation + "REFR.DDF");
    p.lockFile = entry(folder, p.abbreviation + "LOCK.LCK");
    p.journal = entry(folder, p.abbreviation + "SAVE.JNL");
    return p;
}

GroupPlace groupPlace(SharedBlock& b) {
    const Drives* drives = platform().drives;
    if (!drives) return {};
    Str name = "XRREFR.DDF";
    X10000(b, name);
    ResolvedName r = drives->resolve(name);
    if (r.result != FileResult::Ok) return {};
    return groupPlaceAt(r.path.parent_path(), b.GRABB);
}

}  // namespace lume::store
