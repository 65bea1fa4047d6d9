// BMP pictures: uncompressed 1, 4, 8 and 24-bit rows, and run-length coded 8 and 4-bit
// ones (RLE8, RLE4), stored bottom-up or top-down, under Windows' info headers or OS/2's
// core header of 12 bytes (ImageMagick's "BMP2:" among others).
#pragma once

#include <cstdint>

#include "DecodeSlice.h"
#include "Image.h"

// Offsets of the header fields read, from the start of the member; everything else is
// ignored. The ".msk" masks are BMPs too and share them.
constexpr uint32_t BMP_PIXEL_OFFSET = 10;
constexpr uint32_t BMP_INFO_SIZE = 14;
constexpr uint32_t BMP_WIDTH = 18;
constexpr uint32_t BMP_HEIGHT = 22;
constexpr uint32_t BMP_BITS = 28;
constexpr uint32_t BMP_COMPRESSION = 30;
constexpr uint32_t BMP_FIELDS_END = 34;
// The palette's size in colours (0 for all of the depth's), in an info header of at least
// BMP_INFO_WITH_COLOURS bytes.
constexpr uint32_t BMP_COLOURS = 46;
constexpr uint32_t BMP_INFO_WITH_COLOURS = 36;
// The most of a header any of its readers needs: the palette's size ends there.
constexpr uint32_t BMP_HEADER_END = 50;
constexpr uint32_t BMP_PALETTE_BASE = 14; // the palette starts at this + info header size

// OS/2's core header: 16-bit width, height (never negative) and depth, and palette entries
// of three bytes where the others have four.
constexpr uint32_t BMP_CORE_INFO_SIZE = 12;
constexpr uint32_t BMP_CORE_WIDTH = 18;
constexpr uint32_t BMP_CORE_HEIGHT = 20;
constexpr uint32_t BMP_CORE_BITS = 24;
constexpr uint32_t BMP_CORE_HEADER_END = 26;

// The compression field's values the decoder reads: none, runs of 8-bit and of 4-bit pixels.
constexpr uint32_t BMP_RGB = 0;
constexpr uint32_t BMP_RLE8 = 1;
constexpr uint32_t BMP_RLE4 = 2;
// An info header shorter than this (OS/2's of 12 or 16 bytes) ends before the compression
// field, and its pixels are uncompressed.
constexpr uint32_t BMP_INFO_WITH_COMPRESSION = 20;

// The little-endian 32-bit number at p.
inline uint32_t bmp_read_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The little-endian 16-bit number at p.
inline uint32_t bmp_read_u16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

// A BMP header as the decoder reads it.
struct BmpInfo {
    uint32_t pixel_offset;
    uint32_t info_size;
    uint32_t width;
    uint32_t height;
    uint32_t bits;
    uint32_t compression;
    bool bottom_up;
    uint32_t entry_size;  // bytes of a palette entry: 3 under a core header, else 4
    uint32_t colours;     // palette entries it declares (0 at 24 bits); indexes past them are entry 0
    uint64_t palette_end; // where the declared palette ends, from the start of the member (0 for none)
    uint32_t header_end;  // where the fields read end
    uint64_t row_size;    // bytes of a stored row, padded to 4 (uncompressed)
    uint64_t rows_end;    // where the rows end, from the start of the member (uncompressed)
};

// Reads the header of a BMP member of length bytes from its first bytes (at least
// BMP_HEADER_END of them when it has as many): false for anything but a 1, 4, 8 or 24-bit
// BMP of a positive width and a height, whatever its compression, or one shorter than the
// fields read. bmp_decode refuses the same, one of a compression it does not read
// (bmp_compression_read), an uncompressed one whose rows end past the member's length, a
// run-length coded one whose runs would begin at or past it, and one whose edges are too long.
bool bmp_read_info(const uint8_t* data, uint32_t length, BmpInfo* info);

// The colour of palette entry n (below 1 << bits) as R, G, B, read as the decoder reads
// it: an entry past the colours declared is entry 0, and one the member does not hold
// (past length) is black.
void bmp_palette_entry(const uint8_t* data, uint32_t length, const BmpInfo& info, uint32_t n, uint8_t rgb[3]);

