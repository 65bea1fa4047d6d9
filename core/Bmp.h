// BMP pictures: uncompressed 1, 4, 8 and 24-bit rows, stored bottom-up or top-down.
#pragma once

#include <cstdint>

#include "Image.h"

// Decodes a BMP member into a new[] picture buffer in the layout (the caller frees it).
// False, with nothing allocated, for anything but a complete 1, 4, 8 or 24-bit BMP of a
// sane size; palette entries the member does not hold read as black.
bool bmp_decode(const uint8_t* data, uint32_t length, const PictureLayout& layout, uint8_t** pixels,
                uint32_t* width, uint32_t* height, uint32_t max_edge = MAX_PICTURE_EDGE);

class BMPImage : public Image {
public:
    // Takes data (new[], length bytes, as File::load gives it) over and frees it before returning.
    BMPImage(File* member, char* data, uint32_t length);
    ~BMPImage() override;
};
