#include "cli/group_search.h"

#include <algorithm>
#include <map>
#include <set>

#include "lib/file_numbers.h"
#include "lib/words/group_files_open.h"
#include "lib/lowlevel.h"
#include "lib/record_formats.h"
#include "lib/scripture_refs.h"
#include "lib/text_helpers.h"
#include "platform/files/file_table.h"
#include "platform/platform.h"
#include "search/search_program.h"

namespace lume::cli {
using namespace words;
namespace {

unsigned byteAt(const Str& s, std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; }

bool hasReference(const Str& r) { return !r.empty() && r != Str(5, ' '); }

// The item's reference records hold a reference the criterion accepts.
bool referenceFilter(SharedBlock& b, Int alternates, const Str& q, Str& found, std::vector<Str>& notices) {
    RecordFile* f = platform().files ? platform().files->record(kTextFileNo) : nullptr;
    if (!f) return false;
    const RecordWidths w = recordWidths(b);
    SubjectWalk walk = walkSubjects(*f, w, alternates);
    if (!walk.problem.empty()) notices.push_back("TEXT floppy " + std::to_string(openTextFloppyNumber()) + ": " + walk.problem);
    const int slots = referenceSlots(w.W);
    for (const ChainRecord& rec : walk.references)
        for (int i = 0; i < slots; ++i) {
            Str slot = referenceSlot(rec.record.text, i);
            if (!slot.empty() && slot[0] == q[0] && matchReference(q, slot)) {
                found = slot;
                return true;
            }
        }
    return false;
}

}  // namespace

SearchResult searchIndex(SharedBlock& b, const SearchCriteria& c) {
    SearchResult out;
    const int K = b.RB15;
    bool subjectRange = !c.subject.empty();
    if (!subjectRange && !hasReference(c.reference)) {
        out.problem = "Cannot search for text word only.";
        return out;
    }
    int position = 0, prefixLength = 0;
    Str PKY;
    if (subjectRange) {
        prefixLength = std::min(static_cast<int>(c.subject.size()), K);
        PKY = PadRight(c.subject, K);
        if (Str why = openIndexFloppy(b, indexFloppyFor(b, PKY)); !why.empty()) {
            out.problem = why;
            return out;
        }
        // The first entry: back from the key found over the entries that still begin with
        // the subject.
        int pos = ktx250::findKey(b, PKY);
        if (b.Y4 == 0) --pos;
        const Str prefix = PKY.substr(0, static_cast<std::size_t>(prefixLength));
        int yh = std::max(pos, 2);
        while (readIndexEntry(b, yh) && yh > 2 && b.YFK.compare(0, prefix.size(), prefix) == 0) --yh;
        position = yh + 1;
    } else {
        if (Str why = openIndexFloppy(b, indexFloppyFor(b, PadRight(c.reference, K))); !why.empty()) {
            out.problem = why;
            return out;
        }
        int pos = ktx250::findKey(b, ktx250::referenceStartKey(c.reference, K));
        if (b.Y4 != 0) ++pos;
        position = pos;
    }

    std::set<ItemId> seen;
    const bool needsText = (subjectRange && hasReference(c.reference)) || !c.word.empty();
    std::map<int, Str> opened;  // each floppy opened in this search: why it did not open, or ""
    for (; position >= 3 && position <= kMaxRecordNumber; ++position) {
        if (!readIndexEntry(b, position)) break;
        const Str key = b.YFK;
        SearchHit hit;
        hit.id = {static_cast<int>(byteAt(key, static_cast<std::size_t>(K))), b.YRA[1]};
        hit.firstAlternate = b.YRA[2];
        if (subjectRange) {
            if (key.compare(0, static_cast<std::size_t>(prefixLength), PKY, 0, static_cast<std::size_t>(prefixLength)) != 0) break;
        } else if (!ktx250::referenceInRange(c.reference, key.substr(0, 5))) {
            break;
        }
        if (c.newMode && seen.count(hit.id)) continue;
        if (hit.id.title == kDeletedEntry) continue;
        if (subjectRange) {
            hit.key = TrimRight(key.substr(0, static_cast<std::size_t>(K)));
        } else {
            hit.reference = key.substr(0, 5);
            if (!matchReference(c.reference, hit.reference)) continue;
        }
        // The entry's TEXT floppy must open. Its records are read only for a filter, and then
        // each when it is wanted, not the floppy's files whole: the entries' floppies come in
        // key order, one after another. Without a filter a floppy that opened once in this
        // search is not opened again.
        auto known = opened.find(hit.id.floppy);
        if (needsText || known == opened.end())
            known = opened.insert_or_assign(hit.id.floppy, openTextFloppy(b, hit.id.floppy, false)).first;
        if (!known->second.empty()) {
            out.notices.push_back(known->second);
            continue;
        }
        if (subjectRange && hasReference(c.reference) && !referenceFilter(b, hit.firstAlternate, c.reference, hit.reference, out.notices))
            continue;
        if (!c.word.empty() && !itemHoldsWord(b, hit.id.title, c.word, out.notices)) continue;
        if (c.newMode) seen.insert(hit.id);
        out.hits.push_back(hit);
    }
    return out;
}

}  // namespace lume::cli
