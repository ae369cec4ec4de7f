// The group as the menu program's start-up loads it, for a run without the menu before it
// (the batch mode): the default group, the file-parameter table, the configuration and the
// drive map. The index floppy table is not needed: the maintenance reads it from its file.
#include <filesystem>

#include "lib/file_params.h"
#include "lib/group_files.h"
#include "lib/index_table.h"
#include "lib/lowlevel.h"
#include "lib/text_helpers.h"
#include "maintain/maintenance_program.h"
#include "platform/files/drives.h"
#include "platform/files/file_table.h"
#include "platform/platform.h"

namespace lume::ktx110 {
namespace {

constexpr const char* kWanted[] = {"XRREFR", "XRCDKY", "XRTEXT", "XRKEXT", "XRKEYS"};

Str defaultGroup() {
    const Str first = defaultGroupFromFile();
    return first.empty() ? Str("XR") : first;
}

}  // namespace

Str loadGroup(SharedBlock& b, const Str& abbreviation) {
    Str abb = TrimField(abbreviation);
    if (abb.empty()) abb = defaultGroup();
    UPS(abb);
    if (abb == "LORE") abb = "XR";  // what users call the default group
    b.GRABB = abb.substr(0, 4);
    b.XPMAX = 0;
    for (std::size_t i = 0; i < std::size(kWanted); ++i) b.XPWANT[i + 1] = kWanted[i];
    b.XPMAX = static_cast<Int>(std::size(kWanted));
    X9150(b);
    if (b.XP == 0) return "The parameter file of the File Group " + b.GRABB + " cannot be read.";

    Str name = "XRREFR.DDF";
    X10000(b, name);
    const Drives* drives = platform().drives;
    ResolvedName where = drives ? drives->resolve(name) : ResolvedName{FileResult::NotFound, {}, false, 0};
    RecordFile f;
    RecordOpenOptions o;
    o.access = RecordAccess::ReadOnly;
    o.create = false;
    if (where.result != FileResult::Ok || f.open(where.path, kConfigRecordLength, o) != FileResult::Ok ||
        f.read(1) != FileResult::Ok)
        return "The group reference file " + name + " cannot be read.";
    GroupConfig config;
    unpackConfig(f.buffer(), config);
    if (f.read(2) != FileResult::Ok) return "The drive map of " + name + " cannot be read.";
    b.RBDR = unpackDriveMap(f.buffer());
    configToBlock(config, b);
    b.GRNAM = TrimRight(config.groupName);
    b.GRDR = TrimRight(b.RBDR);
    b.IXCAP = b.CFREAL3 > 0 ? b.CFREAL3 : kDefaultIndexCapacity;
    return {};
}

}  // namespace lume::ktx110
