#include "Bmp.h"

#include <algorithm>
#include <cstring>
#include <new>

bool bmp_read_info(const uint8_t* data, uint32_t length, BmpInfo* info) {
    if (data == nullptr || length < BMP_INFO_SIZE + 4 || data[0] != 'B' || data[1] != 'M') return false;
    info->pixel_offset = bmp_read_u32(data + BMP_PIXEL_OFFSET);
    info->info_size = bmp_read_u32(data + BMP_INFO_SIZE);
    const bool core = info->info_size == BMP_CORE_INFO_SIZE;
    int64_t stored_width = 0;
    int64_t stored_height = 0;
    if (core) {
        if (length < BMP_CORE_HEADER_END) return false;
        info->header_end = BMP_CORE_HEADER_END;
        stored_width = bmp_read_u16(data + BMP_CORE_WIDTH);
        stored_height = bmp_read_u16(data + BMP_CORE_HEIGHT);
        info->bits = bmp_read_u16(data + BMP_CORE_BITS);
        info->compression = BMP_RGB;
        info->entry_size = 3;
    } else {
        if (length < BMP_FIELDS_END) return false;
        info->header_end = BMP_FIELDS_END;
        stored_width = static_cast<int32_t>(bmp_read_u32(data + BMP_WIDTH));
        stored_height = static_cast<int32_t>(bmp_read_u32(data + BMP_HEIGHT));
        info->bits = bmp_read_u16(data + BMP_BITS);
        info->compression =
            info->info_size < BMP_INFO_WITH_COMPRESSION ? BMP_RGB : bmp_read_u32(data + BMP_COMPRESSION);
        info->entry_size = 4;
    }
    if (info->bits != 1 && info->bits != 4 && info->bits != 8 && info->bits != 24) return false;
    if (stored_width <= 0 || stored_height == 0) return false;
    info->colours = info->bits <= 8 ? 1u << info->bits : 0;
    if (info->bits <= 8 && !core && info->info_size >= BMP_INFO_WITH_COLOURS) {
        if (length < BMP_HEADER_END) return false;
        info->header_end = BMP_HEADER_END;
        // More than the depth holds: the depth's.
        const uint32_t declared = bmp_read_u32(data + BMP_COLOURS);
        if (declared != 0 && declared < info->colours) info->colours = declared;
    }
    info->width = static_cast<uint32_t>(stored_width);
    info->bottom_up = stored_height > 0;
    info->height = static_cast<uint32_t>(info->bottom_up ? stored_height : -stored_height);
    // 64-bit: offsets, sizes and counts from a hostile header pass 4 GiB in sums.
    info->palette_end = info->colours == 0 ? 0
                                           : uint64_t(BMP_PALETTE_BASE) + info->info_size +
                                                 uint64_t(info->colours) * info->entry_size;
    info->row_size = (uint64_t(info->width) * info->bits + 31) / 32 * 4;
    info->rows_end = uint64_t(info->pixel_offset) + info->row_size * info->height;
    return true;
}

void bmp_palette_entry(const uint8_t* data, uint32_t length, const BmpInfo& info, uint32_t n,
                       uint8_t rgb[3]) {
    if (n >= info.colours) n = 0;
    const uint64_t at = uint64_t(BMP_PALETTE_BASE) + info.info_size + uint64_t(n) * info.entry_size;
    if (at + info.entry_size > length) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    rgb[0] = data[at + 2];
    rgb[1] = data[at + 1];
    rgb[2] = data[at];
}

