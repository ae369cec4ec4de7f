// The files of a group's INDEX and TEXT floppies as a program with a screen opens them for
// reading under its file table's numbers: looked for through the drives, opened read-only, a
// save another program left cut off rolled back first, the prompt for a diskette that is not
// in its drive, and a file of a fixed drive that is missing or unreadable named as lost, with
// the way out. The search program and the pick list of the add program open their floppies so.
// One program thread only: the file table and the block are the program's.
#pragma once
#include <filesystem>
#include <utility>
#include <vector>

#include "lib/block.h"
#include "platform/files/folder_names.h"
#include "platform/files/result.h"

namespace lume::read {

// Whether the file is there (X4500 finds it), and its full name as the group calls it.
bool floppyFileThere(SharedBlock& b, const Str& drive, const Str& name, Str& full);

// Opens the file under its number, read-only and not made when missing: a shared lock lets
// several readers use one library at once.
FileResult openForReading(Int number, const Str& full, int length);

// Closes a file of the file table. The floppies' own files - the index, the text and
// key-extension files and the pending-changes index - are kept open for the next open (their
// images kept in step with every write), since a search goes back and forth between the
// floppies of a wide range and opens its index again for every search.
void closeFloppyFile(Int number);

// Folders with what tells a change of their entries.
using FolderStamps = std::vector<std::pair<std::filesystem::path, FolderStamp>>;

// A save another program left cut off is rolled back before a floppy's files are read (what
// was put right is shown). With the stamp of the floppy's folder just taken: when the group's
// files lie there and nothing in it changed since a look that found nothing, nothing is
// looked for.
void putRightFirst(SharedBlock& b);
void putRightFirst(SharedBlock& b, const FolderStamps& stamped);

// Why a file could not be opened, for a message.
Str openProblem(const Str& name, FileResult r);

// A file of a floppy on a fixed drive that is missing, empty or unreadable is lost, not out:
// it is named, with the way out, and the open gives the floppy up (zexit2 = 1).
void lostFile(SharedBlock& b, const Str& problem);

// The prompt for a missing diskette until the user answers it with Enter (true: look again)
// or gives up with exit code 1 or 5 (false, zexit2 holds the code).
bool diskettePrompt(SharedBlock& b, const Str& message);

}  // namespace lume::read
