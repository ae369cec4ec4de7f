/*
 * Builds whole files as byte strings in memory, and only the two functions that create empty files
 * go on to put theirs on the disk. Fixed-length records are cut or zero-filled to one length, so a
 * record's number gives its place in the file. Index files share one frame, in which entries are
 * sorted first or come packed in order, and the header and high sentinel both carry the sentinel's
 * record number. Text files are gathered a record at a time behind a place held for the header,
 * which can be filled only once the number of records is known.
 */
#include "lib/store/new_files.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/files/durable.h"
#include "platform/files/numbers.h"

namespace lume::store {
namespace {

// A length of zero or less gives an empty string; without the clamp a negative one would turn into
// a huge size.
std::string zeros(int length) { return std::string(static_cast<std::size_t>(std::max(length, 0)), '\0'); }

// `record` cut or zero-filled to `length` bytes, appended.
void appendRecord(std::string& data, std::string_view record, std::size_t length) {
    // The old end is kept so that the resize counts from it: a 5-byte record with length 8 adds
    // its 5 bytes and then 3 zeros.
    const std::size_t at = data.size();
    data.append(record.substr(0, std::min(record.size(), length)));
    data.resize(at + length, '\0');
}

// Header, lower bound, entries, high sentinel, each of `length` bytes laid out by `layout`;
// the records packed straight into the file's bytes.
std::string framedKeyFileBytes(const IndexLayout& layout, int length, const std::string& lowerBound, std::size_t count,
                               const std::function<void(std::string&)>& entries) {
    // The header is record 1, the lower bound record 2 and the entries start at 3, so with 5
    // entries the sentinel is record 8. The cap keeps the number within what a record number can
    // hold.
    const Int last = static_cast<Int>(std::min<std::size_t>(count + 3, kMaxRecordNumber));
    const std::size_t n = static_cast<std::size_t>(std::max(length, 0));
    std::string data;
    data.reserve((count + 3) * n);
    std::string header = zeros(length);
    // Overwrites the first two bytes in place; both sizes are limited so that a header shorter
    // than two bytes does not grow.
    header.replace(0, std::min<std::size_t>(2, header.size()), int16ToBytes(last).substr(0, header.size()));
    appendRecord(data, header, n);
    appendRecord(data, lowerBound, n);
    entries(data);
    std::string high = zeros(length);
    IndexEntry sentinel;
    sentinel.pointer1 = last;
    // The sentinel is packed before its key is laid over the key field; the other way round,
    // packing its empty key could wipe the high key out. Key bytes that would fall past the
    // record's end are dropped.
    packIndexEntry(layout, sentinel, high);
    const Str key = highSentinelKey(layout);
    for (std::size_t i = 0; i < key.size(); ++i)
        if (static_cast<std::size_t>(layout.keyField) + i < high.size()) high[static_cast<std::size_t>(layout.keyField) + i] = key[i];
    appendRecord(data, high, n);
    return data;
}

std::string sortedKeyFileBytes(const IndexLayout& layout, int length, const std::string& lowerBound,
                               std::vector<IndexEntry> entries) {
    sortIndexEntries(layout, entries);
    const std::size_t n = static_cast<std::size_t>(std::max(length, 0));
    return framedKeyFileBytes(layout, length, lowerBound, entries.size(), [&](std::string& data) {
        std::string rec;
        for (const IndexEntry& e : entries) {
            // One buffer serves all entries, so it is zeroed each time lest bytes of the entry
            // before remain. It is appended as it stands: packing must leave it n bytes long, or
            // every later record would shift.
            rec.assign(n, '\0');
            packIndexEntry(layout, e, rec);
            data += rec;
        }
    });
}

}  // namespace

std::string indexFileBytes(int K, std::size_t count, const std::function<std::string_view(std::size_t)>& entry) {
    const IndexLayout layout = indexLayout(K);
    const std::size_t n = static_cast<std::size_t>(std::max(layout.length, 0));
    return framedKeyFileBytes(layout, layout.length, zeros(layout.length), count, [&](std::string& data) {
        // The order is taken on trust from the caller, with no sort here. Each view is copied
        // before the next one is asked for, so entry may reuse one buffer.
        for (std::size_t i = 0; i < count; ++i) appendRecord(data, entry(i), n);
    });
}

std::string recordFileBytes(int length, const std::vector<std::string>& records) {
    const std::size_t n = static_cast<std::size_t>(std::max(length, 0));
    std::string data;
    data.reserve(records.size() * n);
    for (const std::string& rec : records) {
        const std::size_t at = data.size();
        data.append(rec, 0, std::min(rec.size(), n));
        data.resize(at + n, '\0');
    }
    return data;
}

std::string textLinesBytes(const std::vector<Str>& lines) {
    std::string data;
    for (const Str& line : lines) {
        data += line;
        data += "\r\n";
    }
    return data;
}

void sortIndexEntries(const IndexLayout& layout, std::vector<IndexEntry>& entries) {
    // std::string compares as unsigned bytes, a shorter string before a longer one it begins,
    // which is how X7000 compares keys.
    // Each entry's key made once, the keys side by side (every key of a layout is as long);
    // the entries' order found on their positions, then the entries put in it in place.
    const std::size_t count = entries.size();
    std::string keys;
    std::size_t width = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Str k = indexKey(layout, entries[i]);
        // The first key sets the width of every slot, so key i starts at i * width and can be
        // compared without a string of its own.
        if (i == 0) {
            width = k.size();
            keys.reserve(count * width);
        }
        keys.append(k, 0, width);
        keys.resize((i + 1) * width, '\0');
    }
    // Positions are held in 32 bits, so the count must fit in them.
    std::vector<std::uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i);
    const std::string_view all(keys);
    // Stable, because entries with equal keys must keep the order they were given in.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return all.substr(a * width, width) < all.substr(b * width, width);
    });
    // Position j takes the entry at order[j]: each cycle of the permutation followed once.
    std::vector<char> placed(count, 0);
    // With order {2, 0, 1}, entry 0 is held, entry 2 moves to place 0, entry 1 to place 2, and the
    // held one fills place 1, closing the cycle. An entry already in its place is skipped, as is
    // one moved by an earlier cycle.
    for (std::size_t i = 0; i < count; ++i) {
        if (placed[i] || order[i] == i) continue;
        IndexEntry held = std::move(entries[i]);
        std::size_t j = i;
        for (;;) {
            placed[j] = 1;
            const std::size_t from = order[j];
            if (from == i) {
                entries[j] = std::move(held);
                break;
            }
            entries[j] = std::move(entries[from]);
            j = from;
        }
    }
}