namespace {

// What the next byte of a run-length coded picture is.
enum RunPhase : uint8_t {
    RUN_COUNT,    // a run's count, or 0 for an escape
    RUN_VALUE,    // the run's pixel (two pixels by turns in RLE4)
    RUN_ESCAPE,   // end of line, end of picture, delta, or the count of a literal
    RUN_DELTA_X,  // the delta's offset to the right
    RUN_DELTA_Y,  // the delta's offset downwards in stored rows
    RUN_LITERAL,  // a literal's pixels, then its padding to a 16-bit word
    RUN_PAST_END, // after the last row: room for an end of picture
};

// The bytes a walk reads after its position passed the last row.
constexpr uint32_t RUN_BYTES_PAST_END = 2;

void put_pixel(BmpRuns& runs, uint8_t* row, uint8_t index) {
    if (runs.x >= runs.width) return;
    if (row != nullptr) row[runs.x] = index;
    ++runs.x;
}

// The walk goes down rows rows, to x in the row it reaches.
void go_down(BmpRuns& runs, uint32_t rows, uint32_t x) {
    runs.x = x;
    if (rows >= runs.height - runs.y) {
        runs.y = runs.height;
        runs.phase = RUN_PAST_END;
        runs.bytes_left = RUN_BYTES_PAST_END;
    } else {
        runs.y += rows;
    }
}

} // namespace

uint32_t bmp_walk_runs(BmpRuns& runs, const uint8_t* bytes, uint32_t size, uint8_t* row) {
    uint32_t used = 0;
    while (used < size && !runs.done) {
        const uint8_t byte = bytes[used++];
        switch (runs.phase) {
        case RUN_COUNT:
            runs.count = byte;
            runs.phase = byte == 0 ? RUN_ESCAPE : RUN_VALUE;
            break;
        case RUN_VALUE: {
            const uint32_t pixels = std::min<uint32_t>(runs.count, runs.width - runs.x);
            if (runs.four_bits) {
                for (uint32_t i = 0; i < pixels; ++i)
                    put_pixel(runs, row, (i & 1) ? byte & 15 : byte >> 4);
            } else {
                for (uint32_t i = 0; i < pixels; ++i)
                    put_pixel(runs, row, byte);
            }
            runs.phase = RUN_COUNT;
            break;
        }
        case RUN_ESCAPE:
            runs.phase = RUN_COUNT;
            if (byte == 0) {
                go_down(runs, 1, 0);
                return used;
            }
            if (byte == 1) {
                runs.done = true;
                return used;
            }
            if (byte == 2) {
                runs.phase = RUN_DELTA_X;
                break;
            }
            // A literal's pixels fill whole 16-bit words.
            runs.literal_pixels = byte;
            runs.bytes_left = runs.four_bits ? (byte + 1u) / 2 : byte;
            runs.bytes_left += runs.bytes_left & 1;
            runs.phase = RUN_LITERAL;
            break;
        case RUN_DELTA_X:
            runs.count = byte;
            runs.phase = RUN_DELTA_Y;
            break;
        case RUN_DELTA_Y: {
            runs.phase = RUN_COUNT;
            const uint32_t x = std::min<uint32_t>(runs.x + runs.count, runs.width);
            if (byte == 0) {
                runs.x = x;
                break;
            }
            go_down(runs, byte, x);
            return used;
        }
        case RUN_LITERAL:
            if (runs.literal_pixels > 0) {
                put_pixel(runs, row, runs.four_bits ? byte >> 4 : byte);
                --runs.literal_pixels;
            }
            if (runs.four_bits && runs.literal_pixels > 0) {
                put_pixel(runs, row, byte & 15);
                --runs.literal_pixels;
            }
            if (--runs.bytes_left == 0) runs.phase = RUN_COUNT;
            break;
        default: // RUN_PAST_END
            if (--runs.bytes_left == 0) runs.done = true;
            break;
        }
    }
    return used;
}

namespace {

// The bytes of runs one step walks at most: a row's runs may run on through the whole
// member without an end of line, and a step stays short whatever they hold.
constexpr uint32_t RUN_PIECE = 1u << 16;

// The colours of width palette indexes (or pixels of 1 to 8 bits) as R, G, B triples.
void indexes_to_rgb(const uint8_t* indexes, uint32_t width, const uint8_t (*palette)[3], uint8_t* rgb) {
    for (uint32_t x = 0; x < width; ++x, rgb += 3)
        std::memcpy(rgb, palette[indexes[x]], 3);
}

} // namespace

