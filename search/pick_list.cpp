// The key pick list: a window listing the index keys from where the typed subject or
// reference would stand, keys that differ only after a ",", "/" or "(" merged into one
// entry with a count, paged or running on, read across the INDEX floppies in turn.
#include <algorithm>

#include "lib/cursor.h"
#include "lib/index_table.h"
#include "lib/lowlevel.h"
#include "lib/read/block_index.h"
#include "lib/read/reference_range.h"
#include "lib/record_formats.h"
#include "lib/words/group_items.h"
#include "lib/scripture_refs.h"
#include "lib/sorted_keys.h"
#include "lib/text_helpers.h"
#include "lib/trace.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "search/search_program.h"

namespace lume::ktx250 {
namespace {

// Padded to 29 characters, the length of the question in prompt(), so that it covers the question
// when drawn over it.
const Str kInterrupt = "Press <esc> to interrupt     ";

// One row of the window: text is what is shown and compared, packed the first five bytes of the
// first key merged into the row, count the number of keys merged.
struct PickEntry {
    Str text;
    Str packed;
    int count = 0;
};

// win is both the number of rows filled and the index of the last one; 0 is an empty page. Row 1
// has the letter A (64 + 1), row 13 the letter M. page[0] is never filled and gives the trace an
// empty text when win is 0.
struct PickState {
    std::array<PickEntry, kPickPage + 1> page{};  // 1..13
    int win = 0;
    bool continuous = false;
};

// Blanks the inside of the frame down to the row bottom, leaving the frame's own columns alone.
void clearRows(SharedBlock& b, int bottom) {
    Int top = kPickTop + 1, left = kPickLeft + 1, last = static_cast<Int>(bottom), right = kPickRight - 1, lines = 0;
    Int attr = b.zdsp[b.zcolor == 1 ? 1u : 0u][6];
    WIND2(top, left, last, right, lines, attr);
}

// Redraws the count of the last entry only, at row win + 5; win must be at least 1.
void showCountOf(SharedBlock& b, const PickState& p) {
    showAt(b, (p.win + 5) * 100 + kPickCountCol, "[" + RightNumber(p.page[static_cast<std::size_t>(p.win)].count, 4) + "] ",
           "023000006");
}

enum class Answer { GoOn, Close };

// The question at the foot of the window. A letter of the page chooses its entry.
Answer prompt(SharedBlock& b, PickState& p, PickAnswer& answer, bool keyPressed) {
    for (;;) {
        // While the list runs on, a full page is just cleared and refilled. A key press brings the
        // question back and ends the running on until "*" is given again.
        if (!keyPressed && p.continuous) {
            clearRows(b, kPickTop + kPickPage);
            p.win = 0;
            return Answer::GoOn;
        }
        // With 5 rows filled last is 'E', and "C" picks page[3]. With none filled it is '@', just
        // below 'A', so no letter is accepted.
        const char last = static_cast<char>(64 + p.win);
        const Str question = "Enter A to " + Str(1, last) + " \x11\xC4\xD9 * or <esc>: ";
        showAt(b, kPickMessage, question, "023000006");
        p.continuous = false;
        readAt(b, kPickMessage + static_cast<int>(question.size()), "", -1, "C030000066");
        // Closes with answer as pickList() first filled it.
        if (b.zexit != 0 || b.zesc != 0) return Answer::Close;
        const Str z = b.z;
        if (z.empty() || z == " ") {
            p.win = 0;
            clearRows(b, kPickTop + kPickPage + 1);
            showAt(b, kPickMessage, kInterrupt, "023000006");
            return Answer::GoOn;
        }
        if (z == "*") {
            p.continuous = true;
            p.win = 0;
            clearRows(b, kPickTop + kPickPage);
            showAt(b, kPickMessage, kInterrupt, "023000006");
            return Answer::GoOn;
        }
        if (z[0] >= 'A' && z[0] <= last) {
            const PickEntry& e = p.page[static_cast<std::size_t>(z[0] - 'A' + 1)];
            answer.text = TrimRight(e.text);
            answer.packed = e.packed;
            answer.chosen = true;
            // zesc is set for a choice as well, so it is answer.chosen that tells a choice from an
            // Esc.
            b.zesc = -1;
            return Answer::Close;
        }
        warnTune(b);
        keyPressed = true;
    }
}

// Needed on each way out once the window is open, with the same corners it was opened with.
void closeWindow(SharedBlock& b) {
    b.z2 = "UNWINDOW";
    b.z0 = kPickCorner1;
    b.zlen = kPickCorner2;
    CURSOR(b);
}

}  // namespace

// A first byte outside 32 to 127 marks a packed reference, decoded from its first five bytes.
// Other keys are cut at the first separator: "GRACE, FREE" gives "GRACE". A separator that is not
// found gives npos, the largest value, so min() passes over it. Trailing blanks go, so that padded
// keys compare equal.
Str pickEntryText(SharedBlock& b, const Str& key, int K) {
    const unsigned first = key.empty() ? 0u : static_cast<unsigned char>(key[0]);
    Str text;
    if (first < 32 || first > 127) {
        text = decodeReference(b, key.substr(0, 5));
    } else {
        text = key.substr(0, static_cast<std::size_t>(K));
        text = text.substr(0, std::min({text.find(','), text.find('/'), text.find('('), text.size()}));
    }
    return TrimRight(text);
}

PickAnswer pickList(SharedBlock& b, SearchState& s, bool scripture, const Str& start, const Str& packed, bool emptyField) {
    const int K = keyWidth(b);
    PickAnswer answer;
    // What the caller gets back when nothing is chosen.
    answer.text = scripture && emptyField ? Str() : start;

    int position = 0;
    if (!scripture) {
        const Str key = PadRight(start.empty() ? Str("1") : start, K);
        selectAndOpenIndex(b, s, key);
        if (b.zexit2 != 0) return answer;
        position = read::findIndexKey(b, key);
        if (b.Y4 != 0) ++position;
    } else {
        // Genesis when there is nothing to start from.
        const Str from = packed.empty() ? Str("\x82") : packed;
        selectAndOpenIndex(b, s, PadRight(from, K));
        if (b.zexit2 != 0) return answer;
        position = read::findIndexKey(b, read::referenceStartKey(from, K));
        if (b.Y4 != 0) ++position;
    }

    b.z2 = "WINDOW";
    b.z0 = kPickCorner1;
    b.zlen = kPickCorner2;
    CURSOR(b);
    PickState p;
    showAt(b, kPickMessage, kInterrupt, "023000006");

    // Each pass reads one entry further, over at most every INDEX floppy of the table.
    for (long pass = 0; pass < (kIndexTableSize + 1L) * kMaxRecordNumber; ++pass) {
        bool ended = !words::readIndexEntry(b, position);
        const Str key = b.YFK;
        if (!ended) ++position;
        // The cast to unsigned matters: where char is signed, a byte of 200 would read as -56 and
        // never match.
        if (!ended && (key.empty() || static_cast<unsigned char>(key[0]) == 200 || key[0] == '\0')) {
            // The end of this INDEX floppy: on to the next one of the table, if there is one.
            ended = true;
            if (s.files.indexNext >= 1 && s.files.indexNext <= std::min<int>(b.IXCNT, kIndexTableSize)) {
                Int entry = static_cast<Int>(s.files.indexNext), floppy = 0, c1 = 0, c2 = 0;
                Str name, low, high;
                X4300(b, entry, name, floppy, low, high, c1, c2);
                s.files.indexFloppy = floppy;
                // Counted up before the open, so a floppy that fails to open is not tried again.
                // These fields are shared with the search, which selects its index afresh in
                // searchStart().
                ++s.files.indexNext;
                indexOpen(b, s);
                if (b.zexit2 == 0) {
                    // p is kept over the change of floppy, so a first key with the same text still
                    // adds to the last entry's count.
                    position = 3;
                    continue;
                }
            }
        }
        // A subject list stops at the first reference key instead of running on into the
        // references.
        if (!ended && !scripture && static_cast<unsigned char>(key[0]) > 127) ended = true;
        if (ended) {
            // Passing true asks the question even while the list runs on. The result is not
            // tested: nothing is left to list, so Enter or "*" closes the window too.
            prompt(b, p, answer, true);
            closeWindow(b);
            return answer;
        }

        const Str text = pickEntryText(b, key, K);
        // Only neighbouring keys are merged, each compared with the last entry. The test of win
        // keeps an empty text from matching page[0].
        if (p.win > 0 && text == p.page[static_cast<std::size_t>(p.win)].text) {
            ++p.page[static_cast<std::size_t>(p.win)].count;
            showCountOf(b, p);
            continue;
        }
        if (dbg(b, 'K')) {
            const Str& lastText = p.page[static_cast<std::size_t>(p.win)].text;
            traceLine({"No key match: win%; win$(win%), key$ & lens="});
            traceLine({long{p.win}, lastText, text, static_cast<long>(lastText.size()), static_cast<long>(text.size())});
            traceWait();
        }
        const bool pressed = !platform().console->pollKey().empty();
        // Reached only when a different text arrives, so a full page is not asked about while its
        // last row is still counting. After GoOn win is 0, and the text in hand becomes entry 1 of
        // the new page; this also keeps win within kPickPage.
        if ((pressed || p.win == kPickPage) && prompt(b, p, answer, pressed) == Answer::Close) {
            closeWindow(b);
            return answer;
        }
        ++p.win;
        PickEntry& e = p.page[static_cast<std::size_t>(p.win)];
        e.text = text;
        e.packed = key.substr(0, 5);
        e.count = 1;
        showAt(b, (p.win + 5) * 100 + kPickLetterCol, PadRight(Str(1, static_cast<char>(64 + p.win)) + ". " + text, 28),
               "023000006");
        showCountOf(b, p);
    }
    // The pass limit was reached without a choice.
    closeWindow(b);
    return answer;
}

}  // namespace lume::ktx250
