// The menu program's one access routine for the group reference file (file 1) and the index
// floppy file (file 4): a record read and unpacked, by a three-character mode as "100". What
// the menu writes to the reference file goes through the writing layer
// (lib/store/group_reference.h), one journaled change under the group's lock.
#pragma once
#include "menu/menu_program.h"

namespace lume::ktx000 {

// false when the file is not open or the record could not be read; the values are then left
// as they were. A mode that asks for a pack or a write is refused.
bool groupRecord(SharedBlock& b, GroupRecords& v, int file, Str mode, int record);

// Opens a group file under its base name ("XRREFR.DDF"), mapped for the current group, for
// reading.
bool openGroupFile(SharedBlock& b, int file, const Str& baseName, int recordLength);
void closeGroupFile(int file);

// The menu's leaving of the current group (a change of group, leaving the system): its
// power-down flag cleared, in the file and in the block, and s.rec as written. Nothing is
// said when it cannot be done: another program saving a change keeps the flag as its change
// needs it.
void leaveGroup(SharedBlock& b, MenuState& s);

}  // namespace lume::ktx000
