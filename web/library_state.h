// What a Library holds, for the files that implement its methods (library.cpp: the reads;
// library_writes.cpp: the writes).
#pragma once
#include <mutex>
#include <string>

#include "lib/block.h"
#include "web/library.h"

namespace lume::web {

struct Library::State {
    LibrarySettings settings;
    std::string home;  // the library home
    std::string firstGroup;  // the default group when no --group was given

    // The writes run on a block of their own, one at a time.
    std::mutex writeLock;
    SharedBlock writeBlock;
};

}  // namespace lume::web
