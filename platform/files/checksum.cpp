/*
 * Computes a CRC-32 with lookup tables built on the first call, eight bytes at a time and then
 * singly for the rest.
 */
#include "platform/files/checksum.h"

#include <array>

namespace lume {

std::uint32_t crc32(std::string_view data, std::uint32_t previous) {
    // Eight bytes a step (slicing by 8): table k gives the CRC of a byte followed by k zeros.
    static const std::array<std::array<std::uint32_t, 256>, 8> tables = [] {
        std::array<std::array<std::uint32_t, 256>, 8> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            // One byte worked through bit by bit, lowest bit first: 0x80 shifts down to 1 in seven
            // steps, and the eighth leaves 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (std::size_t k = 1; k < 8; ++k)
            for (std::uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        return t;
    }();
    // Undoes the final inversion of the previous call, so pieces chain; empty data returns
    // `previous` unchanged.
    std::uint32_t c = previous ^ 0xFFFFFFFFu;
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    std::size_t n = data.size();
    for (; n >= 8; p += 8, n -= 8) {
        // Assembled by shifts, so the result does not depend on the machine's byte order.
        const std::uint32_t lo = c ^ (static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                      static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
        // The first byte has seven more after it in the step and so uses table 7; the last uses
        // table 0.
        c = tables[7][lo & 0xFF] ^ tables[6][(lo >> 8) & 0xFF] ^ tables[5][(lo >> 16) & 0xFF] ^ tables[4][lo >> 24] ^
            tables[3][p[4]] ^ tables[2][p[5]] ^ tables[1][p[6]] ^ tables[0][p[7]];
    }
    for (; n > 0; ++p, --n) c = tables[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

}  // namespace lume
