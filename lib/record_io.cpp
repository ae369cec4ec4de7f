#include "lib/record_io.h"

#include <cmath>
#include <cstdio>

#include "lib/file_numbers.h"
#include "lib/messages.h"
#include "platform/files/file_table.h"
#include "platform/platform.h"

namespace lume {
namespace {

Str where(Int fileNumber, Int recordNumber, Sng tag) {
    return "x0=" + numberText(fileNumber) + "  x=" + numberText(recordNumber) + " @ line " + numberText(tag);
}

// The refusals are kept per thread, as errno is: a writer looks for its own at once, and a
// reader on another thread neither sees nor hides them.
RecordRefusal& lastRefusal() {
    thread_local RecordRefusal r;
    return r;
}
unsigned long long& refusalCount() {
    thread_local unsigned long long n = 0;
    return n;
}

// Every refusal is kept for the writer that called, which checks for it at once; the message
// box shows it where there is a screen. Without one the caller's own report says it.
void refuse(SharedBlock& b, Str message, Int fileNumber, Int recordNumber, FileResult result = FileResult::Ok) {
    ++refusalCount();
    lastRefusal() = {fileNumber, recordNumber, result, message};
    if (!platform().noScreen) X1900(b, message);
}

// Why the file cannot take records of its layout, or "".
Str unusable(Int fileNumber, RecordFile* file, const RecordWidths& w) {
    const Str which = "File" + numberText(fileNumber);
    if (fileNumber != kTextFileNo && fileNumber != kKeyExtFileNo) return which + " has no record layout";
    if (!file) return which + " is not open";
    if (Str why = widthsProblem(w); !why.empty()) return which + ": " + why;
    const int needed = fileNumber == kTextFileNo ? textRecordLength(w) : keyExtRecordLength(w.X);
    if (file->recordLength() < needed)
        return which + " has" + numberText(file->recordLength()) + "-byte records, not" + numberText(needed);
    return {};
}

void unpack(Int fileNumber, Int recordNumber, const RecordWidths& w, const std::string& buffer, RecordValues& v) {
    if (fileNumber == kTextFileNo) {
        if (recordNumber == 1)
            v.text.header = unpackTextHeader(buffer);
        else
            v.text.record = unpackTextRecord(w, buffer);
    } else {
        if (recordNumber == 1)
            v.ext.header = unpackKeyExtHeader(buffer);
        else
            v.ext.record = unpackKeyExtRecord(w, buffer);
    }
}

void pack(Int fileNumber, Int recordNumber, const RecordWidths& w, const RecordValues& v, std::string& buffer) {
    if (fileNumber == kTextFileNo) {
        if (recordNumber == 1)
            packTextHeader(v.text.header, buffer);
        else
            packTextRecord(w, v.text.record, buffer);
    } else {
        if (recordNumber == 1)
            packKeyExtHeader(v.ext.header, buffer);
        else
            packKeyExtRecord(w, v.ext.record, buffer);
    }
}

}  // namespace

unsigned long long recordRefusals() { return refusalCount(); }
RecordRefusal lastRecordRefusal() { return lastRefusal(); }

RecordValues& recordValues() {
    // The values of the records of files 2 and 3 of the program's file table: a new table (a
    // new program, another test) starts them empty; while no table is installed the last ones
    // stay. Per thread, so that a reader per thread has its own.
    struct Owned {
        unsigned long long table = 0;
        RecordValues values;
    };
    thread_local Owned owned;
    if (const FileTable* files = platform().files; files && files->serial() != owned.table) owned = {files->serial(), {}};
    return owned.values;
}

Str numberText(double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", std::fabs(value));
    Str digits = buf;
    // 0.5 prints as "0.5" and becomes ".5"; a plain "0" has no point after it and stays.
    if (digits.size() > 1 && digits[0] == '0' && digits[1] == '.') digits.erase(0, 1);
    return (value < 0 ? "-" : " ") + digits;
}

void recordIO(SharedBlock& b, Int fileNumber, const Str& operation, Int recordNumber, Sng tag) {
    Str op = operation;
    if (op.size() < 3) op += "000";
    const bool read = op[0] != '0', packing = op[1] != '0', write = op[2] != '0';
    if (!read && !packing && !write) return;

    if (read && recordNumber <= 0) {
        refuse(b, "Call BRV - Error in 8000: " + where(fileNumber, recordNumber, tag), fileNumber, recordNumber,
               FileResult::BadRecordNumber);
        return;
    }
    const RecordWidths w = recordWidths(b);
    FileTable* files = platform().files;
    RecordFile* file = files ? files->record(fileNumber) : nullptr;
    if (Str why = unusable(fileNumber, file, w); !why.empty()) {
        refuse(b, why + " @ line " + numberText(tag), fileNumber, recordNumber, file ? FileResult::WrongKind : FileResult::NotOpen);
        return;
    }
    RecordValues& v = recordValues();

    if (read) {
        if (FileResult r = file->read(recordNumber); r != FileResult::Ok) {
            refuse(b, "Read " + where(fileNumber, recordNumber, tag) + ": " + Str(describe(r)), fileNumber, recordNumber, r);
            return;
        }
        unpack(fileNumber, recordNumber, w, file->buffer(), v);
    }
    if (packing) pack(fileNumber, recordNumber, w, v, file->buffer());
    if (write) {
        if (recordNumber <= 0) {
            refuse(b, "Call BRV - Error in 8035: " + where(fileNumber, recordNumber, tag), fileNumber, recordNumber,
                   FileResult::BadRecordNumber);
            return;
        }
        if (FileResult r = file->write(recordNumber); r != FileResult::Ok)
            refuse(b, "Write " + where(fileNumber, recordNumber, tag) + ": " + Str(describe(r)), fileNumber, recordNumber, r);
    }
}

}  // namespace lume
