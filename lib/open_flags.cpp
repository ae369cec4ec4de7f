/*
 * Answers the open flags from the platform's file table at the moment of the call; with no table
 * installed every number reads as closed.
 */
#include "lib/open_flags.h"

#include "lib/file_numbers.h"
#include "platform/files/file_table.h"
#include "platform/platform.h"

namespace lume {

bool fileOpen(Int number) {
    const FileTable* files = platform().files;
    return files && number >= 1 && number <= kLastFlaggedFileNo && files->isOpen(number);
}

SharedBlock blockAsStored(const SharedBlock& b) {
    SharedBlock stored = b;
    // Starting at 1 leaves fo[0] as copied.
    for (Int n = 1; n <= kLastFlaggedFileNo; ++n) stored.fo[static_cast<std::size_t>(n)] = fileOpen(n) ? 1 : 0;
    return stored;
}

}  // namespace lume
