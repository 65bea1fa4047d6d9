// JPEG pictures, decoded with libjpeg from memory with an error manager that prints
// nothing and hands a fatal error back to the loader.
#pragma once

#include <cstdint>

#include "DecodeSlice.h"
#include "Image.h"

struct jpeg_decompress_struct;

// Decodes a JPEG member into a new[] picture buffer in the layout (the caller frees it),
// always through RGB output: greyscale converts, and so do CMYK and YCCK (Adobe's inverted
// inks when the picture carries Adobe's marker, plain ones otherwise); broken data answers
// false with nothing allocated. fast_dct picks the fast integer DCT over the floating-point
// one. Layouts of 3 and 4 bytes a pixel are decoded straight into the buffer (the fourth
// byte, which carries nothing, is then 0xFF), CMYK and others through one row buffer.
// When a room is given, a picture that does not fit it is refused from its header,
// before any allocation.
// scale gives the size decoded in eighths of the picture's (jpeg_scaled_edge): the caps and
// the room apply to that size.
bool jpeg_decode(const uint8_t* data, uint32_t length, const PictureLayout& layout, bool fast_dct,
                 uint8_t** pixels, uint32_t* width, uint32_t* height, uint32_t max_edge = MAX_PICTURE_EDGE,
                 PictureRoom* room = nullptr, uint32_t scale = JPEG_FULL_SCALE);

// A JPEG decode that goes on across slices (DecodeSlice): libjpeg's state, the member's
// bytes and the picture buffer. A picture of one scan is read a row at a time; one of
// several scans (progressive, or sequential in parts) in libjpeg's buffered-image mode: its
// scans consumed an iMCU row a call, then one output pass with the last scan read a row at
// a time, so that neither its coding nor the number of its coefficients can make one step
// long. The scan caps, the sizes' checks and the error manager are jpeg_decode's.
struct JpegDecode;

// Reads the header and begins decoding length bytes at data (new[], freed with the decode,
// when owns; freed here on failure too) at scale eighths of its size: the header's size is
// checked against max_edge, the size decoded against the caps and, with the coefficient
// arrays a picture of several scans keeps at full size (bounded), against the room, before
// the picture buffer is taken. Null when the data is broken, the picture is refused
// (room->no_room tells a refusal for room) or memory runs short.
JpegDecode* JpegDecode_begin(const uint8_t* data, uint32_t length, bool owns, const PictureLayout& layout,
                             bool fast_dct, uint32_t max_edge, PictureRoom* room,
                             uint32_t scale = JPEG_FULL_SCALE);
// Decodes on, counting the work in the slice, until the picture is whole or the slice ends.
// After DECODE_FAILED only JpegDecode_free may be called.
DecodeStep JpegDecode_run(JpegDecode* decode, DecodeSlice* slice);
// Once DECODE_DONE: the picture buffer (new[], now the caller's) and its size.
uint8_t* JpegDecode_take(JpegDecode* decode, uint32_t* width, uint32_t* height);
// Frees the decode, all it holds and, when it owns them, the member's bytes; null does nothing.
void JpegDecode_free(JpegDecode* decode);

// What a JPEG member's bytes say of it (jpeg_walk).
enum JpegHead {
    JPEG_HEAD_MORE,  // the frame header may lie past the bytes walked
    JPEG_HEAD_FRAME, // the frame header is there: the picture's size is read
    JPEG_HEAD_NONE,  // no JPEG, or no frame header before a scan or the end
};

// A walk over a JPEG member's marker segments, given its bytes in pieces in order, as
// libjpeg reads them but looser: what libjpeg takes is never refused, and what this takes
// the decoder may still refuse. It keeps nothing of the bytes but the few fields it reads:
// a segment it is not after is passed over by its length, however long, and the bytes
// walked cost no memory. It finds the frame header (SOF0 to SOF15) and the picture's size,
// and goes on to the end of image, where libjpeg stops reading: through the scans'
// entropy-coded data up to a marker that ends them, and the segments between scans.
struct JpegWalk {
    explicit JpegWalk(uint32_t member_length) : length(member_length) {}

    uint32_t length;     // the member's
    uint64_t walked = 0; // bytes given so far
    JpegHead head = JPEG_HEAD_MORE;
    uint32_t width = 0; // with JPEG_HEAD_FRAME
    uint32_t height = 0;
    // Where libjpeg stops reading the member: just behind its end of image, or where it
    // stops on a marker it refuses after the frame; 0 until walked that far. libjpeg reads
    // nothing behind it, so the bytes up to it decode as the whole member does.
    uint64_t end = 0;

    // The walk's own state.
    uint8_t phase = 0;
    uint8_t marker = 0;
    uint8_t fields[7] = {};
    uint32_t field_count = 0;
    uint64_t skip = 0;
};

// Walks the member's next size bytes (from its first, in order; no more than its length
// in all). Once all its bytes are walked, a head still undecided is JPEG_HEAD_NONE.
void jpeg_walk(JpegWalk& walk, const uint8_t* bytes, uint32_t size);

// The walk over the first size bytes of a member of length bytes: JPEG_HEAD_MORE while
// the frame header may lie past them.
JpegHead jpeg_read_head(const uint8_t* data, uint32_t size, uint32_t length, uint32_t* width,
                        uint32_t* height);

// Installs the memory source on a decompressor: length bytes at data, then end-of-image
// markers for as long as libjpeg asks, so a truncated picture ends where its data does.
void jpeg_memory_src(jpeg_decompress_struct* decompressor, const uint8_t* data, uint32_t length);

class JPEGImage : public Image {
public:
    // Takes data (new[], length bytes, as File::load gives it) over and frees it before
    // returning; without decode_now only the header is read (see Image::make_pixels).
    JPEGImage(File* member, char* data, uint32_t length, bool decode_now = true);
    // Without pixels, of the size its header gave before the member was unpacked (see
    // Image::take_header).
    JPEGImage(File* member, const PictureRoom& header);
    ~JPEGImage() override;

protected:
    bool decode_begin(char* data, uint32_t length, PictureRoom* room) override;
    DecodeStep decode_run(DecodeSlice* slice) override;
    uint8_t* decode_take(uint32_t* width, uint32_t* height) override;
    void decode_drop() override;

private:
    JpegDecode* decoding_ = nullptr; // the decode begun, until done or dropped
};
