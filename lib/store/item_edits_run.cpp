/*
 * Carries the steps shared by the item writers: start brings the files into a transaction, the
 * record and index steps do the work, and finish commits or undoes it. Text records pass through
 * recordIO and the common recordValues, index entries through X7000 and the Y fields of the block,
 * so a step loads those fields itself and takes its results before the next call overwrites them.
 * A failed step returns a plain false while Run stores the reason, and finish judges by that
 * stored result alone. The pending-changes index is touched only when start could open it for
 * writing.
 */
#include "lib/store/item_edits_run.h"

#include <algorithm>

#include "lib/file_numbers.h"
#include "lib/floppy_select.h"
#include "lib/record_io.h"
#include "lib/sorted_keys.h"
#include "lib/store/recycle_file.h"
#include "lib/text_helpers.h"
#include "lib/item/item.h"
#include "platform/files/file_table.h"
#include "platform/platform.h"

namespace lume::store::edits {
namespace {

Str num(long n) { return std::to_string(n); }

RecordFile* fileOf(Int number) {
    FileTable* t = platform().files;
    return t ? t->record(number) : nullptr;
}

long long lastRecord(const RecordFile& f) { return std::min<long long>(f.count(), kMaxRecordNumber); }

// What the record I/O routine refused during one call of it, in words: "" when it refused
// nothing. The change is given up at once on a refusal, screen or none.
Str refusedSince(unsigned long long before) {
    // The caller takes the refusal count just before its recordIO call; an unchanged count means
    // that call was not refused, however many earlier ones were.
    if (recordRefusals() == before) return "";
    const RecordRefusal r = lastRecordRefusal();
    return r.result != FileResult::Ok ? Str(describe(r.result)) : r.message;
}

// The record I/O routine leaves the record it read or wrote in the file's buffer; a read or
// write it refused (and showed in its message box) leaves something else there.
bool bufferIsRecord(const RecordFile& f, Int n) {
    std::string raw;
    // The record is read again from the file and compared byte for byte with the buffer, so a
    // failure that raised no refusal is still noticed.
    return f.readRecords(n, 1, raw) == FileResult::Ok && raw == f.buffer();
}

Str fileName(Int file) {
    switch (file) {
        case kTextFileNo: return "the text file";
        case kKeyExtFileNo: return "the key-extension file";
        case kIndexFileNo: return "the index";
        default: return "the pending-changes index";
    }
}

bool sentinel(std::string_view key) {
    // An empty key is excluded explicitly, because all_of is true for an empty range and would
    // make it pass as the closing entry.
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c == static_cast<char>(kHighKeyByte); });
}

Int byteOf(const Str& s, std::size_t at) {
    // The cast through unsigned char keeps floppy numbers above 127 positive: byte 200 gives 200
    // and not -56 where char is signed. A position past the end gives 0, which matches no floppy
    // numbered from 1.
    return at < s.size() ? static_cast<Int>(static_cast<unsigned char>(s[at])) : Int{0};
}

// The block fields X7000 reads for a file of index entries with three pointers.
void keyFile(SharedBlock& b, Int file, const IndexLayout& layout) {
    // The two key files have different key lengths but share these block fields, so they are set
    // anew whenever work passes from one file to the other.
    b.Y0 = file;
    b.YNI = 3;
    b.YL = static_cast<Int>(layout.keyLength);
    b.YPAD.clear();
}

// The last record of a key file, from its header; refuses a header X7000 finds unsound.
bool keyFileLast(Run& r, Int file, int& last) {
    Int code = 7090;
    X7000(r.b, code);
    if (r.b.Y4 != 0) return r.refuse(fileName(file) + " is damaged: its header names no record it holds.");
    last = r.b.YT;
    return true;
}

// Writes the entry just read by 7100 back with pointer 1 = -4. YH is left as the read left it.
bool markRead(Run& r, Int file) {
    SharedBlock& b = r.b;
    b.YRA[1] = kDeletedEntry;
    b.YK = b.YFK;
    // The read leaves YH one past the entry it read. After reading record 7, YH is 8; it is
    // lowered to 6 so that 7290 writes record 7, then raised to 8 again so that a walk in progress
    // goes on with the next entry.
    b.YH = static_cast<Int>(b.YH - 2);  // 7290 writes record YH + 1
    b.Y4 = 0;
    Int code = 7290;
    X7000(b, code);
    b.YH = static_cast<Int>(b.YH + 2);
    if (b.Y4 != 0) return r.refuse("An entry of " + fileName(file) + " could not be written.");
    return true;
}

