#include "Bmp.h"

#include <climits>
#include <cstring>
#include <new>

bool bmp_read_info(const uint8_t* data, uint32_t length, BmpInfo* info) {
    if (data == nullptr || length < BMP_HEADER_END || data[0] != 'B' || data[1] != 'M') return false;
    info->pixel_offset = bmp_read_u32(data + BMP_PIXEL_OFFSET);
    info->info_size = bmp_read_u32(data + BMP_INFO_SIZE);
    const int32_t stored_width = static_cast<int32_t>(bmp_read_u32(data + BMP_WIDTH));
    const int32_t stored_height = static_cast<int32_t>(bmp_read_u32(data + BMP_HEIGHT));
    info->bits = uint32_t(data[BMP_BITS]) | uint32_t(data[BMP_BITS + 1]) << 8;
    if (info->bits != 1 && info->bits != 4 && info->bits != 8 && info->bits != 24) return false;
    // INT_MIN has no absolute value in 32 bits.
    if (stored_width <= 0 || stored_height == 0 || stored_height == INT32_MIN) return false;
    info->width = static_cast<uint32_t>(stored_width);
    info->bottom_up = stored_height > 0;
    info->height =
        info->bottom_up ? static_cast<uint32_t>(stored_height) : static_cast<uint32_t>(-stored_height);
    // 64-bit: offset + row size x height passes 4 GiB in a hostile header.
    info->row_size = (uint64_t(info->width) * info->bits + 31) / 32 * 4;
    info->rows_end = uint64_t(info->pixel_offset) + info->row_size * info->height;
    return true;
}

// The pixels are always read as uncompressed rows.
bool bmp_decode(const uint8_t* data, uint32_t length, const PictureLayout& layout, uint8_t** pixels,
                uint32_t* width_out, uint32_t* height_out, uint32_t max_edge, PictureRoom* room) {
    *pixels = nullptr;
    BmpInfo info;
    if (!bmp_read_info(data, length, &info)) return false;
    const uint32_t pixel_offset = info.pixel_offset;
    const uint32_t info_size = info.info_size;
    const uint32_t width = info.width;
    const uint32_t height = info.height;
    const uint32_t bits = info.bits;
    const bool bottom_up = info.bottom_up;
    const uint64_t row_size = info.row_size;
    picture_header(room, width, height);
    if (width > max_edge || height > max_edge || info.rows_end > length) return false;
    uint32_t stride = 0;
    uint64_t size = 0;
    if (!picture_geometry(width, height, layout, &stride, &size) || !picture_fits(room, width, height, size))
        return false;

    // Entries the member does not hold stay black.
    uint8_t palette[256][3] = {};
    if (bits <= 8) {
        const uint64_t base = uint64_t(BMP_PALETTE_BASE) + info_size;
        for (uint32_t n = 0; n < (1u << bits); ++n) {
            const uint64_t at = base + uint64_t(n) * 4;
            if (at + 4 > length) break;
            palette[n][0] = data[at + 2];
            palette[n][1] = data[at + 1];
            palette[n][2] = data[at];
        }
    }

    uint8_t* buffer = new (std::nothrow) uint8_t[size];
    uint8_t* rgb = new (std::nothrow) uint8_t[uint64_t(width) * 3];
    if (buffer == nullptr || rgb == nullptr) {
        delete[] buffer;
        delete[] rgb;
        return false;
    }
    const uint64_t row_bytes = uint64_t(stride) * layout.bytes_per_pixel;
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t stored_row = bottom_up ? height - 1 - y : y;
        const uint8_t* src = data + pixel_offset + row_size * stored_row;
        uint8_t* out = rgb;
        switch (bits) {
        case 1:
            for (uint32_t x = 0; x < width; ++x, out += 3)
                std::memcpy(out, palette[(src[x >> 3] >> (7 - (x & 7))) & 1], 3);
            break;
        case 4:
            for (uint32_t x = 0; x < width; ++x, out += 3)
                std::memcpy(out, palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15], 3);
            break;
        case 8:
            for (uint32_t x = 0; x < width; ++x, out += 3)
                std::memcpy(out, palette[src[x]], 3);
            break;
        default:
            for (uint32_t x = 0; x < width; ++x, out += 3, src += 3) {
                out[0] = src[2];
                out[1] = src[1];
                out[2] = src[0];
            }
            break;
        }
        store_rgb_row(rgb, width, stride, layout, buffer + row_bytes * y);
    }
    delete[] rgb;
    *pixels = buffer;
    *width_out = width;
    *height_out = height;
    return true;
}

BMPImage::BMPImage(File* member, char* data, uint32_t length, bool decode_now) : Image(member) {
    make_pixels(data, length, decode_now);
}

BMPImage::BMPImage(File* member, const PictureRoom& header) : Image(member) {
    take_header(header);
}

bool BMPImage::decode(const uint8_t* data, uint32_t length, uint8_t** pixels, uint32_t* width,
                      uint32_t* height, PictureRoom* room) {
    return bmp_decode(data, length, picture_layout(), pixels, width, height, MAX_PICTURE_EDGE, room);
}

BMPImage::~BMPImage() {}
