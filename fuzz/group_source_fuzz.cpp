// The File Group builder's source reader on any text, stopping at the first fault and going
// on past every fault, each fault described as the builder prints it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/source/group_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lume::lumebuild;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    GroupSource first;
    SourceError err;
    if (!readGroupSource("fuzz.txt", text, first, err)) describe(err);
    GroupSource all;
    SourceErrors errors;
    readGroupSource("fuzz.txt", text, all, errors);
    for (const SourceError& e : errors.list) describe(e);
    return 0;
}
