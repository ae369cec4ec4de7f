#include "lib/store/group_open.h"

#include <sys/stat.h>

#include "lib/store/group_lock.h"
#include "lib/store/group_replace.h"
#include "lib/store/transaction.h"
#include "platform/files/drives.h"
#include "platform/platform.h"

namespace lume::store {
namespace {

struct Cached {
    Str abbreviation;
    Str drive;
    std::filesystem::path home;  // where the drives lead: another library is another place
    GroupPlace place;
};

// Looked up again whenever the group, its drive or the library changes, and kept per thread:
// the place returned stays the caller's to read while its thread goes on.
Cached& cache() {
    thread_local Cached c;
    return c;
}

}  // namespace

const GroupPlace& currentGroupPlace(SharedBlock& b) {
    Cached& c = cache();
    const Drives* drives = platform().drives;
    const std::filesystem::path home = drives ? drives->directory(drives->currentDrive()) : std::filesystem::path();
    if (!c.place.valid() || c.abbreviation != b.GRABB || c.drive != b.PGDR || c.home != home) {
        c.place = groupPlace(b);
        c.abbreviation = b.GRABB;
        c.drive = b.PGDR;
        c.home = home;
    }
    return c.place;
}

Str recoverIfNeeded(SharedBlock& b) {
    const GroupPlace& place = currentGroupPlace(b);
    struct stat st {};
    if (!place.valid()) return {};
    // One look for the journal (a link under its name counts: it is refused, never followed).
    // A build's replacement plan can name this group only while no program holds the group
    // open: a program that holds it needs no look for the plan.
    if (::lstat(place.journal.c_str(), &st) != 0 &&
        (holdsGroupOpen(place) || ::stat((place.folder / kReplacementPlan).c_str(), &st) != 0))
        return {};
    Recovery r = recoverGroup(place);
    return r.result == FileResult::Ok ? Str() : r.problem;
}

Str recoverIfNeeded(SharedBlock& b, const std::filesystem::path& stamped, const FolderStamp& stamp) {
    struct Clean {
        std::filesystem::path folder;
        FolderStamp stamp;
        bool held = false;
    };
    thread_local Clean last;  // a reader on each thread looks for itself
    const GroupPlace& place = currentGroupPlace(b);
    if (!place.valid() || stamped != place.folder) return recoverIfNeeded(b);
    const bool held = holdsGroupOpen(place);
    if (last.folder == stamped && last.stamp == stamp && last.held == held) return {};
    last = {};
    Str why = recoverIfNeeded(b);
    // A stamp too near the clock could hide a change within its tick: it is not relied on.
    if (why.empty() && stampSettled(stamp)) last = {stamped, stamp, held};
    return why;
}

Str openGroup(SharedBlock& b) {
    const GroupPlace& place = currentGroupPlace(b);
    if (!place.valid()) return {};
    Str why;
    FileResult r = holdGroupOpen(place);
    if (r == FileResult::Locked) why = "The File Group " + place.abbreviation + " is being rebuilt; try again shortly.";
    // A build cut off part-way is finished, and its rubbish cleared, before the group is read.
    Recovery recovered = recoverGroup(place);
    return recovered.result == FileResult::Ok ? why : recovered.problem;
}

}  // namespace lume::store
