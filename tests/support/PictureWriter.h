// Fixture writers for pictures: small BMPs, 1-bit masks and JPEGs made in code, so a
// test shows the bytes that matter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A BMP as its header says it: rows top down in `pixels` (width x |height| values, each a
// palette index for 1, 4 and 8 bits, 0x00RRGGBB for 24 bits); a positive height writes the
// rows bottom-up, a negative one top-down.
struct BmpSpec {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bits = 24;
    std::vector<uint32_t> palette; // 0x00RRGGBB entries, written as B, G, R, 0 (B, G, R under a core header)
    std::vector<uint32_t> pixels;
    bool core_header = false; // OS/2's 12-byte header (16-bit sizes, height never negative)
};

// The bytes of a BMP with a 40-byte info header (its colours field the palette's size) or
// a core header, the palette right behind it and the rows right behind the palette
// (padded to 4 bytes).
std::string make_bmp(const BmpSpec& spec);

// A run-length coded BMP of width x height pixels at 8 or 4 bits: the header (compression
// RLE8 at 8 bits, RLE4 at 4 unless given), the palette and the bytes of its runs right
// behind it.
std::string make_rle_bmp(int32_t width, int32_t height, uint16_t bits, const std::vector<uint32_t>& palette,
                         const std::string& runs, uint32_t compression = 0);

// A 24-bit BMP of width x height pixels, all of one 0x00RRGGBB colour.
std::string solid_bmp(int32_t width, int32_t height, uint32_t colour);

// A ".msk" member for a width x height picture: `transparent` holds one flag per pixel, rows
// top down. The palette is black (entry 0) and white (entry 1), or the other way round when
// white_first; either way white marks the transparent pixels. core_header writes OS/2's header.
std::string make_mask(int32_t width, int32_t height, const std::vector<bool>& transparent,
                      bool white_first = false, bool core_header = false);

// The mask create_image expects for those flags: rows top down, each ((width - 1) / 32 + 1) x 4
// bytes, bit 7 leftmost, a set bit transparent.
std::string expected_mask(int32_t width, int32_t height, const std::vector<bool>& transparent);

// A JPEG made by libjpeg's own compressor. `samples` holds width x height x components bytes,
// rows top down; components 1 is greyscale, 3 RGB, 4 CMYK (stored as Adobe CMYK).
std::string make_jpeg(uint32_t width, uint32_t height, int components, const std::vector<uint8_t>& samples,
                      int quality = 95, bool progressive = false);

// A JPEG of width x height x 4 CMYK samples, stored as CMYK or as YCCK (libjpeg's
// compressor takes the samples as Adobe's inverted inks for that), with Adobe's marker
// or without it (plain CMYK only: YCCK needs the marker).
std::string make_cmyk_jpeg(uint32_t width, uint32_t height, const std::vector<uint8_t>& samples, bool ycck,
                           bool adobe_marker);

// The JPEG with the frame size in its first SOF marker set to width x height: a header that
// declares any size, over a few bytes of data.
std::string with_frame_size(std::string jpeg, uint16_t width, uint16_t height);

// The JPEG with APP1 segments of zeros, `before` bytes in all (at least 5), between its
// start marker and the rest, as embedded originals or depth maps sit before the frame
// header of a real photograph: its head lies that far in.
std::string jpeg_behind_metadata(const std::string& jpeg, size_t before);

// width x height x 3 RGB bytes of a smooth test pattern (gradients, so JPEG keeps them well).
std::vector<uint8_t> gradient_rgb(uint32_t width, uint32_t height);

// Writes a 16-bit or 32-bit little-endian value into bytes at offset (for hand-edited headers).
void put_u16(std::string& bytes, size_t offset, uint16_t value);
void put_u32(std::string& bytes, size_t offset, uint32_t value);
