// A source checked against its group's widths and turned into what the files will hold:
// subjects in capitals, references packed, each item on its TEXT floppy, the index breaks as
// keys. Everything a file format or the programs' screens require of a value is checked here,
// so that writing cannot fail on the content.
#pragma once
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

bool planGroup(GroupSource& source, ReferenceParser& references, GroupPlan& out, SourceError& err);
// The items of `source` are emptied as they are planned.
// The same, reporting every fault of the source (up to kMaxReportedFaults).
bool planGroup(GroupSource& source, ReferenceParser& references, GroupPlan& out, SourceErrors& errors);

// The group's file names begin with its abbreviation ("SONGTEXT.001"); the default group's
// with XR.
Str groupFileName(const GroupPlan& plan, const Str& kind);

}  // namespace lume::lumebuild
