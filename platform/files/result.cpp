/*
 * Two switches tie the file services' outcomes to the outside: one gives an outcome its English
 * text, the other folds a system error code into an outcome. The second loses detail, so EACCES,
 * EPERM and EROFS all end up as "permission denied".
 */
#include "platform/files/result.h"

#include <cerrno>

namespace lume {

// The texts are literals, so the returned view stays valid for the whole run.
std::string_view describe(FileResult r) {
    switch (r) {
        case FileResult::Ok: return "done";
        case FileResult::NotFound: return "file not found";
        case FileResult::BadName: return "bad file name";
        case FileResult::DriveNotReady: return "drive not ready";
        case FileResult::PermissionDenied: return "permission denied";
        case FileResult::BadFileNumber: return "bad file number";
        case FileResult::AlreadyOpen: return "file number already open";
        case FileResult::NotOpen: return "file not open";
        case FileResult::WrongKind: return "wrong file mode";
        case FileResult::BadRecordNumber: return "bad record number";
        case FileResult::BadRecordLength: return "bad record length";
        case FileResult::Locked: return "file in use by another program";
        case FileResult::EndOfFile: return "input past end";
        case FileResult::NoSpace: return "disk full";
        case FileResult::IoError: return "device I/O error";
        case FileResult::PrinterNotSet: return "no printer configured";
        case FileResult::PrinterFailed: return "printing failed";
        case FileResult::IsLink: return "a link, not a file of its own folder";
        case FileResult::TooLarge: return "larger than a file of its kind can be";
    }
    // Reached only by a value outside the enumerators. With no default in the switch, a compiler
    // can still warn when a new enumerator has no text.
    return "unknown error";
}

// Pass errno before another call can change it. EINTR would come out as IoError, so callers that
// can retry must test for it first.
FileResult resultFromErrno(int err) {
    switch (err) {
        case 0: return FileResult::Ok;
        case ENOENT:
        case ENOTDIR: return FileResult::NotFound;
        case EACCES:
        case EPERM:
        case EROFS: return FileResult::PermissionDenied;
        case ENAMETOOLONG:
        case EINVAL:
        case EISDIR:
        case ELOOP: return FileResult::BadName;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return FileResult::NoSpace;
        // On Linux EAGAIN has this same value, so a case of its own would not compile.
        case EWOULDBLOCK: return FileResult::Locked;
        default: return FileResult::IoError;
    }
}

}  // namespace lume