std::string indexFileBytes(int K, std::vector<IndexEntry> entries) {
    const IndexLayout layout = indexLayout(K);
    // Zeros sort below every key and read as the end of the entries, should a reader ever take
    // the lower bound for one.
    return sortedKeyFileBytes(layout, layout.length, zeros(layout.length), std::move(entries));
}

std::string pendingIndexBytes(int recordLength, int K, std::vector<IndexEntry> entries) {
    const IndexLayout layout = pendingIndexLayout(K);
    // The lower bound is a packed entry whose key is K blanks; a negative K counts as no blanks.
    std::string low = zeros(recordLength);
    IndexEntry lower;
    lower.keyText = Str(static_cast<std::size_t>(std::max(K, 0)), ' ');
    packIndexEntry(layout, lower, low);
    return sortedKeyFileBytes(layout, recordLength, low, std::move(entries));
}

TextFileBytes::TextFileBytes(const RecordWidths& w) : w_(w), length_(static_cast<std::size_t>(std::max(textRecordLength(w), 0))) {
    data_.assign(length_, '\0');  // the header's place
}

void TextFileBytes::add(const TextRecord& r) {
    // The buffer is kept between calls to save allocations, and zeroed so that nothing of the
    // previous record shows through.
    record_.assign(length_, '\0');
    packTextRecord(w_, r, record_);
    appendRecord(data_, record_, length_);
    ++count_;
}

std::string TextFileBytes::header(Int floppy) const {
    std::string header = zeros(static_cast<int>(length_));
    // Records start at 2 after the header, so with 3 added the last is 4 and the next new is 5.
    const Int nextNew = static_cast<Int>(std::min<std::size_t>(count_ + 2, kMaxRecordNumber));
    packTextHeader({0, nextNew, " ", floppy, 0}, header);
    header.resize(length_, '\0');
    return header;
}

