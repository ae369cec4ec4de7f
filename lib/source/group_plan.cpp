#include "lib/source/group_plan.h"

#include <algorithm>

#include "lib/lowlevel.h"
#include "lib/record_formats.h"
#include "lib/tune_lines.h"

namespace lume::lumebuild {
namespace {

Str n(long long v) { return std::to_string(v); }

Str upper(Str s) {
    UPS(s);
    return s;
}

}  // namespace

class GroupPlanner::Planner {
public:
    Planner(const std::string& file, const GroupDescription& group, ReferenceParser& r, GroupPlan& out,
            SourceErrors& errors)
        : refs_(r), out_(out), errors_(errors), before_(errors.list.size()) {
        out_ = {};
        out_.file = file;
        out_.group = group;
        breaks();
    }

    // Every item is planned, whatever the faults of those before it, so that one run reports
    // them all; a faulty one (its fault reported already) takes its place in the spread.
    bool item(SourceItem& s, PlannedItem& item) {
        const std::size_t position = position_++;
        if (s.faulty) return false;
        item = {};
        return plan(s, position, item);
    }

    bool end() {
        if (position_ == 0) fail(out_.group.line, "the group has no items");
        return errors_.list.size() == before_;
    }

private:
    bool fail(int line, Str reason) {
        errors_.add({out_.file, line, std::move(reason)});
        return false;
    }

    int K() const { return out_.group.K; }
    int W() const { return out_.group.W; }

    bool breaks() {
        bool sound = true;
        for (const Located& b : out_.group.indexBreaks) {
            if (Str why = subjectProblem(b.text); !why.empty()) sound = fail(b.line, "index-break: " + why);
            else out_.breaks.push_back({subjectKeyText(b.text, K()), b.line});
        }
        for (const Located& b : out_.group.indexBreakReferences) {
            Str packed;
            std::string why;
            if (!refs_.parse(b.text, packed, why)) sound = fail(b.line, "index-break-reference " + b.text + ": " + why);
            else out_.breaks.push_back({referenceKeyText(packed, K()), b.line});
        }
        std::stable_sort(out_.breaks.begin(), out_.breaks.end(),
                         [](const IndexBreak& a, const IndexBreak& b) { return a.key < b.key; });
        for (std::size_t i = 1; i < out_.breaks.size(); ++i)
            if (out_.breaks[i].key == out_.breaks[i - 1].key)
                sound = fail(out_.breaks[i].line, "this index break names the same first " + n(K()) +
                                                      " characters of a key as the one at line " +
                                                      n(out_.breaks[i - 1].line));
        return sound;
    }

    // What a subject must be for the index and the screens, or "".
    // A subject as stored may be as long as its continuation records make it.
    static Str subjectProblem(const Str& s, bool asStored = false) {
        if (s.empty()) return "an empty subject";
        if (!asStored && s.size() > static_cast<std::size_t>(kSubjectLength))
            return "the subject is " + n(static_cast<long long>(s.size())) + " characters; the subject fields take " +
                   n(kSubjectLength);
        auto first = static_cast<unsigned char>(s[0]);
        // Keys beginning above 127 are scripture references in the index.
        if (first <= 32 || first > 126) return "a subject begins with a letter, digit or sign of plain ASCII";
        return "";
    }

    bool text(const Located& v, const char* what, std::size_t limit) {
        if (v.text.size() > limit)
            return fail(v.line, Str(what) + " is " + n(static_cast<long long>(v.text.size())) +
                                    " characters; the group's text-width allows " + n(static_cast<long long>(limit)));
        return true;
    }

