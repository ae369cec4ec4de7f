// Write alternate subject: the slot of the batch record, the rest of a subject longer than K
// in key-extension records, the pending-changes index entry; and, when extending, the new
// alternate-subject record that takes the batch, linked between the last one and the first
// reference record.
#include <algorithm>

#include "lib/file_numbers.h"
#include "lib/record_io.h"
#include "lib/store/item_edits_run.h"
#include "lib/text_helpers.h"
#include "platform/files/file_table.h"
#include "platform/platform.h"

namespace lume::store::edits {
namespace {

bool blank(const Str& s) { return s.find_first_not_of(' ') == Str::npos; }

// The pointer goes into the vector, so a later push_back to that part can leave it dangling; null
// means no record of that number.
ChainRecord* find(std::vector<ChainRecord>& part, Int n) {
    auto it = std::find_if(part.begin(), part.end(), [n](const ChainRecord& c) { return c.number == n; });
    return it == part.end() ? nullptr : &*it;
}

// Expects the chain to hold at least one alternate record. Both refusals come before allocateText,
// so neither leaves a record allocated and unlinked.
bool newAlternateRecord(Run& r, ItemEdit& item, ItemChain& chain) {
    const Int previous = chain.alternates.back().number;
    if (item.alternateBatch != previous)
        return r.refuse("The alternate subjects on screen are not the item's last ones.");
    if (chain.references.empty()) return r.refuse("The item has no scripture-reference record.");
    const Int firstReference = chain.references.front().number;
    Int n = 0;
    if (!allocateText(r, n) || !headerWritten(r, kTextFileNo, 5476.1f)) return false;

    // Each neighbour is read afresh and gets back with one link changed, so its text and its other
    // link stay as the file has them.
    TextRecord before, reference;
    if (!readText(r, previous, 5476.2f, before)) return false;
    before.forward = n;
    if (!writeText(r, previous, 5476.3f, before)) return false;
    if (!readText(r, firstReference, 5476.4f, reference)) return false;
    reference.back = n;
    if (!writeText(r, firstReference, 5476.5f, reference)) return false;

    TextRecord rec{kAlternates, before.key, before.extLink, 0, Str(static_cast<std::size_t>(r.w.W), ' '), previous,
                   firstReference};
    // Blanks alone do not set the links: putAlternateSlot gives each slot a blank subject and link
    // 0.
    for (int slot = 0; slot < kAlternateSlots; ++slot)
        putAlternateSlot(rec.text, r.w.K, slot, {Str(static_cast<std::size_t>(r.w.K), ' '), 0});
    if (!writeText(r, n, 5474.0f, rec, true)) return false;

    // The chain and the item follow only once the writes have succeeded. The new batch number is
    // what makes writeAlternate pick this record for the later slots.
    chain.alternates.back().record = before;
    chain.alternates.push_back({n, rec});
    chain.references.front().record = reference;
    item.previousBatch = previous;
    item.alternateBatch = n;
    return true;
}

}  // namespace

// Here i counts from 1: subject i of the item goes to slot i - 1 of the batch record. The
// extension record comes first because the index entry and the slot both carry its link.
bool writeAlternate(Run& r, ItemEdit& item, ItemChain& chain, int i) {
    const int K = r.w.K;
    const Str value = TrimRight(item.alternates[static_cast<std::size_t>(i)]);
    const Str head = PadRight(value, K);
    // A cleared or blank subject gets no extension record and no index entry, but its slot is
    // still rewritten, with link 0.
    const bool indexed = !item.alternateCleared[static_cast<std::size_t>(i)] && !blank(value);
    Int link = 0;
    if (indexed) {
        // Trailing blanks are already trimmed: if K were 25, a subject of 25 letters and 5 blanks
        // would need no extension record.
        if (value.size() > static_cast<std::size_t>(K)) {
            RecordFile* ext = platform().files ? platform().files->record(kKeyExtFileNo) : nullptr;
            if (!ext || !r.keyExtWritable) return r.refuse("The key-extension file is not open.");
            const ContinuationWrite c = writeContinuation(*ext, r.w, value);
            if (!c.problem.empty()) return r.refuse("The rest of the subject could not be written: " + c.problem + ".");
            link = c.link;
            if (!headerWritten(r, kKeyExtFileNo, 5466.0f)) return false;
        }
        const Str key = subjectKeyText(head, K);
        int floppy = item.alternateFloppy[static_cast<std::size_t>(i)];
        // Floppy 0 means none was given for this subject, so it is worked out from the key.
        if (floppy == 0) floppy = indexFloppyOf(r.b, key);
        if (!insertPending(r, floppy, key, item.title, item.firstAlternate, link)) return false;
    }
    // Only subject 1 adds the record, so an Extend must write it before the others. It must also
    // precede the lookup below, since it changes alternateBatch and may move the chain's records.
    if (item.operation == EditOperation::Extend && i == 1 && !newAlternateRecord(r, item, chain)) return false;

    ChainRecord* batch = find(chain.alternates, item.alternateBatch);
    if (!batch) return r.refuse("The alternate subjects on screen are not those of the item.");
    TextRecord rec;
    if (!readText(r, batch->number, 5469.0f, rec)) return false;
    putAlternateSlot(rec.text, K, i - 1, {head, link});
    if (!writeText(r, batch->number, 5480.0f, rec)) return false;
    batch->record = rec;
    return true;
}

}  // namespace lume::store::edits
