/*
 * Pins checksumWords to a known value, to its bitwise counterpart over several lengths, and to the
 * zero it gives over data followed by its own checksum.
 */
#include "model/checksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

TEST(Checksum, KnownVector) {
    EXPECT_EQ(checksumWords(ChecksumInit, "abcd", 1), 0xA62F1C36u);
    EXPECT_EQ(checksumWordsBitwise(ChecksumInit, "abcd", 1), 0xA62F1C36u);
}

TEST(Checksum, FastFormEqualsWordByWordDefinition) {
    std::mt19937 gen(7);
    std::vector<unsigned char> data(4 * 1001 + 3); // odd word counts and an unaligned start
    for (auto& b : data)
        b = static_cast<unsigned char>(gen());
    for (size_t words : {0u, 1u, 2u, 3u, 8u, 105u, 1000u}) {
        SCOPED_TRACE(words);
        EXPECT_EQ(checksumWords(ChecksumInit, data.data() + 1, words),
                  checksumWordsBitwise(ChecksumInit, data.data() + 1, words));
    }
}

TEST(Checksum, StoredChecksumWordGivesZero) {
    unsigned char block[12] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Two words cover the eight data bytes. The result goes into bytes 8 to 11 in native byte
    // order, so the three-word run reads it as its last word.
    const uint32_t crc = checksumWords(ChecksumInit, block, 2);
    std::memcpy(block + 8, &crc, 4);
    EXPECT_EQ(checksumWords(ChecksumInit, block, 3), 0u);
}
