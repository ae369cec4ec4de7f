#include <filesystem>

#include "lib/words/word_index.h"
#include "lib/upkeep/maintenance_batch.h"

namespace lume::upkeep {

store::MaintenanceReport maintainGroup(SharedBlock& b, const store::MaintenanceWatch& watch) {
    store::MaintenanceReport r = store::maintainIndex(b, watch);
    // Refused or damaged: nothing changed, and the group is not to be read now.
    if (r.outcome != store::MaintenanceOutcome::Done && r.outcome != store::MaintenanceOutcome::NothingToDo) return r;
    if (watch.stage) {
        std::error_code ec;
        if (std::filesystem::exists(words::wordIndexPath(b), ec)) watch.stage("Updating the word index");
    }
    const words::WordIndexUpkeep w = words::updateWordIndexOf(b.GRABB);
    if (!w.note.empty()) r.notes.push_back(w.note);
    return r;
}

}  // namespace lume::upkeep
