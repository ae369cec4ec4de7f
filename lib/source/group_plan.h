// A source checked against its group's widths and turned into what the files will hold:
// subjects in capitals, references packed, each item on its TEXT floppy, the index breaks as
// keys. Everything a file format or the programs' screens require of a value is checked here,
// so that writing cannot fail on the content.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "lib/source/group_source.h"
#include "lib/source/reference_parser.h"

namespace lume::lumebuild {

// The widths of the programs' subject fields and of the main-subject line of the display.
inline constexpr int kSubjectLength = 40;

struct PlannedItem {
    int line = 0;  // of [item]
    int floppy = 1;
    Str title;
    Str subject;                  // capitals
    std::vector<Str> alternates;  // capitals
    std::vector<Str> references;  // packed, 5 bytes each
    std::vector<Str> music;       // each with its marker "~"
    std::vector<Str> lines;       // text lines, after the music
};

// Where an INDEX floppy after the first begins: its lowest key text (K characters).
struct IndexBreak {
    Str key;
    int line = 0;
};

struct GroupPlan {
    std::string file;
    GroupDescription group;
    std::vector<PlannedItem> items;
    std::vector<IndexBreak> breaks;  // ascending
};

// A group planned an item at a time, as its source is read: its breaks when the planner is
// made, each item as it is given, and at the end the check that it has any. Every fault goes
// to `errors`.
class GroupPlanner {
public:
    GroupPlanner(const std::string& file, const GroupDescription& group, ReferenceParser& references,
                 SourceErrors& errors);
    ~GroupPlanner();
    GroupPlanner(const GroupPlanner&) = delete;
    GroupPlanner& operator=(const GroupPlanner&) = delete;
    // The plan so far without its items: the file, the group, the breaks.
    GroupPlan& plan() { return plan_; }
    // The next item of the source, a faulty one too (it is counted in the spread over the TEXT
    // floppies, and passed over). False when it is faulty or a fault of it was reported; `out`
    // is not to be used then. The item's text lines are moved into `out`: `s` is spent.
    bool item(SourceItem& s, PlannedItem& out);
    // True when no fault was reported since the planner was made.
    bool end();

private:
    class Planner;
    GroupPlan plan_;
    std::unique_ptr<Planner> planner_;
};

bool planGroup(GroupSource& source, ReferenceParser& references, GroupPlan& out, SourceError& err);
// The items of `source` are emptied as they are planned.
// The same, reporting every fault of the source (up to kMaxReportedFaults).
bool planGroup(GroupSource& source, ReferenceParser& references, GroupPlan& out, SourceErrors& errors);

// The group's file names begin with its abbreviation ("SONGTEXT.001"); the default group's
// with XR.
Str groupFileName(const GroupPlan& plan, const Str& kind);

}  // namespace lume::lumebuild
