// The repair of a File Group (KTX160's "Y", "KTX160 --repair"), after its check
// (group_check.h), on the writing layer:
//
// 1. Every file it may change is copied first into a dated folder in the group's folder
//    (XRBACKUP-YYYYMMDD-HHMMSS), the journal of a cut-off save with them; nothing is deleted.
// 2. A journal left by a cut-off save is rolled back, and the group checked again. A journal
//    that is damaged or cannot be trusted (journal.h) is not applied: it is removed, kept in
//    the backup, and the files are mended as they stand.
// 3. A parameter file without the entries the programs need, and display settings that
//    cannot be read, are written whole again from the configuration and the defaults.
// 4. In one transaction, the group checked again once the transaction holds the Writing lock
//    (what another program saved since the first check is mended, not overwritten): the text
//    and key-extension files as that check says they should be
//    (back links, forward links found again by back links, headers, continuations cut where
//    they break, free lists rebuilt with the key-extension records no subject reaches; an
//    item that cannot be read to its end is written to the salvage file XRSALVAG.TXT in the
//    backup folder and its records marked deleted), then the index rebuilt from the items' keys by the index maintenance's merge and split, the
//    pending-changes indexes emptied and the index floppy table counted again.
// 5. PWRDN "N".
//
// The repair checks the group under the Writing lock first. A group found whole there (no
// journal, nothing to write again) is left as it is: nothing is copied, nothing written but
// PWRDN "N".
//
// A repair cut off at any instant leaves the transaction's journal: the next check finds it
// and the next repair rolls it back and does the whole job again.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "lib/block.h"
#include "lib/store/group_check.h"

namespace lume::store {

struct RepairResult {
    bool repaired = false;
    bool untouched = false;          // the group was whole: nothing was copied or written but PWRDN
    bool checked = false;            // the group was checked before the repair began
    Str problem;                     // why nothing was repaired
    std::filesystem::path backup;    // the backup folder
    std::filesystem::path salvage;   // the salvage file, when items had to be left out
    bool rolledBack = false;         // a cut-off save was rolled back
    bool journalDamaged = false;     // its journal was no journal or not trusted: kept in the backup only
    Str journalUntrusted;            // what the journal named that could not be trusted
    long items = 0, entries = 0;     // whole items and index entries after the repair
    long extFreed = 0;               // key-extension records no subject reached, given back
    std::vector<Str> salvaged;       // the items left out, one line each
    // The files were mended, but the power-down flag could not be put down: why.
    Str flagProblem;
};

// Repairs the block's group; the block's index floppy table and PWRDN are those written.
// `before`, when given, receives the check the repair made before it changed anything (when
// it got as far: RepairResult::checked), made for whether the group needs a repair: its
// floppies' findings are not kept (checkGroup's `forRepair`).
RepairResult repairGroup(SharedBlock& b, GroupCheck* before = nullptr);

// The report written whole into the group's folder as XRCHECK.TXT ("XR" the group's
// abbreviation). Empty, or why it could not be written.
Str writeCheckReport(SharedBlock& b, const std::vector<Str>& lines, std::filesystem::path& written);

// What the repair did, one line each, for the screen and the report.
std::vector<Str> repairReportLines(const RepairResult& r);

}  // namespace lume::store