struct BmpDecode {
    const uint8_t* data;
    uint32_t length;
    bool owns; // data is new[] and freed with the decode
    PictureLayout layout;
    BmpInfo info;
    uint8_t palette[256][3];
    uint8_t* buffer = nullptr;  // the picture, until taken
    uint8_t* rgb = nullptr;     // one row's colours
    uint8_t* indexes = nullptr; // a run-length coded row's palette indexes, 0 where no run reaches
    uint32_t stride = 0;
    uint64_t row_bytes = 0;
    // Rows made: top down for uncompressed rows, in stored order for runs.
    uint32_t made = 0;
    // Runs: the walk, where it reads next, and the stored rows it has finished (made up to it).
    BmpRuns runs{0, 0, false};
    uint64_t at = 0;
    uint32_t walked = 0;
};

void BmpDecode_free(BmpDecode* decode) {
    if (decode == nullptr) return;
    delete[] decode->buffer;
    delete[] decode->rgb;
    delete[] decode->indexes;
    if (decode->owns) delete[] decode->data;
    delete decode;
}

BmpDecode* BmpDecode_begin(const uint8_t* data, uint32_t length, bool owns, const PictureLayout& layout,
                           uint32_t max_edge, PictureRoom* room) {
    BmpInfo info;
    uint32_t stride = 0;
    uint64_t size = 0;
    const bool read = bmp_read_info(data, length, &info);
    if (read) picture_header(room, info.width, info.height);
    const bool runs_coded = read && info.compression != BMP_RGB;
    // Runs are read up to the member's end; rows must all lie in it.
    if (!read || info.width > max_edge || info.height > max_edge || !bmp_compression_read(info) ||
        (runs_coded ? info.pixel_offset >= length : info.rows_end > length) ||
        !picture_geometry(info.width, info.height, layout, &stride, &size) ||
        !picture_fits(room, info.width, info.height, size)) {
        if (owns) delete[] data;
        return nullptr;
    }
    BmpDecode* decode = new (std::nothrow) BmpDecode;
    if (decode == nullptr) {
        if (owns) delete[] data;
        return nullptr;
    }
    decode->data = data;
    decode->length = length;
    decode->owns = owns;
    decode->layout = layout;
    decode->info = info;
    decode->stride = stride;
    decode->row_bytes = uint64_t(stride) * layout.bytes_per_pixel;
    for (uint32_t n = 0; n < (info.bits <= 8 ? 1u << info.bits : 0); ++n)
        bmp_palette_entry(data, length, info, n, decode->palette[n]);
    decode->buffer = new (std::nothrow) uint8_t[size];
    decode->rgb = new (std::nothrow) uint8_t[uint64_t(info.width) * 3];
    if (runs_coded) decode->indexes = new (std::nothrow) uint8_t[info.width]();
    if (decode->buffer == nullptr || decode->rgb == nullptr || (runs_coded && decode->indexes == nullptr)) {
        BmpDecode_free(decode);
        return nullptr;
    }
    decode->runs = BmpRuns(info.width, info.height, info.compression == BMP_RLE4);
    decode->at = info.pixel_offset;
    return decode;
}

namespace {

// Makes the next row of an uncompressed picture, from the top.
void make_stored_row(BmpDecode* decode) {
    const BmpInfo& info = decode->info;
    const uint32_t width = info.width;
    const uint32_t y = decode->made;
    const uint32_t stored_row = info.bottom_up ? info.height - 1 - y : y;
    const uint8_t* src = decode->data + info.pixel_offset + info.row_size * stored_row;
    const uint8_t(*palette)[3] = decode->palette;
    uint8_t* out = decode->rgb;
    switch (info.bits) {
    case 1:
        for (uint32_t x = 0; x < width; ++x, out += 3)
            std::memcpy(out, palette[(src[x >> 3] >> (7 - (x & 7))) & 1], 3);
        break;
    case 4:
        for (uint32_t x = 0; x < width; ++x, out += 3)
            std::memcpy(out, palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15], 3);
        break;
    case 8:
        indexes_to_rgb(src, width, palette, out);
        break;
    default:
        for (uint32_t x = 0; x < width; ++x, out += 3, src += 3) {
            out[0] = src[2];
            out[1] = src[1];
            out[2] = src[0];
        }
        break;
    }
    store_rgb_row(decode->rgb, width, decode->stride, decode->layout, decode->buffer + decode->row_bytes * y);
}