// Walks the entries of key text T from their first, in the index (prefix empty) or in the
// pending-changes index (prefix the INDEX floppy byte), and marks the first one of title R
// on the item's TEXT floppy (and of key-extension link `link`, unless it is -1).
bool markFirst(Run& r, Int file, const Str& prefix, const Str& T, Int R, Int link, bool& found) {
    SharedBlock& b = r.b;
    const IndexLayout layout = file == kIndexFileNo ? indexLayout(r.w.K) : pendingIndexLayout(r.w.K);
    // The layout gives positions within the record, while YFK holds only the key field; the
    // difference is the text's place in the key, behind the INDEX floppy byte in the
    // pending-changes index.
    const std::size_t textAt = static_cast<std::size_t>(layout.keyText - layout.keyField);
    const std::size_t K = static_cast<std::size_t>(r.w.K);
    keyFile(b, file, layout);
    int last = 0;
    if (!keyFileLast(r, file, last)) return false;
    // The zero byte stands in the TEXT floppy's place and sorts before every floppy number from 1
    // up, so the search lands ahead of the first entry of T, whichever TEXT floppy that entry
    // belongs to.
    b.YK = prefix + T + Str(1, '\0');
    b.YH = 0;
    Int code = 7000;
    X7000(b, code);
    if (b.YH < 2) return r.refuse(fileName(file) + " could not be searched.");
    b.YH = static_cast<Int>(b.YH + 1);
    // At most last + 1 reads are made, so the walk ends even if the reads never report an end.
    // Running out of entries, leaving the prefix or passing T returns true with `found` unchanged:
    // not finding an entry is an answer, not a failure.
    for (int guard = 0; guard <= last; ++guard) {
        code = 7100;
        X7000(b, code);
        if (b.Y4 != 0) return true;
        const Str key = b.YFK;
        if (!prefix.empty() && key.compare(0, prefix.size(), prefix) != 0) return true;
        const Str text = key.substr(std::min(textAt, key.size()), K);
        if (text > T) return true;
        // An entry already marked has -4 as pointer 1 and cannot equal a title record, so a second
        // search for the same key goes on to another entry.
        if (text == T && b.YRA[1] == R && byteOf(key, textAt + K) == r.floppy && (link < 0 || b.YRA[3] == link)) {
            found = true;
            return markRead(r, file);
        }
    }
    return true;
}

bool useIndex(Run& r, int n) {
    if (r.indexOpen == n) return true;
    // Cleared before the open, because file 32 serves every INDEX floppy: if opening fails, the
    // former number must not suggest that its index is still there.
    r.indexOpen = 0;
    const Int code = r.openIndex(n);
    if (code != 0) return r.giveUp(code);
    // Bringing the index into the transaction before it is marked lets a later failure undo the
    // marks on this floppy too.
    if (FileResult f = r.tx.openForWriting(kIndexFileNo); f != FileResult::Ok) {
        r.result.busy = f == FileResult::Locked;
        return r.refuse(!r.tx.problem().empty() ? r.tx.problem()
                                                : "The index of INDEX floppy" + numberText(n) + " is not open.");
    }
    r.indexOpen = n;
    return true;
}

}  // namespace

// The counters are copied here, at construction, so a Run has to exist before the change touches
// IXN2, CHGCNT or CHGFLOP; finish puts back exactly these copies.
Run::Run(SharedBlock& block, const OpenIndex& open, Int textFloppy, Transaction* outer)
    : b(block), openIndex(open), w(recordWidths(block)), floppy(textFloppy), tx(outer ? *outer : own),
      IXN2(block.IXN2), CHGCNT(block.CHGCNT), CHGFLOP(block.CHGFLOP) {}

bool Run::refuse(const Str& why) {
    // The first reason is kept, since later refusals are usually consequences of it. The false
    // returned lets a step refuse and leave in one statement.
    if (result.problem.empty()) result.problem = why;
    result.exitCode = -1;
    return false;
}

bool Run::giveUp(Int code) {
    // The problem text stays empty: the exit code alone tells finish to undo, and the caller sees
    // a user's choice and not an error.
    result.exitCode = code;
    return false;
}

