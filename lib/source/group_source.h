// A File Group as its author writes it: one plain-text source file holding the group
// description ([group]) and the items ([item] ... [end]). docs/builder.md describes the
// format for users. Reading a source only checks its form (sections, keys, numbers); what the
// values must satisfy against the group's widths is checked when the group is planned.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/block.h"

namespace lume::lumebuild {

// What is wrong with a source, and where. The reason is CP437 like the values it quotes.
struct SourceError {
    std::string file;
    int line = 0;  // 0: the file as a whole
    Str reason;
    int column = 0;  // of the character at fault, counted in characters from 1; 0: none
};
// "lore.txt:120: reason" ("lore.txt:120:7: reason" with a column), in UTF-8 for the terminal.
std::string describe(const SourceError& e);

// The faults a build reports of one source at most; after them one line says there are more.
inline constexpr std::size_t kMaxReportedFaults = 50;

// Every fault of a source, in the order found, at most kMaxReportedFaults of them and then
// one that says more were left unreported.
struct SourceErrors {
    std::vector<SourceError> list;
    bool full() const { return list.size() > kMaxReportedFaults; }
    // Adds a fault; false once the list is full (the last entry then says so).
    bool add(SourceError e);
    // The faults of several passes over the source (its reading, the checks of its items) in
    // the order of the file; a fault of the file as a whole first, the one that says more
    // follow last.
    void inFileOrder();
};

// A value of the source with the line it came from. Texts are CP437, converted from UTF-8.
struct Located {
    Str text;
    int line = 0;
};

struct GroupDescription {
    int line = 0;  // of [group]
    Located abbreviation, name;
    int K = 17, W = 60, X = 40;
    char drive = 'C';
    bool colour = true;
    Str printFormat = "C";  // "C" continuous, "3" cards
    int printWidth = 60;
    Str printFile = "PRINT.TXT";
    Str printer = "1";
    bool newMode = false, seenPerSearch = false, floppyGrouping = false;
    bool escStopsSearch = true, showMusic = false, printerReady = false;
    int octave = 0;  // 0: the tune's own octave
    double textCapacity = 1457664, indexCapacity = 1457664;
    int itemsPerTextFloppy = 0;  // 0: every item without a floppy of its own on floppy 1
    std::vector<Located> indexBreaks;           // subject texts
    std::vector<Located> indexBreakReferences;  // typed references
    int keyWidthLine = 0, textWidthLine = 0, extWidthLine = 0;  // 0: not given
    // The items are as a group's files held them (lumen export, the recycle file): a title may
    // be empty or as wide as the text, a subject as long as its continuation records, and the
    // blank lines around a text are part of it. A source written by hand has the checks of the
    // programs' edit fields.
    bool asStored = false;
};

struct SourceItem {
    int line = 0;  // of [item]
    Located title, subject;
    std::vector<Located> alternates;
    std::vector<Located> references;  // typed, one each
    int floppy = 0;                   // 0: by the group's spread
    int floppyLine = 0;
    std::vector<Located> body;        // text and music lines, trailing blanks removed
    int endLine = 0;
    bool faulty = false;  // a line of it was refused by the reading: not checked further
};

struct GroupSource {
    std::string file;
    GroupDescription group;
    std::vector<SourceItem> items;
    bool groupFaulty = false;  // a line of the group description was refused by the reading
};

// A source read a line at a time, as readGroupSource reads it: a large source need not be held
// whole. line() takes each line without its LF; last() the text after the last LF (all of a
// source without one) and ends the reading: true when no fault was found.
class SourceLineReader {
public:
    SourceLineReader(const std::string& file, GroupSource& out, SourceErrors& errors);
    ~SourceLineReader();
    void line(std::string_view raw);
    bool last(std::string_view rest);
    bool full() const;
    // Each item, as its [end] is read, handed to `take` rather than kept in the source's items
    // (a faulty one too, marked so): a large source is planned and written as it is read. The
    // group description is whole when the first item is handed over.
    void onItem(std::function<void(SourceItem&)> take);

private:
    class Reader;
    std::unique_ptr<Reader> reader_;
    const std::string& file_;
    SourceErrors& errors_;
    GroupSource& out_;
    std::size_t before_ = 0;
    int n_ = 0;
    bool ended_ = false;
};

// Reads the source text (UTF-8, LF or CR LF line ends). false with the first fault in err.
bool readGroupSource(const std::string& file, std::string_view text, GroupSource& out, SourceError& err);
// The same, going on after a faulty line so that every fault is reported in one run.
bool readGroupSource(const std::string& file, std::string_view text, GroupSource& out, SourceErrors& errors);

}  // namespace lume::lumebuild
