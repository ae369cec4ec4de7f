/*
 * Looks up verses in a Bible text that is reached through a bridge loaded at run time. The first
 * look-up makes problem() load the bridge and open the Bible, and the outcome, good or bad, is
 * kept in State for the reader's life. Other look-ups call problem() first and take the process
 * lock only after it returns. The read overloads narrow from packed bytes to keys to single spans,
 * and the span overload does the actual reading. Failures travel back as sentences, beside
 * whatever verses were found.
 */
#include "lib/verses/verse_text.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "lib/scripture_tables.h"
#include "lib/verses/bible.h"
#include "platform/platform.h"
#include "platform/settings.h"

#ifndef LUME_SWORD_PACKAGE
// Must be a string literal, since loadBridge joins it to the neighbouring text at compile time.
#define LUME_SWORD_PACKAGE "libsword1.9.0"
#endif

namespace lume::verses {
namespace {

constexpr const char* kBridgeFile = "liblumesword.so";
constexpr const char* kKingJames = "KJV";

// Every call into SWORD, from every reader of the process.
std::mutex& swordLock() {
    // A local static is built on first use, even when several threads arrive together.
    static std::mutex m;
    return m;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The folder of the library this code is in: the bridge is built and installed beside it.
std::filesystem::path ownFolder() {
    Dl_info info{};
    // An empty folder makes problem() pass the bare file name to dlopen, which then searches the
    // system's usual places.
    if (::dladdr(reinterpret_cast<void*>(&numberedVerse), &info) == 0 || !info.dli_fname) return {};
    return std::filesystem::path(info.dli_fname).parent_path();
}

// The bridge's entry point, loaded once per file; the bridge stays loaded for the process, as
// the Bibles it made hold its code. "" and the entry point, or why it cannot be had.
std::string loadBridge(const std::filesystem::path& file, OpenBibleFunction& open) {
    // RTLD_NOW resolves the bridge's symbols here, so a missing one is reported as a message
    // instead of ending the program at a later call.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* dl = ::dlerror();
        const std::string why = dl ? dl : file.string() + " not found";
        // A missing bridge does not match, as "liblumesword.so" does not contain "libsword"; that
        // case gets the message below.
        if (why.find("libsword") != std::string::npos)
            return "The SWORD library cannot be loaded (" + why + "): apt-get install " LUME_SWORD_PACKAGE;
        return "The verse reader " + file.filename().string() + " cannot be loaded: " + why;
    }
    open = reinterpret_cast<OpenBibleFunction>(::dlsym(handle, kOpenBibleSymbol));
    if (!open) return "The verse reader " + file.string() + " has no " + kOpenBibleSymbol + ".";
    return "";
}

std::string notInstalled(const std::string& wanted, const std::vector<std::string>& installed) {
    if (upper(wanted) == kKingJames) return "The King James text is not installed: apt-get install sword-text-kjv";
    std::string why = "The Bible text " + wanted + " is not installed";
    if (installed.empty()) return why + ", nor any other: apt-get install sword-text-kjv";
    why += "; SWORD has ";
    for (std::size_t i = 0; i < installed.size(); ++i) why += (i ? ", " : "") + installed[i];
    return why + ".";
}

std::string bookName(int book) { return canonicalBookName(book); }

}  // namespace

std::string chosenBible(const Settings* settings) {
    if (settings) return settings->get(setting::kBible, kKingJames);
    return Settings::parse("", {}, processEnvironment()).get(setting::kBible, kKingJames);
}

// All fields are read and written under swordLock. Once tried is set and problem() has returned,
// either bible is set or problem holds text, so callers may use bible after an empty answer.
struct VerseReader::State {
    ReaderOptions options;
    bool tried = false;
    std::unique_ptr<Bible> bible;
    std::string problem;
};

VerseReader::VerseReader(ReaderOptions options) : state_(std::make_unique<State>()) {
    state_->options = std::move(options);
}

VerseReader::~VerseReader() {
    // Destroying the Bible runs SWORD code, so it is done here under the lock; left to the
    // member's own destructor it would happen after the lock was released.
    std::lock_guard<std::mutex> lock(swordLock());
    state_->bible.reset();
}

std::string VerseReader::problem() {
    std::lock_guard<std::mutex> lock(swordLock());
    State& s = *state_;
    if (s.tried) return s.problem;
    // Set before the attempt, so a failure is remembered and not retried; a text installed later
    // needs a new reader.
    s.tried = true;
    std::filesystem::path file = s.options.bridge.value_or(ownFolder() / kBridgeFile);
    if (!s.options.bridge && ownFolder().empty()) file = kBridgeFile;
    OpenBibleFunction open = nullptr;
    s.problem = loadBridge(file, open);
    if (!s.problem.empty()) return s.problem;

    const std::string wanted = s.options.bible.empty() ? chosenBible(installedSettings()) : s.options.bible;
    BibleOpening opening;
    // Kept in a local so that the pointer handed to the bridge stays valid during the call.
    const std::string path = s.options.swordLibrary ? s.options.swordLibrary->string() : std::string();
    open(s.options.swordLibrary ? path.c_str() : nullptr, wanted.c_str(), &opening);
    s.bible.reset(opening.bible);
    // The comparison relies on the exact words the bridge writes. Its other problem is phrased to
    // follow "is" in the sentence built here.
    if (!s.bible) s.problem = opening.problem == "not installed" ? notInstalled(wanted, opening.installed)
                                                                : "The Bible text " + wanted + " is " + opening.problem + ".";
    return s.problem;
}

std::string VerseReader::bibleName() {
    // problem() takes the same lock, which is not recursive, so it has to finish before the lock
    // is taken below. The same order holds in the other look-ups.
    if (!problem().empty()) return "";
    std::lock_guard<std::mutex> lock(swordLock());
    return state_->bible->name() + ": " + state_->bible->description();
}

int VerseReader::chapters(int book) {
    // osisBook answers "" and not null for an unknown number, so testing its first character is
    // enough.
    if (!problem().empty() || !*osisBook(book)) return 0;
    std::lock_guard<std::mutex> lock(swordLock());
    return state_->bible->chapters(osisBook(book));
}

int VerseReader::verses(int book, int chapter) {
    if (!problem().empty() || !*osisBook(book)) return 0;
    std::lock_guard<std::mutex> lock(swordLock());
    return state_->bible->verses(osisBook(book), chapter);
}

ReferenceText VerseReader::read(const Str& packed) { return read(verseKeys(packed)); }

ReferenceText VerseReader::read(const VerseKeys& keys) {
    ReferenceText out;
    if (!keys.problem.empty()) {
        out.problem = "The reference names no verses: " + keys.problem + ".";
        return out;
    }
    for (const VerseSpan& span : keys.spans) {
        ReferenceText part = read(span);
        for (VerseLine& v : part.verses) out.verses.push_back(std::move(v));
        // The first problem is kept, but later spans are still read, so one bad verse in a list of
        // two does not cost the other.
        if (out.problem.empty()) out.problem = std::move(part.problem);
    }
    return out;
}

ReferenceText VerseReader::read(const VerseSpan& span) {
    ReferenceText out;
    if (const std::string why = problem(); !why.empty()) {
        out.problem = why;
        return out;
    }
    std::lock_guard<std::mutex> lock(swordLock());
    Bible& bible = *state_->bible;
    const char* book = osisBook(span.book);
    const std::string name = bookName(span.book);
    const int chapters = *book ? bible.chapters(book) : 0;
    if (chapters == 0) {
        out.problem = name.empty() ? "That is not a book of the Bible." : name + " is not in " + bible.name() + ".";
        return out;
    }
    // Judged by the module's own versification; a book of one chapter is named in messages without
    // a chapter number.
    const bool oneChapter = chapters == 1;
    auto chapterShown = [&](int c) { return oneChapter ? name : name + " " + std::to_string(c); };
    const int lastChapter = span.lastChapter == kToEnd ? chapters : span.lastChapter;
    // A span from 3:16 to 4:2 takes chapter 3 from 16 to its end, then chapter 4 from 1 to 2.
    // Returning from inside the loop keeps the verses already gathered.
    for (int c = span.firstChapter; c <= lastChapter; ++c) {
        if (c < 1 || c > chapters) {
            out.problem = "There is no chapter " + std::to_string(c) + " in " + name + ".";
            return out;
        }
        const int verses = bible.verses(book, c);
        const int from = c == span.firstChapter ? span.firstVerse : 1;
        const int named = c == lastChapter && span.lastVerse != kToEnd ? span.lastVerse : verses;
        if (from < 1 || from > verses) {
            out.problem = "There is no verse " + std::to_string(from) + " in " + chapterShown(c) + ".";
            return out;
        }
        // For verses 16-40 in a chapter of 36, this reads 16 to 36 and the check after the loop
        // reports verse 40.
        for (int v = from; v <= std::min(named, verses); ++v) {
            std::string text = bible.text(book, c, v);
            // A verse the module leaves empty is passed over without a problem, so the numbers
            // returned can have gaps.
            if (!text.empty()) out.verses.push_back({c, v, std::move(text)});
        }
        if (named > verses) {
            out.problem = "There is no verse " + std::to_string(named) + " in " + chapterShown(c) + ".";
            return out;
        }
    }
    return out;
}

std::string numberedVerse(const VerseLine& v, bool withChapter) {
    std::string n = withChapter ? std::to_string(v.chapter) + ":" + std::to_string(v.verse) : std::to_string(v.verse);
    return n + " " + v.text;
}

bool spansChapters(const ReferenceText& text) {
    // With no verses the predicate is not called, so front() is not reached on an empty list and
    // the answer is false.
    return std::any_of(text.verses.begin(), text.verses.end(),
                       [&](const VerseLine& v) { return v.chapter != text.verses.front().chapter; });
}

}  // namespace lume::verses
