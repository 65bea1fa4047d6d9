// Fuzzes the JPEG loader (libjpeg behind the memory source and the error manager) on
// arbitrary member bytes, with either DCT method.
#include <cstdint>
#include <cstring>

#include "Image.h"
#include "Jpeg.h"

namespace {
// Keeps one input's pictures small enough for the fuzzer's memory and time limits; the
// size checks are the same at any limit.
constexpr uint32_t FUZZ_MAX_EDGE = 2048;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22)) return 0;
    uint8_t* member = new uint8_t[size ? size : 1]; // exact size: reads past the member are caught
    std::memcpy(member, data, size);
    uint8_t* pixels = nullptr;
    uint32_t width = 0, height = 0;
    if (jpeg_decode(member, static_cast<uint32_t>(size), PictureLayout{1, 4, true}, (size & 1) != 0, &pixels,
                    &width, &height, FUZZ_MAX_EDGE))
        delete[] pixels;
    delete[] member;
    return 0;
}