// Makes the next stored row of a run-length coded picture from the indexes gathered, and
// clears them for the row after it.
void make_run_row(BmpDecode* decode) {
    const BmpInfo& info = decode->info;
    const uint32_t y = info.bottom_up ? info.height - 1 - decode->made : decode->made;
    indexes_to_rgb(decode->indexes, info.width, decode->palette, decode->rgb);
    store_rgb_row(decode->rgb, info.width, decode->stride, decode->layout,
                  decode->buffer + decode->row_bytes * y);
    std::memset(decode->indexes, 0, info.width);
}

} // namespace

DecodeStep BmpDecode_run(BmpDecode* decode, DecodeSlice* slice) {
    const BmpInfo& info = decode->info;
    if (info.compression == BMP_RGB) {
        while (decode->made < info.height) {
            make_stored_row(decode);
            ++decode->made;
            if (!DecodeSlice_spend(slice, info.width) && decode->made < info.height) return DECODE_MORE;
        }
        return DECODE_DONE;
    }
    BmpRuns& runs = decode->runs;
    while (decode->made < info.height) {
        if (decode->made == decode->walked) {
            // The rows up to the one the walk stands in are done once it moves past them;
            // every row after the runs' end is entry 0.
            const uint32_t piece =
                static_cast<uint32_t>(std::min<uint64_t>(decode->length - decode->at, RUN_PIECE));
            const uint32_t used = bmp_walk_runs(runs, decode->data + decode->at, piece, decode->indexes);
            decode->at += used;
            decode->walked = runs.done || decode->at >= decode->length ? info.height : runs.y;
            if (!DecodeSlice_spend(slice, used)) return DECODE_MORE;
            continue;
        }
        make_run_row(decode);
        ++decode->made;
        if (!DecodeSlice_spend(slice, info.width) && decode->made < info.height) return DECODE_MORE;
    }
    return DECODE_DONE;
}

uint8_t* BmpDecode_take(BmpDecode* decode, uint32_t* width, uint32_t* height) {
    *width = decode->info.width;
    *height = decode->info.height;
    uint8_t* pixels = decode->buffer;
    decode->buffer = nullptr;
    return pixels;
}

bool bmp_decode(const uint8_t* data, uint32_t length, const PictureLayout& layout, uint8_t** pixels,
                uint32_t* width_out, uint32_t* height_out, uint32_t max_edge, PictureRoom* room) {
    *pixels = nullptr;
    BmpDecode* decode = BmpDecode_begin(data, length, false, layout, max_edge, room);
    if (decode == nullptr) return false;
    // A slice not running bounds nothing: the picture is decoded whole.
    DecodeSlice whole{SLICE_WORK_LIMIT};
    if (BmpDecode_run(decode, &whole) == DECODE_DONE) *pixels = BmpDecode_take(decode, width_out, height_out);
    BmpDecode_free(decode);
    return *pixels != nullptr;
}

BMPImage::BMPImage(File* member, char* data, uint32_t length, bool decode_now) : Image(member) {
    make_pixels(data, length, decode_now);
}

BMPImage::BMPImage(File* member, const PictureRoom& header) : Image(member) {
    take_header(header);
}

bool BMPImage::decode_begin(char* data, uint32_t length, PictureRoom* room) {
    decode_drop();
    decoding_ = BmpDecode_begin(reinterpret_cast<const uint8_t*>(data), length, true, picture_layout(),
                                MAX_PICTURE_EDGE, room);
    return decoding_ != nullptr;
}

DecodeStep BMPImage::decode_run(DecodeSlice* slice) {
    return decoding_ != nullptr ? BmpDecode_run(decoding_, slice) : DECODE_FAILED;
}

uint8_t* BMPImage::decode_take(uint32_t* width_out, uint32_t* height_out) {
    return decoding_ != nullptr ? BmpDecode_take(decoding_, width_out, height_out) : nullptr;
}

void BMPImage::decode_drop() {
    BmpDecode_free(decoding_);
    decoding_ = nullptr;
}

BMPImage::~BMPImage() {
    decode_drop();
}
