// The container's door to the UnRAR library: decoding one member's packed bytes piece by
// piece, and the library's CRC-32. No UnRAR type crosses this header; the library's
// headers are included by containr_unrar.cpp alone.
#pragma once

#include <cstddef>
#include <cstdint>

// The decoder's window: the library makes none smaller than this, and RAR 2.x and 3.x
// archives use at most the largest. Output decodes exactly within the first `window`
// bytes, whatever window the member was packed with, from UNRAR_EXACT_WINDOW on: nothing
// there reaches further back than the window holds; past them, a member packed with a
// larger one decodes wrong. A smaller window is not exact: a RAR 3 filter may cover a block
// of up to 256 KiB (its virtual machine's memory), and the decoder needs twice that (a
// 300 KB JPEG of a repeating pattern came out wrong from its first byte in 256 KiB).
constexpr size_t UNRAR_SMALLEST_WINDOW = 0x40000;
constexpr size_t UNRAR_EXACT_WINDOW = 0x80000;
constexpr size_t UNRAR_LARGEST_WINDOW = 0x400000;

// Where the decoder's packed bytes come from and where its output goes.
struct UnrarStream {
    // Fills buffer with up to size of the next packed bytes: answers how many (0 once they
    // are used up), or -1 when they cannot be read.
    int (*read)(void* context, uint8_t* buffer, size_t size);
    // Takes the next size bytes of output, in the order they are written (the decoder
    // writes whenever its window fills, and at the end); false stops the decoding there.
    bool (*write)(void* context, const uint8_t* bytes, size_t size);
    void* context;
};

// The answers of unrar_decode.
enum UnrarResult {
    UNRAR_DECODED,   // the decoder ended: everything it wrote went to write, and *crc is set
    UNRAR_STOPPED,   // write answered false
    UNRAR_DAMAGED,   // the packed bytes are at fault: the decoder stopped on them
    UNRAR_NOT_READ,  // a read answered -1: the same bytes may decode another time
    UNRAR_NO_MEMORY, // memory ran out: the same bytes may decode another time
};

// Decodes packed_size packed bytes from stream with the RAR decoding method `version`
// (15, 20, 26 and 29 are known; any other version writes nothing) in a window of window
// bytes (a power of two from UNRAR_SMALLEST_WINDOW to UNRAR_LARGEST_WINDOW), made and freed
// with the call (its other parts may be kept: unrar_keep_decoder). unpacked_size is the
// size the member lists: the 2.9 decoder writes no further, the 1.5 and 2.0 decoders may.
// *crc is the CRC-32 of all that went to write, taken on the way. Whatever the library
// throws is caught: its exit for exhausted memory, and bad_alloc, answer UNRAR_NO_MEMORY,
// its other error exits UNRAR_DAMAGED.
UnrarResult unrar_decode(const UnrarStream& stream, uint32_t packed_size, uint32_t unpacked_size,
                         uint32_t version, size_t window, uint32_t* crc);

// Makes the parts of the decoder that do not depend on a member (its source of packed
// bytes and its data path) once, to be used by every unrar_decode until unrar_free_decoder;
// false when memory ran out (each decoding then makes its own).
bool unrar_keep_decoder();
void unrar_free_decoder();

// The standard reflected CRC-32 (polynomial 0xEDB88320, initial value 0xFFFFFFFF, final
// complement) of size bytes.
uint32_t unrar_crc32(const void* data, size_t size);
