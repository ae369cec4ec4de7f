// Delete: the whole item goes. Every index entry of its main subject, its alternate subjects
// and the references of every reference record is marked deleted, in the INDEX floppies'
// indexes and in the pending-changes index, and every record of its chain gets status -4.
// A deletion the user gives up at an INDEX floppy prompt is rolled back whole, so that no item
// is left half found.
#include "lib/store/item_edits_run.h"
#include "lib/text_helpers.h"

namespace lume::store {
namespace {

using namespace edits;

// A slot the editors fill with the placeholder holds no subject.
bool placeholder(const Str& subject) {
    static const Str text = reservedSubjectText() + Str(40, ' ');
    return text.find(subject) != Str::npos;
}

bool blank(const Str& s) { return s.find_first_not_of(' ') == Str::npos; }

}  // namespace

namespace edits {

bool removeItemKeys(Run& r, const ItemEdit& item, const ItemChain& chain) {
    const int K = r.w.K;

    std::vector<OldKey> keys;
    TextRecord rec;
    if (!readText(r, item.firstAlternate, 1203.0f, rec)) return false;
    keys.push_back({subjectKeyText(rec.key, K), rec.extLink});  // the main subject, in capitals as its key
    for (std::size_t a = 0; a < chain.alternates.size(); ++a) {
        if (a > 0 && !readText(r, chain.alternates[a].number, 1210.0f, rec)) return false;
        for (int slot = 0; slot < kAlternateSlots; ++slot) {
            const AlternateSlot alternate = alternateSlot(rec.text, K, slot);
            const Str& subject = alternate.subject;
            if (blank(subject) || placeholder(subject)) continue;
            keys.push_back({subjectKeyText(subject, K), alternate.extLink});
        }
    }
    for (const ChainRecord& c : chain.references) {
        for (int slot = 0; slot < referenceSlots(r.w.W); ++slot) {
            const Str ref = referenceSlot(c.record.text, slot);
            if (ref.size() == 5 && !isEmptyReference(ref)) keys.push_back({referenceKeyText(ref, K)});
        }
    }
    return removeEntries(r, keys, item.title) && removePendingEntries(r, item.title);
}

std::vector<Int> chainRecords(const ItemChain& chain) {
    std::vector<Int> records;
    for (const auto* part : {&chain.lines, &chain.alternates, &chain.references})
        for (const ChainRecord& c : *part) records.push_back(c.number);
    return records;
}

bool deleteWhole(Run& r, const ItemEdit& item, const Str& change) {
    ItemChain chain;
    if (!r.start() || !walkItem(r, item, chain) || !keepOldItem(r, item, change) || !removeItemKeys(r, item, chain))
        return false;
    // The chain from the title record to its last reference record.
    TextRecord rec;
    for (Int n : chainRecords(chain)) {
        if (!readText(r, n, 1212.1f, rec)) return false;
        rec.status = kDeletedRecord;
        if (!writeText(r, n, 1212.2f, rec)) return false;
    }
    return true;
}

}  // namespace edits

EditResult deleteItem(SharedBlock& b, const ItemEdit& item, const OpenIndex& openIndex) {
    Run r(b, openIndex, item.textFloppy);
    deleteWhole(r, item, "Deleted");
    return r.finish(true);
}

}  // namespace lume::store
