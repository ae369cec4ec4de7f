// The pick list over the search's INDEX floppies: opened, and the next one of the table, as
// the search opens them (with its prompts for a diskette), the keys found as the search finds
// them.
#include "lib/index_table.h"
#include "lib/item/item.h"
#include "lib/read/block_index.h"
#include "lib/read/reference_range.h"
#include "lib/text_helpers.h"
#include "search/search_program.h"

namespace lume::ktx250 {
namespace {

class SearchPickIndex : public PickIndex {
public:
    explicit SearchPickIndex(SearchState& s) : s_(s) {}

    bool start(SharedBlock& b, const Str& key, bool scripture, int& position) override {
        const int K = keyWidth(b);
        selectAndOpenIndex(b, s_, scripture ? PadRight(key, K) : key);
        if (b.zexit2 != 0) return false;
        position = read::findIndexKey(b, scripture ? read::referenceStartKey(key, K) : key);
        if (b.Y4 != 0) ++position;
        return true;
    }

    bool read(SharedBlock& b, int position) override { return words::readIndexEntry(b, position); }

    bool next(SharedBlock& b) override {
        if (s_.files.indexNext < 1 || s_.files.indexNext > std::min<int>(b.IXCNT, kIndexTableSize)) return false;
        Int entry = static_cast<Int>(s_.files.indexNext), floppy = 0, c1 = 0, c2 = 0;
        Str name, low, high;
        X4300(b, entry, name, floppy, low, high, c1, c2);
        s_.files.indexFloppy = floppy;
        ++s_.files.indexNext;
        indexOpen(b, s_);
        return b.zexit2 == 0;
    }

private:
    SearchState& s_;
};

}  // namespace

PickAnswer pickList(SharedBlock& b, SearchState& s, bool scripture, const Str& start, const Str& packed,
                    bool emptyField) {
    SearchPickIndex index(s);
    return lume::pickList(b, index, scripture, start, packed, emptyField);
}

}  // namespace lume::ktx250
