// Trace output for field diagnosis: labels and values written as plain lines at the cursor,
// scrolling like a teletype, each trace followed by a wait for a line typed by the user.
#pragma once
#include <initializer_list>
#include <variant>

#include "lib/block.h"

namespace lume {

// A value of a trace line: a text as it stands, or an integer in decimal with a sign place in
// front and a blank after it, as the old PRINT showed numbers.
using TraceValue = std::variant<Str, long>;

// Writes the values on one line and ends it.
void traceLine(std::initializer_list<TraceValue> values);
// Reads a line typed with echo, up to Enter, and forgets it.
void traceWait();

}  // namespace lume
