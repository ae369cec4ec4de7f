/*
 * Finds, opens and closes a floppy's files through the platform's file table and tells the user
 * what went wrong. A caller has a cut-off save rolled back first, then looks for the name and
 * opens the full name that look gave. On failure it names the file as lost or prompts for the
 * diskette, and zexit2 carries the outcome back.
 */
#include "lib/read/floppy_files.h"

#include "lib/file_numbers.h"
#include "lib/file_params.h"
#include "lib/messages.h"
#include "lib/store/group_open.h"
#include "platform/files/file_table.h"
#include "platform/platform.h"

namespace lume::read {
namespace {

void show(SharedBlock& b, const Str& text) {
    Str message = text;
    X1900(b, message);
}

}  // namespace

bool floppyFileThere(SharedBlock& b, const Str& drive, const Str& name, Str& full) {
    Str prefix = drive, n = name;
    Int found = 0, colon = 0;
    X4500(b, prefix, n, found, full, colon);
    return found == 0;
}

FileResult openForReading(Int number, const Str& full, int length) {
    FileTable* t = platform().files;
    if (!t) return FileResult::NotOpen;
    return t->openRecord(number, full, length, readOnlyExisting());
}

void closeFloppyFile(Int number) {
    if (FileTable* t = platform().files)
        (number == kTextFileNo || number == kKeyExtFileNo || number == kPendingFileNo || number == kIndexFileNo)
            ? t->closeKeeping(number)
            : t->close(number);
}

void putRightFirst(SharedBlock& b) {
    if (Str why = store::recoverIfNeeded(b); !why.empty()) show(b, why);
}

void putRightFirst(SharedBlock& b, const FolderStamps& stamped) {
    // One stamp can spare the look only for one folder; with none or several the full look is
    // made.
    if (stamped.size() != 1) return putRightFirst(b);
    if (Str why = store::recoverIfNeeded(b, stamped[0].first, stamped[0].second); !why.empty()) show(b, why);
}

Str openProblem(const Str& name, FileResult r) { return fileProblem(name, r, "opened"); }

void lostFile(SharedBlock& b, const Str& problem) {
    modeWord(b, "Message ");
    reportDamage(b, problem);
    modeWord(b, Str(8, ' '));
    b.zexit2 = 1;
}

bool diskettePrompt(SharedBlock& b, const Str& message) {
    for (;;) {
        modeWord(b, "Message ");
        show(b, message);
        modeWord(b, Str(8, ' '));
        const Int code = b.zexit2;
        if (code == 0) return true;
        // Other codes, such as 2, neither retry nor give up: the message is shown again.
        if (code == 1 || code == 5) {
            b.zexit2 = code;
            return false;
        }
    }
}

}  // namespace lume::read
