// The files that describe a group rather than hold its content: the reference file
// (XRREFR.DDF: configuration and drive map), the display settings (XRVDEO.DDF) and the
// parameter file (XRFILE), written as the set-up of the menu program writes them for a group
// on a hard disk.
#pragma once
#include <filesystem>
#include <vector>

#include "lib/group_files.h"
#include "platform/clock.h"
#include "tools/lumebuild/group_plan.h"

namespace lume::lumebuild {

// The configuration record the group starts with, dated `today`.
GroupConfig groupConfig(const GroupDescription& g, const CalendarDate& today);


// "" when written, otherwise what went wrong.
std::string writeGroupFiles(const GroupPlan& plan, const CalendarDate& today, const std::filesystem::path& dir,
                            std::vector<std::filesystem::path>& files);

}  // namespace lume::lumebuild
