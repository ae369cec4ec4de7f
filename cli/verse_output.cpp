/*
 * Prints verses and problems through independent calls, so a partly found reference can produce
 * both.
 */
#include "cli/verse_output.h"

#include <ostream>

namespace lume::cli {

// Chapters are tested once over the whole text, so every verse line gets the same numbering flag.
void writeVerses(std::ostream& out, const std::string& shown, const verses::ReferenceText& text) {
    out << shown << "\n";
    const bool chapters = verses::spansChapters(text);
    for (const verses::VerseLine& v : text.verses) out << verses::numberedVerse(v, chapters) << "\n";
}

bool reportVerseProblem(std::ostream& err, const std::string& shown, const verses::ReferenceText& text) {
    if (text.problem.empty()) return false;
    err << "lumen: " << shown << ": " << text.problem << "\n";
    return true;
}

}  // namespace lume::cli
