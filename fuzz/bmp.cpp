// Fuzzes the BMP decoder and the mask reader on arbitrary member bytes. Each input is
// decoded as a picture and, with the size its header declares, as a ".msk" mask. The head
// check walks it too, in pieces, as a member is unpacked: where it finds the picture's end
// (the end of a run-length coded picture's runs among them), the bytes up to there must
// decode to the same pixels as the whole member.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Bmp.h"
#include "Image.h"
#include "MemberHead.h"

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
    const bool decoded =
        bmp_decode(member, static_cast<uint32_t>(size), layout, &pixels, &width, &height, FUZZ_MAX_EDGE);

    PictureHeadCheck head(FILE_BMP);
    const size_t piece = size > 0 ? data[size - 1] % 16 + 1 : 1;
    for (size_t at = 0; at < size; at += piece)
        head.walk(data + at, static_cast<uint32_t>(size - at < piece ? size - at : piece),
                  static_cast<uint32_t>(size));
    const uint32_t end = head.end();
    if (end > size) abort();
    if (end > 0 && end < size) {
        uint8_t* prefix = new uint8_t[end];
        std::memcpy(prefix, data, end);
        uint8_t* again = nullptr;
        uint32_t again_width = 0, again_height = 0;
        const bool decoded_again =
            bmp_decode(prefix, end, layout, &again, &again_width, &again_height, FUZZ_MAX_EDGE);
        if (decoded_again != decoded) abort();
        if (decoded) {
            uint32_t stride = 0;
            uint64_t bytes = 0;
            picture_geometry(width, height, layout, &stride, &bytes);
            if (again_width != width || again_height != height ||
                std::memcmp(again, pixels, size_t(bytes)) != 0)
                abort();
        }
        delete[] again;
        delete[] prefix;
    }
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
