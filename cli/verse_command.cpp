// lumen verse: the text of references typed as people write them, read by the system's one
// parser and looked up in the Bible text the settings name (lib/verses/verse_text.h).
#include "cli/commands.h"

#include <ostream>

#include "cli/command_output.h"
#include "cli/verse_output.h"
#include "lib/read/item_json.h"
#include "lib/read/typed_criteria.h"
#include "lib/source/reference_parser.h"

namespace lume::cli {
namespace {

// Cuts spaces only, not tabs. For "  PS 23 " a is 2 and z is 6, so 5 characters are kept. Text of
// nothing but spaces has no a and gives an empty string.
std::string trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(' '), z = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, z - a + 1);
}

// Appends to out and drops empty parts: "PS 23;; JOHN 3:16;" adds two references, not four.
void splitAtSemicolons(const std::string& text, std::vector<std::string>& out) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(';', from);
        if (std::string t = trimmed(text.substr(from, at == std::string::npos ? std::string::npos : at - from)); !t.empty())
            out.push_back(t);
        if (at == std::string::npos) return;
        from = at + 1;
    }
}

}  // namespace

// Words without a space are joined until an argument with a space comes, which is taken as
// complete in itself. JOHN 3:16 "PS 23; ROM 8:28" gives three references; JOHN 3:16 PS 23,
// unquoted and without a semicolon, stays one text.
std::vector<std::string> typedReferences(const std::vector<std::string>& words) {
    std::vector<std::string> refs;
    std::string joined;
    auto flush = [&] {
        splitAtSemicolons(joined, refs);
        joined.clear();
    };
    for (const std::string& w : words) {
        if (w.find(' ') != std::string::npos) {
            // The words gathered so far go out first, so the references keep the order in which
            // they were typed.
            flush();
            splitAtSemicolons(w, refs);
        } else {
            joined += (joined.empty() ? "" : " ") + w;
        }
    }
    flush();
    return refs;
}

// Parses every reference before the Bible is opened or anything is written: one that cannot be
// parsed ends the command with 2 and an empty out. After that a problem with one reference only
// sets the status to 1, and the others are still read.
int runVerse(const std::vector<std::string>& words, Format format, std::ostream& out, std::ostream& err,
             const verses::ReaderOptions& options) {
    const std::vector<std::string> typed = typedReferences(words);
    if (typed.empty()) {
        err << "lumen: name a reference, as JOHN 3:16 or \"PS 23; 1 COR 13:4-7\".\n";
        return 2;
    }
    std::vector<Str> packed;
    for (const std::string& t : typed) {
        Str p;
        std::string why;
        if (!read::parseTypedReference(t, p, why)) {
            err << "lumen: " << t << ": " << why << "\n";
            return 2;
        }
        // One entry for each typed text, since a failure returns above; the loop below relies on
        // typed[i] and packed[i] belonging together.
        packed.push_back(p);
    }
    verses::VerseReader reader(options);
    if (const std::string why = reader.problem(); !why.empty()) {
        err << "lumen: " << why << "\n";
        return 3;
    }
    lumebuild::ReferenceParser parser;  // the references shown as the builder writes them
    int status = 0;
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t i = 0; i < packed.size(); ++i) {
        const std::string shown = u8(parser.display(packed[i]));
        const verses::ReferenceText text = reader.read(packed[i]);
        if (reportVerseProblem(err, shown, text)) status = 1;
        if (format == Format::Json) {
            nlohmann::json j = read::versesJson(shown, text);
            j["typed"] = typed[i];
            list.push_back(j);
        } else {
            if (i > 0) out << "\n";
            writeVerses(out, shown, text);
        }
    }
    if (format == Format::Json) out << nlohmann::json{{"bible", reader.bibleName()}, {"references", list}}.dump(2) << "\n";
    return status;
}

}  // namespace lume::cli
