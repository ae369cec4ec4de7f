// The low-level screen, disk and printer routines: the only code of the suite that touches the
// screen cells, the operating system and the printer port directly. Everything above them works
// with rows, columns, texts and attribute bytes. Rows and columns count from 1.
#pragma once
#include <string>

#include "lib/block.h"

namespace lume {

// Writes the text's characters with the attribute into consecutive cells from the cursor
// position on (running on into the next row); the cursor does not move.
void QPRINT(const Str& text, Int& attr);
// count rows from rows[0..count-1] on consecutive screen rows from the cursor: width cells of
// each text from its character start, blanks after its end.
void APRINT(const Str* rows, Int& count, Int& start, Int& width, Int& attr);
// Sets the attribute of every cell of the rectangle; the characters stay.
void PAINTBOX(Int& top, Int& left, Int& bottom, Int& right, Int& attr);
// Scrolls the rectangle up by lines, the freed lines blank in the attribute; 0 clears it all.
void WIND2(Int& top, Int& left, Int& bottom, Int& right, Int& lines, Int& attr);
// The one screen save buffer: a rectangle's cells row after row.
void SCRNSAVE(Int& top, Int& left, Int& bottom, Int& right);
void SCRNREST(Int& top, Int& left, Int& bottom, Int& right);
// a..z to A..Z in place.
void UPS(Str& text);
void UPS(char* text, std::size_t size);
// Overwrites the first 11 characters with "hh:mm:ss:cc" when the text has at least 11.
void SYSTIME(Str& text);
// found = -1 when at least one normal file matches the name (wildcards allowed), else 0.
void EXIST(const Str& name, Int& found);
// count = number of normal files that match the pattern.
void FCOUNT(const Str& pattern, Int& count);
// The low byte becomes the letter of the current drive; the high byte is left alone.
void GETDRIVE(Int& drive);
// Free space of the drive named by the text's first letter (empty: the current drive).
// Sectors per cluster is -1 for an invalid drive.
void GETSPACE(const Str& drive, Int& bytesPerSector, Int& sectorsPerCluster, Int& freeClusters,
              Int& totalClusters);
// ready = -1 when the printer port (1 = LPT1:) can take output, else 0.
void PRNREADY(Int& port, Int& ready);

}  // namespace lume
