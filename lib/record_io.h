// The record I/O routine through which the search program reads and writes the records of the
// text file (file 2) and the key-extension file (file 3) of the TEXT floppy in use, into and
// out of the program's record values: one set per file, a header and a record.
//
// An operation is three characters: the first not "0" reads record n into the values, the
// second not "0" packs the values into the record buffer, the third not "0" writes the buffer
// as record n; record 1 is taken by the header layout, any other record by the record
// layout. A shorter operation is filled up with "000" ("100" reads, "023" packs and writes).
//
// A record number of 0 or less never reaches the file: the read is refused with the message
// "Call BRV - Error in 8000: x0= 2  x= 0 @ line  340" (file, record, the caller's source-line
// tag), the write with the same message naming 8035, and the values stay as the last read
// left them. The same holds, with a message saying what went wrong, for a file that is not
// open, a file of the wrong kind, records too short for the group's layout, and a read or write
// the file refused. Each refusal is also kept for the caller (recordRefusals below).
#pragma once
#include "lib/block.h"
#include "lib/record_formats.h"
#include "platform/files/result.h"

namespace lume {

struct TextFileValues {
    TextHeader header;   // record 1
    TextRecord record;   // records 2 and above
};
struct KeyExtFileValues {
    KeyExtHeader header;
    KeyExtRecord record;
};
struct RecordValues {
    TextFileValues text;    // file 2
    KeyExtFileValues ext;   // file 3
};

// The running program's record values: they live as long as the program's file table, and a
// thread of its own (a reader per thread) has a set of its own.
RecordValues& recordValues();

// file 2 or 3; `tag` names the calling place in the messages.
void recordIO(SharedBlock& b, Int fileNumber, const Str& operation, Int recordNumber, Sng tag);

// What the routine refused last, and how many refusals it made in this program: a caller that
// writes a change compares the count before and after its call and gives the change up at once
// on a refusal. The message box shows the message where there is a screen; in a program
// without one (platform().noScreen) nothing waits for a key, and the caller reports it.
struct RecordRefusal {
    Int file = 0;
    Int record = 0;
    FileResult result = FileResult::Ok;  // the file's result, when the file refused
    Str message;
};
unsigned long long recordRefusals();
RecordRefusal lastRecordRefusal();

// A number as the messages show it: a blank (or the minus sign) in front, at most 7
// significant digits, no trailing zeros and no leading zero before the point (340 -> " 340",
// 1040.1 -> " 1040.1", 0.5 -> " .5", -2 -> "-2").
Str numberText(double value);

}  // namespace lume
