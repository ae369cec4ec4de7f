// The add program's form: the main subject, a page of three alternate subjects, a page of
// three scripture references, the title and a page of twelve text lines, read one field after
// another. Enter and Down go to the next field, Up to the one before; PgDn and PgUp turn the
// page of the group the cursor is in (read from its first field); F10, or Esc in the title or
// a text line, ends the form at the save question; Esc in a subject or reference field opens
// the pick list of the index keys from what was typed, and a key chosen there fills it. A
// reference is parsed and checked as the search checks it, and asked again with the reason
// when it is wrong; a tune line is checked as the tune player reads it.
#include <algorithm>
#include <cctype>

#include "addnew/add_program.h"
#include "lib/cursor.h"
#include "lib/edit_keys.h"
#include "lib/messages.h"
#include "lib/read/index_picks.h"
#include "lib/record_formats.h"
#include "lib/scripture_refs.h"
#include "lib/text_helpers.h"
#include "lib/tune_lines.h"

namespace lume::ktx300 {
namespace {

constexpr int kFirstAlternate = 1, kFirstReference = kFirstAlternate + kSlots, kTitleField = kFirstReference + kSlots;
constexpr int kFirstLine = kTitleField + 1, kLastField = kFirstLine + kLines - 1;
// Pages the lists may have: no item holds more records than a TEXT floppy can take.
constexpr int kMaxPages = 400;

enum class Kind { Subject, Alternate, Reference, Title, Line };

Kind kindOf(int f) {
    if (f == 0) return Kind::Subject;
    if (f < kFirstReference) return Kind::Alternate;
    if (f < kTitleField) return Kind::Reference;
    return f == kTitleField ? Kind::Title : Kind::Line;
}

bool blank(const Str& s) { return s.find_first_not_of(' ') == Str::npos; }

Str& slot(std::vector<Str>& list, std::size_t i) {
    if (list.size() <= i) list.resize(i + 1);
    return list[i];
}

int textWidth(const SharedBlock& b) { return std::clamp<int>(b.TXTLEN, 1, 78); }

struct Place {
    int pos;
    int len;
};

Place placeOf(const SharedBlock& b, int f) {
    switch (kindOf(f)) {
    case Kind::Subject: return {kSubjectRow * 100 + kFieldColumn, kSubjectWidth};
    case Kind::Alternate: return {(kFirstAlternateRow + f - kFirstAlternate) * 100 + kFieldColumn, kSubjectWidth};
    case Kind::Reference: return {(kFirstReferenceRow + f - kFirstReference) * 100 + kFieldColumn, kReferenceWidth};
    case Kind::Title: return {kTitleRow * 100 + kFieldColumn, std::max(1, std::min(titleWidth(textWidth(b)), 80 - kFieldColumn))};
    case Kind::Line: return {(kFirstLineRow + f - kFirstLine) * 100 + 2, textWidth(b)};
    }
    return {0, 0};
}

// The value a field stands for in the entry.
Str& valueOf(AddState& s, int f) {
    Entry& e = s.entry;
    switch (kindOf(f)) {
    case Kind::Subject: return e.mainSubject;
    case Kind::Alternate: return slot(e.alternates, static_cast<std::size_t>(s.alternatePage * kSlots + f - kFirstAlternate));
    case Kind::Reference: {
        const std::size_t i = static_cast<std::size_t>(s.referencePage * kSlots + f - kFirstReference);
        slot(e.references, i);
        return slot(e.referenceText, i);
    }
    case Kind::Title: return e.title;
    case Kind::Line: return slot(e.lines, static_cast<std::size_t>(s.linePage * kLines + f - kFirstLine));
    }
    return e.title;
}

void label(SharedBlock& b, int row, const Str& text) { showAt(b, row * 100 + 2, PadRight(text, kFieldColumn - 3), "023"); }

void drawField(SharedBlock& b, AddState& s, int f) {
    const Place p = placeOf(b, f);
    showAt(b, p.pos, PadRight(valueOf(s, f), p.len), "023000004");
}

void drawLabels(SharedBlock& b, AddState& s) {
    label(b, kSubjectRow, "Main subject");
    label(b, kFirstAlternateRow, "Also, page " + std::to_string(s.alternatePage + 1));
    label(b, kFirstAlternateRow + 1, "");
    label(b, kFirstAlternateRow + 2, "");
    label(b, kFirstReferenceRow, "Refs, page " + std::to_string(s.referencePage + 1));
    label(b, kFirstReferenceRow + 1, "");
    label(b, kFirstReferenceRow + 2, "");
    label(b, kTitleRow, "Title");
    const Str head = " Text, page " + std::to_string(s.linePage + 1) + " ";
    showAt(b, kTextHeadRow * 100 + 1, Str(80, '\xC4'), "023");
    showAt(b, kTextHeadRow * 100 + CentreColumn(head), head, "023000004");
}

void drawScreen(SharedBlock& b, AddState& s) {
    showAt(b, 101, "", "0030000A");  // a clear screen
    Str title = "Add New Items";
    X9300(b, title);
    showAt(b, 170, "[" + TrimRight(b.GRNAM) + "]", "023000004");
    drawLabels(b, s);
    for (int f = 0; f <= kLastField; ++f) drawField(b, s, f);
}

void prompt(SharedBlock& b, int f) {
    // The keys named from the group's own key table: PgDn and PgUp are the shipped keys of
    // actions 9 and 8, F10 of action 10.
    const Str down = editKeyName(b, 9), up = editKeyName(b, 8), done = editKeyName(b, 10);
    const Str prompts[] = {
        "Type the main subject of the item",
        "Type an alternate subject; " + down + " for three more",
        "Type a scripture reference, e.g. JOHN 3:16; " + down + " for three more",
        "Type the title of the item",
        "Type the text; " + down + " and " + up + " turn the page; " + done + " when the item is complete",
    };
    const Str text = prompts[static_cast<int>(kindOf(f))].substr(0, 79);
    const Str keys = ("Enter: next field   " + editKeyName(b, 12) + ": the one before   " + editKeyName(b, 11) +
                      " then Enter: clear").substr(0, 79);
    // Both rows whole: a shorter prompt would leave the end of the longer one before it.
    showAt(b, 2401, Str(79, ' '), "02300000H");
    showAt(b, 2501, Str(79, ' '), "02300000H");
    showAt(b, 2400 + CentreColumn(keys), keys, "02300000H");
    showAt(b, 2500 + CentreColumn(text), text, "02300000H");
}

// Turns the page of the group of field f; false when there is no page that way.
bool turnPage(AddState& s, int f, int by) {
    int* page = nullptr;
    std::size_t filled = 0, per = kSlots;
    switch (kindOf(f)) {
    case Kind::Alternate:
        page = &s.alternatePage;
        filled = s.entry.alternates.size();
        break;
    case Kind::Reference:
        page = &s.referencePage;
        filled = s.entry.referenceText.size();
        break;
    case Kind::Line:
        page = &s.linePage;
        filled = s.entry.lines.size();
        per = kLines;
        break;
    default: return false;
    }
    const int to = *page + by;
    if (to < 0 || to >= kMaxPages) return false;
    // Forward only past a page that holds something, so that no list has empty pages.
    if (by > 0 && filled <= static_cast<std::size_t>(*page) * per) return false;
    *page = to;
    return true;
}

// A reference field left: the typed text parsed, checked and shown in its display form.
// False when it is wrong: the reason was shown and the field is read again.
bool takeReference(SharedBlock& b, AddState& s, int f, const Str& typed) {
    const std::size_t i = static_cast<std::size_t>(s.referencePage * kSlots + f - kFirstReference);
    Str& text = slot(s.entry.referenceText, i);
    Str& packed = slot(s.entry.references, i);
    Str t = TrimRight(typed);
    t.erase(0, std::min(t.size(), t.find_first_not_of(' ')));
    if (t.empty()) {
        text.clear();
        packed.clear();
        return true;
    }
    if (t == TrimRight(text) && !packed.empty()) return true;  // the display form, unchanged
    Str p;
    if (parseReference(b, t, p) != 0 || p.empty()) {
        text = t;
        packed.clear();
        return false;
    }
    packed = p;
    text = decodeReference(b, p);
    return true;
}

// Esc in a reference field: the pick list from the reference typed (from GENESIS when the
// field was empty); a reference chosen there fills the field.
void pickReference(SharedBlock& b, AddState& s, int f, bool emptyField) {
    const std::size_t i = static_cast<std::size_t>(s.referencePage * kSlots + f - kFirstReference);
    Str& text = slot(s.entry.referenceText, i);
    Str& packed = slot(s.entry.references, i);
    const PickAnswer a = read::pickList(b, s.picks, true, emptyField ? Str() : text, packed, emptyField);
    if (a.chosen && !a.packed.empty()) {
        packed = a.packed;
        text = decodeReference(b, a.packed);
    }
    drawField(b, s, f);
}

}  // namespace

Str tuneLineProblem(const std::vector<Str>& lines, std::size_t at) {
    if (at >= lines.size()) return "";
    // Checked as the item will be saved: without the blank lines before its first line.
    std::size_t first = 0;
    while (first < at && blank(lines[first])) ++first;
    const std::vector<Str> saved(lines.begin() + static_cast<std::ptrdiff_t>(first),
                                 lines.begin() + static_cast<std::ptrdiff_t>(at) + 1);
    const TuneProblem p = tuneProblem(saved);
    if (p.ok() || first + p.line != at) return "";
    Str why = p.reason;
    why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
    return why + ".";
}

store::NewItem newItemOf(const Entry& e) {
    store::NewItem it;
    it.mainSubject = TrimRight(e.mainSubject);
    it.title = TrimRight(e.title);
    for (const Str& a : e.alternates)
        if (!blank(a)) it.alternates.push_back(TrimRight(a));
    for (const Str& r : e.references)
        if (!r.empty()) it.references.push_back(r);
    std::size_t first = 0, last = e.lines.size();
    while (last > 0 && blank(e.lines[last - 1])) --last;
    while (first < last && blank(e.lines[first])) ++first;
    for (std::size_t i = first; i < last; ++i) it.lines.push_back(TrimRight(e.lines[i]));
    return it;
}

Step form(SharedBlock& b, AddState& s) {
    drawScreen(b, s);
    for (;;) {
        const int f = std::clamp(s.field, 0, kLastField);
        const Kind kind = kindOf(f);
        const Place p = placeOf(b, f);
        prompt(b, f);
        const bool capitals = kind == Kind::Subject || kind == Kind::Alternate || kind == Kind::Reference;
        readAt(b, p.pos, PadRight(valueOf(s, f), p.len), p.len, capitals ? "C030000001" : "103");
        const Int code = b.zexit;
        const bool esc = b.zesc == 1;
        const Str typed = fieldValue(b, p.len);  // a field the user emptied gives nothing
        if (kind == Kind::Reference) {
            const bool emptyField = esc && blank(typed);
            if (!takeReference(b, s, f, emptyField ? Str() : typed)) {
                drawField(b, s, f);
                continue;  // asked again: the reason was shown
            }
            if (esc) {
                pickReference(b, s, f, emptyField);
                continue;
            }
        } else if (esc && (kind == Kind::Subject || kind == Kind::Alternate)) {
            const PickAnswer a = read::pickList(b, s.picks, false, TrimRight(typed), "", false);
            valueOf(s, f) = a.chosen ? a.text : TrimRight(typed);
            drawField(b, s, f);
            continue;
        } else {
            valueOf(s, f) = TrimRight(typed);
        }
        if (kind == Kind::Line) {
            const std::size_t at = static_cast<std::size_t>(s.linePage * kLines + f - kFirstLine);
            if (Str why = tuneLineProblem(s.entry.lines, at); !why.empty()) {
                showMessageBoxes(b, why);
                continue;  // asked again
            }
        }
        drawField(b, s, f);
        if (esc || code == 5) return Step::Save;
        switch (code) {
        case 2: s.field = f == 0 ? kLastField : f - 1; break;
        case 1:
        case 4:
            if (turnPage(s, f, code == 4 ? 1 : -1)) {
                // The new page is read from its first field.
                s.field = kind == Kind::Alternate ? kFirstAlternate : kind == Kind::Reference ? kFirstReference : kFirstLine;
                drawLabels(b, s);
                for (int g = 0; g <= kLastField; ++g) drawField(b, s, g);
            }
            break;
        default:
            if (f == kLastField && code == 0) {
                // Enter on the last line: the next page of text.
                if (turnPage(s, f, 1)) {
                    s.field = kFirstLine;
                    drawLabels(b, s);
                    for (int g = kFirstLine; g <= kLastField; ++g) drawField(b, s, g);
                }
            } else {
                s.field = f == kLastField ? 0 : f + 1;
            }
            break;
        }
    }
}

}  // namespace lume::ktx300
