/*
 * Turns what a user typed into search criteria in the group's own form, then picks the search that
 * answers them. readCriteria comes first and returns a message on refusal; its criteria are meant
 * for searchCriteria only when that message is empty, since a refusal can leave them partly
 * filled.
 */
#include "lib/read/typed_criteria.h"

#include "lib/lowlevel.h"
#include "lib/source/reference_parser.h"
#include "lib/words/word_index.h"
#include "platform/cp437.h"

namespace lume::read {

Str capitals(const std::string& utf8) {
    Str s = utf8ToCp437(utf8);
    UPS(s);
    return s;
}

bool parseTypedReference(const std::string& typed, Str& packed, std::string& message) {
    // The builder's parse: the system's own, with no one there to take a book it offers.
    lumebuild::ReferenceParser parser;
    return parser.parse(capitals(typed), packed, message);
}

std::string readCriteria(const SharedBlock& b, const TypedSearch& typed, SearchCriteria& c) {
    c = {};
    c.subject = capitals(typed.subject);
    c.word = capitals(typed.word);
    c.newMode = typed.newMode;
    const int K = b.RB15;
    // Length is measured after conversion to CP437, one byte a character, so an accented letter
    // counts once against K.
    if (static_cast<int>(c.subject.size()) > K)
        return "a subject holds at most " + std::to_string(K) + " characters in the File Group " + cp437ToUtf8(b.GRABB) + ".";
    if (c.word.size() > 15) return "a text word holds at most 15 characters.";
    // Blanks alone count as nothing typed, but only after the length checks: sixteen blanks as a
    // word are still refused.
    if (c.subject.find_first_not_of(' ') == Str::npos) c.subject.clear();
    if (c.word.find_first_not_of(' ') == Str::npos) c.word.clear();
    if (!typed.reference.empty()) {
        std::string message;
        if (!parseTypedReference(typed.reference, c.reference, message)) return message;
    }
    if (c.subject.empty() && c.reference.empty() && c.word.empty()) return "give a subject, a reference or a word to search for.";
    return "";
}

words::SearchResult searchCriteria(SharedBlock& b, GroupReader& reader, const SearchCriteria& c) {
    return c.subject.empty() && c.reference.empty() ? words::searchWord(b, c.word) : searchGroup(reader, c);
}

}  // namespace lume::read
