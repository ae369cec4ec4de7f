#include "cli/verse_output.h"

#include <ostream>

namespace lume::cli {

void writeVerses(std::ostream& out, const std::string& shown, const verses::ReferenceText& text) {
    out << shown << "\n";
    const bool chapters = verses::spansChapters(text);
    for (const verses::VerseLine& v : text.verses) out << verses::numberedVerse(v, chapters) << "\n";
}

nlohmann::json versesJson(const std::string& shown, const verses::ReferenceText& text) {
    nlohmann::json list = nlohmann::json::array();
    for (const verses::VerseLine& v : text.verses)
        list.push_back({{"chapter", v.chapter}, {"verse", v.verse}, {"text", v.text}});
    nlohmann::json j = {{"reference", shown}, {"verses", list}};
    if (!text.problem.empty()) j["problem"] = text.problem;
    return j;
}

bool reportVerseProblem(std::ostream& err, const std::string& shown, const verses::ReferenceText& text) {
    if (text.problem.empty()) return false;
    err << "lumen: " << shown << ": " << text.problem << "\n";
    return true;
}

}  // namespace lume::cli
