// The checksum that tells a whole file or record from a torn or damaged one: CRC-32 (the
// polynomial of zlib and PNG). Enough to catch a copy cut off, a sector of zeros or a stray
// byte; not a defence against a file made to match it.
#pragma once
#include <cstdint>
#include <string_view>

namespace lume {

// The CRC-32 of `data`; pass the value of the bytes before as `previous` to go on over a file
// read in pieces (crc32(b, crc32(a)) == crc32(a + b)).
std::uint32_t crc32(std::string_view data, std::uint32_t previous = 0);

}  // namespace lume
