/*
 * Holds group files in memory as whole records, checks the sorted key files among them and writes
 * back only what changed. A GroupFile is filled by openWhole, and its bytes are then the old state
 * that writeDifferences compares a fresh image against. Sorted key files have two checks:
 * sortedKeysProblem gives a message for a damaged file, while lookAtSortedKeyBytes is stricter and
 * quieter, merely leaving asWritten false. sortedKeyBytes builds the exact image that the stricter
 * look expects. Nearly every function returns its problem as text, with an empty string for
 * success.
 */
#include "lib/store/index_maintenance_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <unordered_set>
#include <vector>

#include "lib/file_params.h"
#include "lib/messages.h"
#include "lib/record_formats.h"
#include "platform/files/drives.h"
#include "platform/files/numbers.h"
#include "platform/platform.h"

namespace lume::store::maintenance {
namespace {

// Changed records this close together go out in one write: a write fewer costs less than
// the journal copy of the records between.
constexpr long long kJoinGap = 16;

Str num(long long v) { return std::to_string(v); }

}  // namespace

// Record n starts at byte (n - 1) * length, so with 64-byte records record 3 starts at 128.
// Because bytes holds whole records only, a start inside it means the full record is there.
std::string GroupFile::record(long long n) const {
    std::string out(static_cast<std::size_t>(length), '\0');
    const long long at = (n - 1) * length;
    if (n >= 1 && at < static_cast<long long>(bytes.size()))
        out.replace(0, static_cast<std::size_t>(length), bytes, static_cast<std::size_t>(at), static_cast<std::size_t>(length));
    return out;
}

Str groupFileName(SharedBlock& b, const Str& drive, const Str& name, bool& exists) {
    Str prefix = drive, n = name, full;
    Int found = 0, colon = 0;
    X4500(b, prefix, n, found, full, colon);
    exists = found == 0;
    return full;
}

Str openWhole(GroupFile& f, const Str& fullName, int length, bool create) {
    f.name = fullName;
    f.length = length;
    const Drives* drives = platform().drives;
    if (!drives) return fullName + " cannot be found: no drives are set up.";
    ResolvedName where = drives->resolve(fullName);
    if (where.result != FileResult::Ok) return fullName + " cannot be found: " + Str(describe(where.result)) + ".";
    f.path = where.path;
    // Checked before the length is used to open the file or as a divisor for the record count
    // below.
    if (length < 1 || length > kMaxRecordLength)
        return fullName + " has a record length of " + num(length) + " in the parameter file.";
    {
        // Taken before the open, which with create may make the file: looked at afterwards, a new
        // file would seem to have been there already.
        struct stat st {};
        f.existed = ::lstat(f.path.c_str(), &st) == 0;
        f.sizeBefore = f.existed ? static_cast<long long>(st.st_size) : 0;
        f.changedBefore = f.existed ? static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec : 0;
    }
    f.file = std::make_unique<RecordFile>();
    RecordOpenOptions o;
    o.access = RecordAccess::ReadWrite;
    o.create = create;
    if (FileResult r = f.file->open(f.path, length, o, drives->directory(where.drive)); r != FileResult::Ok) {
        f.file.reset();
        if (r == FileResult::Locked) return fullName + " is in use by another program.";
        return fileProblem(fullName, r, "opened");
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(f.path, ec);
    // The size decides what is held in memory: never more than records can be numbered.
    if (!ec && static_cast<long long>(size) > maxRecordFileBytes(length)) {
        f.file.reset();
        return damageText(fullName + " holds " + num(static_cast<long long>(size)) + " bytes, more than " +
                          num(kMaxRecordNumber) + " records make.");
    }
    // The division leaves out a cut last record: 1000 bytes of 64-byte records give 15 records,
    // and the remaining 40 bytes are not read.
    const long long whole = ec ? 0 : static_cast<long long>(size) / length;
    if (FileResult r = f.file->readRecords(1, whole, f.bytes); r != FileResult::Ok)
        return fullName + " cannot be read: " + Str(describe(r)) + ".";
    return {};
}

// On success the copy in memory becomes fresh, so a second call compares with what the file now
// holds. On a failure it stays as it was read, though earlier runs may already be written and
// changed already true; undoing them is left to the caller.
Str writeDifferences(GroupFile& f, const std::string& fresh, bool& changed) {
    changed = false;
    const long long L = f.length;
    const long long oldCount = f.records(), newCount = static_cast<long long>(fresh.size()) / L;
    // A file with a damaged partial last record is cut to whole records too.
    const bool partial = f.file && f.file->count() > oldCount;
    auto differs = [&](long long n) {
        // Records past the old end count as changed, and must be caught here: comparing from a
        // position beyond the end of bytes would throw.
        if (n > oldCount) return true;
        return f.bytes.compare(static_cast<std::size_t>((n - 1) * L), static_cast<std::size_t>(L), fresh,
                               static_cast<std::size_t>((n - 1) * L), static_cast<std::size_t>(L)) != 0;
    };
    for (long long n = 1; n <= newCount;) {
        if (!differs(n)) {
            ++n;
            continue;
        }
        long long end = n + 1;  // one past the last changed record of this run
        // Looks ahead for more changes, moving end only at a changed record so that unchanged ones
        // at the tail are not written. Up to 16 unchanged records are bridged: changes at 5 and 22
        // have 16 between them and go out as one write of 5 to 22, while changes at 5 and 23 make
        // two writes.
        for (long long gap = 0, m = end; m <= newCount && gap <= kJoinGap; ++m) {
            if (differs(m)) {
                end = m + 1;
                gap = 0;
            } else {
                ++gap;
            }
        }
        const std::string_view run(fresh.data() + (n - 1) * L, static_cast<std::size_t>((end - n) * L));
        if (FileResult r = f.file->writeRecords(n, run); r != FileResult::Ok)
            return f.name + " cannot be written: " + Str(describe(r)) + ".";
        changed = true;
        n = end;
    }
    // A longer file has already grown through the writes above; only a shorter one or a partial
    // last record needs the cut.
    if (newCount < oldCount || partial) {
        if (FileResult r = f.file->truncate(newCount); r != FileResult::Ok)
            return f.name + " cannot be cut to its new length: " + Str(describe(r)) + ".";
        changed = true;
    }
    if (changed) f.bytes = fresh;
    return {};
}

// Expects the header in record 1, the lower bound in record 2, entries from record 3 and the high
// sentinel at the record the header names. The parameter last stays 0 unless every check passes.
Str sortedKeysProblem(const Str& name, std::string_view bytes, int length, const IndexLayout& layout, long long& last) {
    last = 0;
    if (length < layout.length)
        return name + " has records of " + num(length) + " bytes, fewer than the " + num(layout.length) + " its entries need.";
    const auto L = static_cast<std::size_t>(length);
    const long long held = static_cast<long long>(bytes.size() / L);
    if (held < 3) return name + " is damaged: it holds " + num(held) + " records, fewer than an empty index has.";
    auto record = [&](long long n) { return bytes.substr(static_cast<std::size_t>(n - 1) * L, L); };
    const long long end = int16FromBytes(record(1).substr(0, 2));
    // An empty index has its sentinel at record 3, hence the lower limit. Records beyond the
    // sentinel are tolerated here, unlike in lookAtSortedKeyBytes, which wants the sentinel to be
    // the last record.
    if (end < 3 || end > held) return name + " is damaged: its header names record " + num(end) + " as its last, of " + num(held) + ".";
    const auto keyAt = static_cast<std::size_t>(layout.keyField), keyLength = static_cast<std::size_t>(layout.keyLength);
    const std::string_view endKey = record(end).substr(keyAt, keyLength);
    // The cast matters where char is signed: a byte above 127 would compare as a negative number
    // and never match.
    const bool allHigh = std::all_of(endKey.begin(), endKey.end(), [](char c) { return static_cast<unsigned char>(c) == kHighKeyByte; });
    const bool allBraces = std::all_of(endKey.begin(), endKey.end(), [](char c) { return c == '}'; });
    if (!allHigh && !allBraces) return name + " is damaged: record " + num(end) + " is not the end of its entries.";
    std::string_view previous;
    for (long long n = 3; n < end; ++n) {
        const std::string_view rec = record(n);
        const std::string_view key = rec.substr(keyAt, keyLength);
        if (endsEntries(rec.substr(static_cast<std::size_t>(layout.keyText))))
            return name + " is damaged: record " + num(n) + " ends the entries before the last record.";
        // Equal neighbouring keys are allowed, since several titles may share one key; only a
        // smaller key is out of order.
        if (n > 3 && key < previous) return name + " is damaged: record " + num(n) + " is out of key order.";
        previous = key;
    }
    last = end;
    return {};
}

Str readSortedKeys(const GroupFile& f, const IndexLayout& layout, SortedKeys& out) {
    long long last = 0;
    // Checked before out is touched, so a damaged file leaves it unchanged. Passing also
    // guarantees that last is at least 3, so the reserve below cannot go negative.
    if (Str bad = sortedKeysProblem(f.name, f.bytes, f.length, layout, last); !bad.empty()) return bad;
    out.header = f.record(1);
    out.lowerBound = f.record(2);
    out.entries.clear();
    out.entries.reserve(static_cast<std::size_t>(last - 3));
    for (long long n = 3; n < last; ++n) out.entries.push_back(f.record(n));
    return {};
}

// Text comes back only when the file cannot be found, opened or read. Contents that fail the look
// give an empty result with asWritten false, so the caller must test that as well.
Str lookAtSortedKeys(const Str& fullName, int length, const IndexLayout& layout, std::string& buffer, LookedKeys& out) {
    out = LookedKeys{};
    const Drives* drives = platform().drives;
    if (!drives) return fullName + " cannot be found: no drives are set up.";
    const ResolvedName where = drives->resolve(fullName);
    if (where.result != FileResult::Ok) return fullName + " cannot be found: " + Str(describe(where.result)) + ".";
    // Records longer than an entry: a cut last record would read as a whole one. The full
    // reading takes those files.
    if (length != layout.length) return {};
    RecordFile file;
    const RecordOpenOptions o = readOnlyExisting();
    if (FileResult r = file.open(where.path, length, o, drives->directory(where.drive)); r != FileResult::Ok)
        return fileProblem(fullName, r, "opened");
    const long long held = file.count();
    if (held < 3 || held > kMaxRecordNumber) return {};
    if (FileResult r = file.readRecords(1, held, buffer); r != FileResult::Ok)
        return fullName + " cannot be read: " + Str(describe(r)) + ".";
    lookAtSortedKeyBytes(buffer, length, layout, out);
    return {};
}

void lookAtSortedKeyBytes(std::string_view buffer, int length, const IndexLayout& layout, LookedKeys& out) {
    out = LookedKeys{};
    if (length != layout.length || length < 1) return;
    const long long held = static_cast<long long>(buffer.size()) / length;
    // The product test refuses a partial last record: 1000 bytes at length 64 hold 15 records, and
    // 960 is not 1000.
    if (held < 3 || held > kMaxRecordNumber || static_cast<long long>(buffer.size()) != held * length) return;
    const auto L = static_cast<std::size_t>(length);
    auto record = [&](long long n) { return std::string_view(buffer).substr(static_cast<std::size_t>(n - 1) * L, L); };
    const long long last = int16FromBytes(record(1).substr(0, 2));
    if (last < 3 || last != held) return;
    // The high sentinel exactly as it is written.
    std::string high(L, '\0');
    putInt16(&high[0], static_cast<Int>(last));
    const Str key = highSentinelKey(layout);
    high.replace(static_cast<std::size_t>(layout.keyField), key.size(), key);
    // The whole record is compared, so a stray byte outside the pointer and key fails too, and at
    // most one of the two endings sortedKeysProblem accepts can pass.
    if (record(last) != high) return;
    const auto keyAt = static_cast<std::size_t>(layout.keyField), keyLength = static_cast<std::size_t>(layout.keyLength);
    std::string_view previous;
    // The title and continuation of each entry of the current key, to find a double.
    std::vector<std::uint32_t> run;
    std::unordered_set<std::uint32_t> longRun;
    for (long long n = 3; n < last; ++n) {
        const std::string_view rec = record(n);
        const std::string_view k = rec.substr(keyAt, keyLength);
        if (endsEntries(rec.substr(static_cast<std::size_t>(layout.keyText)))) return;
        if (n > 3 && k < previous) return;
        const Int title = int16FromBytes(rec.substr(static_cast<std::size_t>(layout.pointer1), 2));
        // Must come before the test for titles below 1, which would otherwise swallow the deleted
        // mark (-4) and leave marked false. The look stops here, so later entries are unchecked.
        if (title == kDeletedEntry) {
            out.marked = true;
            return;
        }
        if (title < 1) return;
        // A double: the same key and the same title and continuation as an entry before it.
        if (n == 3 || k != previous) {
            run.clear();
            longRun.clear();
        }
        const auto extension = static_cast<std::uint16_t>(int16FromBytes(rec.substr(static_cast<std::size_t>(layout.pointer3), 2)));
        // The title takes the upper 16 bits and the continuation the lower. The unsigned casts
        // keep a negative continuation from spreading its sign over the title: title 5 with -1
        // gives 393215.
        const std::uint32_t pair = static_cast<std::uint32_t>(static_cast<std::uint16_t>(title)) << 16 | extension;
        // Short runs are searched in the vector. From the 33rd entry of a key the set takes over,
        // first loaded with the 32 already seen; run then stays at 32, so this branch is not taken
        // again until the key changes.
        if (run.size() < 32) {
            if (std::find(run.begin(), run.end(), pair) != run.end()) return;
            run.push_back(pair);
        } else {
            if (longRun.empty()) longRun.insert(run.begin(), run.end());
            if (!longRun.insert(pair).second) return;
        }
        previous = k;
    }
    // Reached only when every entry passed. With last 10 the entries are records 3 to 9, seven of
    // them; with last 3 there are none and both keys stay empty.
    out.asWritten = true;
    out.entries = static_cast<long>(last - 3);
    if (out.entries > 0) {
        out.firstKey = std::string(record(3).substr(keyAt, keyLength));
        out.lastKey = std::string(record(last - 1).substr(keyAt, keyLength));
    }
    return;
}

std::string sortedKeyBytes(const IndexLayout& layout, int length, const std::string& header,
                           const std::string& lowerBound, const std::vector<const std::string*>& entries) {
    const auto L = static_cast<std::size_t>(length);
    // Header, lower bound and sentinel add three records: 4 entries fill records 3 to 6 and the
    // sentinel is record 7. The caller must keep this number within what two bytes can hold.
    const auto last = static_cast<Int>(entries.size() + 3);
    auto fit = [&](const std::string& r) {
        std::string out = r.substr(0, std::min(r.size(), L));
        out.resize(L, '\0');
        return out;
    };
    std::string bytes;
    bytes.reserve((entries.size() + 3) * L);
    std::string h = fit(header);
    // Set after fitting, so the old header keeps its other bytes and only its last record number
    // is replaced. The sentinel below carries the same number.
    putInt16(&h[0], last);
    bytes += h;
    bytes += fit(lowerBound);
    for (const std::string* e : entries) bytes += fit(*e);
    std::string high(L, '\0');
    putInt16(&high[0], last);
    const Str key = highSentinelKey(layout);
    high.replace(static_cast<std::size_t>(layout.keyField), key.size(), key);
    bytes += high;
    return bytes;
}

}  // namespace lume::store::maintenance
