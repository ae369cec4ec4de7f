/*
 * Carries out the repair of a group whose files a check found broken, and words its outcome for
 * the screen and the report. repairGroup drives the rest: it checks, copies the files aside, deals
 * with a left journal, rewrites the two files that may be unreadable, then checks again inside a
 * transaction and mends from that second check. The helpers return an empty string for success and
 * a finished sentence for failure, which repairGroup puts into RepairResult::problem. That order
 * matters: the copies are flushed before the first change, and the salvage text is on file before
 * the damaged records are mended. RepairResult gathers what happened along the way, and
 * repairReportLines reads it afterwards.
 */
#include "lib/store/group_repair.h"

#include <cerrno>
#include <ctime>

#include "lib/display_defaults.h"
#include "lib/file_params.h"
#include "lib/group_files.h"
#include "lib/store/group_lock.h"
#include "lib/store/group_place.h"
#include "lib/store/index_maintenance.h"
#include "lib/store/index_maintenance_files.h"
#include "lib/store/new_files.h"
#include "lib/store/transaction.h"
#include "lib/text_helpers.h"
#include "platform/files/disk_failure.h"
#include "platform/files/drives.h"
#include "platform/files/durable.h"
#include "platform/platform.h"

namespace lume::store {
namespace {

namespace fs = std::filesystem;
using maintenance::GroupFile;

Str num(long long v) { return std::to_string(v); }

// An empty path stands for both "no drives" and "a name that does not resolve"; callers test for
// it instead of getting an error.
fs::path pathOf(const Str& fullName) {
    const Drives* d = platform().drives;
    if (!d) return {};
    const ResolvedName where = d->resolve(fullName);
    return where.result == FileResult::Ok ? where.path : fs::path();
}

// Gives an empty path unless the file exists, so callers can probe for names that may be absent.
fs::path groupPath(SharedBlock& b, const Str& drive, const Str& name) {
    bool there = false;
    const Str full = maintenance::groupFileName(b, drive, name, there);
    return there ? pathOf(full) : fs::path();
}

// Local time, so the same stamp can come up twice (two repairs in one second, or a clock set
// back); backUp numbers the folder then. The text is 15 characters and its end mark, well within
// the buffer.
Str stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// Every file of the group the repair may change, as it stands now.
std::vector<fs::path> filesToKeep(SharedBlock& b, const GroupCheck& c, const GroupPlace& place) {
    std::vector<fs::path> out;
    // Drops absent files, which arrive as empty paths, and files already listed. The comparison is
    // by the file itself and not its name, since two drives may lead to the same folder.
    auto add = [&](const fs::path& p) {
        std::error_code ec;
        // A link is never copied through (the check refuses a group holding one).
        if (!p.empty() && fs::is_regular_file(fs::symlink_status(p, ec)) &&
            std::none_of(out.begin(), out.end(), [&](const fs::path& q) { return fs::equivalent(p, q, ec); }))
            out.push_back(p);
    };
    add(place.journal);
    for (const char* n : {"XRREFR.DDF", "XRFILE", "XRVDEO.DDF", "XRCDKY.DDF"}) add(groupPath(b, "", n));
    // Tries each of the 31 possible index floppy numbers, 001 to 031; those that are not there
    // fall out in add.
    for (int v = 1; v <= 31; ++v) add(groupPath(b, b.IXDR, "XRKEYS." + PadZero(v, 3)));
    for (const TextFloppyScan& f : c.floppies) {
        add(pathOf(f.textName));
        if (f.extThere) add(pathOf(f.extName));
        add(groupPath(b, textFloppyDrive(b, f.floppy), "XRKEYS.TMP"));
    }
    // Often the same file as one added in the loop above, when a text floppy's drive is this one;
    // add then keeps a single entry.
    add(groupPath(b, b.TXDR, "XRKEYS.TMP"));
    return out;
}

// Sets `folder` as soon as the name is chosen. The caller may change the group's files only after
// an empty return.
Str backUp(SharedBlock& b, const GroupCheck& c, const GroupPlace& place, fs::path& folder) {
    const Str base = place.abbreviation + "BACKUP-" + stamp();
    folder = place.folder / base;
    std::error_code ec;
    // If the stamped name is taken, tries the name with "-2", then "-3", until one is free, so an
    // earlier backup is not mixed with this one.
    for (int i = 2; fs::exists(folder, ec); ++i) folder = place.folder / (base + "-" + num(i));
    if (!fs::create_directory(folder, ec)) return "The backup folder " + folder.filename().string() + " cannot be made: " + ec.message() + ".";
    const std::vector<fs::path> keep = filesToKeep(b, c, place);
    for (const fs::path& p : keep) {
        const fs::path to = folder / p.filename();
        // copy_file without options refuses a target that exists. EIO stands in when it reports
        // failure without an error code.
        if (!fs::copy_file(p, to, ec))
            return p.filename().string() + " cannot be copied into the backup folder: " +
                   Str(describe(diskFailedAt(to, ec ? ec.value() : EIO))) + ".";
    }
    // Flushed once all are copied: the disk writes the copies while the next are made.
    for (const fs::path& p : keep)
        if (FileResult r = syncPath(folder / p.filename()); r != FileResult::Ok)
            return p.filename().string() + " cannot be copied into the backup folder: " + Str(describe(r)) + ".";
    // Nothing is changed before the copies are sure to outlast a crash.
    FileResult r = syncFolder(folder);
    // The new folder's own entry lies in the group's folder, so that one must be flushed too, or
    // the copies could be unreachable after a crash.
    if (r == FileResult::Ok) r = syncFolder(place.folder);
    if (r != FileResult::Ok) return "The backup folder " + folder.filename().string() + " cannot be flushed: " + Str(describe(r)) + ".";
    return {};
}

// Fills two lists from the same items: one summary line each in r.salvaged for the report, and the
// full text for the file. With no salvaged items no file is made and r.salvage stays empty.
Str writeSalvage(const GroupCheck& c, const fs::path& folder, RepairResult& r) {
    std::vector<Str> lines;
    for (const TextFloppyScan& f : c.floppies)
        for (const SalvagedItem& s : f.salvaged) {
            r.salvaged.push_back("TEXT floppy " + num(s.floppy) + ", record " + num(s.first) + ": \"" + s.title + "\" (" + s.why + ")");
            lines.push_back("TEXT floppy " + num(s.floppy) + ", record " + num(s.first) + ": " + s.why);
            lines.push_back("Subject: " + s.subject);
            lines.push_back("Title: " + s.title);
            for (const Str& l : s.lines) lines.push_back(l);
            lines.push_back("");
        }
    if (lines.empty()) return {};
    r.salvage = folder / "XRSALVAG.TXT";
    if (replaceFile(r.salvage, textLinesBytes(lines)) != FileResult::Ok) return "The salvage file cannot be written.";
    return {};
}

// The files of the group written whole again when the programs cannot read them at all.
Str rewriteGroupFiles(SharedBlock& b, const GroupCheck& c) {
    // Both rewrites happen before the transaction begins, so its rollback does not take them back;
    // the backup holds the earlier files.
    if (c.parameterFile) {
        const fs::path refr = groupPath(b, "", "XRREFR.DDF");
        std::string bytes;
        // A file shorter than one configuration record is refused, because unpackConfig needs the
        // whole record to build the parameter file from.
        if (readWholeFile(refr, bytes, maxRecordFileBytes(kConfigRecordLength)) != FileResult::Ok || bytes.size() < static_cast<std::size_t>(kConfigRecordLength))
            return "The group reference file cannot be read.";
        GroupConfig config;
        unpackConfig(bytes.substr(0, kConfigRecordLength), config);
        bool there = false;
        // Unlike in groupPath, `there` is not looked at: a parameter file that is missing may be
        // written anew, and only an empty path stops it.
        const fs::path file = pathOf(maintenance::groupFileName(b, "", "XRFILE", there));
        if (file.empty() || replaceFile(file, parameterFileBytes(config)) != FileResult::Ok) return "The parameter file cannot be written.";
        // Has to follow the write and precede repairGroup's second check, which relies on the
        // parameter file having been read again.
        X9150(b);
    }
    if (c.displaySettings) {
        // A separate block takes the defaults, so the caller's own display settings are not
        // overwritten here.
        SharedBlock defaults;
        applyDisplayDefaults(defaults);
        bool there = false;
        const fs::path file = pathOf(maintenance::groupFileName(b, "", "XRVDEO.DDF", there));
        if (file.empty() || replaceFile(file, displaySettingsBytes(displayFromBlock(defaults))) != FileResult::Ok)
            return "The display settings file cannot be written.";
    }
    return {};
}

// The power-down flag put down once the group is whole again: a single byte of one record.
Str clearPowerDown(const GroupPlace& place) {
    RecordFile f;
    RecordOpenOptions o;
    // A missing configuration file must be an error, not a new empty one.
    o.create = false;
    const Str cannot = "The power-down flag in " + place.config.filename().string() + " cannot be cleared: ";
    // Each step below runs only while the ones before it succeeded, so `r` ends as the first
    // failure and is the one described.
    FileResult r = f.open(place.config, kConfigRecordLength, o);
    if (r == FileResult::Ok) r = f.read(1);
    // A flag that is already down is not written again.
    if (r == FileResult::Ok && f.buffer()[kPowerDownOffset] != 'N') {
        f.buffer()[kPowerDownOffset] = 'N';
        r = f.write(1);
    }
    if (r == FileResult::Ok) r = f.close();
    if (r == FileResult::Ok) r = syncPath(place.config);
    return r == FileResult::Ok ? Str() : cannot + Str(describe(r)) + ".";
}

// A group the repair would leave as it is: whole, no journal, nothing to write again.
bool needsNothing(const GroupCheck& c) {
    return c.whole() && c.cannotRepair.empty() && !c.journal && !c.parameterFile && !c.displaySettings;
}

// The text and key-extension files as the check says they should be, within the transaction.
Str mendFloppies(const GroupCheck& c, SharedBlock& b, std::vector<std::unique_ptr<GroupFile>>& open) {
    const int textLength = tableRecordLength(b, "XRTEXT.DDF"), extLength = tableRecordLength(b, "XRKEXT.DDF");
    for (const TextFloppyScan& f : c.floppies) {
        const std::pair<const Str*, const std::string*> files[] = {{&f.textName, &f.fixedText}, {&f.extName, &f.fixedExt}};
        for (int i = 0; i < 2; ++i) {
            // The second round is the extension file, which is passed over when the floppy has
            // none.
            if (i == 1 && !f.extThere) continue;
            if (!(i == 0 ? f.textChanged : f.extChanged)) continue;
            // The opened files belong to the caller's list and stay open after this returns;
            // repairGroup closes them before it commits.
            open.push_back(std::make_unique<GroupFile>());
            if (Str why = maintenance::openWhole(*open.back(), *files[i].first, i == 0 ? textLength : extLength, false); !why.empty()) return why;
            bool changed = false;
            if (Str why = maintenance::writeDifferences(*open.back(), *files[i].second, changed); !why.empty()) return why;
        }
    }
    return {};
}

}  // namespace

// A return with `repaired` false carries the reason in `problem`. A power-down flag that cannot be
// cleared does not count as such a failure: the group is mended, and `flagProblem` tells of the
// flag.
RepairResult repairGroup(SharedBlock& b, GroupCheck* before) {
    RepairResult r;
    const GroupPlace place = groupPlace(b);
    if (!place.valid()) {
        r.problem = "The File Group cannot be found.";
        return r;
    }
    if (holdGroupOpen(place) != FileResult::Ok) {
        r.problem = "The File Group " + place.abbreviation + " is being rebuilt; try again shortly.";
        return r;
    }
    // Checked under the Writing lock, where no other program saves in between: a group found
    // whole there needs nothing written but its power-down flag, so nothing is copied and
    // nothing rebuilt. Any other group is backed up and mended from this check onwards.
    GroupCheck c;
    {
        GroupLock writing;
        // Failing to get the lock is not an error yet. The check still runs, but its result is not
        // enough to call the group whole, since another program may be saving meanwhile.
        const bool locked = writing.acquire(place, GroupLockKind::Writing, kWriteWait) == FileResult::Ok;
        c = checkGroup(b, false);
        r.checked = true;
        if (locked && needsNothing(c)) {
            writing.release();
            r.repaired = r.untouched = true;
            // The block's flag changes only when the one on disk did, so the two agree.
            if (Str bad = clearPowerDown(place); !bad.empty()) r.flagProblem = bad;
            else b.PWRDN = "N";
            r.items = c.items;
            r.entries = c.entries;
            // Moved from last, after the counts have been taken out of it.
            if (before) *before = std::move(c);
            return r;
        }
    }
    // (Without the lock, the transaction below names who holds it.)
    if (before) *before = c;
    // Refused before anything is copied or changed.
    if (!c.cannotRepair.empty()) {
        r.problem = c.cannotRepair;
        return r;
    }
    if (Str why = backUp(b, c, place, r.backup); !why.empty()) {
        r.problem = why;
        return r;
    }
    if (c.journal) {
        const Recovery rec = recoverGroup(place);
        // Tested before rec.result, because a damaged journal does not stop the repair, while a
        // sound one that cannot be rolled back does.
        if (rec.journalDamaged) {
            // Damaged or untrustworthy: the backup holds it; the files are mended as they stand.
            if (removeDurably(place.journal) != FileResult::Ok) {
                r.problem = "The rollback journal " + place.journal.filename().string() + " cannot be removed.";
                return r;
            }
            r.journalDamaged = true;
            r.journalUntrusted = rec.untrusted;
        } else if (rec.result != FileResult::Ok) {
            r.problem = rec.problem.empty() ? Str("The cut-off save cannot be rolled back.") : rec.problem;
            return r;
        } else {
            r.rolledBack = true;
        }
    }
    if (Str why = rewriteGroupFiles(b, c); !why.empty()) {
        r.problem = why;
        return r;
    }
    Transaction t;
    if (t.begin(place) != FileResult::Ok) {
        r.problem = t.problem();
        return r;
    }
    // What is mended is the files as they are now that no other program can write to them (a
    // save of another program may have come between the first check and this lock), rolled
    // back, the parameter file read again: the check the repair writes from.
    c = checkGroup(b);
    // Asked again because this check sees other contents than the first: rolled back, rewritten,
    // or saved by another program since.
    if (!c.cannotRepair.empty()) {
        t.rollback();
        r.problem = c.cannotRepair;
        return r;
    }
    // Comes before mendFloppies, which writes the files in which the records of these items are
    // marked deleted.
    if (Str why = writeSalvage(c, r.backup, r); !why.empty()) {
        t.rollback();
        r.problem = why;
        return r;
    }
    std::vector<std::unique_ptr<GroupFile>> open;
    std::vector<maintenance::PendingEntry> keys;
    // Index records of the length the group's key width makes, which the check found the
    // parameter file to give.
    const int K = recordWidths(b).K;
    for (const TextFloppyScan& f : c.floppies) appendItemKeys(f, K, indexRecordLength(K), keys);
    MaintenanceReport rebuilt;
    Str why = mendFloppies(c, b, open);
    // The index is rebuilt only if the floppies were mended; a failure of either rolls both back
    // through the one path below.
    if (why.empty()) why = rebuildIndex(b, t, std::move(keys), rebuilt);
    if (!why.empty()) {
        t.rollback();
        r.problem = why;
        return r;
    }
    // Closes the files mendFloppies opened before the commit.
    open.clear();
    if (t.commit() != FileResult::Ok) {
        r.problem = t.problem();
        return r;
    }
    // The flag is cleared only after the commit. A cut between the two leaves it up over a whole
    // group, and the next repair then takes the short way above and clears it.
    r.repaired = true;
    if (Str bad = clearPowerDown(place); !bad.empty()) r.flagProblem = bad;
    else b.PWRDN = "N";
    r.items = c.items;
    // Taken from the rebuild, since the check counted the entries of the index as it was before.
    r.entries = rebuilt.merged;
    for (const TextFloppyScan& f : c.floppies) r.extFreed += f.extFreed;
    return r;
}

Str writeCheckReport(SharedBlock& b, const std::vector<Str>& lines, fs::path& written) {
    const GroupPlace place = groupPlace(b);
    if (!place.valid()) return "The File Group cannot be found.";
    // The name carries no stamp, so a new report replaces the one before it.
    written = place.folder / (place.abbreviation + "CHECK.TXT");
    if (FileResult r = replaceFile(written, textLinesBytes(lines)); r != FileResult::Ok)
        return "The report " + written.filename().string() + " cannot be written: " + Str(describe(r)) + ".";
    return {};
}

// Takes one of three shapes: failed, nothing needed, or repaired. The first two return early, so
// the lines on journal and salvage appear only for a real repair.
std::vector<Str> repairReportLines(const RepairResult& r) {
    std::vector<Str> out;
    if (!r.repaired) {
        out.push_back("Nothing was repaired: " + r.problem);
        // No folder is named when the repair stopped before backUp chose one.
        if (!r.backup.empty()) out.push_back("The files as they were are kept in " + r.backup.filename().string() + ".");
        return out;
    }
    if (r.untouched) {
        out.push_back("Nothing needed repairing: " + Counted(r.items, "item", "items") + ", " +
                      Counted(r.entries, "index entry", "index entries") + "; no file was changed.");
        if (!r.flagProblem.empty()) out.push_back(r.flagProblem + " The menu asks its power-down question again.");
        return out;
    }
    out.push_back("The File Group was repaired: " + Counted(r.items, "item", "items") + ", " +
                  Counted(r.entries, "index entry", "index entries") + ".");
    if (r.extFreed > 0)
        out.push_back(Counted(r.extFreed, "key-extension record", "key-extension records") + " that no subject reached " +
                      (r.extFreed == 1 ? "was" : "were") + " given back to the free list.");
    if (!r.flagProblem.empty()) out.push_back(r.flagProblem + " The menu asks its power-down question again.");
    if (r.rolledBack) out.push_back("The cut-off save was rolled back.");
    // journalDamaged is set for an untrusted journal as well, so the narrower case has to be
    // tested first.
    if (r.journalDamaged && !r.journalUntrusted.empty())
        out.push_back("The rollback journal could not be trusted (" + r.journalUntrusted +
                      "): the cut-off save was not rolled back; its files were mended as they stood.");
    else if (r.journalDamaged)
        out.push_back("The rollback journal was damaged: the cut-off save could not be rolled back; its files were mended as they stood.");
    out.push_back("The files as they were are kept in " + r.backup.filename().string() + ".");
    if (!r.salvaged.empty()) {
        // With two items this reads "2 left out of the index", names the salvage file inside the
        // backup folder, and lists the two indented below.
        out.push_back(num(static_cast<long long>(r.salvaged.size())) + " left out of the index, their text kept in " +
                      r.backup.filename().string() + "/" + r.salvage.filename().string() + ":");
        for (const Str& s : r.salvaged) out.push_back("  " + s);
    }
    return out;
}

}  // namespace lume::store
