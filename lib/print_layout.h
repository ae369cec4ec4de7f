// The printed layout of an item: its title and text lines laid out as 3x5 cards (a heading
// with the subject and the card number on every card, a fixed number of lines each) or as
// continuous lines, broken at the print width. The search program prints it to a printer
// port or a file; the pages of the server show the same cards.
#pragma once
#include <vector>

#include "lib/block.h"

namespace lume {

inline constexpr int kCardLines = 18;  // lines of one 3x5 card
inline constexpr int kMinPrintWidth = 42, kMaxPrintWidth = 64;

// The card number of a card of the record printed as number `printed`: printed + card / 10
// without a sign blank ("12.3" for the third card of the twelfth record; "4" for the tenth of
// the third).
Str cardNumber(int printed, int card);

// The text of one record for the layout: the title first, then the text lines in chain
// order; a blank line is a paragraph break.
struct PrintLayout {
    bool cards = true;
    int width = 60;
    Str subject;       // the heading subject, as the record shows it
    int printed = 1;   // this record's number in the run
};
// The printed lines of a record. Each line is at most the print width; as cards, every card
// is kCardLines lines, its heading first.
std::vector<Str> layOutRecord(const PrintLayout& layout, const std::vector<Str>& texts);

}  // namespace lume
