// What the disk last refused this program: the file (or folder) and the system's reason.
//
// A full disk or a failing one is reported by the system call that meets it, far below the
// layer that tells the user; the calls that write, flush, cut or read a file note the failure
// here as they return it, so that a program without a screen can name the file and the reason
// ("XRTEXT.001: no space left on the drive") however the layers above worded their refusal.
#pragma once
#include <filesystem>
#include <string>

#include "platform/files/result.h"

namespace lume {

struct DiskFailure {
    std::filesystem::path path;  // empty when none was noted
    int error = 0;               // the errno the call gave
    FileResult result = FileResult::Ok;
};

// Notes that a call on the file open as `fd` (or on `path`) failed with `err`, and returns the
// result that fits it.
FileResult diskFailed(int fd, int err);
FileResult diskFailedAt(const std::filesystem::path& path, int err);

// How many failures were noted in this program so far, and the last one. A caller compares the
// count before and after a piece of work to learn whether the disk refused anything meanwhile.
unsigned long long diskFailureCount();
DiskFailure lastDiskFailure();

// The system's reason in words: "no space left on the drive", "input/output error on the drive".
std::string systemReason(int err);
// "XRTEXT.001: no space left on the drive"; a folder is named "the folder <path>".
std::string diskFailureText(const DiskFailure& f);

}  // namespace lume
