// Fuzzes the JPEG loader (libjpeg behind the memory source and the error manager) on
// arbitrary member bytes, with either DCT method and at libjpeg's scales, and the walk over the member's
// segments that is made before it is unpacked whole: it must find the frame libjpeg decodes (it may never
// refuse a picture libjpeg shows), say no less of the first half of the bytes than wait for more, walk to the
// same answers in pieces of any size as at once, and find an end behind which libjpeg reads nothing: the
// bytes up to it decode to the same pixels.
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
    const bool fast = (size & 1) != 0;
    const bool decoded =
        jpeg_decode(member, length, PictureLayout{1, 4, true}, fast, &pixels, &width, &height, FUZZ_MAX_EDGE);

    // At a scale the input's length chooses: a picture decoded whole decodes at every
    // scale, to libjpeg's size for it (at an eighth reading the scans only up to its DC).
    if (decoded) {
        const uint32_t scale = 1 + length % 7;
        uint8_t* scaled = nullptr;
        uint32_t scaled_width = 0, scaled_height = 0;
        if (!jpeg_decode(member, length, PictureLayout{1, 4, true}, fast, &scaled, &scaled_width,
                         &scaled_height, FUZZ_MAX_EDGE, nullptr, scale) ||
            scaled_width != jpeg_scaled_edge(width, scale) ||
            scaled_height != jpeg_scaled_edge(height, scale))
            __builtin_trap();
        delete[] scaled;
    }

    JpegWalk whole(length);
    jpeg_walk(whole, member, length);
    if (decoded && (whole.head != JPEG_HEAD_FRAME || whole.width != width || whole.height != height))
        __builtin_trap();
    uint32_t half_width = 0, half_height = 0;
    const JpegHead half = jpeg_read_head(member, length / 2, length, &half_width, &half_height);
    if (half != JPEG_HEAD_MORE &&
        (half != whole.head || half_width != whole.width || half_height != whole.height))
        __builtin_trap();
    // In pieces whose sizes the input's last byte chooses.
    JpegWalk pieces(length);
    const uint32_t step = size > 0 ? 1u + data[size - 1] % 61u : 1u;
    uint32_t at = 0;
    do {
        jpeg_walk(pieces, member + at, at + step < length ? step : length - at);
        at += step;
    } while (at < length);
    if (pieces.head != whole.head || pieces.width != whole.width || pieces.height != whole.height ||
        pieces.end != whole.end)
        __builtin_trap();
    if (whole.end > length) __builtin_trap();
    if (decoded && whole.end > 0 && whole.end < length) {
        // Up to its end, in a buffer of exactly that size.
        const uint32_t end = static_cast<uint32_t>(whole.end);
        uint8_t* front = new uint8_t[end];
        std::memcpy(front, member, end);
        uint8_t* again = nullptr;
        uint32_t again_width = 0, again_height = 0;
        if (!jpeg_decode(front, end, PictureLayout{1, 4, true}, fast, &again, &again_width, &again_height,
                         FUZZ_MAX_EDGE) ||
            again_width != width || again_height != height ||
            std::memcmp(again, pixels, size_t(width) * height * 4) != 0)
            __builtin_trap();
        delete[] again;
        delete[] front;
    }
    delete[] pixels;
    delete[] member;
    return 0;
}
