// The container's door to the UnRAR library: decoding one member's packed bytes held
// in memory, and the library's CRC-32. No UnRAR type crosses this header; the library's
// headers are included by containr_unrar.cpp alone.
#pragma once

#include <cstddef>
#include <cstdint>

// The answers of unrar_decode.
enum UnrarResult {
    UNRAR_DECODED,   // *crc is set
    UNRAR_DAMAGED,   // the packed bytes are at fault: the decoder stopped on them or wrote too much
    UNRAR_NO_MEMORY, // memory ran out: the same bytes may decode another time
};

// Decodes packed_size bytes at packed into output, which holds unpacked_size bytes and
// must be all zeros on entry, with the RAR decoding method `version` (15, 20, 26 and 29
// are known; any other version writes nothing). A fresh 4 MB window is made and freed
// with the call. UNRAR_DECODED when the decoder ended without error and wrote no more
// than unpacked_size bytes; *crc is then the CRC-32 of the unpacked_size bytes of output.
// Whatever the library throws is caught: its exit for exhausted memory, and bad_alloc,
// answer UNRAR_NO_MEMORY, its other error exits UNRAR_DAMAGED.
UnrarResult unrar_decode(const uint8_t* packed, uint32_t packed_size, uint8_t* output, uint32_t unpacked_size,
                         uint32_t version, uint32_t* crc);

// The standard reflected CRC-32 (polynomial 0xEDB88320, initial value 0xFFFFFFFF, final
// complement) of size bytes.
uint32_t unrar_crc32(const void* data, size_t size);
