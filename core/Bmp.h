// BMP pictures: uncompressed 1, 4, 8 and 24-bit rows, stored bottom-up or top-down.
#pragma once

#include <cstdint>

#include "Image.h"

// Offsets of the header fields read, from the start of the member; everything else
// (compression included) is ignored. The ".msk" masks are BMPs too and share them.
constexpr uint32_t BMP_PIXEL_OFFSET = 10;
constexpr uint32_t BMP_INFO_SIZE = 14;
constexpr uint32_t BMP_WIDTH = 18;
constexpr uint32_t BMP_HEIGHT = 22;
constexpr uint32_t BMP_BITS = 28;
constexpr uint32_t BMP_HEADER_END = 30;
constexpr uint32_t BMP_PALETTE_BASE = 14; // the palette starts at this + info header size

// The little-endian 32-bit number at p.
inline uint32_t bmp_read_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A BMP header as the decoder reads it.
struct BmpInfo {
    uint32_t pixel_offset;
    uint32_t info_size;
    uint32_t width;
    uint32_t height;
    uint32_t bits;
    bool bottom_up;
    uint64_t row_size; // bytes of a stored row, padded to 4
    uint64_t rows_end; // where the rows end, from the start of the member
};

// Reads the header of a BMP member of length bytes from its first bytes (at least
// BMP_HEADER_END of them when it has as many): false for anything but a 1, 4, 8 or 24-bit
// BMP of a positive width and a height. bmp_decode refuses the same, and one whose rows
// end past the member's length or whose edges are too long.
bool bmp_read_info(const uint8_t* data, uint32_t length, BmpInfo* info);

// Decodes a BMP member into a new[] picture buffer in the layout (the caller frees it).
// False, with nothing allocated, for anything but a complete 1, 4, 8 or 24-bit BMP of a
// sane size, or one that does not fit the room when one is given; palette entries the
// member does not hold read as black.
bool bmp_decode(const uint8_t* data, uint32_t length, const PictureLayout& layout, uint8_t** pixels,
                uint32_t* width, uint32_t* height, uint32_t max_edge = MAX_PICTURE_EDGE,
                PictureRoom* room = nullptr);

class BMPImage : public Image {
public:
    // Takes data (new[], length bytes, as File::load gives it) over and frees it before
    // returning; without decode_now only the header is read (see Image::make_pixels).
    BMPImage(File* member, char* data, uint32_t length, bool decode_now = true);
    // Without pixels, of the size its header gave before the member was unpacked (see
    // Image::take_header).
    BMPImage(File* member, const PictureRoom& header);
    ~BMPImage() override;

protected:
    bool decode(const uint8_t* data, uint32_t length, uint8_t** pixels, uint32_t* width, uint32_t* height,
                PictureRoom* room) override;
};
