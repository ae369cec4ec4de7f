// The Verses item of the action menu: the text of the item's scripture references in the text
// window, paged with the keys of the Display-more menu, and the same text for printing. The
// Bible is opened at the first Verses of the run (lib/verses/verse_text.h) and kept.
#include <algorithm>
#include <set>

#include "lib/cursor.h"
#include "lib/file_numbers.h"
#include "lib/messages.h"
#include "lib/record_formats.h"
#include "lib/record_io.h"
#include "lib/scripture_refs.h"
#include "lib/text_helpers.h"
#include "platform/cp437.h"
#include "search/search_program.h"

namespace lume::ktx250 {
namespace {

constexpr int kVersesMenu = 5;  // 1 to 3 the record display's, 4 the print menu's

// Lines of at most `width` characters, broken at blanks; the lines after the first stand in by
// `indent` blanks. A word longer than a line is cut.
void wrapInto(std::vector<Str>& out, const Str& text, int width, int indent) {
    // The two clamps leave at least one column for text on every line: width 2 allows an indent of
    // at most 1. Each pass of the loop therefore removes at least one character from the rest, and
    // the loop ends.
    width = std::max(width, 2);
    indent = std::clamp(indent, 0, width / 2);
    Str rest = text;
    bool first = true;
    while (!rest.empty()) {
        const int room = first ? width : width - indent;
        const Str lead = first ? Str() : Str(static_cast<std::size_t>(indent), ' ');
        if (static_cast<int>(rest.size()) <= room) {
            out.push_back(lead + rest);
            break;
        }
        // The search starts at index room, one past the last column, so a word that exactly fills
        // the line stays whole: with room 5, "abcde fgh" is cut at 5 into "abcde" and "fgh". A
        // blank at index 0 would give an empty line, so it counts as no blank.
        std::size_t cut = rest.rfind(' ', static_cast<std::size_t>(room));
        if (cut == Str::npos || cut == 0) cut = static_cast<std::size_t>(room);
        out.push_back(lead + TrimRight(rest.substr(0, cut)));
        rest = rest.substr(cut);
        // When only blanks are left, the find gives npos; the minimum turns that into the full
        // length, and the rest becomes empty.
        rest.erase(0, std::min(rest.size(), rest.find_first_not_of(' ')));
        first = false;
    }
}

bool hasText(const ItemVerses& iv) {
    return std::any_of(iv.passages.begin(), iv.passages.end(), [](const ItemVerses::Passage& p) { return !p.verses.empty(); });
}

// Fills the rows from lines[top] on. Rows past the end are padded blanks, so a short last page
// wipes what the page before left there. Column M + 2 is just inside the left border: a text width
// of 60 gives M = 9, the border at column 10 and the text from column 11.
void drawLines(SharedBlock& b, const std::vector<Str>& lines, std::size_t top) {
    const int M = windowLeft(b), W = std::clamp<int>(textWidth(b), 0, 76);
    for (int n = 1; n <= kTextLines; ++n) {
        const std::size_t i = top + static_cast<std::size_t>(n - 1);
        b.zitem[static_cast<std::size_t>(n)] = PadRight(i < lines.size() ? lines[i] : Str(), W);
    }
    b.zlvl[1] = 0;
    b.zcnt = kTextLines;
    b.zlen = static_cast<Int>(W);
    b.z0 = static_cast<Int>(1100 + M + 2);
    b.z2 = "9950";
    CURSOR(b);
}

}  // namespace

// True also when the list holds nothing but moreRefs is set.
bool hasReferences(const RecordView& v) {
    return std::any_of(v.references.begin(), v.references.end(), [](const Str& r) { return !r.empty(); }) || v.moreRefs;
}

// Walks the chain of text records from firstRef through the forward links. A record number of zero
// or less ends it, and a failed read returns the references gathered so far.
std::vector<Str> itemReferences(SharedBlock& b, SearchState& s) {
    std::vector<Str> refs;
    const int P = std::max(1, referenceSlots(textWidth(b)));
    Int record = s.view.firstRef;
    // A link back into the chain ends the walk instead of going round for ever.
    std::set<Int> seen;
    while (record > 0 && seen.insert(record).second) {
        if (!readTextRecord(b, record, 1040.1f)) break;
        const TextRecord rec = recordValues().text.record;
        for (int k = 0; k < P; ++k) {
            const Str slot = referenceSlot(rec.text, k);
            // The first short or empty slot ends the whole list, not just this record; later slots
            // and linked records are not looked at.
            if (slot.size() < 5 || isEmptyReference(slot)) return refs;
            refs.push_back(slot);
        }
        record = rec.forward;
    }
    return refs;
}

verses::VerseReader& bibleOf(SearchState& s) {
    if (!s.bible) s.bible = std::make_shared<verses::VerseReader>(s.bibleOptions);
    return *s.bible;
}

// A problem of the reader itself returns at once with no passages, while a problem with one
// reference stays in its passage beside any verses found. Texts become CP437 here, one byte per
// character, so the wrapping can count bytes as screen columns.
ItemVerses itemVerses(SharedBlock& b, SearchState& s, const std::vector<Str>& references) {
    ItemVerses out;
    verses::VerseReader& reader = bibleOf(s);
    out.problem = utf8ToCp437(reader.problem());
    if (!out.problem.empty()) return out;
    for (const Str& r : references) {
        ItemVerses::Passage p;
        p.heading = decodeReference(b, r);
        const verses::ReferenceText text = reader.read(r);
        const bool chapters = verses::spansChapters(text);
        for (const verses::VerseLine& v : text.verses) p.verses.push_back(utf8ToCp437(verses::numberedVerse(v, chapters)));
        p.problem = utf8ToCp437(text.problem);
        out.passages.push_back(std::move(p));
    }
    return out;
}

std::vector<Str> versesScreenLines(const ItemVerses& iv, int width) {
    std::vector<Str> lines;
    if (!iv.problem.empty()) {
        wrapInto(lines, iv.problem, width, 0);
        return lines;
    }
    for (const ItemVerses::Passage& p : iv.passages) {
        if (!lines.empty()) lines.push_back("");
        wrapInto(lines, p.heading, width, 0);
        // Continuation lines align after the first blank: "12 In the" has it at index 2, so the
        // indent is 3. Without a blank, npos becomes -1 and the indent 0.
        for (const Str& v : p.verses) wrapInto(lines, v, width, static_cast<int>(v.find(' ')) + 1);
        if (!p.problem.empty()) wrapInto(lines, p.problem, width, 0);
    }
    if (!hasText(iv) && lines.empty()) lines.push_back("The item names no scripture reference.");
    return lines;
}

void versesView(SharedBlock& b, SearchState& s) {
    RecordView& v = s.view;
    textFloppyOpen(b, s, v.textFloppy);
    if (b.zexit2 != 0) return;
    // The upper bound is the one drawLines uses, so wrapped lines fit the window without being
    // cut.
    const std::vector<Str> lines = versesScreenLines(itemVerses(b, s, itemReferences(b, s)), std::clamp<int>(textWidth(b), 2, 76));
    // The loop reuses moreText for its own paging marker, so the item's value is kept for the way
    // out.
    const bool moreBefore = v.moreText;
    std::size_t top = 0;
    const std::size_t page = kTextLines;
    auto more = [&] { return top + page < lines.size(); };
    drawSeparator(b, "[Verses]");
    for (;;) {
        drawLines(b, lines, top);
        v.moreText = more();
        drawMoreText(b, s);
        drawMenu(b, kVersesMenu, "Verses:  ", {{"Back", "Back to the action menu; Tab and Ctrl-PgDn for more"}});
        b.MSGP = 4;
        b.zmexit = -1;
        b.zexit = b.zmexit;
        const int chosen = menuChoice(b);
        const Int code = b.zexit2;
        if (code == 6 || code == 8 || code == 10) {
            if (top == 0) warnTune(b);
            top = code == 10 ? (top > page ? top - page : 0) : (top > 0 ? top - 1 : 0);
        } else if (code == 7 || code == 9 || code == 11) {
            if (!more())
                warnTune(b);
            else
                top += code == 11 ? page : 1;
        } else if (code == 1 || code == 5) {
            // Codes 1 and 5 stay in zexit2 after the loop, whereas Back and escape clear it below.
            break;
        } else if (b.zesc2 != 0 || chosen == 1) {
            b.zexit2 = 0;
            break;
        }
        b.zexit = 0;
    }
    // The item as it was: its title, its page of text, its marker.
    v.moreText = moreBefore;
    // The separator now reads "[Verses]", so the flag is cleared before the window is drawn again.
    v.titleDrawn = false;
    drawTextWindow(b, s);
    drawMoreText(b, s);
    ClearMessageLines(b);
}

}  // namespace lume::ktx250
