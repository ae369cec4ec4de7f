// The check of a whole File Group, read-only, for KTX160 and for scripts: the journal a
// cut-off save left (looked for before anything rolls it back), the parameter file, the group
// configuration, the display settings, the index floppy table, every index file in key order
// with its sentinels, every chain of every TEXT floppy (group_check_floppy.h), and the index
// against the items both ways: every entry names a whole item holding its key, every subject
// and reference of every whole item has its entry (in the index or pending in XRKEYS.TMP),
// and the table's counts and ranges are those of the files.
//
// What the check finds is also what the repair (group_repair.h) needs: the files as they
// should be, and every item's keys for the rebuilt index.
#pragma once
#include <string>
#include <vector>

#include "lib/block.h"
#include "lib/store/group_check_floppy.h"

namespace lume::store {

struct GroupCheck {
    bool journal = false;           // a journal left by a cut-off save
    Str cannotRepair;               // why the repair cannot mend the group (empty: it can)
    bool parameterFile = false;     // the parameter file is to be written again
    bool displaySettings = false;   // the display settings are to be written again
    std::vector<Str> checked;       // what was checked, one line each
    std::vector<GroupProblem> problems;
    std::vector<TextFloppyScan> floppies;
    long items = 0, entries = 0;
    bool whole() const { return problems.empty(); }
};

// The check of the block's group (GRABB, the configuration, drives and file-parameter table
// as loaded). Reads the files and changes nothing. A check that no repair writes from
// (`forRepair` false: for its report, or to learn whether the group needs a repair at all)
// lets each TEXT floppy's findings go once they are matched: its `floppies` keep their names
// and counts, with no items, keys, salvage or mended files.
GroupCheck checkGroup(SharedBlock& b, bool forRepair = true);

// The report, one line each: what was checked, then each problem (or that there is none).
std::vector<Str> checkReportLines(const GroupCheck& c, const SharedBlock& b);

}  // namespace lume::store
