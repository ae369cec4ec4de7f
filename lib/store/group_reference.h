// The group reference file (XRREFR.DDF: record 1 the configuration, record 2 the drive map) as
// the menu program changes it: the date of the last start, the power-down flag cleared when the
// user leaves the group, the drives and display of the set-up.
//
// A change reads both records, lets the caller change their values and writes the records
// whose bytes changed as one journaled change (transaction.h), under the group's Writing lock:
// a change of another program is never overwritten half-way, and a program ended at any
// instant, or a cut of the power, leaves the file as it was or as changed. The power-down flag
// ends as the change leaves it: clearing it is a change like any other.
#pragma once
#include <functional>

#include "lib/block.h"
#include "lib/group_files.h"
#include "platform/files/result.h"

namespace lume::store {

struct GroupReference {
    GroupConfig config;
    Str driveMap;  // record 2 as unpackDriveMap gives it
};

enum class MissingReference { Refuse, Create };

// How a change ended: Ok, or where it stopped and why. Nothing of the file has changed unless
// the result is Ok.
struct ReferenceChange {
    enum class Stop { None, Lock, Open, Write };
    FileResult result = FileResult::Ok;
    Stop stoppedAt = Stop::None;  // Lock: the group's Writing lock or its recovery; Open: the
                                  // file could not be opened or read; Write: the write or commit
    Str problem;                  // words for a message box
    GroupReference written;       // the records as they stand after an Ok change
    bool ok() const { return result == FileResult::Ok; }
};

// Changes the reference file of the block's group (GRABB, on the current drive), opened under
// kReferenceFileNo with `recordLength` and closed again. `edit` sees the records as read (a
// record the file does not hold reads as zeros) and changes them. A file that is not there is
// NotFound unless `missing` says to make it.
ReferenceChange changeGroupReference(SharedBlock& b, int recordLength, const std::function<void(GroupReference&)>& edit,
                                     MissingReference missing);

// The change every leaving of a group through the menu makes: its power-down flag PWRDN "N",
// in the file and in the block. The reference file keeps the length the file-parameter table
// gives it.
ReferenceChange clearPowerDown(SharedBlock& b);

}  // namespace lume::store
