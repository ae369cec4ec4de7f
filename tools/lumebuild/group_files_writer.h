// The files that describe a group rather than hold its content: the reference file
// (XRREFR.DDF: configuration and drive map), the display settings (XRVDEO.DDF) and the
// parameter file (XRFILE), written as the set-up of the menu program writes them for a group
// on a hard disk.
#pragma once
#include <string>

#include "lib/group_files.h"
#include "lib/store/group_replace.h"
#include "platform/clock.h"
#include "lib/source/group_plan.h"

namespace lume::lumebuild {

// The configuration record the group starts with, dated `today`.
GroupConfig groupConfig(const GroupDescription& g, const CalendarDate& today);

// Adds the reference file, display settings and parameter file to `files`. "" when written,
// otherwise what went wrong.
std::string writeGroupFiles(const GroupPlan& plan, const CalendarDate& today, store::GroupReplacement& files);

}  // namespace lume::lumebuild
