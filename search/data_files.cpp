// The files of the TEXT floppies, opened as the INDEX floppy is (lib/read/floppy_files.h):
// names and drives, the prompts for a diskette that is not there, the check that a text file
// belongs to the floppy asked for, the key-extension file and pending-changes index a floppy
// gets when it has none, the files of a floppy opened before taken back when nothing changed,
// and the test whether the floppy is full.
#include <algorithm>
#include <filesystem>
#include <functional>

#include "lib/file_numbers.h"
#include "lib/file_params.h"
#include "lib/messages.h"
#include "lib/open_flags.h"
#include "lib/read/floppy_files.h"
#include "lib/record_formats.h"
#include "lib/record_io.h"
#include "lib/sorted_keys.h"
#include "lib/store/new_files.h"
#include "lib/text_helpers.h"
#include "platform/files/drives.h"
#include "platform/files/file_table.h"
#include "platform/files/folder_names.h"
#include "platform/files/record_file.h"
#include "platform/platform.h"
#include "search/search_program.h"

namespace lume::ktx250 {
namespace {

// The files a TEXT floppy gets when it has none are made whole by the writing layer.
FileResult createMissing(const Str& full, const std::function<FileResult(const std::filesystem::path&)>& make) {
    const Drives* drives = platform().drives;
    if (!drives) return FileResult::NotOpen;
    ResolvedName where = drives->resolve(full);
    return where.result == FileResult::Ok ? make(where.path) : where.result;
}

void giveUp(SharedBlock& b, Int code) { b.zexit2 = code; }

RecordFile* openRecordFile(Int number) {
    FileTable* t = platform().files;
    RecordFile* f = t ? t->record(number) : nullptr;
    return f && f->isOpen() ? f : nullptr;
}

// The folder of a drive ("B:"), with what tells a change of its entries; empty when it
// cannot be told.
std::vector<std::pair<std::filesystem::path, FolderStamp>> stampDrive(const Str& drive) {
    const Drives* drives = platform().drives;
    if (!drives || drive.size() != 2 || drive[1] != ':') return {};
    const std::filesystem::path dir = drives->directory(drive[0]);
    FolderStamp stamp;
    if (dir.empty() || !folderStamp(dir, stamp)) return {};
    return {{dir, stamp}};
}

// The floppy's three files lie in the folders stamped, so that the stamps tell their changes.
bool filesIn(const std::vector<std::pair<std::filesystem::path, FolderStamp>>& folders) {
    for (Int f : {kTextFileNo, kKeyExtFileNo, kPendingFileNo}) {
        const RecordFile* file = openRecordFile(f);
        if (!file || !std::any_of(folders.begin(), folders.end(), [&](const auto& d) { return d.first == file->path().parent_path(); }))
            return false;
    }
    return true;
}

unsigned long long serialOf(Int number) {
    const RecordFile* f = openRecordFile(number);
    return f ? f->openSerial() : 0;
}

OpenedFloppy* remembered(SearchState& s, int n) {
    if (n < 1 || n > 255) return nullptr;
    OpenedFloppy& o = s.files.opened[static_cast<std::size_t>(n)];
    return o.floppy == n ? &o : nullptr;
}

// Nothing the open of the floppy read has changed since: no record file of this program
// written, the same widths, no entry of the files' folders added, removed or renamed (`now`:
// the floppy's drive stamped just now).
bool unchanged(SharedBlock& b, const OpenedFloppy& o, const read::FolderStamps& now) {
    if (o.changes != RecordFile::changeCount() || o.folders.empty()) return false;
    const RecordWidths w = recordWidths(b);
    if (w.K != o.K || w.W != o.W || w.X != o.X) return false;
    return o.folders == now;
}

// The TEXT floppy n is open as its last open left it: the same three files still open and
// nothing changed. Opening it again would find the same files and read the same headers.
bool stillOpen(SharedBlock& b, SearchState& s, int n, const read::FolderStamps& now) {
    const OpenedFloppy* o = remembered(s, n);
    if (!o || s.files.openTextFloppy != n) return false;
    for (Int f : {kTextFileNo, kKeyExtFileNo, kPendingFileNo})
        if (!fileOpen(f)) return false;
    if (serialOf(kTextFileNo) != o->textSerial || serialOf(kKeyExtFileNo) != o->extSerial ||
        serialOf(kPendingFileNo) != o->pendingSerial)
        return false;
    return unchanged(b, *o, now);
}

// The TEXT floppy n was opened before and nothing changed since: its text and key-extension
// files are taken back from the kept files, and the pending-changes index open is the one it
// had. False, with nothing changed, when they cannot be.
bool takenBack(SharedBlock& b, SearchState& s, int n, const read::FolderStamps& now) {
    const OpenedFloppy* o = remembered(s, n);
    FileTable* t = platform().files;
    if (!o || !t || !fileOpen(kPendingFileNo) || serialOf(kPendingFileNo) != o->pendingSerial || !unchanged(b, *o, now))
        return false;
    read::closeFloppyFile(kTextFileNo);
    read::closeFloppyFile(kKeyExtFileNo);
    s.files.openTextFloppy = 0;
    if (!t->reopenKept(kTextFileNo, o->textSerial)) return false;
    if (!t->reopenKept(kKeyExtFileNo, o->extSerial)) {
        read::closeFloppyFile(kTextFileNo);
        return false;
    }
    return true;
}

// The pending-changes index open lies on `drive`'s folder, and a floppy opened with it there
// found that folder as it is now.
bool pendingStillOpen(SearchState& s, const Str& drive) {
    const OpenedFloppy* o = remembered(s, s.files.lastOpened);
    if (!o || o->changes != RecordFile::changeCount() || o->folders.size() != 1) return false;
    const RecordFile* pending = fileOpen(kPendingFileNo) ? openRecordFile(kPendingFileNo) : nullptr;
    if (!pending || pending->openSerial() != o->pendingSerial || pending->path().parent_path() != o->folders[0].first)
        return false;
    const auto now = stampDrive(drive);
    return now.size() == 1 && now[0].first == o->folders[0].first && now[0].second == o->folders[0].second;
}

void keepOpened(SharedBlock& b, SearchState& s, int n, std::vector<std::pair<std::filesystem::path, FolderStamp>> folders) {
    if (n < 1 || n > 255) return;
    OpenedFloppy& o = s.files.opened[static_cast<std::size_t>(n)];
    // A folder changed within the clock's last tick or so may change again without a new
    // stamp: such a floppy is opened afresh (the kept files are still taken back after a look
    // at each name).
    for (const auto& [dir, stamp] : folders)
        if (!stampSettled(stamp)) {
            o = OpenedFloppy{};
            return;
        }
    const RecordWidths w = recordWidths(b);
    const RecordValues& values = recordValues();
    o.floppy = n;
    o.changes = RecordFile::changeCount();
    o.folders = std::move(folders);
    o.textSerial = serialOf(kTextFileNo);
    o.extSerial = serialOf(kKeyExtFileNo);
    o.pendingSerial = serialOf(kPendingFileNo);
    o.K = w.K;
    o.W = w.W;
    o.X = w.X;
    o.text = values.text.header;
    o.ext = values.ext.header;
    o.textFull = s.files.textFull;
    o.Y0 = b.Y0;
    o.Y4 = b.Y4;
    o.YL = b.YL;
    o.YNI = b.YNI;
    o.YT = b.YT;
    o.YFK = b.YFK;
    o.YF = b.YF;
    o.YHD = b.YHD;
    s.files.lastOpened = n;
}

// What the open would have left, without opening anything.
void reuseOpened(SharedBlock& b, SearchState& s, int n) {
    const OpenedFloppy& o = *remembered(s, n);
    RecordValues& values = recordValues();
    ClearMessageLines(b);
    values.text.header = o.text;
    values.ext.header = o.ext;
    s.files.textFull = o.textFull;
    b.Y0 = o.Y0;
    b.Y4 = o.Y4;
    b.YL = o.YL;
    b.YNI = o.YNI;
    b.YT = o.YT;
    b.YFK = o.YFK;
    b.YF = o.YF;
    b.YHD = o.YHD;
    b.zexit2 = 0;
    s.files.openTextFloppy = n;
    s.files.lastTextFloppy = n;
    s.files.lastOpened = n;
}

// The text and key-extension files are read through their images, as the key files are
// (record_file.h): an item's chain is then read from memory.
void readThroughImage(Int number) {
    if (RecordFile* f = openRecordFile(number)) f->setImage(true);
}

}  // namespace

double bytesUsed(int pendingLast, int extNextNew, int textNextNew, int K, int W, int X) {
    return static_cast<double>(pendingLast - 1) * (K + 8) + static_cast<double>(extNextNew - 1) * (X + 2) +
           static_cast<double>(textNextNew - 1) * (K + W + 10);
}

void textFloppyOpen(SharedBlock& b, SearchState& s, int n) {
    const RecordWidths w = recordWidths(b);
    RecordValues& values = recordValues();
    // One look at the floppy's folder tells whether the floppy is as it was opened before
    // and, when the group's files lie there too, whether a save was cut off since.
    const Str floppyDrive = textFloppyDrive(b, n);
    const read::FolderStamps now = stampDrive(floppyDrive);
    read::putRightFirst(b, now);
    if (stillOpen(b, s, n, now)) {
        reuseOpened(b, s, n);
        return;
    }
    if (takenBack(b, s, n, now)) {
        // As the open announces a floppy of another drive than the program's.
        if (floppyDrive != b.PGDR && n != s.files.lastTextFloppy) modeWord(b, "Message ");
        reuseOpened(b, s, n);
        return;
    }
    // The pending-changes index lies beside every TEXT floppy's files of a drive: moving to
    // another floppy of the same drive, the one open is kept when nothing changed.
    const bool pendingKept = pendingStillOpen(s, textFloppyDrive(b, n));
    s.files.openTextFloppy = 0;
    if (OpenedFloppy* o = remembered(s, n)) *o = OpenedFloppy{};
    for (bool first = true;; first = false) {
        for (Int f : {kTextFileNo, kKeyExtFileNo, kPendingFileNo})
            if (f != kPendingFileNo || !first || !pendingKept) read::closeFloppyFile(f);
        if (!first) read::putRightFirst(b);
        const Int textLength = tableRecordLength(b, "XRTEXT.DDF");
        const Str drive = textFloppyDrive(b, n);
        if (drive != b.PGDR && n != s.files.lastTextFloppy) {
            modeWord(b, "Message ");
            ClearMessageLines(b);
        }
        const Str prompt = "Place TEXT floppy number" + numberText(n) + " in Drive " + drive + ".";
        Str full;
        const Str textName = "XRTEXT." + PadZero(n, 3), extName = "XRKEXT." + PadZero(n, 3);
        Str extFull, pendingFull;
        // Taken before the files are looked for: a change while they are looked for is seen at
        // the next open.
        auto folders = stampDrive(drive);
        if (!read::floppyFileThere(b, drive, textName, full)) {
            if (!disketteOut(drive)) return read::lostFile(b, missingReason(full));
            if (!read::diskettePrompt(b, prompt)) return;
            continue;
        }
        ClearMessageLines(b);
        s.files.lastTextFloppy = n;
        if (!fileOpen(kTextFileNo)) {
            FileResult r = read::openForReading(kTextFileNo, full, textLength);
            if (r != FileResult::Ok) {
                if (!disketteOut(drive)) return read::lostFile(b, read::openProblem(full, r));
                showMessage(b, read::openProblem(full, r));
                if (!read::diskettePrompt(b, prompt)) return;
                continue;
            }
            readThroughImage(kTextFileNo);
        }
        if (const RecordFile* f = openRecordFile(kTextFileNo); f && f->count() < 1) {
            // No header: no diskette put in makes this file readable.
            read::closeFloppyFile(kTextFileNo);
            return read::lostFile(b, full + " is empty.");
        }
        values.text.header = TextHeader{};
        recordIO(b, kTextFileNo, "100", 1, 1615.0f);
        if (values.text.header.floppy != n) {
            // Another floppy's text file is in the drive.
            read::closeFloppyFile(kTextFileNo);
            if (!read::diskettePrompt(b, prompt)) return;
            continue;
        }

        const Int extLength = tableRecordLength(b, "XRKEXT.DDF");
        const bool extExisted = read::floppyFileThere(b, drive, extName, extFull);
        if (const RecordFile* text = openRecordFile(kTextFileNo); !extExisted && text && linksToKeyExtensions(*text, w)) {
            // Subjects go on in the file: an empty one made now would hand their records to the
            // next long subject saved.
            read::closeFloppyFile(kTextFileNo);
            return read::lostFile(b, missingReason(extFull));
        }
        if (!extExisted) {
            // Its header makes the first allocation return record 2.
            FileResult r = createMissing(extFull, [&](const std::filesystem::path& p) {
                return store::createEmptyKeyExtFile(p, extLength);
            });
            if (r != FileResult::Ok) {
                showMessage(b, read::openProblem(extFull, r));
                read::closeFloppyFile(kTextFileNo);
                giveUp(b, 1);
                return;
            }
        }
        if (!fileOpen(kKeyExtFileNo)) {
            FileResult r = read::openForReading(kKeyExtFileNo, extFull, extLength);
            if (r != FileResult::Ok) {
                showMessage(b, read::openProblem(extFull, r));
                read::closeFloppyFile(kTextFileNo);
                giveUp(b, 1);
                return;
            }
            readThroughImage(kKeyExtFileNo);
        }
        values.ext.header = KeyExtHeader{};
        recordIO(b, kKeyExtFileNo, "100", 1, 1620.0f);

        // The pending-changes index. One that is missing is made empty, whatever the
        // key-extension file's state: opened without one, the file would be created with a
        // header of zeros that no later insert could use.
        const Int pendingLength = tableRecordLength(b, "XRKEYS.TMP");
        if (!read::floppyFileThere(b, drive, "XRKEYS.TMP", pendingFull)) {
            FileResult r = createMissing(pendingFull, [&](const std::filesystem::path& p) {
                return store::createEmptyPendingIndex(p, pendingLength, w.K);
            });
            if (r != FileResult::Ok) showMessage(b, read::openProblem(pendingFull, r));
        }
        int pendingLast = 1;
        if (!fileOpen(kPendingFileNo)) read::openForReading(kPendingFileNo, pendingFull, pendingLength);
        if (fileOpen(kPendingFileNo)) {
            b.Y0 = kPendingFileNo;
            b.YNI = 3;
            b.YL = static_cast<Int>(w.K + 2);
            Int code = 7090;
            X7000(b, code);
            if (b.Y4 == 0) {
                pendingLast = b.YT;
            } else if (RecordFile* f = platform().files->record(kPendingFileNo)) {
                pendingLast = static_cast<int>(std::min<long long>(f->count(), kMaxRecordNumber));
            }
        }
        const double used = bytesUsed(pendingLast, values.ext.header.nextNew, values.text.header.nextNew, w.K, w.W, w.X);
        s.files.textFull = used > b.CFREAL4;
        s.files.openTextFloppy = n;
        b.zexit2 = 0;
        if (fileOpen(kPendingFileNo) && filesIn(folders)) keepOpened(b, s, n, std::move(folders));
        return;
    }
}

}  // namespace lume::ktx250
