// Write reference: the slot that held the reference before editing, else the first blank slot
// of the last reference record, else a new reference record linked after the last; the
// pending-changes index entry; then the reference records packed again, so that the item's
// references stand in its first slots in order with no gap.
#include <algorithm>

#include "lib/file_numbers.h"
#include "lib/store/item_edits_run.h"
#include "lib/text_helpers.h"

namespace lume::store::edits {
namespace {

const Str kBlankReference(5, ' ');

bool newReferenceRecord(Run& r, ItemChain& chain) {
    ChainRecord& last = chain.references.back();
    TextRecord before;
    if (!readText(r, last.number, 5609.1f, before)) return false;
    // A new record is taken as every other one is, the free list first: allocation refuses a
    // free list or a next-new record it cannot trust, so nothing of another item is reused.
    Int n = 0;
    if (!allocateText(r, n)) return false;
    before.forward = n;
    if (!writeText(r, last.number, 5609.1f, before)) return false;
    const TextRecord rec{before.status, before.key,  before.extLink, before.lineNumber,
                         Str(static_cast<std::size_t>(r.w.W), ' '), last.number, 0};
    if (!writeText(r, n, 5609.2f, rec, true) || !headerWritten(r, kTextFileNo, 5609.3f)) return false;
    last.record = before;
    chain.references.push_back({n, rec});
    return true;
}

// Every reference of the item in chain order, rewritten from the first record on: P to a
// record, the last one filled padded with blanks. A record after it that still holds a
// reference (a gap left by another program) is blanked, since its references were moved up.
bool pack(Run& r, ItemChain& chain) {
    const int P = referenceSlots(r.w.W);
    std::vector<Str> refs;
    for (ChainRecord& c : chain.references) {
        if (!readText(r, c.number, 5620.0f, c.record)) return false;
        for (int slot = 0; slot < P; ++slot) {
            Str ref = referenceSlot(c.record.text, slot);
            if (ref != kBlankReference) refs.push_back(std::move(ref));
        }
    }
    std::size_t next = 0;
    bool placed = false;  // every collected reference has its slot
    for (ChainRecord& c : chain.references) {
        Str text;
        if (placed) {
            bool holds = false;
            for (int slot = 0; slot < P; ++slot) holds = holds || referenceSlot(c.record.text, slot) != kBlankReference;
            if (!holds) continue;
        }
        for (int slot = 0; slot < P && next < refs.size(); ++slot) text += PadRight(refs[next++], 5);
        text = PadRight(text, r.w.W);
        TextRecord rec;
        if (!readText(r, c.number, 5624.1f, rec)) return false;
        rec.text = text;
        if (!writeText(r, c.number, 5624.2f, rec)) return false;
        c.record = rec;
        placed = next == refs.size();
    }
    return true;
}

}  // namespace

bool writeReference(Run& r, ItemEdit& item, ItemChain& chain, int i, int indexFloppy) {
    const std::size_t at = static_cast<std::size_t>(i);
    const bool cleared = item.referenceCleared[at];
    Str ref = cleared ? kBlankReference : item.references[at];
    if (ref.empty()) return true;
    ref = PadRight(ref, 5);
    if (chain.references.empty()) return r.refuse("The item has no scripture-reference record.");
    const int P = referenceSlots(r.w.W);
    if (P < 1) return r.refuse("The text field is too narrow for a scripture reference.");
    const Str& before = item.operation == EditOperation::Extend ? Str() : item.referencesBefore[at];

    // The slot of the value before editing, from the first reference record on.
    ChainRecord* target = nullptr;
    int slot = -1;
    for (std::size_t k = 0; k < chain.references.size() && before.size() == 5 && !target; ++k) {
        ChainRecord& c = chain.references[k];
        if (!readText(r, c.number, k == 0 ? 5604.0f : 5606.0f, c.record)) return false;
        for (int s = 0; s < P && !target; ++s) {
            if (referenceSlot(c.record.text, s) == before) {
                target = &c;
                slot = s;
            }
        }
    }
    if (!target) {
        ChainRecord& last = chain.references.back();
        for (int s = 0; s < P && !target; ++s) {
            if (referenceSlot(last.record.text, s) == kBlankReference) {
                target = &last;
                slot = s;
            }
        }
    }
    if (!target) {
        if (!newReferenceRecord(r, chain)) return false;
        target = &chain.references.back();
        slot = 0;
    }
    TextRecord rec;
    if (!readText(r, target->number, 5612.0f, rec)) return false;
    rec.text = PadRight(rec.text, r.w.W);
    rec.text.replace(static_cast<std::size_t>(5 * slot), 5, ref);
    if (!writeText(r, target->number, 5612.0f, rec)) return false;
    target->record = rec;

    if (!cleared && ref != kBlankReference &&
        !insertPending(r, indexFloppy, referenceKeyText(ref, r.w.K), item.title, item.firstAlternate, 0))
        return false;
    return pack(r, chain);
}

}  // namespace lume::store::edits