bool Run::start() {
    if (Str why = widthsProblem(w); !why.empty()) return refuse("The File Group's record widths are wrong: " + why + ".");
    if (&tx != &own) {
        if (!tx.active()) return refuse("The change was not begun.");
    } else if (const FileResult begun = tx.begin(groupPlace(b)); begun != FileResult::Ok) {
        result.busy = begun == FileResult::Locked;
        return refuse(tx.problem());
    }
    RecordFile* text = fileOf(kTextFileNo);
    if (!text) return refuse("The text file of TEXT floppy" + numberText(floppy) + " is not open.");
    if (const FileResult opened = tx.openForWriting(kTextFileNo); opened != FileResult::Ok) {
        result.busy = opened == FileResult::Locked;
        return refuse(tx.problem());
    }
    std::string header;
    // Looked up again after openForWriting, so that the header is read through the table's present
    // entry and not through the earlier pointer.
    text = fileOf(kTextFileNo);
    // The header's floppy number is compared before any record is written, so a swapped diskette
    // is refused instead of receiving another floppy's item.
    if (!text || text->readRecords(1, 1, header) != FileResult::Ok || unpackTextHeader(header).floppy != floppy)
        return refuse("The text file in the drive is not that of TEXT floppy" + numberText(floppy) + ".");
    for (Int f : {kKeyExtFileNo, kPendingFileNo}) {
        // A file the program does not have open is passed over and its flag stays false. Removing
        // entries then skips the pending-changes index, while insertPending refuses.
        if (!fileOf(f)) continue;
        if (const FileResult opened = tx.openForWriting(f); opened != FileResult::Ok) {
            result.busy = opened == FileResult::Locked;
            return refuse(tx.problem());
        }
        (f == kKeyExtFileNo ? keyExtWritable : pendingWritable) = true;
    }
    return true;
}

EditResult Run::finish(bool noteFloppy) {
    const bool outer = &tx != &own;
    // A commit that fails is turned into a refusal here, so it falls into the undo branch below
    // like a failure of any earlier step.
    if (!outer && result.exitCode == 0 && result.problem.empty() && tx.commit() != FileResult::Ok) refuse(tx.problem());
    if (result.exitCode != 0 || !result.problem.empty()) {
        if (!outer) tx.rollback();
        result.keptIn.clear();  // cut back with the rest of the change
        b.IXN2 = IXN2;
        b.CHGCNT = CHGCNT;
        b.CHGFLOP = CHGFLOP;
        return result;
    }
    if (noteFloppy) {
        // The count is held to 0..50 before it serves as an index. With 49 floppies listed a new
        // one goes to element 50; with 50 listed only element 0 changes; a floppy already listed
        // changes nothing.
        const int count = std::clamp<int>(b.CHGCNT, 0, 50);
        bool listed = false;
        for (int i = 1; i <= count; ++i) listed = listed || b.CHGFLOP[static_cast<std::size_t>(i)] == floppy;
        if (!listed && count < 50) {
            b.CHGCNT = static_cast<Int>(count + 1);
            b.CHGFLOP[static_cast<std::size_t>(count + 1)] = floppy;
        } else if (!listed) {
            // The list is full: element 0, which holds no floppy, tells whoever reads the list
            // that more TEXT floppies were changed than it names.
            b.CHGFLOP[0] = -1;
        }
    }
    return result;
}

// ---------------------------------------------------------------- records

bool inFile(Run& r, Int file, Int n) {
    (void)r;
    const RecordFile* f = fileOf(file);
    // Record 1 is the file's header, so 2 is the lowest number a chain may name.
    return f && n >= 2 && n <= lastRecord(*f);
}

bool readText(Run& r, Int n, Sng tag, TextRecord& out) {
    if (!inFile(r, kTextFileNo, n))
        return r.refuse("The item's records are damaged: record " + num(n) + " is not in the text file (@ line" +
                        numberText(tag) + ").");
    const unsigned long long before = recordRefusals();
    recordIO(r.b, kTextFileNo, "100", n, tag);
    if (Str why = refusedSince(before); !why.empty())
        return r.refuse("Record " + num(n) + " of the text file could not be read: " + why + ".");
    if (!bufferIsRecord(*fileOf(kTextFileNo), n)) return r.refuse("Record " + num(n) + " of the text file could not be read.");
    // recordIO leaves the unpacked fields in the shared recordValues; they are copied out only
    // after both checks, so `out` keeps its former value on a refusal.
    out = recordValues().text.record;
    return true;
}

