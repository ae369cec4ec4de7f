/*
 * Opens the files of one File Group read-only, under fixed numbers of the platform's file table.
 * openGroupForReading comes first: it loads the group's parameters and fills the index floppy
 * table in the block, from which indexFloppyFor picks the floppy for openIndexFloppy.
 * openTextFloppy needs the same parameters and remembers per thread which floppy it opened, until
 * closeGroupFiles forgets it. An empty string returned by an opening function means success, any
 * other is the message.
 */
#include "lib/words/group_files_open.h"

#include "lib/file_numbers.h"
#include "lib/file_params.h"
#include <algorithm>
#include <vector>

#include "lib/floppy_select.h"
#include "lib/group_files.h"
#include "lib/index_table.h"
#include "lib/group_load.h"
#include "lib/messages.h"
#include "lib/record_formats.h"
#include "lib/scripture_tables.h"
#include "lib/sorted_keys.h"
#include "lib/store/group_lock.h"
#include "lib/store/group_open.h"
#include "lib/store/index_maintenance_files.h"
#include "lib/text_helpers.h"
#include "platform/files/drives.h"
#include "platform/files/file_table.h"
#include "platform/platform.h"

namespace lume::words {
namespace {

// The TEXT floppy whose files are open as files 2 and 3 of the file table, and how: per thread
// and per table, as the record values are (lib/record_io.h), so that a thread with a file table
// of its own (ThreadPlatform) has its own, and a new table starts with none open.
struct OpenFloppy {
    unsigned long long table = 0;
    int floppy = 0;
    bool whole = true;
};
// Another serial means the numbers now belong to another table, so the floppy is forgotten without
// closing anything.
OpenFloppy& openNow() {
    thread_local OpenFloppy open;
    if (const FileTable* t = platform().files; t && t->serial() != open.table) open = {t->serial(), 0, true};
    return open;
}

void closeNumber(Int number) {
    if (FileTable* t = platform().files) t->close(number);
}

// The number is closed before any check, so that no error return leaves the former file under it.
// The record length comes from logical, not name: XRTEXT.004 is opened with that of XRTEXT.DDF.
Str openReadOnly(SharedBlock& b, Int number, const Str& drive, const Str& name, const Str& logical, bool whole = true) {
    closeNumber(number);
    FileTable* t = platform().files;
    if (!t) return "No files can be opened.";
    bool there = false;
    const Str full = store::maintenance::groupFileName(b, drive, name, there);
    if (!there) return "The file " + full + " is not there.";
    const RecordOpenOptions o = readOnlyExisting();
    const int length = tableRecordLength(b, logical);
    if (length <= 0) return "The file-parameter table gives " + logical + " no record length.";
    const FileResult r = t->openRecord(number, full, length, o);
    if (r != FileResult::Ok) return fileProblem(full, r, "opened");
    if (RecordFile* f = t->record(number); f && whole) f->setImage(true);
    return "";
}

// The index floppy table from XRCDKY.DDF into the block, sorted by lowest key (equal keys in
// file order), at most the 30 floppies it holds.
Str loadIndexTable(SharedBlock& b) {
    // Emptied before the first step that can fail, so that after an error no entries of an earlier
    // group are counted.
    b.IXCNT = 0;
    b.IXSPLIT = 0;
    const Str savedDrive = b.PGDR;
    // Blank for this one lookup only, and put back before the result is judged, so that an error
    // return leaves PGDR unchanged.
    b.PGDR = "";
    bool there = false;
    const Str full = store::maintenance::groupFileName(b, "", "XRCDKY.DDF", there);
    b.PGDR = savedDrive;
    if (!there) return "The index floppy table " + full + " is not there.";
    const Drives* drives = platform().drives;
    ResolvedName where = drives ? drives->resolve(full) : ResolvedName{FileResult::NotFound, {}, false, 0};
    RecordFile f;
    const RecordOpenOptions o = readOnlyExisting();
    const int length = indexFloppyRecordLength(b.RB15);
    FileResult r = where.result;
    if (r == FileResult::Ok) r = f.open(where.path, length, o, drives->directory(where.drive));
    if (r == FileResult::Ok) r = f.read(1);
    if (r == FileResult::IsLink) return linkProblem(full);
    if (r != FileResult::Ok) return "The index floppy table " + full + " cannot be read.";
    Int next = 0, hdr = 0;
    unpackIndexHeader(f.buffer(), next, hdr);
    b.IXNEXT = next;
    b.IXHDR = hdr;
    // Entries start in record 2, after the header, and next is the record after the last one. With
    // next 5 and 4 records in the file, min(3, 30, 3) gives records 2 to 4; a header that claims
    // more than the file holds is cut short.
    long long count = std::min<long long>({next - 2, kIndexTableSize, f.count() - 1});
    // The table's entries in one read: a group of many INDEX floppies is opened by every program.
    std::vector<IndexFloppyEntry> entries;
    std::string records;
    if (count > 0 && f.readRecords(2, count, records) != FileResult::Ok) return "The index floppy table " + full + " cannot be read.";
    for (long long i = 0; i < count; ++i)
        entries.push_back(unpackIndexEntry(records.substr(static_cast<std::size_t>(i * length), static_cast<std::size_t>(length)), b.RB15));
    std::stable_sort(entries.begin(), entries.end(), [](const IndexFloppyEntry& x, const IndexFloppyEntry& y) { return x.low < y.low; });
    for (std::size_t i = 0; i < entries.size(); ++i) {
        IndexFloppyEntry& e = entries[i];
        Int entry = static_cast<Int>(i + 1), volume = static_cast<Int>(e.volume);
        X4400(b, entry, e.name, volume, e.low, e.high, e.count1, e.count2);
        b.IXCNT = entry;
    }
    return "";
}

}  // namespace

Str groupNameProblem(const std::string& group) {
    const bool plain = group.size() <= 4 && std::all_of(group.begin(), group.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
    if (plain) return "";
    return "No File Group can be called \"" + group + "\": a group's abbreviation is 1 to 4 letters or digits.";
}

// Closing comes first, so even a refused name leaves no earlier group open. The name is checked
// before it is used to load anything, and the store opens the group only once its parameters and
// index table are in the block.
Str openGroupForReading(SharedBlock& b, const Str& group) {
    closeGroupFiles(b);
    if (Str why = groupNameProblem(group); !why.empty()) return why;
    if (Str why = loadGroupWithoutMenu(b, group, {"XRKEYS", "XRKEXT", "XRTEXT", "XRCDKY"}); !why.empty()) return why;
    if (Str why = widthsProblem(recordWidths(b)); !why.empty()) return "The File Group " + b.GRABB + ": " + why;
    loadBookTables(b);
    if (Str why = loadIndexTable(b); !why.empty()) return why;
    return store::openGroup(b);
}

int indexFloppyFor(SharedBlock& b, const Str& key) {
    Int floppy = 0, next = 0;
    Str low, high;
    selectIndexFloppy(b, key, floppy, low, high, next);
    return floppy;
}

Str openIndexFloppy(SharedBlock& b, int n) {
    if (n < 1) return "The index floppy table of " + b.GRABB + " names no INDEX floppy.";
    if (Str why = openReadOnly(b, kIndexFileNo, b.IXDR, "XRKEYS." + PadZero(n, 3), "XRKEYS.IX1"); !why.empty()) return why;
    // X7000 takes its input from the block. The key is one byte longer than RB15 because the TEXT
    // floppy number follows the subject; namedItems reads it there.
    b.Y0 = kIndexFileNo;
    b.YNI = 3;
    b.YL = static_cast<Int>(b.RB15 + 1);
    Int code = 7090;
    X7000(b, code);
    if (b.Y4 != 0) {
        closeNumber(kIndexFileNo);
        return "The index of INDEX floppy " + std::to_string(n) + " is damaged: its header names no record it holds.";
    }
    return "";
}

Str openTextFloppy(SharedBlock& b, int n, bool whole) {
    OpenFloppy& open = openNow();
    // 0 stands for no floppy, so a request for 0 must not match the state in which none is open.
    if (n == open.floppy && n != 0 && whole == open.whole) return "";
    open.whole = whole;
    // Set again only after the checks below, so that after a failure the same floppy is tried
    // anew, not taken for open.
    open.floppy = 0;
    // An error with the text file returns before file 3 is opened anew, so the former floppy's
    // continuations are closed here.
    closeNumber(kKeyExtFileNo);
    const Str drive = textFloppyDrive(b, n);
    if (Str why = openReadOnly(b, kTextFileNo, drive, "XRTEXT." + PadZero(n, 3), "XRTEXT.DDF", whole); !why.empty()) return why;
    RecordFile* text = platform().files->record(kTextFileNo);
    // Record 1 names the floppy the file belongs to: an XRTEXT.004 whose header says 5 is refused.
    if (!text || text->read(1) != FileResult::Ok || unpackTextHeader(text->buffer()).floppy != n) {
        closeNumber(kTextFileNo);
        return "The text file of TEXT floppy " + std::to_string(n) + " belongs to another floppy or cannot be read.";
    }
    // No key-extension file: no subject of the floppy is longer than its key.
    (void)openReadOnly(b, kKeyExtFileNo, drive, "XRKEXT." + PadZero(n, 3), "XRKEXT.DDF", whole);
    open.floppy = n;
    return "";
}

int openTextFloppyNumber() { return openNow().floppy; }

void closeGroupFiles(SharedBlock&) {
    for (Int n : {kTextFileNo, kKeyExtFileNo, kIndexFileNo}) closeNumber(n);
    // Without this, openTextFloppy would take the same floppy for still open and report success on
    // closed files.
    openNow().floppy = 0;
    store::releaseGroupOpen();
}

}  // namespace lume::words