std::string TextFileBytes::finish(Int floppy) {
    // Overwrites the first record's length of data_, which must still be the header's place:
    // finish is for a file from which no part was taken. The place is then laid again and the
    // count reset, ready for another file.
    data_.replace(0, length_, header(floppy), 0, length_);
    std::string out = std::move(data_);
    data_.assign(length_, '\0');
    count_ = 0;
    return out;
}

std::string TextFileBytes::takePart() {
    std::string out = std::move(data_);
    // No new header's place is laid, so later parts hold records alone and can be written one
    // after another. The count runs on, which lets header() cover the records of all parts.
    data_.clear();
    return out;
}

std::string textFileBytes(const RecordWidths& w, Int floppy, const std::vector<TextRecord>& records) {
    TextFileBytes bytes(w);
    for (const TextRecord& r : records) bytes.add(r);
    return bytes.finish(floppy);
}

std::string keyExtFileBytes(const RecordWidths& w, const std::vector<KeyExtRecord>& records) {
    const int length = keyExtRecordLength(w.X);
    const std::size_t n = static_cast<std::size_t>(std::max(length, 0));
    std::string data;
    data.reserve((records.size() + 1) * n);
    std::string header = zeros(length);
    // As in a text file, records start at 2: none gives a next new of 2, three give 5.
    const Int nextNew = static_cast<Int>(std::min<std::size_t>(records.size() + 2, kMaxRecordNumber));
    packKeyExtHeader({0, nextNew}, header);
    appendRecord(data, header, n);
    std::string rec;
    for (const KeyExtRecord& r : records) {
        rec.assign(n, '\0');
        packKeyExtRecord(w, r, rec);
        appendRecord(data, rec, n);
    }
    return data;
}

std::string keyExtFileBytes(const RecordWidths& w, std::size_t count, std::string_view packed) {
    const int length = keyExtRecordLength(w.X);
    const std::size_t n = static_cast<std::size_t>(std::max(length, 0));
    std::string data;
    data.reserve(n + packed.size());
    std::string header = zeros(length);
    const Int nextNew = static_cast<Int>(std::min<std::size_t>(count + 2, kMaxRecordNumber));
    packKeyExtHeader({0, nextNew}, header);
    appendRecord(data, header, n);
    // Appended without a check or padding: packed must be exactly count records of this length, or
    // the header's next new disagrees with the file.
    data += packed;
    return data;
}

std::string groupReferenceBytes(GroupConfig& c, const Str& driveMap) {
    return recordFileBytes(kConfigRecordLength, {packConfig(c), packDriveMap(driveMap)});
}

std::string displaySettingsBytes(const DisplaySettings& d) {
    std::vector<std::string> records;
    for (int n = 1; n <= kDisplayRecords; ++n) records.push_back(packDisplayRecord(n, d));
    return recordFileBytes(kDisplayRecordLength, records);
}

std::string indexFloppyFileBytes(int K, const std::vector<IndexFloppyEntry>& floppies) {
    // The header gets the number after the last record: three floppies take records 2 to 4, so it
    // is given 5.
    std::vector<std::string> records = {packIndexHeader(K, static_cast<Int>(floppies.size() + 2), 0)};
    for (const IndexFloppyEntry& e : floppies) records.push_back(packIndexEntry(e, K));
    return recordFileBytes(indexFloppyRecordLength(K), records);
}

std::string parameterFileBytes(const GroupConfig& c) { return textLinesBytes(parameterFileLines(c)); }

FileResult createEmptyPendingIndex(const std::filesystem::path& path, int recordLength, int K) {
    // The header's record number takes two bytes, hence the least length. With no entries the file
    // is three records, and the header names record 3, the sentinel.
    if (recordLength < 2 || K < 0) return FileResult::BadRecordLength;
    return replaceFile(path, pendingIndexBytes(recordLength, K, {}));
}

FileResult createEmptyKeyExtFile(const std::filesystem::path& path, int recordLength) {
    if (recordLength < 1) return FileResult::BadRecordLength;
    // Next new 2: the first allocation takes record 2.
    std::string header(static_cast<std::size_t>(std::max(recordLength, 4)), '\0');
    // The header is packed in at least 4 bytes even when records are shorter; recordFileBytes then
    // cuts it to the record length.
    packKeyExtHeader({0, 2}, header);
    return replaceFile(path, recordFileBytes(recordLength, {header}));
}

}  // namespace lume::store
