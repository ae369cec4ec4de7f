/*
 * Carries a planned group into the library's replacement. Each item's text goes out first, and the
 * place it was given is what its index entries point to. Once the items are in, finish closes the
 * text floppies, spreads the sorted entries over the INDEX floppies, and writes the index and then
 * the group's own files. Each of those steps stops at its first failure with err filled, so the
 * summary is set only when all have succeeded.
 */
#include "tools/lumebuild/group_writer.h"

#include "lib/index_table.h"
#include "tools/lumebuild/group_files_writer.h"

namespace lume::lumebuild {
namespace {

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

GroupWriter::GroupWriter(const GroupPlan& plan, const CalendarDate& today, store::GroupReplacement& files)
    : plan_(plan), today_(today), files_(files), text_(plan, files), entries_(plan.group.K, files.scratchFolder()) {}

bool GroupWriter::add(const PlannedItem& it, SourceError& err) {
    // Both are reused from call to call. A reason left in err would turn an item that merely found
    // no room into a failure at the last return.
    place_ = {};
    err = {};
    if (text_.add(it, place_, err)) {
        std::string problem;
        if (entries_.add(it, place_, problem)) return true;
        err = {plan_.file, 0, problem};
        return false;
    }
    // An empty reason means the item found no room on its TEXT floppy. Its index entries are
    // skipped and the build goes on to finish.
    return err.reason.empty();
}

bool GroupWriter::finish(std::size_t items, std::string& summary, SourceError& err) {
    std::vector<TextFloppy> floppies;
    if (!text_.close(floppies, err)) return false;
    // Checked ahead of the index, so a full TEXT floppy is reported first when both are at fault.
    for (const TextFloppy& f : floppies) {
        const double bytes = textFloppyBytes(plan_.group, f);
        // The search program calls a TEXT floppy full, and refuses to edit on it, beyond this.
        if (bytes > plan_.group.textCapacity) {
            err = {plan_.file, plan_.group.line,
                   "TEXT floppy " + std::to_string(f.floppy) + " would hold " +
                       std::to_string(static_cast<long long>(bytes)) + " bytes, more than text-capacity (" +
                       std::to_string(static_cast<long long>(plan_.group.textCapacity)) +
                       "); spread the items over more TEXT floppies or raise the capacity"};
            return false;
        }
    }

    std::vector<IndexFloppy> index;
    if (!spreadIndex(plan_, entries_, index, err)) return false;
    // The programs keep the INDEX floppies in a table of kIndexTableSize entries: a group with
    // more could not be searched past the table's end.
    if (index.size() > static_cast<std::size_t>(kIndexTableSize)) {
        err = {plan_.file, plan_.group.line,
               "the index would need " + std::to_string(index.size()) + " INDEX floppies, more than the " +
                   std::to_string(kIndexTableSize) +
                   " the index floppy table holds; put more keys on each INDEX floppy (fewer index-break lines)"};
        return false;
    }
    if (!writeIndex(plan_, entries_, index, files_, err)) return false;
    if (std::string why = writeGroupFiles(plan_, today_, files_); !why.empty()) {
        err = {plan_.file, 0, why};
        return false;
    }
    summary = plan_.group.abbreviation.text + " (" + plan_.group.name.text + "): " +
              plural(items, "item", "items") + ", " +
              plural(floppies.size(), "TEXT floppy", "TEXT floppies") + ", " +
              plural(index.size(), "INDEX floppy", "INDEX floppies") + ", " +
              plural(entries_.size(), "index entry", "index entries");
    return true;
}

}  // namespace lume::lumebuild
