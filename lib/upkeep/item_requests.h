// The changes of one item without a screen, for a front-end that takes an item's fields as a
// user typed them (UTF-8) and needs an outcome, not a message box: add an item, save an item
// whole over another, delete one.
//
// Each is made as the programs make it: the group loaded and its Open lock held (as KTX300 and
// lumen import hold it), its fields checked as the add program and the builder check them (the
// subjects in capitals within the subject fields, the title within the title field, every
// line within the text field, each reference parsed by the one reference parser with its own
// reason, a tune as the tune player reads it, no more records than a TEXT floppy holds), the
// change written through the writing layer as one transaction under the Writing lock, the item
// as it was kept in the group's recycle file (a modification or a deletion), then the index
// maintenance that merges the new keys, drops the deleted ones and brings the word index up to
// date, so that the change is found at once.
//
// A modification saves the item whole, its main subject included (store::replaceItem): it is
// written over the old item's records and keeps its id, unless its TEXT floppy has no room for
// the records it adds; then it is moved, under a new id. The outcome gives the id it has.
//
// One change at a time per process: the writing layer works through the program's file table.
#pragma once
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "lib/block.h"
#include "lib/item/item.h"

namespace lume::upkeep {

// An item's fields as a user typed them, in UTF-8.
struct ItemFields {
    std::string subject, title;
    std::vector<std::string> alternates;
    std::vector<std::string> references;  // as people write them: "Matt. 18:22", "JOHN 3:16"
    std::vector<std::string> text;        // the lines; a tune's lines ("~...") first
};

enum class ChangeStatus {
    Done,      // written (and merged into the index, unless `message` says otherwise)
    BadInput,  // a field is wrong: `message` says which and why; nothing was written
    NotFound,  // the group or the item is not there
    InUse,     // another program is saving changes to the group: nothing was written
    Failed,    // the change was refused (a damaged file, a full or failing disk): nothing written
};

struct ChangeOutcome {
    ChangeStatus status = ChangeStatus::Failed;
    std::string message;  // UTF-8; for Done a note (the maintenance could not run), else why not
    words::ItemId id;     // Done: the item as it now is (none after a deletion)
    std::string keptIn;   // Done, a modification or a deletion: the recycle file the item as it
                          // was went to ("XRDELETED.TXT")
};

// The most values of one list a request may give: more than any item's records could hold.
inline constexpr std::size_t kMaxFieldValues = 4000;

// The fields from the JSON `lumen show --format json` prints for an item, without "id",
// "floppy" and "record" (given, they are passed over; so is "problem"). "subject" and "title"
// are strings, "alternates", "references" and "text" arrays of strings (each may be left out:
// empty). False, with the reason, for anything else: another type, a field it does not know,
// a list longer than kMaxFieldValues.
bool itemFieldsFromJson(const nlohmann::json& j, ItemFields& out, std::string& error);

// The group by its abbreviation (empty: the library's default group). The block is the
// caller's own for writing: it is loaded with the group.
ChangeOutcome addItem(SharedBlock& b, const std::string& group, const ItemFields& fields);
ChangeOutcome modifyItem(SharedBlock& b, const std::string& group, const words::ItemId& id, const ItemFields& fields);
ChangeOutcome deleteItem(SharedBlock& b, const std::string& group, const words::ItemId& id);

}  // namespace lume::upkeep
