// The edit form of Modify and Extend: the alternate subjects, the scripture references, the
// title and the text lines of the record on screen, read one field after another with the
// keys that move between them, Esc opening the pick list in a subject or reference field.
#include <algorithm>

#include "lib/cursor.h"
#include "lib/edit_keys.h"
#include "lib/floppy_select.h"
#include "lib/lowlevel.h"
#include "lib/messages.h"
#include "lib/read/index_picks.h"
#include "lib/record_io.h"
#include "lib/scripture_refs.h"
#include "lib/text_helpers.h"
#include "search/search_program.h"

namespace lume::ktx250 {
namespace {

// The fields in the order Modify runs them: three alternate subjects, three references, the
// title, twelve text lines.
constexpr int kFirstReference = kAlternateLines;                 // 3
constexpr int kTitleField = kFirstReference + kReferenceLines;   // 6
constexpr int kFirstLine = kTitleField + 1;                      // 7
constexpr int kLastField = kFirstLine + kTextLines - 1;          // 18

enum class Kind { Alternate, Reference, Title, Line };

Kind kindOf(int field) {
    if (field < kFirstReference) return Kind::Alternate;
    if (field < kTitleField) return Kind::Reference;
    if (field == kTitleField) return Kind::Title;
    return Kind::Line;
}

bool allBlank(const Str& t) { return t.find_first_not_of(' ') == Str::npos; }

Str trimBoth(const Str& t) {
    Str out = TrimRight(t);
    out.erase(0, std::min(out.size(), out.find_first_not_of(' ')));
    return out;
}

// The title as the field offers it: without its brackets, empty for "Information".
Str titleDefault(const Str& stored) {
    const Str t = trimBoth(stored);
    return t == "Information" ? Str() : t;
}

void drawTitleLine(SharedBlock& b, const Str& title) {
    const Str t = trimBoth(title);
    drawSeparator(b, "[" + (t.empty() ? Str("Information") : t) + "]");
}

void blankTitleRow(SharedBlock& b) {
    showAt(b, 901, Str(40, ' '), "02300000H");
    showAt(b, 941, Str(40, ' '), "02300000H");
}

// Empties one group of the record view and blanks its place on the screen, through the
// blank helper of the criteria entry; the other areas keep their marks.
void emptyGroup(SharedBlock& b, SearchState& s, FormGroup group) {
    RecordView& v = s.view;
    const bool main = v.areaMain, alts = v.areaAlts, refs = v.areaRefs, text = v.areaText;
    v.areaMain = false;
    v.areaAlts = group == FormGroup::Alternates;
    v.areaRefs = group == FormGroup::References;
    v.areaText = group == FormGroup::Text;
    blankShownAreas(b, s);
    v.areaMain = main;
    v.areaAlts = alts || group == FormGroup::Alternates;
    v.areaRefs = refs || group == FormGroup::References;
    v.areaText = text || group == FormGroup::Text;
}

// What the keys do in a field of the form, on the two message rows, named from the group's own
// key table: Down and Up are the shipped keys of actions 7 and 12, PgDn of 9, Ctrl-Y of 11.
void keyHelp(SharedBlock& b, Kind kind, bool extend) {
    const Str pgdn = editKeyName(b, 9);
    const Str keys = "Enter: next field   " + editKeyName(b, 7) + ", " + editKeyName(b, 12) +
                     ": move, keeping the old   " + editKeyName(b, 11) + " then Enter: clear";
    Str more;
    switch (kind) {
    case Kind::Alternate:
        more = pgdn + (extend ? ": done" : ": on to the references") + "   Esc: the list of subjects";
        break;
    case Kind::Reference:
        more = pgdn + (extend ? ": done" : ": on to the text") + "   Esc: the list of references";
        break;
    case Kind::Title: more = pgdn + ": done   Esc: the title as it was, on to the text"; break;
    case Kind::Line:
        more = extend ? pgdn + ": done   Esc: back, nothing added" : pgdn + " or Esc: done";
        break;
    }
    ClearMessageLines(b);
    for (const auto& [row, text] : {std::pair{24, keys.substr(0, 80)}, std::pair{25, more.substr(0, 80)}})
        showAt(b, row * 100 + CentreColumn(text), text, "02300000H");
}

struct Form {
    SharedBlock& b;
    SearchState& s;
    bool extend;
    int first, last;
    // What each field offers when it is next read; for a reference also the packed value
    // that offer stands for, so that a display form is not parsed again.
    std::array<Str, kLastField + 1> offered{};
    std::array<Str, kFirstLine> offeredPacked{};

    static constexpr int kAgain = -1;

    int position(int field) const {
        const int M = windowLeft(b);
        switch (kindOf(field)) {
        case Kind::Alternate: return (5 + field) * 100 + 8;
        case Kind::Reference: return (5 + field - kFirstReference) * 100 + 55;
        case Kind::Title: return 908;
        case Kind::Line: return (11 + field - kFirstLine) * 100 + M + 2;
        }
        return 0;
    }
    int length(int field) const {
        switch (kindOf(field)) {
        case Kind::Alternate: return 40;
        case Kind::Reference: return 25;
        // From column 8 to the screen's edge at most: the widest text would take it past.
        case Kind::Title: return std::clamp(titleWidth(textWidth(b)), 1, 80 - 8 + 1);
        case Kind::Line: return std::max(1, textWidth(b));
        }
        return 1;
    }

