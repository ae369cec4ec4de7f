// The index floppy table: per INDEX floppy its entry name, floppy number, lowest and highest
// key and two record counters, held in the shared block (entries 1..IXCNT), and the check that
// no floppy's index has outgrown its diskette.
#pragma once
#include "lib/block.h"

namespace lume {

// The capacity of one INDEX floppy for a group whose configuration names none: a 360 KB
// diskette.
inline constexpr double kDefaultIndexCapacity = 362496;

// The number of entries the table can hold (IXNAME .. IXN2 are declared 0..30).
inline constexpr Int kIndexTableSize = 30;

// The fields of an entry. An entry number outside 0..30 names no entry: the results are an
// empty name, floppy 0, empty keys and counters 0.
void X4300(SharedBlock& b, Int& entry, Str& name, Int& floppy, Str& lowKey, Str& highKey, Int& counter1,
           Int& counter2);

// Stores an entry, both keys blank-padded or cut to RB15 characters. An entry number outside
// 0..30 stores nothing.
void X4400(SharedBlock& b, Int& entry, Str& name, Int& floppy, Str& lowKey, Str& highKey, Int& counter1,
           Int& counter2);

// Split check: every entry whose index would take more than IXCAP bytes ((counter 1 + counter
// 2) records of RB15 + 7 bytes) is named "*" and IXSPLIT becomes 1; unless quiet, the message
// box "An INDEX Split is Needed First." is shown. counter1, counter2 and size come back as
// those of the last entry examined; spare is not read.
void X4600(SharedBlock& b, Int& quiet, Dbl& counter1, Dbl& counter2, Dbl& spare, Dbl& size);

}  // namespace lume