// Whether the decoder reads the picture's compression at its depth: none, RLE8 at 8 bits,
// RLE4 at 4 bits.
inline bool bmp_compression_read(const BmpInfo& info) {
    return info.compression == BMP_RGB || (info.compression == BMP_RLE8 && info.bits == 8) ||
           (info.compression == BMP_RLE4 && info.bits == 4);
}

// A walk over the runs of an RLE8 or RLE4 picture (from its pixel offset) a byte at a time,
// so that its bytes may come in pieces: the head check walks them to where the decoder
// stops as the member is unpacked, the decoder the same way over the whole member. Every
// run is bounded by its row and the picture (pixels past the row's end are dropped), and
// the walk stops at the end of picture, or two bytes after its position passed the last
// row (room for an end of picture behind a last end of line; a hostile stream of ends of
// line or deltas past it stops there), or at the member's end: it reads each byte once and
// writes each pixel at most once.
struct BmpRuns {
    BmpRuns(uint32_t width, uint32_t height, bool four_bits)
        : width(width), height(height), four_bits(four_bits) {}

    uint32_t width;
    uint32_t height;
    bool four_bits;
    uint32_t x = 0;    // the next pixel of the row, at most width
    uint32_t y = 0;    // the stored row walked, counted from the first stored; height once past the last
    bool done = false; // nothing more is read

    // What the next byte is (a run's count, its value, an escape, a delta's offsets, a
    // literal's pixels or padding, a byte after the last row), and the state within it: a
    // run's count or a delta's offset to the right, a literal's pixels still to come, and
    // the bytes of the literal (or of those after the last row) still to read.
    uint8_t phase = 0;
    uint8_t count = 0;
    uint32_t literal_pixels = 0;
    uint32_t bytes_left = 0;
};

// Walks up to size more bytes of runs, writing the pixels that fall in the row and the
// picture as palette indexes into row (width bytes; null to write nothing). Returns the
// bytes it read: it stops right after a byte that moves the walk to a later row (an end of
// line, a delta downwards: the row written is done), or ends it.
uint32_t bmp_walk_runs(BmpRuns& runs, const uint8_t* bytes, uint32_t size, uint8_t* row);

// A BMP decode that goes on across slices (DecodeSlice), a row at a time whatever its
// coding: each row made counts its pixels as work, and a run-length coded picture's runs
// are walked in bounded pieces that count their bytes, so that neither a hostile run
// stream nor a picture of a few kilobytes that makes millions of pixels can make one step long.
struct BmpDecode;

// Reads the header and begins decoding length bytes at data (new[], freed with the decode,
// when owns; freed here on failure too): the size is checked against max_edge, the caps and
// the room before the picture buffer is taken. Null for anything bmp_decode refuses
// (room->no_room tells a refusal for room) or when memory runs short.
BmpDecode* BmpDecode_begin(const uint8_t* data, uint32_t length, bool owns, const PictureLayout& layout,
                           uint32_t max_edge, PictureRoom* room);
// Decodes on, counting the work in the slice, until the picture is whole or the slice ends.
DecodeStep BmpDecode_run(BmpDecode* decode, DecodeSlice* slice);
// Once DECODE_DONE: the picture buffer (new[], now the caller's) and its size.
uint8_t* BmpDecode_take(BmpDecode* decode, uint32_t* width, uint32_t* height);
// Frees the decode, all it holds and, when it owns them, the member's bytes; null does nothing.
void BmpDecode_free(BmpDecode* decode);

// Decodes a BMP member whole into a new[] picture buffer in the layout (the caller frees
// it). False, with nothing allocated, for anything but a complete 1, 4, 8 or 24-bit BMP of
// a sane size and a compression it reads, or one that does not fit the room when one is
// given; palette entries read as bmp_palette_entry says, and pixels the runs of a
// run-length coded picture do not reach as palette entry 0.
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
    bool decode_begin(char* data, uint32_t length, PictureRoom* room) override;
    DecodeStep decode_run(DecodeSlice* slice) override;
    uint8_t* decode_take(uint32_t* width, uint32_t* height) override;
    void decode_drop() override;

private:
    BmpDecode* decoding_ = nullptr; // the decode begun, until done or dropped
};
