#include "menu/group_records.h"

#include "lib/file_numbers.h"
#include "lib/file_params.h"
#include "platform/files/file_table.h"
#include "platform/platform.h"

namespace lume::ktx000 {

bool openGroupFile(SharedBlock& b, int file, const Str& baseName, int recordLength) {
    Str name = baseName;
    X10000(b, name);
    FileTable* files = platform().files;
    if (!files) return false;
    files->close(file);
    if (files->openRecord(file, name, recordLength) != FileResult::Ok) return false;
    b.fo[static_cast<std::size_t>(file)] = 1;
    return true;
}

void closeGroupFile(SharedBlock& b, int file) {
    if (FileTable* files = platform().files) files->close(file);
    b.fo[static_cast<std::size_t>(file)] = 0;
}

bool groupRecord(SharedBlock& b, GroupRecords& v, int file, Str mode, int record) {
    if (mode.size() < 3) mode += "000";
    RecordFile* f = platform().files ? platform().files->record(file) : nullptr;
    if (!f || record < 1) return false;
    int rb15 = b.RB15;
    if (mode[0] != '0') {
        if (f->read(record) != FileResult::Ok) return false;
        const std::string& buf = f->buffer();
        if (file == kReferenceFileNo) {
            if (record == 1) unpackConfig(buf, v.config);
            else v.driveMap = unpackDriveMap(buf);
        } else if (record == 1) {
            unpackIndexHeader(buf, v.next, v.hdr);
        } else {
            v.entry = unpackIndexEntry(buf, rb15);
        }
    }
    if (mode[1] != '0') {
        std::string packed;
        if (file == kReferenceFileNo)
            packed = record == 1 ? packConfig(v.config) : packDriveMap(v.driveMap);
        else
            packed = record == 1 ? packIndexHeader(rb15, v.next, v.hdr) : packIndexEntry(v.entry, rb15);
        packed.resize(f->buffer().size(), '\0');
        f->buffer() = packed;
    }
    if (mode[2] != '0' && f->write(record) != FileResult::Ok) return false;
    return true;
}

}  // namespace lume::ktx000
