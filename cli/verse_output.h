// The text of the references as lumen writes it, for `lumen verse` and `lumen show --verses`:
// in text, each reference's display form on a line and its verses below it, one a line and
// numbered; in JSON, an object per reference (read::versesJson). A reference that has no text,
// or not all of it (no Bible installed, past the end of its book), is named on the error stream.
#pragma once
#include <iosfwd>
#include <string>

#include "lib/verses/verse_text.h"

namespace lume::cli {

// shown: the reference's display form (UTF-8).
void writeVerses(std::ostream& out, const std::string& shown, const verses::ReferenceText& text);
// "lumen: JOHN 3:40: There is no verse 40 in JOHN 3." when the text has a problem; false when not.
bool reportVerseProblem(std::ostream& err, const std::string& shown, const verses::ReferenceText& text);

}  // namespace lume::cli
