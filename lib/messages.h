// The standard one-line dialogues: the message box, the diskette prompt and the title line.
#pragma once
#include <vector>

#include "lib/block.h"
#include "platform/files/result.h"

namespace lume {

// Shows the message in a box on row 25 and waits until the user acknowledges it. The caller's
// z, z0, z2, zlen and zinit are put back; the exit code is in zexit and zexit2, the Esc flag
// in zesc and zesc2. An empty message comes back as 25 blanks.
void X1900(SharedBlock& b, Str& message);
// In a program without a screen (platform().noScreen) X1900 draws nothing and waits for no key:
// the message is kept here, for the program to print when its work ends (taken: the list is
// emptied).
std::vector<Str> takeUnshownMessages();
// Asks for the diskette holding a program or file ("B:KTX110", "KTX110"); what the user types
// replaces the name asked for.
void X2100(SharedBlock& b, Str& wanted);
// The title line on row 1: "Lumenbrook -- " and the title.
void X9300(SharedBlock& b, Str& title);
// The word of eight characters after "Mode:" on row 4 of the search and add screens ("Wait    ",
// "Message ", "Search  " ...), each in the code it is shown in; eight blanks clear it.
void modeWord(SharedBlock& b, const Str& word);

}  // namespace lume

namespace lume {

// The most of a message one box shows; X1900 cuts a longer one there.
inline constexpr std::size_t kMessageBoxWidth = 52;
// A message of any length cut between words into the pieces one box each shows (a word longer
// than a box is cut inside). Nothing of the text is dropped but the blanks at the cuts.
std::vector<Str> messageBoxPieces(const Str& text);
// Shows the message whole, in as many boxes one after the other as it takes. Every box is
// shown even when one is left with Esc or an exit key; zexit, zexit2, zesc and zesc2 are
// those of the first box, as they are after X1900.
void showMessageBoxes(SharedBlock& b, const Str& text);

// What a reader says when it finds a file of the group damaged, missing or unreadable: the
// file, what is wrong with it, and the way out, the check-and-repair program. One box when it
// all fits, else the file's box and then the way out's.
inline constexpr const char* kRepairWayOut = "Run the check-and-repair program KTX160.";
void reportDamage(SharedBlock& b, const Str& problem);
// The file's message and the way out in one line, as reportDamage shows them when they fit (a
// message that ends with the way out already is kept as it is).
Str damageText(const Str& problem);

// A drive is a diskette drive without its diskette when its folder is missing: then a file
// not found is a diskette to put in, not a file lost. "B:", "B" or "" (the current drive).
bool disketteOut(const Str& drive);
// The drive a full name ("C:XRTEXT.001") lies on, with its colon; the current drive when it
// names none.
Str driveOf(const Str& fullName);
// Why a file the group needs is not there to be read: a link, an entry that is no normal
// file, or none.
Str missingReason(const Str& fullName);
// A file of the group that is a symbolic link, with the way out: it is neither read nor written
// through, so that nothing outside the drives is ever changed by way of the group.
Str linkProblem(const Str& fullName);
// Whether the name, resolved through the drives, is a symbolic link.
bool namesLink(const Str& fullName);
// Why a file of the group cannot be used, for a message: linkProblem() for a link, else
// "<name> cannot be <doing>: <the reason>."
Str fileProblem(const Str& fullName, FileResult r, const Str& doing);

}  // namespace lume
