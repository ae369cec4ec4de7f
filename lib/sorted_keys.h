// X7000, the sorted key file routine: a file of fixed-length records kept in key
// order, so that a key is found by binary search, read in key order from any position,
// inserted in its place and deleted. The index files of a File Group are such files.
//
// The caller has opened the file as record file number Y0 in platform().files and sets YL
// (key length) and YNI (number of 2-byte integers in front of the key, 0..5) before every
// call; every argument and result is a Y field of the block. The operation code:
//
//   7000 search YK          7090 read the header        7100 read the record at YH, move on
//   7200 insert YK          7290 write record YH + 1    7300 delete record YH (or YK's)
//   anything else (the programs use 7390): nothing happens.
//
// The routine keeps no state between calls; the file's one record buffer (RecordFile::buffer)
// is the old FIELD buffer, so YFK and YF(1..YNI) show what it holds after each operation and
// the bytes a header or rewrite takes "from the same buffer" are exactly the old routine's.
//
// Unlike the old routine it checks what it is given (docs/sorted_keys.md lists every case):
// an operation it cannot do soundly - file number not open as a record file, YNI outside
// 0..5, YL below 1 or too long for the record, a write on a read-only file, a damaged header
// (last record below 3, above the records the file holds, or above 32766; 7090 still reads
// it), an insert or delete at a position outside the data records, an insert with YNI > 0
// whose last record is no end record (it would be overwritten) - is refused: Y4 = 1, nothing
// is written, and no other field changes except what a search the operation had to make
// first (YH = 0) set. Reading past the last record gives Y4 = 1. An I/O failure stops the
// operation with Y4 = 1.
#pragma once
#include <string_view>

#include "lib/block.h"

namespace lume {

class RecordFile;

void X7000(SharedBlock& b, Int& code);

// The first data record (3 .. last - 1) whose key sorts below the key of the record before
// it, in a key file of YNI integers and keys of YL bytes; 0 when the keys are in order, or
// when the header or the layout is not sound (7090 tells those). A binary search in keys out
// of order misses what it looks for, so a reader asks this before it trusts a search. Reads
// only, and leaves the record buffer alone.
int firstKeyOutOfOrder(const RecordFile& f, int YNI, int YL);

// The binary search of a sorted key file, the one every reader of an index makes (X7000's
// search 7000 is this with the block's fields around it): records 3 .. last of `f`, each with
// its key of `keyLength` bytes at byte `keyAt`, compared in place with `key` (at most
// keyLength bytes; a shorter key sorts before every key it begins). `position` is the record
// found, or the last record whose key is below `key` (2 when there is none); `low`/`high` the
// bounds at the end (YB, YT); `lastCompared` the last record compared (1: none). A read that
// fails stops the search with `failed`. Reads only; the record buffer is left alone, so
// several threads may search one file through their own RecordFiles.
struct KeyProbe {
    int position = 0, low = 0, high = 0, lastCompared = 1;
    bool found = false, failed = false;
};
KeyProbe probeSortedKeys(const RecordFile& f, int keyAt, int keyLength, std::string_view key, int last);

}  // namespace lume
