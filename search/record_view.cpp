// The record display: the found record read into the record view (alternate subjects with
// their continuations, references in batches, pages of text with the music lines set
// aside) and drawn into the record area, with the subject that was searched for and the
// matches of the text word standing out.
#include <algorithm>
#include <limits>

#include "lib/cursor.h"
#include "lib/file_numbers.h"
#include "lib/file_params.h"
#include "lib/lowlevel.h"
#include "lib/messages.h"
#include "lib/record_formats.h"
#include "lib/record_io.h"
#include "lib/scripture_refs.h"
#include "lib/text_helpers.h"
#include "lib/tune_lines.h"
#include "platform/files/file_table.h"
#include "platform/platform.h"
#include "search/search_program.h"

namespace lume::ktx250 {
namespace {

// Put into a field before a read: if it is still there afterwards, the read delivered nothing.
constexpr Int kNotRead = std::numeric_limits<Int>::min();

// Gives 0 when there is no file table or the file has no entry in it, so callers then treat every
// record number as past the end.
long recordsIn(Int fileNumber) {
    FileTable* t = platform().files;
    RecordFile* f = t ? t->record(fileNumber) : nullptr;
    return f ? static_cast<long>(std::min<long long>(f->count(), kMaxRecordNumber)) : 0;
}

// The records one walk along a chain has been to: a link back into them, or out of the
// file, ends the walk instead of going round for ever.
class ChainGuard {
public:
    // One slot more than the file has records, so that record numbers index it directly and slot 0
    // stays unused. For an empty file the size is 1 and every record is refused.
    explicit ChainGuard(Int fileNumber) : seen_(static_cast<std::size_t>(recordsIn(fileNumber)) + 1, false) {}
    // Marks the record as visited. False means the number is below 1, past the end or already
    // visited; the caller must then stop its walk.
    bool enter(Int record) {
        if (record < 1 || static_cast<std::size_t>(record) >= seen_.size() || seen_[static_cast<std::size_t>(record)])
            return false;
        seen_[static_cast<std::size_t>(record)] = true;
        return true;
    }

private:
    std::vector<bool> seen_;
};

// Also true for an empty string.
bool allZero(const Str& s) { return std::all_of(s.begin(), s.end(), [](char c) { return c == '\0'; }); }

void chainProblem(SharedBlock& b, const SearchState& s, const Str& what) {
    showMessageBoxes(b, "TEXT floppy" + numberText(s.view.textFloppy) + ": " + what);
}

// The data of a continuation chain of the key-extension file, from `link` on.
Str continuation(SharedBlock& b, const SearchState& s, Int link, Sng tag) {
    Str text;
    ChainGuard guard(kKeyExtFileNo);
    KeyExtFileValues& ext = recordValues().ext;
    while (link != 0) {
        // A refused link ends the walk with a message, and the text gathered so far is still
        // returned.
        if (!guard.enter(link)) {
            const long held = recordsIn(kKeyExtFileNo);
            if (link < 2 || link > held) {
                Str file = "XRKEXT." + PadZero(s.view.textFloppy, 3);
                X10000(b, file);
                chainProblem(b, s, "the rest of a subject lies in key-extension record" + numberText(link) +
                                       ", past the end of " + textFloppyDrive(b, s.view.textFloppy) + file + " (" +
                                       std::to_string(held) + (held == 1 ? " record)." : " records)."));
            } else {
                chainProblem(b, s, "the continuation at key-extension record" + numberText(link) + " runs into a loop.");
            }
            break;
        }
        // The record buffer is shared between reads, so the previous record's link would pass for
        // this one's if the read failed. The marker in `next` makes such a failure visible.
        ext.record = KeyExtRecord{kNotRead, {}};
        recordIO(b, kKeyExtFileNo, "100", link, tag);
        if (ext.record.next == kNotRead) break;
        // A data part of nothing but zero bytes adds nothing to the subject, but its link is still
        // followed.
        if (!allZero(ext.record.data)) text += ext.record.data;
        link = ext.record.next;
    }
    return text;
}

// Compares only over the shorter of the two, so a subject lengthened by its continuation still
// matches a shorter key: "GRACE" and "GRACE OF GOD" match either way round. An empty string
// matches nothing.
bool sameStart(const Str& a, const Str& b) {
    const std::size_t n = std::min(a.size(), b.size());
    return n > 0 && a.compare(0, n, b, 0, n) == 0;
}

Str fit(const Str& s, int n) { return PadRight(s, n); }

// Draws "[More]" as three pieces, so that brackets and word can have different styles, or writes
// `otherwise` in its place. The callers pass six characters there, the width of the marker, so an
// old one is wholly covered. Positions are row * 100 + column.
void drawMarker(SharedBlock& b, int pos, bool more, int bracketStyle, int wordStyle, const Str& otherwise) {
    if (more) {
        b.zitem[1] = "[";
        b.zitem[2] = "More";
        b.zitem[3] = "]";
        b.zlvl[1] = static_cast<Int>(bracketStyle);
        b.zlvl[2] = static_cast<Int>(wordStyle);
        b.zlvl[3] = static_cast<Int>(bracketStyle);
        b.zcnt = 3;
        b.z0 = static_cast<Int>(pos);
        b.z2 = "9900";
        CURSOR(b);
    } else {
        showAt(b, pos, otherwise, "023");
    }
}

// The marks a record leaves in a seen list: false when the record is to be skipped.
bool passesSeenList(Str& list, const Str& tag, bool backward) {
    const std::size_t at = tagAt(list, tag);
    if (!backward) {
        // Going forward, a record already in the list is skipped, and a new one is appended, which
        // keeps the tags in the order of showing.
        if (at != Str::npos) return false;
        list += tag;
        return true;
    }
    if (at == Str::npos) return false;
    // Going backward, only a listed record passes, and its tag is cut off with all tags after it,
    // so that they can be shown again on the way forward. With tags A, B, C of 3 characters each,
    // going back to B finds it at 3 and leaves A alone.
    list.resize(at);
    return true;
}

}  // namespace

bool isMusicLine(const Str& text) { return isTuneLine(text); }

// The record is left in the shared text values, where the next read overwrites it: a caller that
// reads on must copy it first. Only the upper end is tested here, so callers check for links of 0
// or less themselves.
bool readTextRecord(SharedBlock& b, Int record, Sng tag) {
    if (record > recordsIn(kTextFileNo)) {
        showMessage(b, "Record" + numberText(record) + " lies beyond the end of the text file (line" + numberText(tag) + ").");
        return false;
    }
    TextFileValues& text = recordValues().text;
    // Empties the shared record and marks its status, so that values of an earlier read cannot be
    // taken for this record's.
    text.record = TextRecord{};
    text.record.status = kNotRead;
    recordIO(b, kTextFileNo, "100", record, tag);
    return text.record.status != kNotRead;
}

// On entry `altRecord` names the batch to load; on return it names the following batch if there is
// one, with `moreAlts` set, and otherwise stays as it was. Also finds the first reference record,
// which loadReferenceBatch starts from.
void loadAlternateBatch(SharedBlock& b, SearchState& s) {
    RecordView& v = s.view;
    const int K = keyWidth(b);
    const Int candidate = v.altRecord;
    for (Str& a : v.alternates) a.clear();
    v.areaAlts = true;
    v.moreAlts = false;
    v.firstRef = 0;
    if (v.altRecord <= 0 || !readTextRecord(b, v.altRecord, 1020.0f)) return;
    // A copy, because the walk to the references below reads further records into the same shared
    // values while `rec.forward` is still needed at the end.
    const TextRecord rec = recordValues().text.record;
    // What the writers need of the batch: where it came from and the record before it; the
    // first batch's back link is the end of the item's text.
    v.altPrevious = v.altShown;
    v.altShown = candidate;
    if (candidate == v.firstAlt) v.lastText = rec.back;
    for (int i = 0; i < kAlternateLines; ++i) {
        AlternateSlot slot = alternateSlot(rec.text, K, i);
        // A reserved slot leaves its line blank; the subjects after it keep their own lines.
        if (isReservedSlot(slot.subject)) continue;
        v.alternates[static_cast<std::size_t>(i + 1)] = slot.subject + continuation(b, s, slot.extLink, 1025.0f);
    }
    // The first reference record: the walk goes on from the batch's forward link.
    ChainGuard guard(kTextFileNo);
    guard.enter(v.altRecord);
    // Passes over any further batches of alternate subjects. When the chain ends without a
    // reference record, `firstRef` stays 0.
    for (Int r = rec.forward; r > 0;) {
        if (!guard.enter(r)) {
            chainProblem(b, s, "the chain of record" + numberText(v.altRecord) + " runs into a loop.");
            break;
        }
        if (!readTextRecord(b, r, 1028.0f)) break;
        if (recordValues().text.record.status == kReferences) {
            v.firstRef = r;
            break;
        }
        r = recordValues().text.record.forward;
    }
    // If the forward link leads straight to the references, or both are 0, this was the last
    // batch. Example: batch 12 links to 13, and 13 to reference record 14; 13 is not 14, so more
    // follow and `altRecord` becomes 13.
    if (rec.forward == v.firstRef) return;
    v.moreAlts = true;
    v.altBatchStart = candidate;
    v.altRecord = rec.forward;
}

// `refIndex` counts reference slots from 1 across the whole chain, and `refRecord` is the record
// holding the current one. Each call goes on from where the last stopped, so the two belong
// together and must be reset together for a new item.
void loadReferenceBatch(SharedBlock& b, SearchState& s) {
    RecordView& v = s.view;
    // At least 1, as the slot arithmetic below divides by it.
    const int P = std::max(1, referenceSlots(textWidth(b)));
    const int batchStart = v.refIndex;
    for (Str& r : v.references) r.clear();
    v.areaRefs = true;
    v.moreRefs = false;
    if (v.refRecord <= 0 || !readTextRecord(b, v.refRecord, 1040.1f)) {
        v.refIndex = batchStart;
        return;
    }
    TextRecord rec = recordValues().text.record;
    ChainGuard guard(kTextFileNo);
    guard.enter(v.refRecord);
    bool ended = false;
    int k = 1;
    for (int i = 1; i <= kReferenceLines; ++i) {
        // The slot within its record, 1 to P: with P = 15, index 15 gives slot 15 and index 16
        // gives slot 1.
        k = v.refIndex % P == 0 ? P : v.refIndex % P;
        // Slot 1 means the previous record is used up, except at the item's very first reference,
        // where `refRecord` is already the right one; `refStarted` tells the two apart.
        if (k == 1 && v.refStarted) {
            if (rec.forward <= 0 || !guard.enter(rec.forward) || !readTextRecord(b, rec.forward, 1040.2f)) {
                ended = true;
                break;
            }
            v.refRecord = rec.forward;
            rec = recordValues().text.record;
        }
        Str slot = referenceSlot(rec.text, k - 1);
        // An empty slot is stored as an empty string but still counts as one passed.
        v.references[static_cast<std::size_t>(i)] = isEmptyReference(slot) ? Str() : slot;
        ++v.refIndex;
        v.refStarted = true;
    }
    if (!ended) {
        // Looks at the 5 bytes after the last slot taken: five blanks mean no more references.
        // After a full record the forward link decides: with P = 15, `refIndex` is then 16 and 16
        // % 15 is 1. Writing 1 % P keeps the test right for P = 1, where both sides are 0.
        const std::size_t after = static_cast<std::size_t>(5 * k);
        const Str next = after < rec.text.size() ? rec.text.substr(after, 5) : Str();
        const bool none = next == Str(5, ' ') || (v.refIndex % P == 1 % P && rec.forward == 0);
        v.moreRefs = !none;
    }
    // With nothing further to show, the index goes back to the start of this batch.
    if (!v.moreRefs) v.refIndex = batchStart;
}

// `nextRecord` is the record the page starts at. On return it is the record after the page, or the
// page's first record again when the text ended.
void loadPage(SharedBlock& b, SearchState& s) {
    RecordView& v = s.view;
    const TextFileValues& values = recordValues().text;
    if (v.nextRecord > 0) {
        // The first record is tried before anything is cleared, so a bad start leaves the page in
        // the view as it was.
        if (!readTextRecord(b, v.nextRecord, 1001.0f)) return;
        if (values.record.status < kTextLine) {
            warnTune(b);
            return;
        }
    }
    for (int n = 1; n <= kTextLines; ++n) v.lines[static_cast<std::size_t>(n)] = TextLine{};
    v.mainSubject.clear();
    v.mainExtLink = 0;
    v.areaMain = v.areaText = true;
    const int first = v.pageLoaded ? 1 : 0;
    v.pageLoaded = true;

    ChainGuard guard(kTextFileNo);
    bool ended = v.nextRecord <= 0;
    bool mainSet = false;
    Int pageFirst = 0;
    // `n` moves on only when a line is stored, so music lines kept off the screen take up no row.
    for (int n = first; n <= kTextLines && !ended && v.nextRecord > 0;) {
        if (!guard.enter(v.nextRecord)) {
            chainProblem(b, s, "the text of record" + numberText(v.title) + " runs into a loop at record" +
                                   numberText(v.nextRecord) + ".");
            ended = true;
            break;
        }
        if (!readTextRecord(b, v.nextRecord, 1001.0f) || values.record.status < kTextLine) {
            ended = true;
            break;
        }
        const TextRecord rec = values.record;
        if (isMusicLine(rec.text)) {
            v.music.push_back(rec.text.substr(1));
            // The line that brings the list to the limit is taken off again: at a limit of 20, the
            // twentieth is dropped and 19 stay.
            if (static_cast<int>(v.music.size()) >= kMusicLimit) {
                showMessage(b, "Too many music lines.");
                v.music.pop_back();
            }
            // Unless the option is "Y", a music line is only collected for the tune; with "Y" it
            // is also shown as a text line.
            if (b.CFOPT198 != "Y") {
                v.nextRecord = rec.forward;
                continue;
            }
        }
        // Line 1 gives the main subject; a page with the title alone takes the title's.
        if (n == 1 || !mainSet) {
            v.mainSubject = rec.key;
            v.mainExtLink = rec.extLink;
            mainSet = true;
        }
        TextLine& line = v.lines[static_cast<std::size_t>(n)];
        line.record = v.nextRecord;
        line.back = rec.back;
        line.forward = rec.forward;
        line.text = dbg(b, 'K') ? rec.text.substr(0, 50) + " >> " + std::to_string(rec.forward) : rec.text;
        if (pageFirst == 0) pageFirst = v.nextRecord;
        v.nextRecord = rec.forward;
        ++n;
    }
    if (v.mainExtLink != 0) v.mainSubject += continuation(b, s, v.mainExtLink, 1005.0f);

    // The page is full and the chain goes on: the next record is read only to see whether it is
    // still text or already the alternate subjects. `nextRecord` is not moved by this.
    if (!ended && v.nextRecord > 0) {
        if (readTextRecord(b, v.nextRecord, 1007.0f))
            v.moreText = values.record.status != kAlternates;
        else
            ended = true;
    } else {
        ended = true;
    }
    if (ended) {
        v.moreText = false;
        v.nextRecord = pageFirst;
    }
    drawMoreText(b, s);
}

// Without more text, six of the window's double-line border characters close the gap the marker
// would take.
void drawMoreText(SharedBlock& b, const SearchState& s) { drawMarker(b, moreTextMarkerAt(b), s.view.moreText, 6, 4, Str(6, '\xCD')); }

void drawUpperMarkers(SharedBlock& b, const SearchState& s) {
    drawMarker(b, 601, s.view.moreAlts, 2, 0, Str(6, ' '));
    drawMarker(b, 649, s.view.moreRefs, 2, 0, Str(6, ' '));
}

void drawMainSubject(SharedBlock& b, SearchState& s) {
    RecordView& v = s.view;
    // Nothing stands out unless a subject was asked for, even if the found key fits.
    const bool match = !s.criteria.subject.empty() && sameStart(v.mainSubject, s.run.foundKey);
    if (match) v.highlighted = v.mainSubject;
    showAt(b, 408, fit(v.mainSubject, 40), match ? "023" : "02300000H");
}

void drawAlternates(SharedBlock& b, SearchState& s) {
    RecordView& v = s.view;
    for (int i = 1; i <= kAlternateLines; ++i) {
        const Str& a = v.alternates[static_cast<std::size_t>(i)];
        const bool match = !s.criteria.subject.empty() && sameStart(a, s.run.foundKey);
        // The last match drawn stays in `highlighted`, so a matching alternate subject replaces
        // the main one.
        if (match) v.highlighted = a;
        showAt(b, (4 + i) * 100 + 8, fit(a, 40), match ? "023" : "02300000H");
    }
}

void drawReferences(SharedBlock& b, SearchState& s) {
    RecordView& v = s.view;
    for (int i = 1; i <= kReferenceLines; ++i) {
        const Str& r = v.references[static_cast<std::size_t>(i)];
        const Str text = r.empty() ? Str() : decodeReference(b, r);
        // References are compared packed and whole, unlike subjects, where the same start is
        // enough.
        const bool match = !r.empty() && r == s.run.foundRef;
        showAt(b, (4 + i) * 100 + 55, fit(text, 25), match ? "023" : "02300000H");
    }
}

void drawTitle(SharedBlock& b, SearchState& s) {
    RecordView& v = s.view;
    if (v.titleDrawn) return;
    Str t = TrimField(v.lines[0].text);
    // For a title of blanks only, the search gives npos; the minimum turns that into the full
    // length, so everything is erased and the default title below applies.
    t.erase(0, std::min(t.size(), t.find_first_not_of(' ')));
    if (t.empty()) t = "Information";
    drawSeparator(b, "[" + t + "]");
    v.titleDrawn = true;
}

// Searches an upper-case copy but cuts the pieces from the line itself, so its own letters are
// shown; the word must come in upper case to match. "Amazing grace" with GRACE and W = 20 gives
// "Amazing ", then "grace" in style 4, then 7 blanks. A match running past W is not marked.
std::vector<Piece> highlightPieces(const Str& line, const Str& word, int W) {
    std::vector<Piece> pieces;
    const Str text = line.substr(0, static_cast<std::size_t>(std::max(W, 0)));
    Str upper = text;
    UPS(upper);
    std::size_t from = 0;
    // An empty word would be found at every position without moving on, and the loop would not
    // end.
    if (!word.empty()) {
        for (std::size_t at = upper.find(word); at != Str::npos; at = upper.find(word, from)) {
            if (at > from) pieces.push_back({text.substr(from, at - from), 0});
            pieces.push_back({text.substr(at, word.size()), 4});
            from = at + word.size();
        }
    }
    if (from < text.size()) pieces.push_back({text.substr(from), 0});
    // The padding overwrites what an earlier, longer line left in the row.
    if (static_cast<int>(text.size()) < W) pieces.push_back({Str(static_cast<std::size_t>(W) - text.size(), ' '), 0});
    return pieces;
}

void drawTextWindow(SharedBlock& b, SearchState& s) {
    RecordView& v = s.view;
    drawTitle(b, s);
    const int M = windowLeft(b), W = std::clamp<int>(textWidth(b), 0, 76);
    const Str& word = s.criteria.word;
    // Without a word the whole window goes out in one call, one item per row; with a word each row
    // is cut into pieces and written by itself.
    if (word.empty()) {
        for (int n = 1; n <= kTextLines; ++n) b.zitem[static_cast<std::size_t>(n)] = fit(v.lines[static_cast<std::size_t>(n)].text, W);
        b.zlvl[1] = 0;
        b.zcnt = kTextLines;
        b.zlen = static_cast<Int>(W);
        b.z0 = static_cast<Int>(1100 + M + 2);
        b.z2 = "9950";
        CURSOR(b);
    } else {
        for (int n = 1; n <= kTextLines; ++n) {
            const std::vector<Piece> pieces = highlightPieces(v.lines[static_cast<std::size_t>(n)].text, word, W);
            // A menu bar takes 20 items: a line with more pieces is written in several.
            int col = M + 2;
            for (std::size_t i = 0; i < pieces.size(); i += 20) {
                int count = 0;
                int width = 0;
                for (std::size_t j = i; j < pieces.size() && j < i + 20; ++j) {
                    ++count;
                    b.zitem[static_cast<std::size_t>(count)] = pieces[j].text;
                    b.zlvl[static_cast<std::size_t>(count)] = static_cast<Int>(pieces[j].style);
                    width += static_cast<int>(pieces[j].text.size());
                }
                b.zcnt = static_cast<Int>(count);
                b.z0 = static_cast<Int>((10 + n) * 100 + col);
                b.z2 = "9900";
                CURSOR(b);
                // The next group starts where this one ended: of 25 pieces, 20 go out first and
                // the other 5 follow right after their total width.
                col += width;
            }
        }
    }
    if (dbg(b, 'D')) {
        for (int n = 1; n <= kTextLines; ++n) {
            b.znum = v.lines[static_cast<std::size_t>(n)].record;
            b.zusing = "#####";
            b.z0 = static_cast<Int>((10 + n) * 100 + 74);
            b.z2 = "00305";
            CURSOR(b);
        }
    }
    drawMoreText(b, s);
}

// Touches only areas the loaders have flagged since the last blanking, and empties the stored
// values along with the screen so that a redraw cannot bring them back.
void blankShownAreas(SharedBlock& b, SearchState& s) {
    RecordView& v = s.view;
    if (v.areaMain) {
        v.mainSubject.clear();
        showAt(b, 408, Str(40, ' '), "02300000H");
    }
    if (v.areaAlts) {
        for (Str& a : v.alternates) a.clear();
        for (int r = 5; r <= 7; ++r) showAt(b, r * 100 + 8, Str(40, ' '), "02300000H");
    }
    if (v.areaRefs) {
        for (Str& r : v.references) r.clear();
        for (int r = 5; r <= 7; ++r) showAt(b, r * 100 + 55, Str(25, ' '), "02300000H");
    }
    if (v.areaText) {
        for (int n = 1; n <= kTextLines; ++n) v.lines[static_cast<std::size_t>(n)] = TextLine{};
        // The inside of the text window only: its side lines belong to the frame.
        const int M = windowLeft(b), W = std::clamp<int>(textWidth(b), 0, 76);
        if (W > 0) {
            // The lower right corner of the area, as row and column. With M = 1 and W = 76 the
            // area runs from 1103 to 2278, that is rows 11 to 22 and columns 3 to 78.
            b.zlen = static_cast<Int>(2200 + M + W + 1);
            showAt(b, 1100 + M + 2, "", "0030000W");
        }
    }
    v.areaMain = v.areaAlts = v.areaRefs = v.areaText = false;
}

void showFoundRecord(SharedBlock& b, SearchState& s) {
    RecordView& v = s.view;
    SearchRun& r = s.run;
    v.highlighted.clear();
    if (r.title < 2) {
        // Record 1 is the file's header; 0 and below are no record. The entry is passed over.
        reportDamage(b, "Record" + numberText(r.title) + " is no text record (entry" + numberText(r.entryRecord) + " of INDEX floppy" +
                            numberText(s.files.indexFloppy) + ").");
        b.zexit2 = 0;
        return;
    }
    // The floppy number is part of the tag because the same record number occurs on different
    // floppies.
    const Str tag = recordTag(r.textFloppy, r.title);
    if (s.criteria.newMode && !passesSeenList(v.seen, tag, r.backward)) return;
    if (s.searchSeenCheck == 0 && !passesSeenList(v.searchSeen, tag, r.backward)) return;

    // Set before the loaders run, since their messages about broken chains name this floppy.
    v.textFloppy = static_cast<Int>(r.textFloppy);
    v.title = r.title;
    v.altRecord = r.alternates;
    v.nextRecord = r.title;
    v.refIndex = 1;
    v.pageLoaded = v.titleDrawn = v.titleChanged = false;
    v.altBatchStart = 0;
    v.firstAlt = r.alternates;
    v.altShown = v.altPrevious = 0;
    // The title stands in as the last text record until the first alternate batch supplies its
    // back link.
    v.lastText = r.title;
    v.lines[0] = TextLine{};
    ++v.found;
    if (v.found != v.foundShown) {
        showCount(b, 376, v.found);
        v.foundShown = v.found;
    }
    if (!b.FRAMED) {
        drawDisplayFrame(b);
        b.FRAMED = 1;
    }
    // The alternates come first: their walk finds the first reference record, which the reference
    // batch then starts from.
    loadAlternateBatch(b, s);
    v.refRecord = v.firstRef;
    v.refStarted = false;
    loadReferenceBatch(b, s);
    // loadPage appends to the tune, so the last record's lines must be gone before it runs.
    v.music.clear();
    v.tuneHeader.clear();
    loadPage(b, s);
    v.textOffered = v.moreText;
    modeWord(b, "Display ");
    if (dbg(b, 'D'))
        showAt(b, 960,
               "[K" + std::to_string(s.files.indexFloppy) + "/" + std::to_string(r.entryRecord) + "/T" +
                   std::to_string(r.textFloppy) + "]",
               "023000000");
    drawMainSubject(b, s);
    drawAlternates(b, s);
    drawReferences(b, s);
    drawTextWindow(b, s);
    actionMenu(b, s);
}

}  // namespace lume::ktx250
