// KTX300, the program that adds new items to a File Group: started from the menu program
// ("Add new items"), it reads an item field by field in the suite's 80 x 25 screen (the main
// subject, alternate subjects three to a page, scripture references three to a page, the
// title, pages of twelve text lines; Esc in a subject or reference field opens the pick list
// of the index keys, lib/read/index_picks.h), asks whether to save it, writes it through the
// writing layer (lib/store/item_add.h) and, when left after a save, hands over to KTX110,
// which merges the new keys into the index so that the item is found at once.
#pragma once
#include <string>
#include <vector>

#include "lib/block.h"
#include "lib/read/index_floppy.h"
#include "lib/store/item_add.h"

namespace lume::ktx300 {

enum class Step {
    StartUp,   // the screen, the group opened
    Form,      // the item's fields
    Save,      // the save question and the write
    Another,   // add another item, or leave
    HandOver,  // to KTX110 after a save, else back to KTX000
    End,
};

inline constexpr int kSlots = 3;   // alternate subjects and references on a page
inline constexpr int kLines = 12;  // text lines on a page

// The item as typed: the lists grow by paging; a reference keeps what was typed and its
// packed form.
struct Entry {
    Str mainSubject, title;
    std::vector<Str> alternates, referenceText, references, lines;
};

struct AddState {
    Entry entry;
    int field = 0;            // the field read next
    int alternatePage = 0, referencePage = 0, linePage = 0;
    int saved = 0;            // items added in this run
    store::AddResult last;    // the last write
    read::IndexFloppies picks;  // the INDEX floppy of the pick list, opened with Esc in a subject or reference
    Str program;              // the program handed over to
    int exitCode = 0;
};

// Screen places.
inline constexpr int kSubjectRow = 3, kFirstAlternateRow = 4, kFirstReferenceRow = 7, kTitleRow = 10;
inline constexpr int kTextHeadRow = 11, kFirstLineRow = 12, kFieldColumn = 17;
inline constexpr int kSubjectWidth = 62, kReferenceWidth = 25;

int runAddProgram(SharedBlock& b, const std::vector<std::string>& notices = {});
int runSteps(SharedBlock& b, AddState& s, Step step);

Step startUp(SharedBlock& b, AddState& s);
Step form(SharedBlock& b, AddState& s);
Step save(SharedBlock& b, AddState& s);
Step another(SharedBlock& b, AddState& s);
Step handOver(SharedBlock& b, AddState& s);

// The item to write from what was typed: blank entries dropped, blank lines before the first
// line and after the last one that holds anything dropped.
store::NewItem newItemOf(const Entry& e);
// Why line `at` of the text cannot stay as it is, as the tune player reads the tune
// (lib/tune_lines.h; empty when it can): a line beginning with "~" is a tune line. Only the
// line's own fault counts here; the whole tune is checked again at the save.
Str tuneLineProblem(const std::vector<Str>& lines, std::size_t at);

}  // namespace lume::ktx300
