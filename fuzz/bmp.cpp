// Fuzzes the BMP decoder and the mask reader on arbitrary member bytes. Each input is
// decoded as a picture and, with the size its header declares, as a ".msk" mask.
#include <cstdint>
#include <cstring>

#include "Bmp.h"
#include "Image.h"

namespace {
// Keeps one input's pictures small enough for the fuzzer's memory and time limits; the
// size checks are the same at any limit.
constexpr uint32_t FUZZ_MAX_EDGE = 2048;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22)) return 0;
    // Exact-size copies, so any read past the member is caught.
    uint8_t* member = new uint8_t[size ? size : 1];
    std::memcpy(member, data, size);
    const PictureLayout layout = (size & 1) ? PictureLayout{4, 3, false} : PictureLayout{1, 4, true};
    uint8_t* pixels = nullptr;
    uint32_t width = 0, height = 0;
    if (bmp_decode(member, static_cast<uint32_t>(size), layout, &pixels, &width, &height, FUZZ_MAX_EDGE))
        delete[] pixels;

    if (size >= 26) {
        const uint32_t mask_width = uint32_t(data[18]) | uint32_t(data[19]) << 8 | uint32_t(data[20]) << 16 |
                                    uint32_t(data[21]) << 24;
        const uint32_t mask_height = uint32_t(data[22]) | uint32_t(data[23]) << 8 | uint32_t(data[24]) << 16 |
                                     uint32_t(data[25]) << 24;
        if (mask_width <= FUZZ_MAX_EDGE && mask_height <= FUZZ_MAX_EDGE) {
            std::memcpy(member, data, size);
            prepare_mask(member, static_cast<uint32_t>(size), mask_width, mask_height);
        }
    }
    delete[] member;
    return 0;
}
