// The file-parameter table and the File Group file names. Programs name their data files by
// logical names ("XRTEXT", "XRKEYS"); the table, loaded from the group's parameter file, gives
// each its full name with drive and its record length, and every group file name is rewritten
// for the current group (its "XR" prefix replaced by GRABB).
//
// The parameter file (XRFILE, or GRABB + "FILE"): comma-separated values read one by one,
// across lines. First two texts: the third character of the first, as a digit, sets debug
// switch X; the second is a flag word nobody reads. Then entries of five values to the end of
// the file: a text, the file name with its drive, the record length (0 for a sequential file),
// a text and a number. An entry becomes a table entry when its file name contains one of the
// wanted names XPWANT.
#pragma once
#include <vector>

#include "lib/block.h"
#include "platform/files/result.h"

namespace lume {

// The name as the current group calls it: the two characters after an optional drive spec
// are replaced by GRABB, unless GRABB is "XR" (or empty: no group is set yet, the base group
// is meant). The first group file named after a change of group shows "[" GRNAM "]" at row 1,
// column 70. Switch G traces the mapping.
void X10000(SharedBlock& b, Str& X);

// The drive of TEXT floppy n: character n of the drive map GRDR and ":"; a floppy beyond the
// map (or with a blank there) is on the group's text drive TXDR.
Str textFloppyDrive(const SharedBlock& b, int n);
// Every drive letter the group's TEXT floppies can be on (the drive map's and TXDR's), each
// once, in capitals: where their pending-changes indexes lie.
std::vector<char> textDriveLetters(const SharedBlock& b);
// The group the defaults file KTXFLT names (its first value, trimmed, in capitals, at most 4
// characters); empty when there is no such file or it names none.
Str defaultGroupFromFile();

// Loads the table: XP entries of XPNAME and XPLEN from the group's parameter file, for the
// wanted names XPWANT(1..), which end at the first empty one or at XPMAX (taken as 20 when 0).
// Sets switch X from the file; switch X traces every entry read and every entry taken.
//
// The file is opened as file 1 and closed again. Whatever cannot be read leaves the table
// with the entries read up to there (none when the file is missing or file 1 is in use): the
// program then stops at the first X8060 of a file that is not in the table, and that message
// says why the table is short (see fileParameterProblem). The table holds at most 20
// entries; further matching lines are left out.
void X9150(SharedBlock& b);

// Why the last X9150 of this program did not read the parameter file whole, or "" when it did.
Str fileParameterProblem();

// Finds the first of the first `entries` table entries whose name contains `name` and gives
// its full name (mapped for the group, program and menu files excepted) and record length;
// `name` comes back as the full name. With a file number other than 0 the file is opened under
// that number: when fo(0) is 0 a record length of 0 opens it for sequential reading and any
// other for record access; otherwise `mode` ("I", "O", "A", "R") and the record length (0:
// 128) are used as given. `status` is 0 when done, 1 when the open failed (see
// lastOpenResult). A name not in the table ends the program with name + " not found in
// fileparm.".
void X8060(SharedBlock& b, Int& fileNumber, Str& mode, Str& name, Int& status, Int& spareNumber, Str& spareText,
           Int& entries, Str& fullName, Int& recordLength, Str& driveLetter, Int& driveNumber);

// The entry of the table (1 .. entries) whose name first contains `name`; 0 for none, and for
// an empty name. The look-up of X8060 and of everything that asks the table.
Int fileParameterEntry(const SharedBlock& b, const Str& name, Int entries);

// The record length the table gives the file whose name contains `name`: 0 for a sequential
// file and for a name not in the table. Reads the block only: for a reader that must not end
// the program or touch the open routine's state.
int parameterRecordLength(const SharedBlock& b, const Str& name);

// The record length the table gives the file whose name contains `name` (0: a sequential
// file); the file is not opened. A name not in the table ends the program as X8060 does.
Int tableRecordLength(SharedBlock& b, const Str& name);

// What the last open of X8060 on this thread gave: Ok, or why the file could not be opened.
FileResult lastOpenResult();

// Checks whether a file exists: prefix + name, mapped for the group (program and menu files
// excepted). exists is 0 when it does, -1 when it does not, 2 when the check itself failed
// (a drive that is not ready; zint is then 2 as well). The name (the full name; for a
// program or menu file the name as given, without the prefix) is split at its colon: prefix
// becomes the drive part (or empty), name the rest, colon the colon's position (0 if none).
void X4500(SharedBlock& b, Str& prefix, Str& name, Int& exists, Str& fullName, Int& colon);

}  // namespace lume
