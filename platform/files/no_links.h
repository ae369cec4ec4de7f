// Opens of a drive's files that follow no symbolic link: a file of a File Group must be a file
// of its drive's own folder, so that nothing read or written through it lies outside the
// drives. The drive's folder itself may be a link (a user may keep the library on another
// disk that way); below it, no part of the name may be one.
//
// Where the kernel resolves names beneath a folder by itself (openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS), that is used; elsewhere the name is walked one part at a time, each
// part opened without following a link.
#pragma once
#include <sys/types.h>

#include <filesystem>

#include "platform/files/result.h"

namespace lume {

// Opens `path` with open(2)'s `flags` and `mode` (O_CLOEXEC and O_NOFOLLOW added). When
// `folder` is given and `path` lies inside it, no part of `path` below `folder` is followed
// if it is a link; otherwise only the last part of `path` is held to that. Returns the
// descriptor, or -1 with the reason in `result` (IsLink when a part is a link; a dangling
// link is never created through).
int openNoLinks(const std::filesystem::path& path, int flags, mode_t mode, FileResult& result,
                const std::filesystem::path& folder = {});

// Whether the kernel's own resolution is tried first (the default); the tests turn it off to
// walk the names one part at a time, as a kernel without it does.
void useKernelResolution(bool on);

}  // namespace lume
