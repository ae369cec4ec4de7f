// The files of a File Group as lumen and the word index read them: the group loaded without
// the menu program, its Open lock and the roll-back of a cut-off save, the index of one INDEX
// floppy and the text and key-extension files of one TEXT floppy opened read-only under the
// numbers the search program uses, so that its index search and the record layouts work on
// them unchanged.
// Nothing here asks for a diskette: a file that is not there is an error with its name.
#pragma once
#include <string>

#include "lib/block.h"

namespace lume::words {

// Empty when the text can name a group: empty (the default group), or 1 to 4 letters or digits
// (its files' names begin with it, so nothing else may pass); otherwise why not.
Str groupNameProblem(const std::string& group);

// Loads the group (the default group of KTXFLT when `group` is empty) with the book tables,
// takes its Open lock and rolls back a cut-off save. Empty, or why the group cannot be used.
Str openGroupForReading(SharedBlock& b, const Str& group);

// Opens the index of INDEX floppy n as file 32 and checks its header. Empty, or why not.
Str openIndexFloppy(SharedBlock& b, int n);
// The INDEX floppy the index floppy table gives a key (0 when the table is empty).
int indexFloppyFor(SharedBlock& b, const Str& key);

// Opens the text and key-extension files of TEXT floppy n as files 2 and 3 (a floppy without
// a key-extension file has no long subjects: file 3 stays closed). Kept open while the same
// floppy is asked for again. `whole`: the files are read whole into memory first (for work
// that reads most of their records); otherwise each record is read when it is wanted. Empty,
// or why not.
Str openTextFloppy(SharedBlock& b, int n, bool whole = true);
// The floppy whose files are open, 0 = none.
int openTextFloppyNumber();

// Closes the group's files and lets go of its Open lock.
void closeGroupFiles(SharedBlock& b);

}  // namespace lume::words