    void offerReference(int field, const Str& packed) {
        offeredPacked[static_cast<std::size_t>(field)] = packed;
        offered[static_cast<std::size_t>(field)] = packed.empty() ? Str() : decodeReference(b, packed);
    }

    void start() {
        RecordView& v = s.view;
        for (int i = 0; i < kAlternateLines; ++i) offered[static_cast<std::size_t>(i)] = v.alternates[static_cast<std::size_t>(i + 1)];
        for (int i = 0; i < kReferenceLines; ++i)
            offerReference(kFirstReference + i, v.references[static_cast<std::size_t>(i + 1)]);
        offered[kTitleField] = titleDefault(v.lines[0].text);
        for (int n = 1; n <= kTextLines; ++n) offered[static_cast<std::size_t>(kFirstLine + n - 1)] = v.lines[static_cast<std::size_t>(n)].text;
    }

    // Where the form goes after the field, going on.
    int next(int field) const {
        if (field == last) return extend || field == kLastField ? -2 : field + 1;
        return field + 1;
    }

    void redraw(int field, const Str& text) {
        showAt(b, position(field), PadRight(text, length(field)), "023");
    }

    // One field read and acted on: the next field, kAgain, or a negative end (-2 - code).
    int step(int field, FormEnd& end) {
        RecordView& v = s.view;
        const Kind kind = kindOf(field);
        const std::size_t f = static_cast<std::size_t>(field);
        modeWord(b, extend ? "Extend  " : "Modify  ");
        keyHelp(b, kind, extend);
        if (kind == Kind::Title) {
            drawSeparator(b, "[Information]");
            showAt(b, 901, "Title:" + Str(34, ' '), "02300000H");
            showAt(b, 941, Str(40, ' '), "02300000H");
            showAt(b, 908, offered[f], "023");
        }
        const Str shown = kind == Kind::Reference ? PadRight(offered[f], 25) : offered[f];
        readAt(b, position(field), shown, length(field), kind == Kind::Alternate || kind == Kind::Reference ? "C030000001" : "103");
        const Int code = b.zexit;
        const bool esc = b.zesc == 1;
        // A field the user emptied gives nothing, not its old value: so a subject, a reference
        // or a line is removed by clearing it.
        const Str typed = fieldValue(b, length(field));

        auto endWith = [&](Int c) {
            end.code = c;
            return -2;
        };
        if (kind == Kind::Title) {
            // An item keeps a title (the add program saves none without one, and a source
            // with an empty title cannot be built again): a title left blank stays as it was.
            if (code == 0 && !esc && !allBlank(typed)) {
                // A title longer than the field comes back cut when nothing was typed over it.
                const Str& before = offered[f];
                const std::size_t len = static_cast<std::size_t>(length(field));
                const Str value = before.size() > len && typed == TrimRight(before.substr(0, len)) ? before : typed;
                v.titleChanged = v.titleChanged || value != offered[f];
                v.lines[0].text = value;
                offered[f] = titleDefault(value);
                noteChanges(s, false, false, true);
            }
            blankTitleRow(b);
            drawTitleLine(b, v.lines[0].text);
            if (code == 0 || code == 3) return kFirstLine;
            if (code == 2) return kTitleField - 1;
            if (code == 4 || code == 1 || code == 5) return endWith(code);
            return kAgain;
        }
        if (code == 1 || code == 5) return endWith(code);
        if (code == 3) return next(field);
        // Back from the first field of the form ends it; Modify goes back from the first
        // reference to the subjects and from line 1 to the title.
        if (code == 2) return field != first ? field - 1 : endWith(2);
        if (code == 4) {
            if (extend || kind == Kind::Line) return endWith(4);
            return kind == Kind::Alternate ? kFirstReference : kTitleField;
        }
        if (code != 0) return kAgain;  // the scroll codes mean nothing here

        switch (kind) {
        case Kind::Alternate: {
            if (esc) {
                PickAnswer a = read::pickList(b, s.files, false, typed, "", false);
                offered[f] = a.text;
                return kAgain;
            }
            // A subject longer than the field comes back cut when nothing was typed over it.
            const Str& before = offered[f];
            Str value = before.size() > 40 && typed == TrimRight(before.substr(0, 40)) ? before : typed;
            if (allBlank(value)) value.clear();
            v.alternates[f + 1] = value;
            offered[f] = value;
            redraw(field, value);
            noteChanges(s, true, false, false);
            return next(field);
        }
        case Kind::Reference: {
            const std::size_t i = f - kFirstReference + 1;
            Str text = allBlank(typed) ? Str() : typed;
            bool emptyField = false;
            if (text.empty() && esc) {
                text = "GENESIS";
                emptyField = true;
            }
            const Str previous = v.references[i];
            if (text.empty()) {
                v.references[i].clear();
                offerReference(field, "");
            } else if (!offeredPacked[f].empty() && TrimRight(text) == TrimRight(offered[f])) {
                // The display form it offered, back as it was: the reference stands. Parsed
                // again, a chapter of SONG OF SOLOMON would read as bad syntax.
                v.references[i] = offeredPacked[f];
            } else {
                UPS(text);  // the offered text was not typed, so its letters may be small
                Str packed;
                if (parseReference(b, text, packed) != 0 || packed.empty()) {
                    offered[f] = text;
                    offeredPacked[f].clear();
                    return kAgain;
                }
                v.references[i] = packed;
                offerReference(field, packed);
            }
            redraw(field, offered[f]);
            if (esc) {
                PickAnswer a = read::pickList(b, s.files, true, emptyField ? Str() : offered[f], v.references[i], emptyField);
                if (a.chosen) {
                    offered[f] = a.text;
                    offeredPacked[f] = a.packed;
                } else if (emptyField) {
                    v.references[i] = previous;
                    offerReference(field, previous);
                    redraw(field, offered[f]);
                }
                noteChanges(s, false, true, false);
                return kAgain;
            }
            noteChanges(s, false, true, false);
            return next(field);
        }
        case Kind::Line: {
            if (esc) {
                end.esc = true;
                return endWith(0);
            }
            v.lines[f - kFirstLine + 1].text = typed;
            offered[f] = typed;
            redraw(field, typed);
            noteChanges(s, false, false, true);
            return next(field);
        }
        case Kind::Title: break;
        }
        return kAgain;
    }
};

}  // namespace

bool onFirstPage(SharedBlock& b, const RecordView& v) {
    if (v.lines[1].record <= 0) return true;
    Int r = v.lines[0].forward;
    for (int step = 0; step <= kMusicLimit && r > 0; ++step) {
        if (r == v.lines[1].record) return true;
        if (!readTextRecord(b, r, 1001.0f) || !isMusicLine(recordValues().text.record.text)) return false;
        r = recordValues().text.record.forward;
    }
    return false;
}

Int indexFloppyOf(SharedBlock& b, const Str& key) {
    Int floppy = 0, next = 0;
    Str low, high;
    selectIndexFloppy(b, key, floppy, low, high, next);
    return floppy;
}

void noteChanges(SearchState& s, bool alternates, bool references, bool text) {
    const RecordView& v = s.view;
    store::ItemEdit& e = s.edit;
    if (alternates) {
        e.alternatesChanged = false;
        for (std::size_t i = 1; i <= kAlternateLines; ++i) {
            const bool differs = v.alternates[i] != e.alternatesBefore[i];
            e.alternatesChanged = e.alternatesChanged || differs;
            e.alternateCleared[i] = differs && allBlank(v.alternates[i]);
        }
    }
    if (references) {
        e.referencesChanged = false;
        for (std::size_t i = 1; i <= kReferenceLines; ++i) {
            const bool differs = v.references[i] != e.referencesBefore[i];
            e.referencesChanged = e.referencesChanged || differs;
            e.referenceCleared[i] = differs && allBlank(v.references[i]);
        }
    }
    if (text) {
        e.textChanged = trimBoth(v.lines[0].text) != trimBoth(e.linesBefore[0]);
        for (std::size_t n = 1; n <= kTextLines; ++n)
            e.textChanged = e.textChanged || v.lines[n].text != e.linesBefore[n];
    }
}

FormEnd editForm(SharedBlock& b, SearchState& s, FormGroup group, bool titleOffered) {
    Form form{b, s, s.edit.operation == store::EditOperation::Extend, 0, kLastField, {}, {}};
    if (form.extend) {
        emptyGroup(b, s, group);
        if (group == FormGroup::References) form.first = kFirstReference;
        if (group == FormGroup::Text) form.first = kFirstLine;
        form.last = group == FormGroup::Alternates ? kFirstReference - 1
                    : group == FormGroup::References ? kTitleField - 1
                                                     : kLastField;
    }
    form.start();
    // The flags of the groups the form edits start clear; every value taken sets them again
    // by comparing all the group's values with those before editing, so that a value taken
    // in an earlier pass, or chosen from a pick list, still counts.
    s.edit.alternatesChanged = s.edit.referencesChanged = s.edit.textChanged = false;
    const bool alts = !form.extend || group == FormGroup::Alternates;
    const bool refs = !form.extend || group == FormGroup::References;
    const bool text = !form.extend || group == FormGroup::Text;
    FormEnd end;
    int field = form.first;
    // Every key ends a read, and the keys are the user's: the form ends only by them.
    for (;;) {
        const int to = form.step(field, end);
        if (to == Form::kAgain) continue;
        if (to < 0) break;
        // Without the title its place leads to line 1, from either side.
        field = to == kTitleField && !titleOffered ? kFirstLine : to;
    }
    noteChanges(s, alts, refs, text);
    return end;
}

}  // namespace lume::ktx250
