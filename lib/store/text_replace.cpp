/*
 * Turns a drive-style name into a host path and carries one result through writing, closing,
 * flushing and renaming, where a step after a failure is skipped.
 */
#include "lib/store/text_replace.h"

#include "platform/files/drives.h"
#include "platform/files/durable.h"
#include "platform/files/text_file.h"
#include "platform/platform.h"

namespace lume::store {

FileResult replaceTextFile(const Str& name, const std::vector<Str>& lines) {
    const Drives* drives = platform().drives;
    if (!drives) return FileResult::NotOpen;
    ResolvedName target = drives->resolve(name);
    if (target.result != FileResult::Ok) return target.result;
    std::filesystem::path fresh = target.path;
    fresh += ".new";
    FileResult r = FileResult::Ok;
    {
        TextFile out;
        r = out.open(fresh, TextMode::Output);
        for (const Str& line : lines)
            if (r == FileResult::Ok) r = out.writeLine(line);
        const FileResult closed = out.close();
        if (r == FileResult::Ok) r = closed;
    }
    if (r == FileResult::Ok) r = syncPath(fresh);
    if (r == FileResult::Ok) r = renameDurably(fresh, target.path);
    // The half-made file is removed, and the outcome of that is dropped so that the caller gets
    // the first failure.
    if (r != FileResult::Ok) removeDurably(fresh);
    return r;
}

}  // namespace lume::store
