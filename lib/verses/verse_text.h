// The text of the system's references, read from a Bible text of SWORD (the King James Version
// unless the settings name another).
//
// Which text: ReaderOptions::bible when given; else the setting BIBLE (LUMENBROOK_BIBLE in the
// environment, or BIBLE= in the library's lumenbrook.ini); else KJV. A module is found by its
// name or its abbreviation in any case (Debian's King James text is the module engKJV2006eb,
// abbreviated KJV), where SWORD itself looks for modules: SWORD_PATH, ~/.sword and the
// system's share/sword.
//
// Nothing here fails the program: a bridge or libsword that cannot be loaded, a Bible that is
// not installed, a reference past the end of its book all come back as a message in the
// user's words ("The King James text is not installed: apt-get install sword-text-kjv").
//
// Threads: a VerseReader may be shared by any number of threads, and several readers may live
// at once. SWORD's managers share process-wide tables (locales, versifications) and are not
// safe to use from two threads, so every call into SWORD, from every reader, holds one lock of
// the process: look-ups run one at a time (a verse takes well under a millisecond,
// docs/benchmarks.md). A reader opens its Bible at its first look-up and keeps it; a server
// keeps one reader for its life rather than one per request.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/block.h"
#include "lib/verses/verse_keys.h"

namespace lume {
class Settings;
}

namespace lume::verses {

struct VerseLine {
    int chapter = 0, verse = 0;
    std::string text;  // UTF-8, plain
};

struct ReferenceText {
    std::vector<VerseLine> verses;
    // UTF-8: why the reference, or the part of it past the end of its book, has no text; ""
    // when every verse it names is here.
    std::string problem;
};

struct ReaderOptions {
    std::string bible;  // a module's name or abbreviation; "" for the settings' choice
    // A folder holding a SWORD library (mods.d, modules) to look in alone, instead of
    // SWORD's own search; for tests.
    std::optional<std::filesystem::path> swordLibrary;
    // The bridge module; by default liblumesword.so beside the library holding this code.
    std::optional<std::filesystem::path> bridge;
};

// The module the settings name (BIBLE), or "KJV".
std::string chosenBible(const Settings* settings);

class VerseReader {
public:
    explicit VerseReader(ReaderOptions options = {});
    ~VerseReader();
    VerseReader(const VerseReader&) = delete;
    VerseReader& operator=(const VerseReader&) = delete;

    // Opens the Bible when it was not yet tried; "" when it is open, else why there is no
    // text at all.
    std::string problem();
    // The module read: "engKJV2006eb: King James Version"; "" when none is open.
    std::string bibleName();

    // The module's versification: the chapters of a book (canonical number), the verses of a
    // chapter; 0 when it has no such book or chapter, or no Bible is open.
    int chapters(int book);
    int verses(int book, int chapter);

    // The verses of a packed reference (lib/scripture_refs.h).
    ReferenceText read(const Str& packed);
    ReferenceText read(const VerseKeys& keys);
    // The verses of one span, each end settled against the module's versification.
    ReferenceText read(const VerseSpan& span);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A verse as it is shown after its reference: "16 For God so loved ...", or "3:16 For ..."
// when the reference spans chapters.
std::string numberedVerse(const VerseLine& verse, bool withChapter);
// Whether the verses of a reference come from more than one chapter.
bool spansChapters(const ReferenceText& text);

}  // namespace lume::verses
