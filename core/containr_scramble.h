// The scrambled form of the magazine data file, in one place: the container reads with
// these values and the packing tool (tools/) writes with them, so the two always agree.
//
// Every byte at file position p is XORed with byte p mod 1024 of a table of 256 32-bit
// little-endian words: word 0 is the file's size times the variant's constant, each
// further word the one before times the multiplier, all modulo 2^32. Variant 0 (plain)
// has the constant 0, so its table is all zeros and changes no byte.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t SCRAMBLE_TABLE_SIZE = 1024;

// Variant 0 is the plain archive, variant 1 the program's scrambled form.
constexpr int SCRAMBLE_VARIANT_COUNT = 2;
constexpr uint32_t SCRAMBLE_VARIANT_CONSTANTS[SCRAMBLE_VARIANT_COUNT] = {0x00000000u, 0x2F6B9E3Du};

// Odd, and 5 modulo 8, so that repeated multiplication runs through the longest cycle
// that 2^32 allows; the pictures' random generator uses the same one.
constexpr uint32_t SCRAMBLE_MULTIPLIER = 0x41C64E6Du;

// Fills table (SCRAMBLE_TABLE_SIZE bytes) for a data file of file_size bytes.
inline void scramble_fill_table(uint8_t* table, uint32_t file_size, int variant) {
    uint32_t word = file_size * SCRAMBLE_VARIANT_CONSTANTS[variant];
    for (size_t i = 0; i < SCRAMBLE_TABLE_SIZE; i += 4) {
        table[i] = static_cast<uint8_t>(word);
        table[i + 1] = static_cast<uint8_t>(word >> 8);
        table[i + 2] = static_cast<uint8_t>(word >> 16);
        table[i + 3] = static_cast<uint8_t>(word >> 24);
        word *= SCRAMBLE_MULTIPLIER;
    }
}

// XORs size bytes that lie at file position `position` with their table bytes; the same
// call scrambles and descrambles.
inline void scramble_apply(const uint8_t* table, uint8_t* bytes, size_t size, uint64_t position) {
    size_t index = static_cast<size_t>(position % SCRAMBLE_TABLE_SIZE);
    // In runs up to the table's end, so that each run is one plain loop the compiler can widen.
    while (size > 0) {
        size_t run = SCRAMBLE_TABLE_SIZE - index;
        if (run > size) run = size;
        for (size_t i = 0; i < run; ++i)
            bytes[i] ^= table[index + i];
        bytes += run;
        size -= run;
        index = 0;
    }
}
