/*
 * Turns index entries into whole items. namedItems walks each INDEX floppy through readIndexEntry
 * and collects item ids; groupItems opens the TEXT floppy of each and has readItem follow the
 * records from the title to its lines, alternate subjects and references. Index reads pass through
 * the Y fields of the block, and text records through the file open under a fixed number, so
 * readItem and itemHoldsWord need openTextFloppy called before them.
 */
#include "lib/words/group_items.h"

#include <charconv>

#include "lib/file_numbers.h"
#include "lib/index_table.h"
#include "lib/lowlevel.h"
#include "lib/sorted_keys.h"
#include "lib/words/group_files_open.h"
#include "lib/record_formats.h"
#include "lib/text_helpers.h"
#include "platform/files/file_table.h"
#include "platform/platform.h"

namespace lume::words {
namespace {

// A subject with the rest its continuation holds; what keeps the rest from being read goes
// into `problem` (when it holds none yet), so that a cut subject is never taken for a whole one.
Str longText(RecordFile* ext, const RecordWidths& w, int floppy, const Str& first, Int link, Str& problem) {
    if (link == 0) return TrimField(first);
    if (!ext) {
        if (problem.empty())
            problem = "The rest of the subject " + TrimField(first) + " lies in key-extension record " +
                      std::to_string(link) + ", but the key-extension file of TEXT floppy " + std::to_string(floppy) +
                      " is missing.";
        return TrimField(first);
    }
    LongText t = readLongText(*ext, w, first, link);
    if (!t.problem.empty() && problem.empty())
        problem = "The rest of the subject " + TrimField(first) + " in the key-extension file of TEXT floppy " +
                  std::to_string(floppy) + " cannot be read: " + t.problem;
    return TrimField(t.text);
}

}  // namespace

Str ItemId::text() const { return std::to_string(floppy) + "." + std::to_string(title); }

// from_chars stops at the first character it cannot use, so the end pointers show whether each
// part was used up: 3.120 gives floppy 3, title 120, while 3.12x and 3.1.2 fail. id is written
// only on success.
bool parseItemId(const std::string& text, ItemId& id) {
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= text.size()) return false;
    int floppy = 0, title = 0;
    const char* end = text.data() + text.size();
    auto a = std::from_chars(text.data(), text.data() + dot, floppy);
    auto c = std::from_chars(text.data() + dot + 1, end, title);
    if (a.ptr != text.data() + dot || c.ptr != end || a.ec != std::errc() || c.ec != std::errc()) return false;
    // The floppy number has one byte in an index key, and record 1 of a text file is its header,
    // so titles start at 2.
    if (floppy < 1 || floppy > 255 || title < 2 || title > kMaxRecordNumber) return false;
    id = {floppy, static_cast<Int>(title)};
    return true;
}

// The records come from whichever TEXT floppy is open; id.floppy only goes into the result and its
// messages.
Item readItem(SharedBlock& b, const ItemId& id, Int firstAlternate) {
    Item item;
    item.id = id;
    FileTable* t = platform().files;
    RecordFile* text = t ? t->record(kTextFileNo) : nullptr;
    RecordFile* ext = t ? t->record(kKeyExtFileNo) : nullptr;
    if (!text) {
        item.problem = "The text file is not open.";
        return item;
    }
    const RecordWidths w = recordWidths(b);
    ChainWalk lines = walkTextLines(*text, w, id.title);
    item.problem = lines.problem;
    if (lines.records.empty()) {
        if (item.problem.empty()) item.problem = "Record " + std::to_string(id.title) + " holds no item.";
        return item;
    }
    const TextRecord& head = lines.records.front().record;
    // The title starts the chain: nothing links back from it.
    if (head.status < kTextLine || head.back != 0) {
        item.problem = "Record " + std::to_string(id.title) + " is no title record.";
        return item;
    }
    item.subject = longText(ext, w, id.floppy, head.key, head.extLink, item.problem);
    item.title = TrimField(head.text);
    Int first = firstAlternate, after = lines.records.back().record.forward;
    for (std::size_t i = 1; i < lines.records.size(); ++i) {
        if (lines.records[i].record.status < kTextLine) {
            after = lines.records[i].number;
            break;
        }
        item.lines.push_back(TrimField(lines.records[i].record.text));
    }
    if (first == 0) first = after;
    item.firstAlternate = first;
    if (first == 0) return item;
    SubjectWalk subjects = walkSubjects(*text, w, first);
    if (item.problem.empty()) item.problem = subjects.problem;
    for (const ChainRecord& r : subjects.alternates)
        for (int s = 0; s < kAlternateSlots; ++s) {
            AlternateSlot slot = alternateSlot(r.record.text, w.K, s);
            if (TrimField(slot.subject).empty() || isReservedSlot(slot.subject)) continue;
            item.alternates.push_back(longText(ext, w, id.floppy, slot.subject, slot.extLink, item.problem));
        }
    for (const ChainRecord& r : subjects.references)
        for (int s = 0; s < referenceSlots(w.W); ++s) {
            Str slot = referenceSlot(r.record.text, s);
            // The cast matters where char is signed: a first byte of 133 would compare as -123 and
            // the reference would be lost.
            if (slot.size() == 5 && !isEmptyReference(slot) && static_cast<unsigned char>(slot[0]) > 128) item.references.push_back(slot);
        }
    return item;
}