bool writeText(Run& r, Int n, Sng tag, const TextRecord& rec, bool fresh) {
    RecordFile* f = fileOf(kTextFileNo);
    if (!f || n < 2 || n >= kMaxRecordNumber) return r.refuse("Record " + num(n) + " cannot be written to the text file.");
    if (fresh) {
        f->clearBuffer();
    } else {
        std::string raw;
        if (f->readRecords(n, 1, raw) != FileResult::Ok || raw.size() != f->buffer().size())
            return r.refuse("Record " + num(n) + " of the text file could not be read.");
        // The record's present bytes are put in the buffer first, because recordIO fills in only
        // the fields of its layout and the rest of the buffer goes to disk as it stands.
        f->buffer() = raw;
    }
    recordValues().text.record = rec;
    const unsigned long long before = recordRefusals();
    recordIO(r.b, kTextFileNo, "023", n, tag);
    if (Str why = refusedSince(before); !why.empty())
        return r.refuse("Record " + num(n) + " of the text file could not be written: " + why + ".");
    if (!bufferIsRecord(*f, n)) return r.refuse("Record " + num(n) + " of the text file could not be written.");
    return true;
}

bool allocateText(Run& r, Int& n) {
    RecordFile* f = fileOf(kTextFileNo);
    if (!f) return r.refuse("The text file is not open.");
    const Allocation a = allocateRecord(*f);
    // Record 0 means that nothing was allocated, and n is then left alone. After a success the
    // program's header values lag behind the file until headerWritten is called.
    if (a.record == 0) return r.refuse("No new record can be taken in the text file: " + a.problem + ".");
    n = a.record;
    return true;
}

bool headerWritten(Run& r, Int file, Sng tag) {
    RecordFile* f = fileOf(file);
    if (!f) return r.refuse(fileName(file) + " is not open.");
    const unsigned long long before = recordRefusals();
    // Nothing is written here, whatever the name suggests: record 1 is read through recordIO,
    // which refreshes the program's header values from the file.
    recordIO(r.b, file, "100", 1, tag);
    if (Str why = refusedSince(before); !why.empty())
        return r.refuse("The header of " + fileName(file) + " could not be read: " + why + ".");
    if (!bufferIsRecord(*f, 1)) return r.refuse("The header of " + fileName(file) + " could not be read.");
    return true;
}

bool walkItem(Run& r, const ItemEdit& item, ItemChain& chain) {
    RecordFile* f = fileOf(kTextFileNo);
    if (!f) return r.refuse("The text file is not open.");
    const Str damaged = "The item's records are damaged: ";
    ChainWalk lines = walkTextLines(*f, r.w, item.title);
    if (!lines.problem.empty()) return r.refuse(damaged + lines.problem + ".");
    if (lines.records.empty() || lines.records.front().record.status < kTextLine)
        return r.refuse("The item's title record " + num(item.title) + " is not a title (deleted already?).");
    // The last text record must point to the alternate-subject record the edit was made from;
    // otherwise the files hold another state of the item than the one on screen.
    if (lines.records.back().record.forward != item.firstAlternate)
        return r.refuse(damaged + "its text does not lead to its alternate subjects (record " +
                        num(item.firstAlternate) + ").");
    SubjectWalk subjects = walkSubjects(*f, r.w, item.firstAlternate);
    if (!subjects.problem.empty()) return r.refuse(damaged + subjects.problem + ".");
    if (subjects.alternates.empty() || subjects.alternates.front().record.status != kAlternates)
        return r.refuse(damaged + "record " + num(item.firstAlternate) + " is not an alternate-subject record.");
    // The chain is filled only when both walks have passed, so a refusal leaves the caller's chain
    // as it was.
    chain.lines = std::move(lines.records);
    chain.alternates = std::move(subjects.alternates);
    chain.references = std::move(subjects.references);
    return true;
}

// ---------------------------------------------------------------- the indexes

int indexFloppyOf(SharedBlock& b, const Str& keyText) {
    Int floppy = 0, next = 0;
    Str low, high;
    selectIndexFloppy(b, keyText, floppy, low, high, next);
    return floppy;
}