    // Every fault of the item is reported, not only its first: a value refused is passed over
    // and the checks go on with the next.
    bool plan(SourceItem& s, std::size_t position, PlannedItem& item) {
        item.line = s.line;
        bool sound = true;
        auto fault = [&](int line, Str reason) { sound = fail(line, std::move(reason)); };

        const bool stored = out_.group.asStored;
        if (s.title.line == 0 || (s.title.text.empty() && !stored)) fault(s.line, "the item has no title (title = ...)");
        // The edit form's title field is W - 4 wide; a longer title would be cut when modified.
        // An item as stored keeps the title its record holds, which is W wide.
        else if (!text(s.title, "the title", static_cast<std::size_t>(stored ? W() : W() - 4))) sound = false;
        item.title = s.title.text;

        std::vector<std::pair<Str, int>> seen;
        if (s.subject.line == 0) {
            fault(s.line, "the item has no main subject (subject = ...)");
        } else if (Str why = subjectProblem(s.subject.text, stored); !why.empty()) {
            fault(s.subject.line, why);
        } else {
            // An item as stored keeps its subjects' letters as its records held them; its
            // index keys are in capitals all the same.
            item.subject = stored ? s.subject.text : upper(s.subject.text);
            seen.push_back({upper(s.subject.text), s.subject.line});
        }

        for (const Located& a : s.alternates) {
            if (Str why = subjectProblem(a.text, stored); !why.empty()) {
                fault(a.line, why);
                continue;
            }
            Str caps = upper(a.text);
            const auto given = std::find_if(seen.begin(), seen.end(), [&](const auto& o) { return o.first == caps; });
            if (given != seen.end()) {
                fault(a.line, "the subject " + caps + " is given already at line " + n(given->second));
                continue;
            }
            seen.push_back({caps, a.line});
            item.alternates.push_back(stored ? a.text : caps);
        }

        std::vector<std::pair<Str, int>> packedSeen;
        for (const Located& r : s.references) {
            Str packed;
            std::string why;
            if (!refs_.parse(r.text, packed, why)) {
                fault(r.line, "reference " + r.text + ": " + why);
                continue;
            }
            const auto given =
                std::find_if(packedSeen.begin(), packedSeen.end(), [&](const auto& o) { return o.first == packed; });
            if (given != packedSeen.end()) {
                fault(r.line, "the reference " + refs_.display(packed) + " is given already at line " + n(given->second));
                continue;
            }
            packedSeen.push_back({packed, r.line});
            item.references.push_back(packed);
        }

        if (s.floppy) {
            item.floppy = s.floppy;
        } else {
            const int per = out_.group.itemsPerTextFloppy;
            const long long f = per > 0 ? static_cast<long long>(position) / per + 1 : 1;
            if (f > 255)
                fault(s.line, "items-per-text-floppy puts this item on TEXT floppy " + n(f) + "; there are at most 255");
            else
                item.floppy = static_cast<int>(f);
        }

        // The lines move into the plan; the tune rules see them all, in their order, when there
        // is a tune among them (lines without one break none of its rules).
        const bool tune = std::any_of(s.body.begin(), s.body.end(), [](const Located& l) { return isTuneLine(l.text); });
        std::vector<Str> body;
        item.lines.reserve(s.body.size());
        for (Located& l : s.body) {
            const bool music = isTuneLine(l.text);
            if (!text(l, music ? "the music line" : "the text line", static_cast<std::size_t>(W()))) sound = false;
            if (tune) body.push_back(l.text);
            // An item as stored keeps its lines in their order, a tune among the text too, and
            // its tune as it was: the tune rules are those of a tune written afresh.
            (music && !stored ? item.music : item.lines).push_back(std::move(l.text));
        }
        if (tune)
            if (const TuneProblem p = tuneProblem(body); !p.ok() && !stored) fault(s.body[p.line].line, p.reason);
        return sound;
    }

    ReferenceParser& refs_;
    GroupPlan& out_;
    SourceErrors& errors_;
    std::size_t before_;
    std::size_t position_ = 0;
};

GroupPlanner::GroupPlanner(const std::string& file, const GroupDescription& group, ReferenceParser& references,
                           SourceErrors& errors)
    : planner_(std::make_unique<Planner>(file, group, references, plan_, errors)) {}

GroupPlanner::~GroupPlanner() = default;

bool GroupPlanner::item(SourceItem& s, PlannedItem& out) { return planner_->item(s, out); }

bool GroupPlanner::end() { return planner_->end(); }

bool planGroup(GroupSource& source, ReferenceParser& references, GroupPlan& out, SourceErrors& errors) {
    GroupPlanner planner(source.file, source.group, references, errors);
    std::vector<PlannedItem> items;
    for (std::size_t i = 0; i < source.items.size() && !errors.full(); ++i) {
        PlannedItem item;
        if (planner.item(source.items[i], item)) items.push_back(std::move(item));
        // Planned: the item's source is not needed again, and a large group is not held twice.
        source.items[i] = SourceItem{};
    }
    const bool sound = planner.end();
    out = std::move(planner.plan());
    out.items = std::move(items);
    return sound;
}

bool planGroup(GroupSource& source, ReferenceParser& references, GroupPlan& out, SourceError& err) {
    SourceErrors errors;
    if (planGroup(source, references, out, errors)) return true;
    err = errors.list.front();
    return false;
}

Str groupFileName(const GroupPlan& plan, const Str& kind) { return plan.group.abbreviation.text + kind; }

}  // namespace lume::lumebuild
