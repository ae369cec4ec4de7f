// One group's files written as its items are planned: each item's records on its TEXT floppy
// and its index entries the moment it comes, the index, the index floppy table and the group's
// own files once the last has come. The files go into the library's replacement.
#pragma once
#include <memory>
#include <string>

#include "lib/source/group_plan.h"
#include "lib/store/group_replace.h"
#include "platform/clock.h"
#include "tools/lumebuild/index_writer.h"
#include "tools/lumebuild/text_floppy_writer.h"

namespace lume::lumebuild {

class GroupWriter {
public:
    // `plan`: the group and its breaks (the items come one at a time); it outlives the writer.
    GroupWriter(const GroupPlan& plan, const CalendarDate& today, store::GroupReplacement& files);
    // false with err: a file could not be written. A TEXT floppy without room for the item is
    // no failure here: finish reports it, as the first of the checks of the whole group.
    bool add(const PlannedItem& it, SourceError& err);
    // The rest of the group's files, after its checks as a whole (room on each floppy, the
    // index's breaks and size); `summary` says what was made of `items` items.
    bool finish(std::size_t items, std::string& summary, SourceError& err);

private:
    const GroupPlan& plan_;
    CalendarDate today_;
    store::GroupReplacement& files_;
    TextFloppies text_;
    IndexEntries entries_;
    ItemPlace place_;
};

}  // namespace lume::lumebuild
