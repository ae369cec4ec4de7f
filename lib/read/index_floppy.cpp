#include "lib/read/index_floppy.h"

#include <system_error>

#include "lib/file_numbers.h"
#include "lib/file_params.h"
#include "lib/floppy_select.h"
#include "lib/messages.h"
#include "lib/open_flags.h"
#include "lib/read/floppy_files.h"
#include "lib/record_io.h"
#include "lib/sorted_keys.h"
#include "lib/text_helpers.h"
#include "platform/files/file_table.h"
#include "platform/files/record_file.h"
#include "platform/platform.h"

namespace lume::read {
namespace {

const RecordFile* openIndexFile() {
    FileTable* t = platform().files;
    const RecordFile* f = t ? t->record(kIndexFileNo) : nullptr;
    return f && f->isOpen() ? f : nullptr;
}

}  // namespace

void indexOpen(SharedBlock& b, IndexFloppies& f) {
    const int n = f.indexFloppy;
    for (;;) {
        closeFloppyFile(kIndexFileNo);
        putRightFirst(b);
        const Int length = tableRecordLength(b, "XRKEYS.IX1");
        const Str name = "XRKEYS." + PadZero(n, 3);
        Str full;
        FileResult r = FileResult::NotFound;
        if (floppyFileThere(b, b.IXDR, name, full)) {
            r = !fileOpen(kIndexFileNo) ? openForReading(kIndexFileNo, full, length) : FileResult::Ok;
            if (r == FileResult::Ok) {
                b.Y0 = kIndexFileNo;
                b.YNI = 3;
                b.YL = static_cast<Int>(b.RB15 + 1);  // the key of K characters and the TEXT floppy byte
                Int code = 7090;
                X7000(b, code);
                if (b.Y4 == 0) {
                    b.zexit2 = 0;
                    return;
                }
                closeFloppyFile(kIndexFileNo);
                return lostFile(b, "The index " + full + " is damaged: its header names no record it holds.");
            }
            if (!disketteOut(b.IXDR)) return lostFile(b, openProblem(full, r));
            Str message = openProblem(full, r);
            X1900(b, message);
        } else if (!disketteOut(b.IXDR)) {
            return lostFile(b, missingReason(full));
        }
        if (!diskettePrompt(b, "Please insert INDEX floppy" + numberText(n) + " in drive " + b.IXDR + ".")) return;
    }
}

void selectAndOpenIndex(SharedBlock& b, IndexFloppies& f, const Str& key) {
    Int floppy = 0, next = 0;
    Str low, high;
    selectIndexFloppy(b, key, floppy, low, high, next);
    f.indexFloppy = floppy;
    f.indexNext = next;
    indexOpen(b, f);
    if (b.zexit2 != 0) return;
    const RecordFile* file = openIndexFile();
    if (!file) return;
    // Keys out of order make the binary searches miss what the index holds: said once for each
    // search, before its result, rather than a "Nothing found" with no reason. The answer is
    // kept while the file and this program's writes stay as they were.
    IndexOrderCheck& checked = f.indexOrder;
    std::error_code sizeError, timeError;
    const std::uintmax_t size = std::filesystem::file_size(file->path(), sizeError);
    const auto written = std::filesystem::last_write_time(file->path(), timeError);
    const bool unknown = sizeError || timeError;  // nothing to know the file again by: checked each time
    if (unknown || checked.path != file->path() || checked.size != size || checked.written != written ||
        checked.changes != RecordFile::changeCount()) {
        checked = {file->path(), size, written, RecordFile::changeCount(), firstKeyOutOfOrder(*file, 3, b.RB15 + 1)};
        if (unknown) checked.path.clear();
    }
    if (checked.fault == 0) return;
    modeWord(b, "Message ");
    reportDamage(b, "The index of INDEX floppy" + numberText(f.indexFloppy) + " is out of order.");
    modeWord(b, Str(8, ' '));
    // The search goes on: what it finds is still worth showing.
    if (b.zexit2 != 5) b.zexit2 = 0;
}

}  // namespace lume::read
