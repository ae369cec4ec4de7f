// The search program KTX250: start-up and the search screen, the criteria entry, the index
// search, the key pick list, the data files of the INDEX and TEXT floppies, the record
// display with its menus, and the hand-over to the next program.
//
// The program is a loop over steps; each returns the next one, so that a session of a
// thousand searches uses no more stack than the first. The state that lives between steps is
// one SearchState; everything shared with the library and the other programs is in the
// shared parameter block.
#pragma once
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/block.h"
#include "lib/menubar.h"
#include "lib/read/index_floppy.h"
#include "lib/read/index_walk.h"
#include "lib/record_formats.h"
#include "lib/store/item_edits.h"
#include "lib/verses/verse_text.h"
#include "platform/files/folder_names.h"
#include "search/print.h"
#include "search/tune_player.h"

namespace lume::ktx250 {

// ---------------------------------------------------------------- fixed settings

inline constexpr int kAlternateLines = 3;   // alternate subjects shown at once
inline constexpr int kReferenceLines = 3;   // scripture references shown at once
inline constexpr int kTextLines = 12;       // rows of the text window
inline constexpr int kMusicLimit = 20;      // a tune holds one line fewer than this

// File numbers of the data files.

// The program's constant list of the data files it needs from the file-parameter table.
inline constexpr const char* kWantedFiles[] = {"XRKEYS", "XRKEXT", "XRTEXT", "XRCDKY"};

inline const Str kReturnKey = "\x11\xC4\xC4\xD9";  // the return-key glyph of the prompts

// ---------------------------------------------------------------- state

enum class Step {
    StartUp,
    Entry,       // set-up of a new criteria entry
    Subject,
    Scripture,
    TextWord,
    AllNew,
    Search,      // search start: criteria shown, range bounded
    Scan,        // the main loop over the entries of the range
    Display,     // a record on screen with its menus
    HandOver,
    End,
};

struct Criteria {
    Str subject;        // as typed, upper case, "" = none; may end in a blank
    Str reference;      // packed, "" = none
    Str referenceShown; // its display form
    Str referenceField; // what the scripture field offers next: the display form, or a
                        // rejected text to correct
    Str word;           // as typed, "" = none; may end in a blank
    bool newMode = false;
};

using DeferredFloppy = read::DeferredFloppy;

// The walk's state and what the screen keeps beside it.
struct SearchRun : read::WalkState {
    int lastToGo = -1;      // examined count at the last ToGo update
    bool prepared = false;  // the search screen prepared since the last record was shown
};

struct TextLine {
    Str text;
    Int record = 0, back = 0, forward = 0;
};

// The record on screen.
struct RecordView {
    Int textFloppy = 0;
    Int title = 0;
    Int altRecord = 0;        // record of the next batch of alternate subjects
    Int altBatchStart = 0;    // record of the batch on screen when more follow
    Int firstAlt = 0;         // the item's first alternate-subject record
    Int altShown = 0;         // record the batch on screen came from
    Int altPrevious = 0;      // the batch record before it, 0 for the first
    Int lastText = 0;         // last record of the item's text (the title when it has none)
    Int firstRef = 0;
    Int refRecord = 0;
    int refIndex = 1;
    bool refStarted = false;
    Int nextRecord = 0;
    bool pageLoaded = false, titleDrawn = false, titleChanged = false;
    std::array<TextLine, kTextLines + 1> lines{};  // 0 the title
    Str mainSubject;
    Int mainExtLink = 0;
    std::array<Str, kAlternateLines + 1> alternates{};  // 1..3
    std::array<Str, kReferenceLines + 1> references{};  // 1..3, packed
    std::vector<Str> music;   // tune lines without their marker
    Str tuneHeader;
    bool moreAlts = false, moreRefs = false, moreText = false;
    bool textOffered = false, displayMoreLeft = false, restricted = false;
    // Areas written since the criteria entry last blanked them.
    bool areaMain = false, areaAlts = false, areaRefs = false, areaText = false;
    int found = 0;
    int foundShown = -1;
    Str seen;         // record tags of the records shown in this run
    Str searchSeen;   // ... in this search
    Str highlighted;
};

// What an open of a TEXT floppy found and left, so that the search, which opens the floppy
// of every entry it examines, opens a floppy it opened before again only when something
// changed: a record file of this program written, or an entry of the floppy's folder added,
// removed or renamed. The floppy's text and key-extension files are closed into the file
// table's kept files when the search moves to another floppy (file_table.h); the open serials
// name them there, so that going back to the floppy takes them back as they were.
struct OpenedFloppy {
    int floppy = 0;  // 0: nothing kept
    unsigned long long changes = 0;  // RecordFile::changeCount() then
    std::vector<std::pair<std::filesystem::path, FolderStamp>> folders;
    unsigned long long textSerial = 0, extSerial = 0, pendingSerial = 0;
    int K = 0, W = 0, X = 0;
    TextHeader text;
    KeyExtHeader ext;
    bool textFull = false;
    // The key-file fields the pending-changes index's header read left.
    Int Y0 = 0, Y4 = 0, YL = 0, YNI = 0, YT = 0;
    Str YFK;
    Arr<Str, 5> YF{};
    Arr<Int, 5> YHD{};
};

// The INDEX floppy open (read::IndexFloppies) and what the opens of the TEXT floppies keep.
struct DataFiles : read::IndexFloppies {
    int lastTextFloppy = 0;
    int openTextFloppy = 0;  // the TEXT floppy whose files are open, 0 = none
    bool textFull = false;
    // By floppy number (one byte); the one of the last open is at lastOpened.
    std::array<OpenedFloppy, 256> opened{};
    int lastOpened = 0;
};

// The writers the editing commands hand their changes to; the tests put in their own to see
// what was handed over.
struct EditWriters {
    using Remove = std::function<store::EditResult(SharedBlock&, const store::ItemEdit&, const store::OpenIndex&)>;
    using Save = std::function<store::EditResult(SharedBlock&, store::ItemEdit&, const store::OpenIndex&)>;
    Remove remove = store::deleteItem;
    Save modify = store::saveModification;
    Save extend = store::saveExtension;
};

struct SearchState {
    Criteria criteria;
    SearchRun run;
    RecordView view;
    DataFiles files;
    PrintState print;
    TuneState tune;
    // The edit state of Modify and Extend: operation, the values before editing, the change
    // and cleared flags; the values themselves are those of the record view.
    store::ItemEdit edit;
    EditWriters writers;
    int searchSeenCheck = 1;  // 0: the search-seen list is checked (option 110 "Y")
    bool saving = false;      // a change was saved in this run
    Str program;              // the program to hand over to
    int exitCode = 0;
    // The Bible text of the Verses item and of printing, opened when first asked for.
    verses::ReaderOptions bibleOptions;
    std::shared_ptr<verses::VerseReader> bible;
};

// ---------------------------------------------------------------- the program

int runSearchProgram(SharedBlock& b, const std::vector<std::string>& notices = {});
// Runs the steps from `first` until the program ends or hands over.
int runSteps(SharedBlock& b, SearchState& s, Step first);

// Steps.
Step startUp(SharedBlock& b, SearchState& s);
Step entrySetUp(SharedBlock& b, SearchState& s);
Step subjectField(SharedBlock& b, SearchState& s);
Step scriptureField(SharedBlock& b, SearchState& s);
Step textWordField(SharedBlock& b, SearchState& s);
Step allNewField(SharedBlock& b, SearchState& s);
Step searchStart(SharedBlock& b, SearchState& s);
Step scan(SharedBlock& b, SearchState& s);
Step display(SharedBlock& b, SearchState& s);
Step handOver(SharedBlock& b, SearchState& s);

// ---------------------------------------------------------------- the screen

int keyWidth(const SharedBlock& b);   // K = RB15
int textWidth(const SharedBlock& b);  // W = TXTLEN
int windowLeft(const SharedBlock& b); // M: the column left of the text window
// Where the more-text marker of the window's bottom border stands (row 23): column 49, or
// further left when a narrow window's corner comes before its sixth column.
int moreTextMarkerAt(const SharedBlock& b);

void ClearMessageLines(SharedBlock& b);
void groupTitle(SharedBlock& b);
void programTitle(SharedBlock& b);
void criteriaPanel(SharedBlock& b);
// The 80-character title line of row 10 for a text width W and a title.
Str separatorLine(int W, const Str& title);
void drawSeparator(SharedBlock& b, const Str& title);
void drawDisplayFrame(SharedBlock& b);
void showCount(SharedBlock& b, int pos, int value);
void showMode(SharedBlock& b, const SearchState& s);
// The form a subject or word takes in the panel: a final blank shown as character 17.
Str shownForm(const Str& criterion);
// A prompt on row 25 as the fields after the subject show it: centred, the row cleared.
void rowPrompt(SharedBlock& b, const Str& prompt);
void showMessage(SharedBlock& b, const Str& text);
// The warning tune, once.
void warnTune(SharedBlock& b);
// Shows the cursor (the field engine's initialise-only call).
void cursorOn(SharedBlock& b);

// ---------------------------------------------------------------- the index search

// A record tag: the TEXT floppy number as one character, the title record as 2 bytes.
Str recordTag(int textFloppy, Int title);
// Where the tag's first occurrence starts when it starts on a tag boundary, else npos.
std::size_t tagAt(const Str& list, const Str& tag);
void resetRunState(SearchState& s);

// ---------------------------------------------------------------- data files

// The INDEX floppy of s.files is opened through lib/read/index_floppy.h, and the key pick list
// of the fields runs over it (lib/read/index_picks.h).

// Opens files 2 and 3 of TEXT floppy n (and the pending-changes index 42); zexit2 = 0, or
// the code the user gave up with.
void textFloppyOpen(SharedBlock& b, SearchState& s, int n);
// The bytes a TEXT floppy's files take, as the capacity test counts them.
double bytesUsed(int pendingLast, int extNextNew, int textNextNew, int K, int W, int X);

// ---------------------------------------------------------------- the record display

// Shows the record the search found and runs its menus; the exit code copy zexit2 says how
// the search goes on (0 on, anything else back to the criteria entry, 5 ends the program).
void showFoundRecord(SharedBlock& b, SearchState& s);
void loadAlternateBatch(SharedBlock& b, SearchState& s);
void loadReferenceBatch(SharedBlock& b, SearchState& s);
void loadPage(SharedBlock& b, SearchState& s);
void drawMainSubject(SharedBlock& b, SearchState& s);
void drawAlternates(SharedBlock& b, SearchState& s);
void drawReferences(SharedBlock& b, SearchState& s);
void drawTitle(SharedBlock& b, SearchState& s);
void drawTextWindow(SharedBlock& b, SearchState& s);
void drawMoreText(SharedBlock& b, const SearchState& s);
void drawUpperMarkers(SharedBlock& b, const SearchState& s);
// Blank helpers of the criteria entry.
void blankShownAreas(SharedBlock& b, SearchState& s);

// A text line cut into the pieces the display writes: text (style 0) and matches of the
// word (style 4), padded to W.
struct Piece {
    Str text;
    int style = 0;
};
std::vector<Piece> highlightPieces(const Str& line, const Str& word, int W);

struct MenuItem {
    const char* name;
    const char* help;
};
// Lays out and draws a menu bar of the items with its prompt.
void drawMenu(SharedBlock& b, int menu, const Str& prompt, const std::vector<MenuItem>& items);
// Leaving the record back to the search: forward again, the menu whole again, no match.
void leaveRecord(SearchState& s);
void closeTextFiles(SearchState& s);

void actionMenu(SharedBlock& b, SearchState& s);
bool displayMoreMenu(SharedBlock& b, SearchState& s);  // true: leave the record
void lineDown(SharedBlock& b, SearchState& s);
void lineUp(SharedBlock& b, SearchState& s);
void pageBack(SharedBlock& b, SearchState& s);
void pageForward(SharedBlock& b, SearchState& s);
// Reads a text record through the record I/O routine; false when nothing could be read.
bool readTextRecord(SharedBlock& b, Int record, Sng tag);
// A text line whose first character marks it as a line of the item's tune.
bool isMusicLine(const Str& text);
// The chosen item of the menu last drawn after X2600, 0 when none was chosen.
int menuChoice(SharedBlock& b);

// ---------------------------------------------------------------- the verses

// Whether the item on screen has a scripture reference (the action menu then offers Verses).
bool hasReferences(const RecordView& v);
// Every reference of the item, packed, from its first reference record on.
std::vector<Str> itemReferences(SharedBlock& b, SearchState& s);
// The Bible of the run, opened at the first use.
verses::VerseReader& bibleOf(SearchState& s);
// The text of the references in the code page: per reference its display form and its
// numbered verses ("16 For God so loved ..."), with what is past the end of its book named;
// or, with no Bible to read, only the reason.
struct ItemVerses {
    struct Passage {
        Str heading;
        std::vector<Str> verses;
        Str problem;
    };
    std::vector<Passage> passages;
    Str problem;
};
ItemVerses itemVerses(SharedBlock& b, SearchState& s, const std::vector<Str>& references);
// The lines the text window shows of them, each at most `width` characters: a reference's
// display form, its verses broken at blanks with the lines after a verse's first stood in
// under its text, a blank line between two references.
std::vector<Str> versesScreenLines(const ItemVerses& verses, int width);
// Verses, from the action menu: the text window shows the lines, Tab and Shift-Tab (or
// Ctrl-Down and Ctrl-Up) move them a line, Ctrl-PgDn and Ctrl-PgUp a window; Esc or Back goes
// back to the action menu (zexit2 0) with the item's text as it was; an exit key (1, 5) leaves
// the record with its code.
void versesView(SharedBlock& b, SearchState& s);

// ---------------------------------------------------------------- editing

// A Yes/No question on the menu bar: "Y", "N", or "" when it was left with Esc or an exit
// code (zexit2 and zesc2 say which).
Str askYesNo(SharedBlock& b, int menu, const Str& prompt, const MenuItem& yes, const MenuItem& no);

// Delete and Modify of the action menu leave the exit code copy zexit2: 0 back to the action
// menu, 1, 2 or 5 leave the record with that code.
void deleteRecord(SharedBlock& b, SearchState& s);
void modifyRecord(SharedBlock& b, SearchState& s);
// True when the user left the record from it (zexit2 holds the code, 0 among them); false
// back to the action menu.
bool extendMoreMenu(SharedBlock& b, SearchState& s);

// The edit state filled from the record view, for a writer.
void fillItemEdit(SharedBlock& b, SearchState& s);
// What a writer is given to open an INDEX floppy with: the program's own index open.
store::OpenIndex editIndexOpen(SharedBlock& b, SearchState& s);

// The edit form. Modify runs every field from the first alternate subject on; Extend one
// group, from emptied fields.
enum class FormGroup { Alternates, References, Text };
struct FormEnd {
    Int code = 0;      // 0, or the exit code that ended the form
    bool esc = false;  // ended by Esc in a text line
};
// The title is offered in Modify when the page on screen is the first of the text.
FormEnd editForm(SharedBlock& b, SearchState& s, FormGroup group, bool titleOffered = false);
// Whether line 1 of the page is the first text line after the title (music lines kept off
// the screen between them), or the item has no text lines.
bool onFirstPage(SharedBlock& b, const RecordView& v);
// The change flags and cleared flags of the groups the form edits, from the values in the
// record view against those before editing.
void noteChanges(SearchState& s, bool alternates, bool references, bool text);
// The INDEX floppy a key belongs to.
Int indexFloppyOf(SharedBlock& b, const Str& key);

}  // namespace lume::ktx250
