/*
 * Rebuilds whole items from linked fixed-length records and answers small questions about those
 * records. readItemParts does the main work: it gets the title record, alone or as head of a chain
 * walk, then walks the subject records and joins cut subjects through longText. readItem hands it
 * the files open in the platform's file table and asks for every part. Failures travel as text in
 * the item's `problem`, next to whatever could still be read, so a caller has to look there before
 * relying on the fields.
 */
#include "lib/file_numbers.h"
#include "lib/item/item.h"

#include <algorithm>
#include <charconv>

#include "lib/index_table.h"
#include "lib/lowlevel.h"
#include "lib/sorted_keys.h"
#include "lib/record_formats.h"
#include "lib/text_helpers.h"
#include "platform/files/file_table.h"
#include "platform/files/numbers.h"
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
    // A broken continuation still yields the text read so far. The message goes into `problem`
    // only when that is empty, so the first failure of an item is the one reported.
    LongText t = readLongText(*ext, w, first, link);
    if (!t.problem.empty() && problem.empty())
        problem = "The rest of the subject " + TrimField(first) + " in the key-extension file of TEXT floppy " +
                  std::to_string(floppy) + " cannot be read: " + t.problem;
    return TrimField(t.text);
}

}  // namespace

Str ItemId::text() const { return std::to_string(floppy) + "." + std::to_string(title); }

// `id` is written only after every check has passed, so a false result leaves the caller's value
// as it was.
bool parseItemId(const std::string& text, ItemId& id) {
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= text.size()) return false;
    int floppy = 0, title = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no blanks and stops at the first character that is no digit, so comparing
    // the end pointers rejects trailing matter: in "1.2.3" the second number stops at the second
    // dot, short of `end`.
    auto a = std::from_chars(text.data(), text.data() + dot, floppy);
    auto c = std::from_chars(text.data() + dot + 1, end, title);
    if (a.ptr != text.data() + dot || c.ptr != end || a.ec != std::errc() || c.ec != std::errc()) return false;
    // Titles start at 2 because record 1 is the file's header.
    if (floppy < 1 || floppy > 255 || title < 2 || title > kMaxRecordNumber) return false;
    id = {floppy, static_cast<Int>(title)};
    return true;
}

Item readItemParts(RecordFile& text, RecordFile* ext, const RecordWidths& w, const ItemId& id, Int firstAlternate,
                   unsigned parts, long long records) {
    Item item;
    item.id = id;
    const bool subjects = (parts & (kItemAlternates | kItemReferences)) != 0;
    Int first = firstAlternate;
    TextRecord head;
    // The chain is needed for the lines, and also when subjects are asked without a known first
    // record, since only the end of the lines shows where they begin.
    if ((parts & kItemLines) || (subjects && first == 0)) {
        // The chain from the title on: the title record is its first. After the lines, the
        // first record that is none (or the end of the chain) is where the subjects begin.
        std::size_t seen = 0;
        Int after = 0;
        bool linesEnded = false;
        item.problem = visitTextRecords(text, w, id.title, [&](Int number, const TextRecord& r) {
            // The callback returns nothing and so cannot stop the walk; this flag makes it ignore
            // the records after the lines.
            if (linesEnded) return;
            // Holds the link out of the last line seen. If the chain ends there the link is 0,
            // which then means no alternates.
            after = r.forward;
            if (seen++ == 0) {
                head = r;
                return;
            }
            if (r.status < kTextLine) {
                after = number;
                linesEnded = true;
                return;
            }
            // Lines are passed over but not kept when the walk serves only to find the subjects.
            if (parts & kItemLines) {
                std::size_t end = r.text.size();
                while (end > 0 && (r.text[end - 1] == ' ' || r.text[end - 1] == '\0')) --end;
                item.lines.emplace_back(r.text, 0, end);
            }
        });
        if (seen == 0) {
            if (item.problem.empty()) item.problem = "Record " + std::to_string(id.title) + " holds no item.";
            return item;
        }
        // A number given by the caller wins over the one found on the walk.
        if (first == 0) first = after;
    } else {
        // The title record alone, read once: a record the file does not hold is no item.
        const int length = textRecordLength(w);
        // Offsets and fields are both computed from the widths, so a file with another record
        // length would be read across record borders.
        if (text.recordLength() != length) {
            item.problem = "The text file has records of " + std::to_string(text.recordLength()) + " bytes, not " +
                           std::to_string(length) + ".";
            return item;
        }
        if (id.title < 2 || id.title > (records < 0 ? text.count() : records)) {
            item.problem = "Record " + std::to_string(id.title) + " lies outside the text file of TEXT floppy " +
                           std::to_string(id.floppy) + ".";
            return item;
        }
        std::string record(static_cast<std::size_t>(length), '\0');
        // Record n starts at (n - 1) * length: with 100-byte records, title 3 starts at byte 200.
        // The cast makes the product a long long.
        if (text.readBytes(static_cast<long long>(id.title - 1) * length, record.data(), record.size()) != FileResult::Ok) {
            item.problem = "Record " + std::to_string(id.title) + " could not be read.";
            return item;
        }
        head = unpackTextRecord(w, record);
    }
    // The title starts the chain: nothing links back from it.
    if (head.status < kTextLine || head.back != 0) {
        // Lines were gathered before the title could be judged, so they are dropped here rather
        // than handed out with a record that starts no item.
        item.lines.clear();
        item.problem = "Record " + std::to_string(id.title) + " is no title record.";
        return item;
    }
    item.title = TrimField(head.text);
    if (parts & kItemSubject) item.subject = longText(ext, w, id.floppy, head.key, head.extLink, item.problem);
    // If neither lines nor subjects were asked, this is merely the caller's number, and 0 then
    // does not show that the item has no alternates.
    item.firstAlternate = first;
    if (first == 0 || !subjects) return item;
    SubjectWalk walk = walkSubjects(text, w, first);
    if (item.problem.empty()) item.problem = walk.problem;
    if (parts & kItemAlternates)
        for (const ChainRecord& r : walk.alternates)
            for (int s = 0; s < kAlternateSlots; ++s) {
                AlternateSlot slot = alternateSlot(r.record.text, w.K, s);
                // Slots have fixed places in the record, so an unused one is skipped and the later
                // ones are still looked at.
                if (TrimField(slot.subject).empty() || isReservedSlot(slot.subject)) continue;
                item.alternates.push_back(longText(ext, w, id.floppy, slot.subject, slot.extLink, item.problem));
            }
    if (parts & kItemReferences)
        for (const ChainRecord& r : walk.references)
            for (int s = 0; s < referenceSlots(w.W); ++s) {
                Str slot = referenceSlot(r.record.text, s);
                // The cast matters where char is signed: a first byte of 129 would compare as -127
                // and the reference would be lost.
                if (slot.size() == 5 && !isEmptyReference(slot) && static_cast<unsigned char>(slot[0]) > 128) item.references.push_back(slot);
            }
    return item;
}

