#include "model/checksum.h"

#include <array>
#include <cstring>

namespace {

constexpr uint32_t Polynomial = 0x04C11DB7u;

// Slicing-by-8 tables: table[0] is the usual byte table of a non-reflected CRC; table[k]
// advances a byte k further positions through the register.
constexpr std::array<std::array<uint32_t, 256>, 8> makeTables() {
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int b = 0; b < 8; ++b)
            c = (c & 0x80000000u) ? (c << 1) ^ Polynomial : c << 1;
        t[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
    return t;
}

constexpr auto Tables = makeTables();

inline uint32_t loadWord(const unsigned char* p) {
    uint32_t w;
    std::memcpy(&w, p, 4); // the host is little-endian (checked where records are defined)
    return w;
}

// Shifting a word in MSB first is the same as feeding its four bytes from the top byte down,
// which is what one XOR into the register followed by four table steps does.
inline uint32_t stepWord(uint32_t crc, uint32_t w) {
    crc ^= w;
    return Tables[3][crc >> 24] ^ Tables[2][(crc >> 16) & 0xFF] ^ Tables[1][(crc >> 8) & 0xFF] ^
           Tables[0][crc & 0xFF];
}

} // namespace

uint32_t checksumWords(uint32_t crc, const void* data, size_t words) {
    const auto* p = static_cast<const unsigned char*>(data);
    // Two words per step: the first word's bytes travel eight byte positions, the second's four.
    for (; words >= 2; words -= 2, p += 8) {
        const uint32_t a = crc ^ loadWord(p);
        const uint32_t b = loadWord(p + 4);
        crc = Tables[7][a >> 24] ^ Tables[6][(a >> 16) & 0xFF] ^ Tables[5][(a >> 8) & 0xFF] ^
              Tables[4][a & 0xFF] ^ Tables[3][b >> 24] ^ Tables[2][(b >> 16) & 0xFF] ^
              Tables[1][(b >> 8) & 0xFF] ^ Tables[0][b & 0xFF];
    }
    if (words)
        crc = stepWord(crc, loadWord(p));
    return crc;
}

uint32_t checksumWordsBitwise(uint32_t crc, const void* data, size_t words) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < words; ++i, p += 4) {
        const uint32_t w = loadWord(p);
        for (int bit = 31; bit >= 0; --bit) {
            const bool top = ((crc >> 31) ^ (w >> bit)) & 1u;
            crc <<= 1;
            if (top)
                crc ^= Polynomial;
        }
    }
    return crc;
}
