// What the field engine's routines share inside the library: its private state for the run of
// a program and the small drawing steps every routine repeats.
#pragma once
#include "lib/block.h"
#include "platform/console.h"

namespace lume::engine {

// The engine's marks (the saved window, the clock last shown, an Enter owed to the next field)
// are kept with the console it draws on (Console::EngineMarks): autoEnter is set by "*" at the
// Abort prompt and cleared by the next key, lastClock is "hh:mm:ss" as last shown, and
// windowSaved holds from a WINDOW to the next UNWINDOW.
using State = Console::EngineMarks;
State& state();

// zdsp(zcolor, index), the attribute of a colour index of the display in use.
Int colour(const SharedBlock& b, int index);
// The attribute a format-code colour position stands for: a digit k is index k, "H" index 1,
// anything else index 0.
Int colourOf(const SharedBlock& b, char position);

// Writes text at row, col with the attribute, moving the cursor there first.
void write(int row, int col, const Str& text, Int attr);
void hideCursor();
void showCursor(const SharedBlock& b);

// Plays the warning tune zsound once (the terminal bell when there is no sound device).
void warn(const SharedBlock& b);

// The insert indicator at row 1, column 60.
void drawInsertIndicator(const SharedBlock& b);
void clearInsertIndicator(const SharedBlock& b);

// The saved window: open saves the rectangle's cells, clears and frames it; close restores
// them, or ends the program when no window was saved.
void openWindow(SharedBlock& b);
void closeWindow(SharedBlock& b);

// The input field of CURSOR, with its key loop, the edit actions and the Abort prompt.
// sixSeven: zexit was negative when CURSOR was called, so actions 17 and 18 end with 6 and 7.
void inputField(SharedBlock& b, bool sixSeven);

}  // namespace lume::engine
