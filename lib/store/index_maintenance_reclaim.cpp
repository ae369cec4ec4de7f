#include "lib/store/index_maintenance_reclaim.h"

#include <algorithm>

#include "platform/files/numbers.h"

namespace lume::store::maintenance {
namespace {

// Record numbers start at 1. The result is a view into `bytes`, and a number past the end makes
// substr throw, so callers check the range first.
std::string_view recordAt(const std::string& bytes, int length, long long n) {
    return std::string_view(bytes).substr(static_cast<std::size_t>((n - 1) * length), static_cast<std::size_t>(length));
}

// The records of a file that may be in use: 2 .. the last one written (below next new, and
// held by the file).
long long lastInUse(const std::string& bytes, int length, Int nextNew) {
    // A partial record at the end is not counted: 1000 bytes of length 128 hold 7 records, and
    // with next new 6 the last in use is 5.
    const long long held = static_cast<long long>(bytes.size()) / length;
    return std::min<long long>({held, static_cast<long long>(nextNew) - 1, kMaxRecordNumber});
}

// Marks the records of the free list from `head`; false when it leaves 2..last or comes back.
bool markFree(const std::string& bytes, int length, long long last, Int head, std::vector<char>& isFree) {
    for (long long r = head, steps = 0; r != 0; ++steps) {
        // Meeting a record already marked means the list has come back on itself. The range test
        // comes first because it guards the index into isFree.
        if (r < 2 || r > last || isFree[static_cast<std::size_t>(r)] || steps > last) return false;
        isFree[static_cast<std::size_t>(r)] = 1;
        r = int16FromBytes(recordAt(bytes, length, r).substr(0, 2));
    }
    return true;
}

}  // namespace

bool holdsDeletedRecords(const RecordWidths& w, int textLength, const std::string& text) {
    if (text.size() < static_cast<std::size_t>(textLength)) return false;
    const TextHeader th = unpackTextHeader(recordAt(text, textLength, 1));
    const long long lastText = lastInUse(text, textLength, th.nextNew);
    std::vector<char> isFree(static_cast<std::size_t>(std::max<long long>(lastText + 1, 2)), 0);
    if (!markFree(text, textLength, lastText, th.freeHead, isFree)) return true;
    for (long long r = 2; r <= lastText; ++r)
        if (!isFree[static_cast<std::size_t>(r)] && unpackTextRecord(w, recordAt(text, textLength, r)).status == kDeletedRecord) return true;
    return false;
}

Str reclaimRecords(const RecordWidths& w, int textLength, int extLength, std::string& text, std::string& ext,
                   const std::vector<const KeyedEntry*>& live, const std::vector<const KeyedEntry*>& deleted,
                   const Str& textName, const Str& extName, ReclaimCounts& counts) {
    if (text.size() < static_cast<std::size_t>(textLength)) return {};
    TextHeader th = unpackTextHeader(recordAt(text, textLength, 1));
    const long long lastText = lastInUse(text, textLength, th.nextNew);
    const auto slots = static_cast<std::size_t>(std::max<long long>(lastText + 1, 2));
    std::vector<char> textFree(slots, 0);
    if (!markFree(text, textLength, lastText, th.freeHead, textFree))
        return textName + " is damaged: its free list leaves the file or runs in a circle.";

    std::vector<TextRecord> recs(slots);
    for (long long r = 2; r <= lastText; ++r) recs[static_cast<std::size_t>(r)] = unpackTextRecord(w, recordAt(text, textLength, r));
    auto inRange = [&](long long r) { return r >= 2 && r <= lastText; };
    auto isDeleted = [&](long long r) { return !textFree[static_cast<std::size_t>(r)] && recs[static_cast<std::size_t>(r)].status == kDeletedRecord; };

    // What still points at a text record: the entries that stay, and the records in use.
    std::vector<char> pointedAt(slots, 0);
    auto point = [&](long long r) {
        if (inRange(r)) pointedAt[static_cast<std::size_t>(r)] = 1;
    };
    for (const KeyedEntry* e : live) {
        point(e->title);
        point(e->alternates);
    }
    for (long long r = 2; r <= lastText; ++r) {
        if (textFree[static_cast<std::size_t>(r)] || isDeleted(r)) continue;
        point(recs[static_cast<std::size_t>(r)].back);
        point(recs[static_cast<std::size_t>(r)].forward);
    }
    std::vector<long long> freed;
    for (long long r = 2; r <= lastText; ++r)
        if (isDeleted(r) && !pointedAt[static_cast<std::size_t>(r)]) freed.push_back(r);

    // Key-extension records: those the records and entries in use reach stay.
    std::vector<long long> extFreed;
    if (ext.size() >= static_cast<std::size_t>(extLength)) {
        KeyExtHeader eh = unpackKeyExtHeader(recordAt(ext, extLength, 1));
        const long long lastExt = lastInUse(ext, extLength, eh.nextNew);
        const auto extSlots = static_cast<std::size_t>(std::max<long long>(lastExt + 1, 2));
        std::vector<char> extFree(extSlots, 0), inUse(extSlots, 0), taken(extSlots, 0);
        if (!markFree(ext, extLength, lastExt, eh.freeHead, extFree))
            return extName + " is damaged: its free list leaves the file or runs in a circle.";
        auto nextOf = [&](long long e) { return static_cast<long long>(int16FromBytes(recordAt(ext, extLength, e).substr(0, 2))); };
        // Follows a continuation from `head`, marking into `mark` until it ends, leaves the
        // file, or meets a record already marked there or in `stop`.
        auto follow = [&](long long head, std::vector<char>& mark, const std::vector<char>& stop) {
            for (long long e = head, steps = 0; e >= 2 && e <= lastExt && steps <= lastExt; e = nextOf(e), ++steps) {
                if (mark[static_cast<std::size_t>(e)] || stop[static_cast<std::size_t>(e)] || extFree[static_cast<std::size_t>(e)]) return;
                mark[static_cast<std::size_t>(e)] = 1;
            }
        };
        const std::vector<char> none(extSlots, 0);
        std::vector<char> freedText(slots, 0);
        for (long long r : freed) freedText[static_cast<std::size_t>(r)] = 1;
        // A deleted record that stays (something still points at it) keeps the rest of its
        // main subject: it may yet be read through the link that reaches it.
        auto stays = [&](long long r) { return inRange(r) && !textFree[static_cast<std::size_t>(r)] && !freedText[static_cast<std::size_t>(r)]; };
        for (const KeyedEntry* e : live) follow(e->extension, inUse, none);
        for (long long r = 2; r <= lastText; ++r) {
            if (!stays(r)) continue;
            const TextRecord& t = recs[static_cast<std::size_t>(r)];
            follow(t.extLink, inUse, none);
            if (t.status == kAlternates)
                for (int s = 0; s < kAlternateSlots; ++s) follow(alternateSlot(t.text, w.K, s).extLink, inUse, none);
        }
        for (long long r : freed) follow(recs[static_cast<std::size_t>(r)].extLink, taken, inUse);
        // The continuation a deleted entry names: that of a subject a Modify replaced (its item
        // still in use) or of a deleted item whose records go now. A deleted item whose records
        // stay keeps its continuations with them.
        for (const KeyedEntry* e : deleted)
            if (!(stays(e->alternates) && isDeleted(e->alternates))) follow(e->extension, taken, inUse);
        for (long long e = 2; e <= lastExt; ++e)
            if (taken[static_cast<std::size_t>(e)]) extFreed.push_back(e);

        // Highest first onto the head: the lowest ends up first in the list.
        for (auto it = extFreed.rbegin(); it != extFreed.rend(); ++it) {
            ext.replace(static_cast<std::size_t>((*it - 1) * extLength), 2, int16ToBytes(eh.freeHead));
            eh.freeHead = static_cast<Int>(*it);
        }
        std::string header(recordAt(ext, extLength, 1));
        packKeyExtHeader(eh, header);
        ext.replace(0, header.size(), header);
    }
    for (auto it = freed.rbegin(); it != freed.rend(); ++it) {
        text.replace(static_cast<std::size_t>((*it - 1) * textLength), 2, int16ToBytes(th.freeHead));
        th.freeHead = static_cast<Int>(*it);
    }
    std::string header(recordAt(text, textLength, 1));
    packTextHeader(th, header);
    text.replace(0, header.size(), header);
    counts.text += static_cast<long>(freed.size());
    counts.ext += static_cast<long>(extFreed.size());
    return {};
}

}  // namespace lume::store::maintenance