bool removeEntries(Run& r, const std::vector<OldKey>& keys, Int R) {
    struct Placed {
        int floppy;
        Str text;
        Int link;
    };
    std::vector<Placed> byFloppy;
    for (const OldKey& k : keys) byFloppy.push_back({indexFloppyOf(r.b, k.text), PadRight(k.text, r.w.K), k.link});
    // Keys for floppies 2, 1, 2 become 1, 2, 2, so floppy 2 is opened once; the stable sort keeps
    // the given order within a floppy.
    std::stable_sort(byFloppy.begin(), byFloppy.end(), [](const Placed& x, const Placed& y) { return x.floppy < y.floppy; });
    for (const Placed& k : byFloppy) {
        const int n = k.floppy;
        if (n < 1 || n > 255) continue;
        bool found = false;
        // The entry of this very value first; any entry of its key when none has its link.
        for (const Int link : {k.link, Int{-1}}) {
            if (!found && !useIndex(r, n)) return false;
            if (!found && !markFirst(r, kIndexFileNo, "", k.text, R, link, found)) return false;
            if (!found && r.pendingWritable && !markFirst(r, kPendingFileNo, Str(1, static_cast<char>(n)), k.text, R, link, found))
                return false;
            if (found || link < 0) break;
        }
    }
    return true;
}

bool removePendingEntries(Run& r, Int R) {
    if (!r.pendingWritable) return true;
    SharedBlock& b = r.b;
    const IndexLayout layout = pendingIndexLayout(r.w.K);
    const std::size_t floppyAt = static_cast<std::size_t>(layout.textFloppy - layout.keyField);
    keyFile(b, kPendingFileNo, layout);
    int last = 0;
    if (!keyFileLast(r, kPendingFileNo, last)) return false;
    b.YH = 3;
    for (int guard = 0; guard <= last; ++guard) {
        Int code = 7100;
        X7000(b, code);
        if (b.Y4 != 0 || sentinel(b.YFK)) return true;
        // The title is a pointer and not part of the key, so no search can find it: the entries
        // are read one after another up to the closing key, and the walk goes on after a match
        // because an item may have several.
        if (b.YRA[1] == R && byteOf(b.YFK, floppyAt) == r.floppy && !markRead(r, kPendingFileNo)) return false;
    }
    return true;
}

bool insertPending(Run& r, int indexFloppy, const Str& keyText, Int title, Int firstAlternate, Int extension) {
    SharedBlock& b = r.b;
    if (!r.pendingWritable)
        return r.refuse("The pending-changes index of TEXT floppy" + numberText(r.floppy) + " is not open.");
    if (indexFloppy < 1 || indexFloppy > 255)
        return r.refuse("The index floppy table names no INDEX floppy for \"" + TrimRight(keyText) + "\".");
    keyFile(b, kPendingFileNo, pendingIndexLayout(r.w.K));
    // For INDEX floppy 3 and TEXT floppy 12 the key is byte 3, the text padded to K characters,
    // then byte 12. The leading byte keeps the entries of one INDEX floppy together, which
    // markFirst relies on to stop.
    b.YK = Str(1, static_cast<char>(indexFloppy)) + PadRight(keyText, r.w.K) + Str(1, static_cast<char>(r.floppy));
    b.YRA[1] = title;
    b.YRA[2] = firstAlternate;
    b.YRA[3] = extension;
    b.YH = 0;
    Int code = 7200;
    X7000(b, code);
    if (b.Y4 != 0) return r.refuse("The pending-changes index could not take a new entry (damaged or full).");
    const int entries = std::clamp<int>(b.IXCNT, 0, 30);
    // IXN2 is indexed by the floppy's place in the table and not by its number: if IXVOL(2) is 7,
    // an entry for floppy 7 adds 1 to IXN2(2). Counting comes after the insertion has succeeded.
    for (int i = 1; i <= entries; ++i) {
        if (b.IXVOL[static_cast<std::size_t>(i)] == indexFloppy) {
            b.IXN2[static_cast<std::size_t>(i)] = static_cast<Int>(b.IXN2[static_cast<std::size_t>(i)] + 1);
            break;
        }
    }
    return true;
}

// ---------------------------------------------------------------- the recycle file

bool keepOldItem(Run& r, const ItemEdit& item, const Str& change) {
    // The item is read from the files and not from the edit form, so this step has to run before
    // the first record of the item is changed.
    const words::Item old = words::readItem(r.b, {static_cast<int>(r.floppy), item.title}, item.firstAlternate);
    const GroupPlace place = groupPlace(r.b);
    const Str what = change + " item " + old.id.text() + " of " + TrimRight(r.b.GRABB) + "; as it was:";
    // The entry is appended under the run's transaction, so undoing the change takes it out of the
    // recycle file again.
    if (Str why = appendToRecycleFile(r.b, r.tx, place, recycleEntry(r.b, old, what)); !why.empty())
        return r.refuse("The item cannot be kept in the recycle file, so nothing was changed: " + why);
    r.result.keptIn = recycleFile(place).filename().string();
    return true;
}

}  // namespace lume::store::edits
