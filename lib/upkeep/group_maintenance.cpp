#include <filesystem>

#include "lib/words/word_index.h"
#include "lib/upkeep/maintenance_batch.h"

namespace lume::upkeep {

store::MaintenanceReport maintainGroup(SharedBlock& b, const store::MaintenanceWatch& watch) {
    std::error_code ec;
    const bool indexed = std::filesystem::exists(words::wordIndexPath(b), ec);
    words::IndexChanges changes;
    store::MaintenanceReport r = store::maintainIndex(b, watch);
    // Refused or damaged: nothing changed, and the group is not to be read now.
    if (r.outcome != store::MaintenanceOutcome::Done && r.outcome != store::MaintenanceOutcome::NothingToDo) return r;
    // The files the run opened as it found them, so that the word index's update after it
    // knows what the run changed.
    changes.given = indexed;
    changes.opened = r.filesBefore;
    for (const store::maintenance::NamedItem& n : r.namedItems) changes.named.push_back({{n.textFloppy, n.title}, n.firstAlternate});
    if (watch.stage && indexed) watch.stage("Updating the word index");
    const words::WordIndexUpkeep w = words::updateWordIndexOf(b.GRABB, indexed ? &changes : nullptr);
    if (!w.note.empty()) r.notes.push_back(w.note);
    return r;
}

void noteIndexFloppiesOf(const Str& group) {
    SharedBlock b;
    if (!loadGroupForMaintenance(b, group).empty()) return;
    store::noteIndexFloppies(b);
}

}  // namespace lume::upkeep
