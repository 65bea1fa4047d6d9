#include "Image.h"

#include <cstring>
#include <new>


namespace {

// A picture buffer never exceeds what a MAX_PICTURE_EDGE square of 4-byte pixels needs.
constexpr uint64_t MAX_PICTURE_BYTES = uint64_t(MAX_PICTURE_EDGE) * MAX_PICTURE_EDGE * 4;
// A front end asking for more bytes per pixel than this is not describing pixels.
constexpr uint32_t MAX_BYTES_PER_PIXEL = 16;

// Mask fields, as in a BMP header.
constexpr uint32_t MASK_PIXEL_OFFSET = 10;
constexpr uint32_t MASK_INFO_SIZE = 14;
constexpr uint32_t MASK_WIDTH = 18;
constexpr uint32_t MASK_HEIGHT = 22;
constexpr uint32_t MASK_BITS = 28;
constexpr uint32_t MASK_HEADER_END = 30;
constexpr uint32_t MASK_PALETTE_BASE = 14;

uint32_t read_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

bool picture_geometry(uint32_t width, uint32_t height, const PictureLayout& layout, uint32_t* stride,
                      uint64_t* size) {
    if (width == 0 || height == 0 || width > MAX_PICTURE_EDGE || height > MAX_PICTURE_EDGE)
        return false;
    if (layout.bytes_per_pixel < 3 || layout.bytes_per_pixel > MAX_BYTES_PER_PIXEL)
        return false;
    // An alignment of 0 would give rows of no pixels at all.
    const uint64_t align = layout.row_align == 0 ? 1 : layout.row_align;
    const uint64_t row_pixels = ((uint64_t(width) - 1) & ~(align - 1)) + align;
    const uint64_t bytes = row_pixels * height * layout.bytes_per_pixel;
    if (row_pixels > UINT32_MAX || bytes > MAX_PICTURE_BYTES)
        return false;
    *stride = static_cast<uint32_t>(row_pixels);
    *size = bytes;
    return true;
}

void store_rgb_row(const uint8_t* rgb, uint32_t width, const PictureLayout& layout, uint8_t* row) {
    const uint32_t step = layout.bytes_per_pixel;
    if (layout.bgr) {
        for (uint32_t x = 0; x < width; ++x, rgb += 3, row += step) {
            row[0] = rgb[2];
            row[1] = rgb[1];
            row[2] = rgb[0];
        }
    } else {
        for (uint32_t x = 0; x < width; ++x, rgb += 3, row += step) {
            row[0] = rgb[0];
            row[1] = rgb[1];
            row[2] = rgb[2];
        }
    }
}

uint8_t* prepare_mask(uint8_t* data, uint32_t length, uint32_t width, uint32_t height) {
    if (data == nullptr || length < MASK_HEADER_END || data[0] != 'B' || data[1] != 'M')
        return nullptr;
    if ((uint32_t(data[MASK_BITS]) | uint32_t(data[MASK_BITS + 1]) << 8) != 1)
        return nullptr;
    // Compared as stored: a negative (top-down) mask height never equals a picture's height.
    if (read_u32(data + MASK_WIDTH) != width || read_u32(data + MASK_HEIGHT) != height || width == 0 ||
        height == 0 || height > INT32_MAX)
        return nullptr;
    // 64-bit: the offsets are untrusted and their sums pass 4 GiB.
    const uint64_t palette = uint64_t(MASK_PALETTE_BASE) + read_u32(data + MASK_INFO_SIZE);
    const uint64_t pixel_offset = read_u32(data + MASK_PIXEL_OFFSET);
    const uint64_t row_size = (uint64_t(width - 1) / 32 + 1) * 4;
    const uint64_t area = row_size * height;
    if (palette + 8 > length || pixel_offset + area > length)
        return nullptr;

    uint8_t* pixels = data + pixel_offset;
    // Whichever palette entry is greater (white, usually) marks the transparent pixels.
    if (read_u32(data + palette + 4) < read_u32(data + palette)) {
        for (uint64_t i = 0; i < area; ++i)
            pixels[i] = static_cast<uint8_t>(~pixels[i]);
    }
    // Stored bottom-up; the front end wants rows from the top.
    uint8_t swap[4];
    for (uint64_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = pixels + top * row_size;
        uint8_t* b = pixels + bottom * row_size;
        for (uint64_t i = 0; i < row_size; i += sizeof swap) {
            std::memcpy(swap, a + i, sizeof swap);
            std::memcpy(a + i, b + i, sizeof swap);
            std::memcpy(b + i, swap, sizeof swap);
        }
    }
    return pixels;
}