bool freeTextRecord(RecordFile& text, Int n) {
    const int length = text.recordLength();
    const long long records = std::min<long long>(text.count(), kMaxRecordNumber);
    // Each record must have at least the two link bytes read below, and the header is never a free
    // record.
    if (length < 2 || n < 2 || n > records) return false;
    std::string record(static_cast<std::size_t>(length), '\0');
    if (text.readBytes(0, record.data(), record.size()) != FileResult::Ok) return false;
    Int at = unpackTextHeader(record).freeHead;
    // The step count ends a list that loops back on itself; a link below 2 or past the last record
    // ends it too.
    for (long long steps = 0; at >= 2 && at <= records && steps < records; ++steps) {
        if (at == n) return true;
        char link[2];
        // A failed read also gives false, so false means "not found on the list", not proof that
        // the record is in use.
        if (text.readBytes(static_cast<long long>(at - 1) * length, link, 2) != FileResult::Ok) return false;
        at = static_cast<Int>(int16FromBytes(std::string_view(link, 2)));
    }
    return false;
}

Item readItem(SharedBlock& b, const ItemId& id, Int firstAlternate) {
    FileTable* t = platform().files;
    RecordFile* text = t ? t->record(kTextFileNo) : nullptr;
    RecordFile* ext = t ? t->record(kKeyExtFileNo) : nullptr;
    if (!text || !text->isOpen()) {
        Item item;
        item.id = id;
        item.problem = "The text file is not open.";
        return item;
    }
    // A closed key-extension file is passed as null, which becomes a problem only if a subject
    // really has a continuation.
    return readItemParts(*text, ext && ext->isOpen() ? ext : nullptr, recordWidths(b), id, firstAlternate, kWholeItem);
}

bool readIndexEntry(SharedBlock& b, int position) {
    if (position < 1 || position > kMaxRecordNumber) return false;
    // The request to X7000 goes through shared block fields, so whatever the caller kept in Y0,
    // YNI, YL and YH is overwritten.
    b.Y0 = kIndexFileNo;
    b.YNI = 3;
    b.YL = static_cast<Int>(b.RB15 + 1);
    b.YH = static_cast<Int>(position);
    Int code = 7100;
    X7000(b, code);
    // The key must come back at its full length, RB15 + 1, as well as with a zero status; a short
    // key counts as a failed read.
    return b.Y4 == 0 && static_cast<int>(b.YFK.size()) == b.RB15 + 1;
}

bool textHoldsWord(RecordFile& text, const RecordWidths& w, Int title, const Str& word, Str& line, Str& problem) {
    bool found = false;
    problem = visitTextLines(text, w, title, [&](std::string_view field) {
        line.assign(field);
        UPS(line);
        // Only the line is raised to capitals, so `word` must already be in capitals. `found` is
        // rewritten for each line, so the result relies on the walk ending at the first true.
        found = line.find(word) != Str::npos;
        return found;
    });
    return found;
}

}  // namespace lume::words