// The entry comes back in the block, its key in YFK and its record numbers in YRA, until the next
// index read. The key's length is checked too, so that callers can read the floppy number at
// YFK[RB15].
bool readIndexEntry(SharedBlock& b, int position) {
    if (position < 1 || position > kMaxRecordNumber) return false;
    b.Y0 = kIndexFileNo;
    b.YNI = 3;
    b.YL = static_cast<Int>(b.RB15 + 1);
    b.YH = static_cast<Int>(position);
    Int code = 7100;
    X7000(b, code);
    return b.Y4 == 0 && static_cast<int>(b.YFK.size()) == b.RB15 + 1;
}

std::map<ItemId, Int> namedItems(SharedBlock& b, std::vector<Str>& notices) {
    std::map<ItemId, Int> named;
    for (Int i = 1; i <= std::min<Int>(b.IXCNT, kIndexTableSize); ++i) {
        if (Str why = openIndexFloppy(b, b.IXVOL[static_cast<std::size_t>(i)]); !why.empty()) {
            notices.push_back(why);
            continue;
        }
        for (int pos = 3; pos <= kMaxRecordNumber && readIndexEntry(b, pos); ++pos) {
            // The end mark closes this floppy's walk, while a deleted entry is only stepped over.
            if (endsEntries(b.YFK)) break;
            if (b.YRA[1] == kDeletedEntry) continue;
            // An item can have several entries; emplace keeps the first. With RB15 30 the floppy
            // number is the last of 31 key bytes, and the cast keeps 200 from becoming -56 where
            // char is signed.
            named.emplace(ItemId{static_cast<unsigned char>(b.YFK[static_cast<std::size_t>(b.RB15)]), b.YRA[1]}, b.YRA[2]);
        }
    }
    return named;
}

std::vector<Item> groupItems(SharedBlock& b, std::vector<Str>& notices) {
    const std::map<ItemId, Int> named = namedItems(b, notices);
    std::vector<Item> items;
    for (const auto& [id, first] : named) {
        // The map's order keeps the items of one floppy together, so once it is open this returns
        // at once for the rest.
        if (Str why = openTextFloppy(b, id.floppy); !why.empty()) {
            notices.push_back(why);
            continue;
        }
        Item it = readItem(b, id, first);
        if (!it.problem.empty()) notices.push_back("Item " + id.text() + ": " + it.problem);
        items.push_back(std::move(it));
    }
    return items;
}

// Each line is searched by itself, so a word running over two lines is not found. Only the line is
// put in capitals here; word must come that way.
bool itemHoldsWord(SharedBlock& b, Int title, const Str& word, std::vector<Str>& notices) {
    RecordFile* f = platform().files ? platform().files->record(kTextFileNo) : nullptr;
    if (!f) return false;
    Str line;
    bool found = false;
    const Str problem = visitTextLines(*f, recordWidths(b), title, [&](std::string_view text) {
        line.assign(text);
        UPS(line);
        found = line.find(word) != Str::npos;
        return found;
    });
    if (!problem.empty()) notices.push_back("TEXT floppy " + std::to_string(openTextFloppyNumber()) + ": " + problem);
    return found;
}

}  // namespace lume::words
