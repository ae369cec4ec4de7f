// Showing a number through a picture (reading a text as a number is numberFromText).
#pragma once
#include "lib/block.h"

namespace lume {

// A number through a picture: "#" a digit place, "." the decimal point, "," before the
// point groups thousands, "+" first or last shows the sign, "-" last shows a minus
// after the number, "**" fills the leading places with stars, "$$" floats a dollar sign.
// A number too wide for the picture is shown whole with "%" in front. Text before and after
// the number field is copied as it stands.
Str formatUsing(const Str& picture, Dbl value);

}  // namespace lume
