// The music parser on any music string.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/sound/music.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lume::MusicState state;
    lume::parseMusic(std::string_view(reinterpret_cast<const char*>(data), size), state);
    return 0;
}
