#include "lib/file_numbers.h"
#include "lib/words/named_items.h"

#include <algorithm>
#include <cstdint>

#include "lib/index_table.h"
#include "lib/lowlevel.h"
#include "lib/record_formats.h"
#include "lib/sorted_keys.h"
#include "lib/text_helpers.h"
#include "lib/words/group_files_open.h"
#include "platform/files/file_table.h"
#include "platform/platform.h"

namespace lume::words {

namespace {

// Each live entry of every INDEX floppy, in index order: its item and first alternate-subject
// record.
template <typename Take>
void eachNamed(SharedBlock& b, std::vector<Str>& notices, Take take) {
    for (Int i = 1; i <= std::min<Int>(b.IXCNT, kIndexTableSize); ++i) {
        if (Str why = openIndexFloppy(b, b.IXVOL[static_cast<std::size_t>(i)]); !why.empty()) {
            notices.push_back(why);
            continue;
        }
        for (int pos = 3; pos <= kMaxRecordNumber && readIndexEntry(b, pos); ++pos) {
            if (endsEntries(b.YFK)) break;
            if (b.YRA[1] == kDeletedEntry) continue;
            take(ItemId{static_cast<unsigned char>(b.YFK[static_cast<std::size_t>(b.RB15)]), b.YRA[1]}, b.YRA[2]);
        }
    }
}

}  // namespace

std::map<ItemId, Int> namedItems(SharedBlock& b, std::vector<Str>& notices) {
    std::map<ItemId, Int> named;
    eachNamed(b, notices, [&](const ItemId& id, Int first) { named.emplace(id, first); });
    return named;
}

std::vector<std::pair<ItemId, Int>> namedItemList(SharedBlock& b, std::vector<Str>& notices) {
    std::vector<std::pair<ItemId, Int>> named;
    // As the map keeps them: each item once, with its first entry's record. Every subject and
    // reference of an item has an entry: an item already met is told by a bit of its own (a
    // record number out of range, read from a damaged index, goes in and is sorted out below).
    std::vector<std::uint64_t> met(256u * 32768u / 64u, 0);
    eachNamed(b, notices, [&](const ItemId& id, Int first) {
        if (id.floppy >= 0 && id.floppy < 256 && id.title >= 0) {
            const std::size_t bit = static_cast<std::size_t>(id.floppy) * 32768u + static_cast<std::size_t>(id.title);
            if (met[bit / 64] & (std::uint64_t(1) << (bit % 64))) return;
            met[bit / 64] |= std::uint64_t(1) << (bit % 64);
        }
        named.emplace_back(id, first);
    });
    std::vector<std::uint64_t>().swap(met);
    std::stable_sort(named.begin(), named.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    named.erase(std::unique(named.begin(), named.end(), [](const auto& x, const auto& y) { return x.first == y.first; }),
                named.end());
    named.shrink_to_fit();
    return named;
}

std::vector<Item> groupItems(SharedBlock& b, std::vector<Str>& notices) {
    const std::map<ItemId, Int> named = namedItems(b, notices);
    std::vector<Item> items;
    for (const auto& [id, first] : named) {
        Item it;
        if (readNamedItem(b, id, first, it, notices)) items.push_back(std::move(it));
    }
    return items;
}

bool readNamedItem(SharedBlock& b, const ItemId& id, Int firstAlternate, Item& out, std::vector<Str>& notices) {
    if (Str why = openTextFloppy(b, id.floppy); !why.empty()) {
        notices.push_back(why);
        return false;
    }
    out = readItem(b, id, firstAlternate);
    if (!out.problem.empty()) notices.push_back("Item " + id.text() + ": " + out.problem);
    return true;
}

bool itemHoldsWord(SharedBlock& b, Int title, const Str& word, std::vector<Str>& notices) {
    RecordFile* f = platform().files ? platform().files->record(kTextFileNo) : nullptr;
    if (!f) return false;
    Str line, problem;
    const bool found = textHoldsWord(*f, recordWidths(b), title, word, line, problem);
    if (!problem.empty()) notices.push_back("TEXT floppy " + std::to_string(openTextFloppyNumber()) + ": " + problem);
    return found;
}

}  // namespace lume::words
