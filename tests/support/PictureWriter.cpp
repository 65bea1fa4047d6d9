/*
 * Writes picture fixtures byte by byte. make_bmp lays out a BMP from a BmpSpec, and make_rle_bmp,
 * make_mask and solid_bmp fill a spec for it and then edit the result. The JPEG writers all go
 * through one libjpeg compressor with per-call settings. with_frame_size and jpeg_behind_metadata
 * rewrite already-compressed bytes. put_u16 and put_u32 write little-endian fields into a string
 * that must already be long enough, since operator[] never grows it.
 */
#include "PictureWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

void put_u16(std::string& bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

void put_u32(std::string& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string make_bmp(const BmpSpec& spec) {
    const uint32_t width = static_cast<uint32_t>(spec.width);
    const uint32_t height = static_cast<uint32_t>(spec.height < 0 ? -spec.height : spec.height);
    // Rows are padded to whole 32-bit words; 5 pixels at 24 bits take (120 + 31) / 32 * 4 = 16
    // bytes, and at 1 bit (5 + 31) / 32 * 4 = 4 bytes.
    const uint32_t row_size = (width * spec.bits + 31) / 32 * 4;
    const uint32_t info_size = spec.core_header ? 12 : 40;
    const uint32_t entry_size = spec.core_header ? 3 : 4;
    const uint32_t palette_bytes = static_cast<uint32_t>(spec.palette.size()) * entry_size;
    // The 14-byte file header comes first; an info header with two palette entries puts the pixels
    // at 14 + 40 + 8 = 62.
    const uint32_t pixel_offset = 14 + info_size + palette_bytes;
    std::string bytes(pixel_offset + row_size * height, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    put_u32(bytes, 2, static_cast<uint32_t>(bytes.size()));
    put_u32(bytes, 10, pixel_offset);
    put_u32(bytes, 14, info_size);
    if (spec.core_header) {
        put_u16(bytes, 18, static_cast<uint16_t>(spec.width));
        put_u16(bytes, 20, static_cast<uint16_t>(spec.height));
        put_u16(bytes, 22, 1);
        put_u16(bytes, 24, spec.bits);
    } else {
        put_u32(bytes, 18, static_cast<uint32_t>(spec.width));
        put_u32(bytes, 22, static_cast<uint32_t>(spec.height));
        put_u16(bytes, 26, 1);
        put_u16(bytes, 28, spec.bits);
        // The compression field at 30 stays zero from the zero-filled string, which marks the rows
        // uncompressed.
        put_u32(bytes, 34, row_size * height);
        put_u32(bytes, 46, static_cast<uint32_t>(spec.palette.size()));
    }
    // Only three bytes are written per entry; the fourth byte of an info-header entry stays zero.
    for (size_t n = 0; n < spec.palette.size(); ++n) {
        const uint32_t colour = spec.palette[n];
        const size_t at = 14 + info_size + entry_size * n;
        bytes[at] = static_cast<char>(colour & 0xFF);
        bytes[at + 1] = static_cast<char>((colour >> 8) & 0xFF);
        bytes[at + 2] = static_cast<char>((colour >> 16) & 0xFF);
    }
    for (uint32_t y = 0; y < height; ++y) {
        // With a positive height the top row goes last; at height 3, row y = 0 is stored at row 2.
        const uint32_t stored = spec.height > 0 ? height - 1 - y : y;
        uint8_t* row = reinterpret_cast<uint8_t*>(&bytes[pixel_offset + stored * row_size]);
        for (uint32_t x = 0; x < width; ++x) {
            // at() throws std::out_of_range when pixels holds fewer than width x |height| values.
            const uint32_t value = spec.pixels.at(y * width + x);
            switch (spec.bits) {
            case 1:
                // Rows start zeroed, so OR is enough; pixel x = 9 sets bit 6 (0x40) of byte 1.
                row[x / 8] |= static_cast<uint8_t>((value & 1) << (7 - x % 8));
                break;
            case 4:
                // An even x fills the high nibble and an odd x the low one.
                row[x / 2] |= static_cast<uint8_t>((value & 15) << (x % 2 ? 0 : 4));
                break;
            case 8:
                row[x] = static_cast<uint8_t>(value);
                break;
            // Any other bit count writes the value as the three bytes B, G, R.
            default:
                row[3 * x] = static_cast<uint8_t>(value & 0xFF);
                row[3 * x + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
                row[3 * x + 2] = static_cast<uint8_t>((value >> 16) & 0xFF);
                break;
            }
        }
    }
    return bytes;
}

std::string make_rle_bmp(int32_t width, int32_t height, uint16_t bits, const std::vector<uint32_t>& palette,
                         const std::string& runs, uint32_t compression) {
    BmpSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = bits;
    spec.palette = palette;
    // All-zero pixels make make_bmp's rows blank, and they are cut off below.
    spec.pixels.assign(size_t(width) * size_t(height < 0 ? -height : height), 0);
    std::string bytes = make_bmp(spec);
    // Keeps the header and palette only; this assumes the 40-byte header, so 16 entries give 14 +
    // 40 + 64 = 118 bytes.
    bytes.resize(14 + 40 + palette.size() * 4);
    put_u32(bytes, 2, static_cast<uint32_t>(bytes.size() + runs.size()));
    // A given compression is written as it stands; otherwise 8 bits write BMP's RLE8 (1), and any
    // other bit count RLE4 (2).
    put_u32(bytes, 30, compression != 0 ? compression : bits == 8 ? 1 : 2);
    put_u32(bytes, 34, static_cast<uint32_t>(runs.size()));
    return bytes + runs;
}

std::string make_mask(int32_t width, int32_t height, const std::vector<bool>& transparent, bool white_first,
                      bool core_header) {
    BmpSpec spec;
    spec.core_header = core_header;
    spec.width = width;
    spec.height = height;
    spec.bits = 1;
    spec.palette =
        white_first ? std::vector<uint32_t>{0xFFFFFF, 0x000000} : std::vector<uint32_t>{0x000000, 0xFFFFFF};
    // The index of white: 0 when white_first, else 1; transparent pixels take it and opaque ones
    // the other index.
    const uint32_t white = white_first ? 0 : 1;
    for (bool clear : transparent)
        spec.pixels.push_back(clear ? white : 1 - white);
    return make_bmp(spec);
}

std::string expected_mask(int32_t width, int32_t height, const std::vector<bool>& transparent) {
    // A width of 33 gives (32 / 32 + 1) * 4 = 8 bytes per row; a width of 32 gives 4.
    const int32_t row_size = ((width - 1) / 32 + 1) * 4;
    std::string mask(static_cast<size_t>(row_size * height), '\0');
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (transparent.at(static_cast<size_t>(y * width + x)))
                mask[static_cast<size_t>(y * row_size + x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    return mask;
}

namespace {

// What a test's JPEG asks of the compressor beyond its samples.
struct JpegSettings {
    int quality = 90;
    bool progressive = false;
    J_COLOR_SPACE stored = JCS_UNKNOWN; // the colour space written, when not libjpeg's default
    bool adobe_marker = false;
};

std::string compress_jpeg(uint32_t width, uint32_t height, int components,
                          const std::vector<uint8_t>& samples, const JpegSettings& settings) {
    jpeg_compress_struct compressor;
    jpeg_error_mgr errors;
    // With libjpeg's standard error manager, a compression error ends the process instead of
    // returning.
    compressor.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compressor);
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    // With *out null, libjpeg allocates the buffer with malloc and grows it as needed; it is
    // copied and freed with std::free below.
    jpeg_mem_dest(&compressor, &out, &out_size);
    compressor.image_width = width;
    compressor.image_height = height;
    compressor.input_components = components;
    // Must be set before jpeg_set_defaults, which picks the stored colour space and tables from
    // it.
    compressor.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&compressor);
    // Without an explicit colour space, libjpeg's default for the input is kept.
    // jpeg_set_colorspace sets write_Adobe_marker itself, so the requested marker is assigned
    // after it.
    if (settings.stored != JCS_UNKNOWN) {
        jpeg_set_colorspace(&compressor, settings.stored);
        compressor.write_Adobe_marker = settings.adobe_marker ? TRUE : FALSE;
    }
    jpeg_set_quality(&compressor, settings.quality, TRUE);
    // Comes after the colour space is fixed, because the progressive scan script depends on the
    // stored components.
    if (settings.progressive) jpeg_simple_progression(&compressor);
    jpeg_start_compress(&compressor, TRUE);
    while (compressor.next_scanline < compressor.image_height) {
        // samples must hold width x height x components bytes; the const_cast only suits libjpeg's
        // non-const row type.
        JSAMPROW row = const_cast<JSAMPLE*>(&samples[size_t(compressor.next_scanline) * width * components]);
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    std::string bytes(reinterpret_cast<char*>(out), out_size);
    std::free(out);
    return bytes;
}

} // namespace

std::string make_jpeg(uint32_t width, uint32_t height, int components, const std::vector<uint8_t>& samples,
                      int quality, bool progressive) {
    JpegSettings settings;
    settings.quality = quality;
    settings.progressive = progressive;
    return compress_jpeg(width, height, components, samples, settings);
}

std::vector<uint8_t> gradient_rgb(uint32_t width, uint32_t height) {
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            // A width of 1 divides by 1 instead of 0; at width 4, x = 3 gives 3 * 255 / 3 = 255.
            p[0] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
            p[1] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
            // x + y is at most width + height - 2, so this value stays below 255.
            p[2] = static_cast<uint8_t>((x + y) * 255 / (width + height));
        }
    return rgb;
}

std::string solid_bmp(int32_t width, int32_t height, uint32_t colour) {
    BmpSpec spec;
    spec.width = width;
    spec.height = height;
    spec.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), colour);
    return make_bmp(spec);
}

std::string with_frame_size(std::string jpeg, uint16_t width, uint16_t height) {
    // The scan starts past the two-byte start marker. A frame header is FF, the SOF type (C0
    // baseline, C2 progressive), 2 length bytes and 1 precision byte, then height and width,
    // big-endian, at i + 5 to i + 8. Other SOF types are left alone, and a JPEG with no match
    // comes back unchanged.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        const uint8_t marker = uint8_t(jpeg[i + 1]);
        if (uint8_t(jpeg[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            break;
        }
    }
    return jpeg;
}

std::string jpeg_behind_metadata(const std::string& jpeg, size_t before) {
    // Keeps the start marker in front of the inserted segments.
    std::string bytes = jpeg.substr(0, 2);
    while (before > 0) {
        // A segment holds its marker, its length and at most 65,533 bytes of data; the
        // last one at least one.
        size_t segment = std::min<size_t>(before, 65537);
        // A segment holds at most 2 marker bytes plus a length of 65,535. If the remainder would
        // be 1 to 4 bytes, 5 fewer are taken now; 65,540 gives a segment of 65,532, which leaves
        // 8.
        if (before - segment > 0 && before - segment < 5) segment -= 5;
        const size_t length = segment - 2;
        bytes +=
            std::string("\xFF\xE1") + char(length >> 8) + char(length & 0xFF) + std::string(length - 2, '\0');
        before -= segment;
    }
    return bytes + jpeg.substr(2);
}

std::string make_cmyk_jpeg(uint32_t width, uint32_t height, const std::vector<uint8_t>& samples, bool ycck,
                           bool adobe_marker) {
    JpegSettings settings;
    settings.quality = 100;
    // Quality 100 keeps the decoded inks near the given samples.
    settings.stored = ycck ? JCS_YCCK : JCS_CMYK;
    settings.adobe_marker = adobe_marker;
    return compress_jpeg(width, height, 4, samples, settings);
}
