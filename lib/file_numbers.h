// The file numbers under which the programs open a File Group's files. The numbers are part of
// what travels between programs: the open flags fo(1..45) of the shared block are kept per
// number, and the search, the writing layer and lumen open the same files under the same
// numbers, so that the record layouts and the sorted-key access work on them unchanged.
#pragma once
#include "lib/block.h"

namespace lume {

// The group reference file XRREFR.DDF while the menu reads or writes it; the display settings
// XRVDEO.DDF and the parameter file XRFILE are read under the same number.
inline constexpr Int kReferenceFileNo = 1;
// The text file XRTEXT.nnn and the key-extension file XRKEXT.nnn of one TEXT floppy.
inline constexpr Int kTextFileNo = 2;
inline constexpr Int kKeyExtFileNo = 3;
// The index floppy file XRCDKY.DDF.
inline constexpr Int kIndexFloppyFileNo = 4;
// The index XRKEYS.nnn of one INDEX floppy, and the pending-changes index XRKEYS.TMP of a TEXT
// floppy.
inline constexpr Int kIndexFileNo = 32;
inline constexpr Int kPendingFileNo = 42;
// The print output: the printer port or a print file.
inline constexpr Int kPrintFileNo = 14;
// A text file read from start to end and closed again (the menu definition, the defaults file,
// the exit notice): a number no program holds open at its start.
inline constexpr Int kPassingTextFileNo = 88;
// The highest number that has an open flag in the block.
inline constexpr Int kLastFlaggedFileNo = 45;

}  // namespace lume
