/*
 * Reads the group reference file and the index floppy file for the menu, one record at a time,
 * into its GroupRecords. A file has to be open under its number before groupRecord can read it;
 * openGroupFile does that for the current group. Changes are not written here: leaveGroup has the
 * writing layer clear the flag and takes over the values as written.
 */
#include "menu/group_records.h"

#include "lib/file_numbers.h"
#include "lib/file_params.h"
#include "lib/store/group_reference.h"
#include "platform/files/file_table.h"
#include "platform/platform.h"

namespace lume::ktx000 {

bool openGroupFile(SharedBlock& b, int file, const Str& baseName, int recordLength) {
    Str name = baseName;
    X10000(b, name);
    FileTable* files = platform().files;
    if (!files) return false;
    // Frees the number first, as a file of the group before may still be open under it.
    files->close(file);
    // Read only: what the menu writes goes through the writing layer, and a file that is not
    // there is not made by a look at it.
    RecordOpenOptions o;
    o.access = RecordAccess::ReadOnly;
    o.create = false;
    return files->openRecord(file, name, recordLength, o) == FileResult::Ok;
}

void closeGroupFile(int file) {
    if (FileTable* files = platform().files) files->close(file);
}

bool groupRecord(SharedBlock& b, GroupRecords& v, int file, Str mode, int record) {
    if (mode.size() < 3) mode += "000";
    RecordFile* f = platform().files ? platform().files->record(file) : nullptr;
    if (!f || record < 1 || mode[1] != '0' || mode[2] != '0') return false;
    // A mode such as "000" reads nothing and only confirms that the file is open.
    if (mode[0] == '0') return true;
    if (f->read(record) != FileResult::Ok) return false;
    const std::string& buf = f->buffer();
    if (file == kReferenceFileNo) {
        if (record == 1) unpackConfig(buf, v.config);
        else v.driveMap = unpackDriveMap(buf);
    } else if (record == 1) {
        unpackIndexHeader(buf, v.next, v.hdr);
    } else {
        v.entry = unpackIndexEntry(buf, b.RB15);
    }
    return true;
}

void leaveGroup(SharedBlock& b, MenuState& s) {
    closeGroupFile(kReferenceFileNo);
    store::ReferenceChange c = store::clearPowerDown(b);
    // On failure s.rec keeps the values it had.
    if (!c.ok()) return;
    s.rec.config = std::move(c.written.config);
    s.rec.driveMap = std::move(c.written.driveMap);
}

}  // namespace lume::ktx000
