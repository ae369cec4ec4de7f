/*
 * Changes the group reference file by reading both its records, handing their unpacked values to
 * the caller's edit and writing back what differs, all inside one transaction. The transaction
 * begins before the file is opened and is committed after it is closed. A failure on the way comes
 * back through one helper that records the stage reached, and a failed write or commit is rolled
 * back first. Clearing the power-down flag is one such edit, repeated in the shared block once the
 * file has it.
 */
#include "lib/store/group_reference.h"

#include "lib/file_numbers.h"
#include "lib/file_params.h"
#include "lib/messages.h"
#include "lib/store/group_open.h"
#include "lib/store/transaction.h"
#include "platform/files/drives.h"
#include "platform/files/file_table.h"
#include "platform/platform.h"

namespace lume::store {

namespace {

ReferenceChange stopped(ReferenceChange::Stop at, FileResult r, Str problem) {
    ReferenceChange c;
    c.result = r;
    c.stoppedAt = at;
    c.problem = std::move(problem);
    return c;
}

}  // namespace

ReferenceChange changeGroupReference(SharedBlock& b, int recordLength, const std::function<void(GroupReference&)>& edit,
                                     MissingReference missing) {
    using Stop = ReferenceChange::Stop;
    Str name = "XRREFR.DDF";
    X10000(b, name);
    FileTable* files = platform().files;
    const Drives* drives = platform().drives;
    if (!files || !drives) return stopped(Stop::Open, FileResult::NotOpen, name + " cannot be found: no drives are set up.");
    if (missing == MissingReference::Refuse) {
        // Opened for writing, a missing file would be made: a group without its reference
        // file gets none from a change of one of its fields.
        const ResolvedName where = drives->resolve(name);
        if (where.result != FileResult::Ok || !where.exists) {
            // A missing file can resolve with Ok; passed on as it is, that would make ok() true
            // for a change that never happened.
            const FileResult r = where.result != FileResult::Ok ? where.result : FileResult::NotFound;
            return stopped(Stop::Open, r, fileProblem(name, r, "opened"));
        }
    }

    // Begun before the read, so that the values edited are those standing under the Writing lock
    // and not ones another program has since replaced.
    Transaction change;
    if (FileResult r = change.begin(currentGroupPlace(b)); r != FileResult::Ok) return stopped(Stop::Lock, r, change.problem());
    files->close(kReferenceFileNo);
    RecordOpenOptions o;
    o.create = missing == MissingReference::Create;
    o.lockWait = kWriteWait;
    if (FileResult r = files->openRecord(kReferenceFileNo, name, recordLength, o); r != FileResult::Ok)
        return stopped(Stop::Open, r, fileProblem(name, r, "opened for writing"));
    RecordFile& f = *files->record(kReferenceFileNo);
    const long long held = f.count();

    std::string raw1, raw2;
    FileResult r = f.read(1);
    if (r == FileResult::Ok) raw1 = f.buffer();
    if (r == FileResult::Ok && (r = f.read(2)) == FileResult::Ok) raw2 = f.buffer();
    if (r != FileResult::Ok) {
        files->close(kReferenceFileNo);
        return stopped(Stop::Open, r, fileProblem(name, r, "read"));
    }
    GroupReference v;
    unpackConfig(raw1, v.config);
    v.driveMap = unpackDriveMap(raw2);
    // Packed again from the unpacked map, not taken from raw2: bytes that do not survive unpacking
    // and packing then do not count as a change by the edit.
    const std::string mapAsRead = packDriveMap(v.driveMap);
    edit(v);

    // Record 1 goes back packed from its fields, as read or changed; record 2 only when the
    // change made it another map (or the file lacks it and is being made).
    std::string packed1 = packConfig(v.config);
    packed1.resize(raw1.size(), '\0');
    std::string packed2 = packDriveMap(v.driveMap);
    const bool mapChanged = packed2 != mapAsRead;
    packed2.resize(raw2.size(), '\0');
    if (packed1 != raw1) {
        f.buffer() = packed1;
        r = f.write(1);
    }
    // With Create and held 0, an untouched map is still written, unless it packs to the very bytes
    // read.
    if (r == FileResult::Ok && (mapChanged || (held < 2 && missing == MissingReference::Create)) && packed2 != raw2) {
        f.buffer() = packed2;
        r = f.write(2);
    }
    files->close(kReferenceFileNo);
    if (r == FileResult::Ok) r = change.commit();
    if (r != FileResult::Ok) {
        // Taken before the rollback, so the words tell of the failed write or commit.
        Str why = change.problem().empty() ? fileProblem(name, r, "written") : change.problem();
        change.rollback();
        return stopped(Stop::Write, r, std::move(why));
    }
    ReferenceChange done;
    done.written = std::move(v);
    return done;
}

ReferenceChange clearPowerDown(SharedBlock& b) {
    ReferenceChange c = changeGroupReference(
        b, tableRecordLength(b, "XRREFR.DDF"), [](GroupReference& v) { v.config.PWRDN = "N"; }, MissingReference::Refuse);
    // On failure the block keeps its old flag, in step with the file.
    if (c.ok()) b.PWRDN = "N";
    return c;
}

}  // namespace lume::store
