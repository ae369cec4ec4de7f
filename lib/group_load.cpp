#include "lib/group_load.h"

#include <algorithm>
#include <filesystem>

#include "lib/file_params.h"
#include "lib/group_files.h"
#include "lib/index_table.h"
#include "lib/lowlevel.h"
#include "lib/messages.h"
#include "lib/text_helpers.h"
#include "platform/files/drives.h"
#include "platform/files/file_table.h"
#include "platform/platform.h"

namespace lume {
namespace {

Str defaultGroup() {
    const Str first = defaultGroupFromFile();
    return first.empty() ? Str("XR") : first;
}

}  // namespace

Str readGroupReference(SharedBlock& b, GroupConfig& config, Str* driveMap) {
    Str name = "XRREFR.DDF";
    X10000(b, name);
    const Drives* drives = platform().drives;
    ResolvedName where = drives ? drives->resolve(name) : ResolvedName{FileResult::NotFound, {}, false, 0};
    RecordFile f;
    const RecordOpenOptions o = readOnlyExisting();
    FileResult r = where.result;
    if (r == FileResult::Ok) r = f.open(where.path, kConfigRecordLength, o, drives->directory(where.drive));
    if (r == FileResult::Ok) r = f.read(1);
    if (r == FileResult::IsLink) return linkProblem(name);
    if (r != FileResult::Ok) return "The group reference file " + name + " cannot be read.";
    unpackConfig(f.buffer(), config);
    if (!driveMap) return "";
    if (f.read(2) != FileResult::Ok) return "The drive map of " + name + " cannot be read.";
    *driveMap = unpackDriveMap(f.buffer());
    return "";
}

Str loadGroupWithoutMenu(SharedBlock& b, const Str& abbreviation, const std::vector<Str>& wanted) {
    Str abb = TrimField(abbreviation);
    if (abb.empty()) abb = defaultGroup();
    UPS(abb);
    if (abb == "LORE") abb = "XR";  // what users call the default group
    b.GRABB = abb.substr(0, 4);
    b.XPMAX = 0;
    for (std::size_t i = 0; i < wanted.size() && i + 1 < b.XPWANT.size(); ++i) b.XPWANT[i + 1] = wanted[i];
    b.XPMAX = static_cast<Int>(std::min<std::size_t>(wanted.size(), b.XPWANT.size() - 1));
    X9150(b);
    // Without its parameter file the group is still loaded, for a check to name what is wrong.
    Str parameterFile = "XRFILE";
    X10000(b, parameterFile);
    const Str unreadable = b.XP != 0                   ? Str()
                           : namesLink(parameterFile) ? linkProblem(parameterFile)
                                                      : "The parameter file " + parameterFile + " of the File Group " + b.GRABB + " cannot be read." +
                                                            (fileParameterProblem().empty() ? Str() : " " + fileParameterProblem() + ".");

    GroupConfig config;
    if (Str why = readGroupReference(b, config, &b.RBDR); !why.empty()) return why;
    configToBlock(config, b);
    b.GRNAM = TrimRight(config.groupName);
    b.GRDR = TrimRight(b.RBDR);
    b.IXCAP = b.CFREAL3 > 0 ? b.CFREAL3 : kDefaultIndexCapacity;
    return unreadable;
}

}  // namespace lume
