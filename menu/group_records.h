// The menu program's one access routine for the group reference file (file 1) and the index
// floppy file (file 4): read and unpack, pack, write, by a three-character mode as "100" and
// "023".
#pragma once
#include "menu/menu_program.h"

namespace lume::ktx000 {

// false when the file is not open or the record could not be read or written; the values
// are then left as they were.
bool groupRecord(SharedBlock& b, GroupRecords& v, int file, Str mode, int record);

// Opens a group file under its base name ("XRREFR.DDF"), mapped for the current group.
bool openGroupFile(SharedBlock& b, int file, const Str& baseName, int recordLength);
void closeGroupFile(SharedBlock& b, int file);

}  // namespace lume::ktx000
