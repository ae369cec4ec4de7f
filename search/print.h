// Printing the record on screen: the print menu (printer, file, change of layout), the
// printer-ready test, and the record's title and text written as 3x5 cards or as continuous
// lines to the printer port or to a text file.
#pragma once
#include <string>
#include <vector>

#include "lib/block.h"
#include "lib/print_layout.h"

namespace lume::ktx250 {

struct SearchState;

// What printing keeps for the run of the program.
struct PrintState {
    Str outputName;        // where the next print goes; "" until the print menu first sets it
    int printedCount = 0;  // records printed in this run: the first part of every card number
    // The Change dialog's "Verses": each reference's text follows the item's text. Off at
    // every start of the program, and kept in no file, so the stored print settings stay as
    // they were.
    bool verses = false;
};

// Print, from the action menu with the record view filled. The exit code copy zexit2 says
// how the record goes on: 0 back to the action menu, 1 or 5 leave the record.
void printMenu(SharedBlock& b, SearchState& s);

// Opens the named file (or printer port "LPT1:".."LPT3:") as file 14 in mode "O" (replace)
// or "A" (append); result 0 when it is open, 1 when it could not be opened.
void XOPEN(SharedBlock& b, const Str& mode, const Str& name, Int& result);

// The layout of the cards and lines is shared with the pages of the server.
using lume::cardNumber;
using lume::kCardLines;
using lume::kMaxPrintWidth;
using lume::kMinPrintWidth;
using lume::layOutRecord;
using lume::PrintLayout;

}  // namespace lume::ktx250
