// The outcome of every file, drive and printer service. None of them ends the program or
// throws: a caller that traps errors, as the old programs did, looks at the result instead.
#pragma once
#include <string_view>

namespace lume {

enum class FileResult {
    Ok,
    NotFound,           // the file, or a directory on its way, does not exist
    BadName,            // empty, a control character, a wildcard, "..", a bad drive letter
    DriveNotReady,      // the drive's directory does not exist or cannot be read
    PermissionDenied,
    BadFileNumber,      // outside 1..kMaxFileNumber
    AlreadyOpen,        // the file number is in use
    NotOpen,            // nothing is open under the file number
    WrongKind,          // a record operation on a text file, a write on a read-only file ...
    BadRecordNumber,    // below 1, or beyond what a file can hold
    BadRecordLength,
    Locked,             // another program holds the file, and did not let go in time
    EndOfFile,          // input past the end
    NoSpace,
    IoError,
    PrinterNotSet,      // the printer port has no target configured
    PrinterFailed,      // the print command could not be run, failed, or timed out
    IsLink,             // a symbolic link where a file of the drive's own folder must be
    TooLarge,           // larger than any file of its kind can be: not read
};

// A short English description for trace lines and messages.
std::string_view describe(FileResult r);

// The result that fits an errno value of a failed system call.
FileResult resultFromErrno(int err);

}  // namespace lume
