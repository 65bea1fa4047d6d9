// The one unit that includes the UnRAR library's headers. It is compiled with the
// library's own definitions (RARDLL, RAR_SMP, 64-bit file offsets), without which the
// library's class layouts differ from ours and it crashes, and with File renamed to
// UnrarFile, matching the copy of the library that the build renames (the core has a
// File class of its own). Nothing of <rar.hpp> (its macros Min, Max, TRUE, NM, its
// global types byte and uint) reaches another unit.
#include <rar.hpp>

#include "containr_unrar.h"

namespace {

// The decoder's dictionary: RAR 2.x and 3.x archives use at most 4 MB.
const size_t unrar_window_size = 0x400000;

// The packed bytes served from memory. The library's ComprDataIO treats its source as
// an Archive (it reads the archive's options through it), so the source must be one;
// it is never opened and reads nothing from disk.
class MemoryArchiveSource : public Archive {
public:
    MemoryArchiveSource(const uint8_t* data, size_t size) : cursor(data), left(size) {}

    // At most size bytes and what is left; 0 once the packed bytes are used up.
    int Read(void* data, size_t size) override {
        if (size > left) size = left;
        if (size > 0x7FFFFFFF) size = 0x7FFFFFFF;
        memcpy(data, cursor, size);
        cursor += size;
        left -= size;
        return static_cast<int>(size);
    }
    bool IsOpened() override { return true; }

private:
    const uint8_t* cursor;
    size_t left;
};

bool known_method(uint32_t version) {
    return version == 15 || version == 20 || version == 26 || version == 29;
}

} // namespace

UnrarResult unrar_decode(const uint8_t* packed, uint32_t packed_size, uint8_t* output, uint32_t unpacked_size,
                         uint32_t version, uint32_t* crc) {
    int64 written = 0;
    uint streamed_crc = 0;
    try {
        MemoryArchiveSource source(packed, packed_size);
        ComprDataIO io;
        io.SetFiles(&source, nullptr);
        io.SetPackedSizeToRead(packed_size);
        io.SetNoFileHeader(true);
        io.EnableShowProgress(false);
        io.SetTestMode(false);
        // The default hash is none; the CRC of what the decoder writes is taken on the way,
        // while the bytes are still in the cache.
        io.UnpHash.Init(HASH_CRC32, 1);
        // Output is bounded: a chunk that does not fit in what is left is dropped, not cut.
        io.SetUnpackToMemory(output, unpacked_size);
        if (known_method(version)) {
            // On the heap: the decoder's tables are too big for the stack of every caller.
            Unpack* unpack = new Unpack(&io);
            try {
                unpack->Init(unrar_window_size, false);
                unpack->SetDestSize(unpacked_size);
                unpack->DoUnpack(version, false);
            } catch (...) {
                delete unpack;
                throw;
            }
            delete unpack;
        }
        written = io.CurUnpWrite;
        streamed_crc = io.UnpHash.GetCRC32();
    } catch (const std::bad_alloc&) {
        return UNRAR_NO_MEMORY;
    } catch (RAR_EXIT code) {
        // By value from the library's error handler, which exits so when its own
        // allocations fail too.
        return code == RARX_MEMORY ? UNRAR_NO_MEMORY : UNRAR_DAMAGED;
    } catch (...) {
        return UNRAR_DAMAGED;
    }
    // The 1.5 and 2.0 decoders do not stop at the destination size; what they wrote past
    // it was dropped, so the output is not the member.
    if (written > static_cast<int64>(unpacked_size)) return UNRAR_DAMAGED;
    // When the decoder wrote everything, the streamed CRC is that of the output; otherwise
    // the rest of the output is still zero and takes part in the CRC.
    *crc = written == static_cast<int64>(unpacked_size) ? streamed_crc : unrar_crc32(output, unpacked_size);
    return UNRAR_DECODED;
}

uint32_t unrar_crc32(const void* data, size_t size) {
    return CRC32(0xFFFFFFFFu, data, size) ^ 0xFFFFFFFFu;
}
