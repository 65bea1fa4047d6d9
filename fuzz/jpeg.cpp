// Fuzzes the JPEG loader (libjpeg behind the memory source and the error manager) on
// arbitrary member bytes, with either DCT method, and the walk to the frame header that
// is read before a member is unpacked whole: it must find the frame libjpeg decodes (it
// may never refuse a picture libjpeg shows), and say no less of the first half of the
// bytes than wait for more. The decoding work read from the headers before decoding must
// count at least the pixels of every picture libjpeg decodes.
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
    const uint32_t length = static_cast<uint32_t>(size);
    uint8_t* member = new uint8_t[size ? size : 1]; // exact size: reads past the member are caught
    std::memcpy(member, data, size);
    uint8_t* pixels = nullptr;
    uint32_t width = 0, height = 0;
    const bool decoded = jpeg_decode(member, length, PictureLayout{1, 4, true}, (size & 1) != 0, &pixels,
                                     &width, &height, FUZZ_MAX_EDGE);
    delete[] pixels;
    if (decoded && jpeg_decoding_work(member, length) < uint64_t(width) * height) __builtin_trap();

    uint32_t head_width = 0, head_height = 0;
    const JpegHead head = jpeg_read_head(member, length, length, length, &head_width, &head_height);
    if (decoded && (head != JPEG_HEAD_FRAME || head_width != width || head_height != height))
        __builtin_trap();
    uint32_t half_width = 0, half_height = 0;
    const JpegHead half = jpeg_read_head(member, length / 2, length, length, &half_width, &half_height);
    if (half != JPEG_HEAD_MORE && (half != head || half_width != head_width || half_height != head_height))
        __builtin_trap();
    delete[] member;
    return 0;
}
