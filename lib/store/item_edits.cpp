// The save of a modification and of an extension, each one transaction over the TEXT floppy's
// files and the indexes; and the count of the pending-changes entries into the index floppy
// table.
#include "lib/store/item_edits.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "lib/file_params.h"
#include "lib/record_io.h"
#include "lib/store/item_edits_run.h"
#include "lib/text_helpers.h"
#include "lib/trace.h"
#include "platform/files/drives.h"
#include "platform/files/record_file.h"
#include "platform/platform.h"

namespace lume::store {
namespace {

using namespace edits;

// An empty string counts as blank too, since the search then finds no other character.
bool blank(const Str& s) { return s.find_first_not_of(' ') == Str::npos; }

// The last line of the window that holds more than blanks, 0 when none does.
int lastLine(const ItemEdit& item) {
    for (int n = kEditLines; n >= 1; --n)
        if (!blank(item.lines[static_cast<std::size_t>(n)])) return n;
    return 0;
}

void traceSubjects(SharedBlock& b, const Str& before, const Str& after) {
    if (dbg(b, 'P') == 0) return;
    // Trailing blanks are cut first, so the lengths traced are those of the values modify
    // compares.
    const Str was = TrimRight(before), now = TrimRight(after);
    traceLine({Str()});
    traceLine({"tm1$: ", static_cast<long>(was.size()), was});
    traceLine({"tt1$: ", static_cast<long>(now.size()), now});
    traceWait();
}

// The item as its files hold it: the record view may remember a page loaded before a save.
bool walk(Run& r, ItemEdit& item, ItemChain& chain) {
    // start comes first because the walk reads the text file that start checks. walkItem refuses
    // an item without line records, so back() has one to give; an item without reference records
    // keeps the firstReference it came with.
    if (!r.start() || !walkItem(r, item, chain)) return false;
    item.lastText = chain.lines.back().number;
    if (!chain.references.empty()) item.firstReference = chain.references.front().number;
    return true;
}

// The key-extension link slot i of the batch on screen holds as the files have it: the link of
// the old subject's index entry. -1 when the batch is not the item's.
Int oldLink(const ItemChain& chain, const ItemEdit& item, int i, int K) {
    for (const ChainRecord& c : chain.alternates)
        if (c.number == item.alternateBatch) return alternateSlot(c.record.text, K, i - 1).extLink;
    return -1;
}

bool changes(const ItemEdit& item) { return item.alternatesChanged || item.referencesChanged || item.textChanged; }

bool modify(Run& r, ItemEdit& item) {
    ItemChain chain;
    if (!walk(r, item, chain)) return false;
    if (changes(item) && !keepOldItem(r, item, "Modified")) return false;
    const int K = r.w.K;
    // The index entries of the values replaced go first, INDEX floppy by INDEX floppy; the
    // values are then written in the order of their fields.
    std::vector<OldKey> replaced;
    std::array<bool, kEditSlots + 1> writeSubject{}, writeReference{};
    std::array<int, kEditSlots + 1> referenceFloppy{};
    if (item.alternatesChanged) {
        for (int i = 1; i <= kEditSlots; ++i) {
            const Str& before = item.alternatesBefore[static_cast<std::size_t>(i)];
            const Str& after = item.alternates[static_cast<std::size_t>(i)];
            traceSubjects(r.b, before, after);
            if (TrimRight(before) == TrimRight(after)) continue;
            if (!blank(before) && !isReservedSlot(before)) replaced.push_back({subjectKeyText(before, K), oldLink(chain, item, i, K)});
            writeSubject[static_cast<std::size_t>(i)] = true;
        }
    }
    if (item.referencesChanged) {
        for (int i = 1; i <= kEditSlots; ++i) {
            const Str& before = item.referencesBefore[static_cast<std::size_t>(i)];
            const Str& after = item.references[static_cast<std::size_t>(i)];
            if (before == after) continue;
            if (!blank(before)) replaced.push_back({referenceKeyText(before, K)});
            referenceFloppy[static_cast<std::size_t>(i)] = indexFloppyOf(r.b, referenceKeyText(after, K));
            writeReference[static_cast<std::size_t>(i)] = true;
        }
    }
    if (!removeEntries(r, replaced, item.title)) return false;
    for (int i = 1; i <= kEditSlots; ++i)
        if (writeSubject[static_cast<std::size_t>(i)] && !writeAlternate(r, item, chain, i)) return false;
    for (int i = 1; i <= kEditSlots; ++i)
        if (writeReference[static_cast<std::size_t>(i)] &&
            !edits::writeReference(r, item, chain, i, referenceFloppy[static_cast<std::size_t>(i)]))
            return false;
    if (item.textChanged && !writeTextLines(r, item, chain, lastLine(item))) return false;
    return true;
}

bool extend(Run& r, ItemEdit& item) {
    ItemChain chain;
    if (!walk(r, item, chain)) return false;
    if (changes(item) && !keepOldItem(r, item, "Extended")) return false;
    if (item.alternatesChanged) {
        item.operation = EditOperation::Extend;
        for (int i = 1; i <= kEditSlots; ++i)
            if (!writeAlternate(r, item, chain, i)) return false;
    }
    if (item.referencesChanged) {
        item.operation = EditOperation::Extend;
        for (int i = 1; i <= kEditSlots; ++i) {
            const int floppy = indexFloppyOf(r.b, referenceKeyText(item.references[static_cast<std::size_t>(i)], r.w.K));
            if (!edits::writeReference(r, item, chain, i, floppy)) return false;
        }
    }
    if (item.textChanged) {
        item.operation = EditOperation::Extend;
        if (!writeTextLines(r, item, chain, lastLine(item))) return false;
    }
    return true;
}

template <class Change>
EditResult save(SharedBlock& b, ItemEdit& item, const OpenIndex& openIndex, Change change) {
    // Copied before the change, because the writers update item while they work. It is put back on
    // any failure, a failed commit included, so the screen goes on describing the records that are
    // really in the files.
    const ItemEdit original = item;
    Run r(b, openIndex, item.textFloppy);
    const RecordValues values = recordValues();
    // The returned bool can be dropped: a step that fails has left its problem or exit code in r,
    // and finish reads that to choose between commit and rollback.
    change(r, item);
    EditResult result = r.finish(true);
    if (!result.saved()) {
        item = original;
        recordValues() = values;
    }
    return result;
}

}  // namespace

EditResult saveModification(SharedBlock& b, ItemEdit& item, const OpenIndex& openIndex) {
    return save(b, item, openIndex, modify);
}

EditResult saveExtension(SharedBlock& b, ItemEdit& item, const OpenIndex& openIndex) {
    return save(b, item, openIndex, extend);
}

// ---------------------------------------------------------------- pending counts

namespace {

// The pending-changes index on a drive, read whole; empty when it is missing or cannot be
// read.
std::string pendingFile(SharedBlock& b, const Str& drive, std::set<std::filesystem::path>& seen, int& length) {
    const Drives* drives = platform().drives;
    if (!drives) return {};
    Str name = "XRKEYS.TMP";
    X10000(b, name);
    const ResolvedName where = drives->resolve(drive + name);
    if (where.result != FileResult::Ok || !where.exists) return {};
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(where.path, ec);
    if (!seen.insert(ec ? where.path : canonical).second) return {};  // two letters, one folder
    length = pendingRecordLength(b.RB15);
    RecordFile f;
    const RecordOpenOptions o = readOnlyExisting();
    if (f.open(where.path, length, o) != FileResult::Ok) return {};
    std::string bytes;
    if (f.readRecords(1, std::min<long long>(f.count(), kMaxRecordNumber), bytes) != FileResult::Ok) return {};
    return bytes;
}

}  // namespace

void countPendingEntries(SharedBlock& b) {
    // Without a key width there is no record layout to read by, so IXN2 stays as it is.
    if (b.RB15 < 1) return;
    const IndexLayout layout = pendingIndexLayout(b.RB15);
    const std::vector<char> letters = textDriveLetters(b);

    std::map<int, int> counts;  // INDEX floppy -> entries not deleted
    std::set<std::filesystem::path> seen;
    for (char letter : letters) {
        int length = 0;
        const std::string bytes = pendingFile(b, Str(1, letter) + ":", seen, length);
        const std::size_t len = static_cast<std::size_t>(length);
        // The zero test must come first, because the next line divides by len. Entries begin at
        // record 3, so a shorter file has none.
        if (len == 0 || bytes.size() < 3 * len) continue;
        const long long held = static_cast<long long>(bytes.size() / len);
        const int last = int16FromBytes(std::string_view(bytes).substr(0, 2));
        if (last < 3 || last > held) continue;  // a damaged header: the file is passed over
        // The counts of one file are kept apart until its walk ends, so that an unsound entry
        // discards that file's counts and leaves those of the other drives.
        std::map<int, int> found;
        bool sound = true;
        // The record the header names as last is not counted: with last = 6, records 3, 4 and 5
        // are looked at.
        for (int rec = 3; rec < last; ++rec) {
            const std::string_view raw = std::string_view(bytes).substr(static_cast<std::size_t>(rec - 1) * len, len);
            const IndexEntry e = unpackIndexEntry(layout, raw);
            const std::string_view key = raw.substr(static_cast<std::size_t>(layout.keyField));
            if (std::all_of(key.begin(), key.end(), [](char c) { return c == static_cast<char>(kHighKeyByte); })) break;
            if (e.indexFloppy == 0) {  // no INDEX floppy: not an entry the editors made
                sound = false;
                break;
            }
            if (e.pointer1 != kDeletedEntry) ++found[e.indexFloppy];
        }
        if (!sound) continue;
        for (const auto& [floppy, n] : found) counts[floppy] += n;
    }
    const int entries = std::clamp<int>(b.IXCNT, 0, 30);
    for (int i = 1; i <= entries; ++i) {
        const auto it = counts.find(b.IXVOL[static_cast<std::size_t>(i)]);
        // The count replaces the old value, so an INDEX floppy without entries gets 0. Two drives
        // with 4 and 3 live entries for one floppy give 7; a total above 32767 is held there, so
        // that the cast does not wrap.
        b.IXN2[static_cast<std::size_t>(i)] = static_cast<Int>(it == counts.end() ? 0 : std::min(it->second, 32767));
    }
}

}  // namespace lume::store
