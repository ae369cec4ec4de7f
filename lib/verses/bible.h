// The one thing the SWORD bridge (lib/verses/sword/, a module of its own loaded when a text is
// first asked for) hands the system: an opened Bible text, asked for by OSIS book name, chapter
// and verse, with its own versification. The bridge is loaded with dlopen so that libsword and
// the libraries it pulls in (ICU, curl, CLucene ...) cost nothing to a program that shows no
// verse, and a machine without them runs every other part of the system.
//
// Not thread-safe: every call into SWORD goes through the lock of lib/verses/verse_text.cpp.
#pragma once
#include <string>
#include <vector>

namespace lume::verses {

class Bible {
public:
    virtual ~Bible() = default;
    // The module's name and description ("engKJV2006eb", "King James Version").
    virtual std::string name() const = 0;
    virtual std::string description() const = 0;
    // The number of chapters of a book, of verses of a chapter; 0 when the module's
    // versification has no such book or chapter.
    virtual int chapters(const char* osisBook) const = 0;
    virtual int verses(const char* osisBook, int chapter) const = 0;
    // One verse as plain UTF-8: markup, Strong's numbers, notes, cross-references and headings
    // gone, white space run together. "" for a verse the module leaves empty.
    virtual std::string text(const char* osisBook, int chapter, int verse) = 0;
};

// What the bridge's entry point answers.
struct BibleOpening {
    Bible* bible = nullptr;                // the caller owns it; nullptr when none was opened
    std::string problem;                   // why not
    std::vector<std::string> installed;    // the Bible texts SWORD found, "NAME (ABBREVIATION)"
};

// The entry point, looked up by name in the bridge. modulePath: the folder of a SWORD library
// (holding mods.d) to look in alone, or nullptr for SWORD's own search (SWORD_PATH, ~/.sword,
// the system's share/sword). wanted: a module's name or abbreviation, in any case.
using OpenBibleFunction = void (*)(const char* modulePath, const char* wanted, BibleOpening* out);
inline constexpr const char* kOpenBibleSymbol = "lumeOpenBible";

}  // namespace lume::verses
