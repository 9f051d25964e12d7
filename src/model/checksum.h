#pragma once
// The project file's checksum: CRC-32/MPEG-2 (polynomial 0x04C11DB7, initial value
// 0xFFFFFFFF, no reflection, no final XOR) fed one little-endian 32-bit word at a time, most
// significant bit first. Over covered data followed by the stored checksum word it gives 0.

#include <cstddef>
#include <cstdint>

constexpr uint32_t ChecksumInit = 0xFFFFFFFFu;

// Continues crc over `words` little-endian 32-bit words at data (no alignment needed).
uint32_t checksumWords(uint32_t crc, const void* data, size_t words);

// The plain definition, one bit at a time; the reference the fast form is tested against.
uint32_t checksumWordsBitwise(uint32_t crc, const void* data, size_t words);
