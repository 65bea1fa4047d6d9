#include "Bmp.h"

#include <algorithm>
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
    info->compression = bmp_read_compression(data);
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

// The colours of width palette indexes (or pixels of 1 to 8 bits) as R, G, B triples.
void indexes_to_rgb(const uint8_t* indexes, uint32_t width, const uint8_t (*palette)[3], uint8_t* rgb) {
    for (uint32_t x = 0; x < width; ++x, rgb += 3)
        std::memcpy(rgb, palette[indexes[x]], 3);
}

} // namespace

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
    const bool runs_coded = info.compression != BMP_RGB;
    picture_header(room, width, height);
    if (width > max_edge || height > max_edge || !bmp_compression_read(info)) return false;
    // Runs are read up to the member's end; rows must all lie in it.
    if (runs_coded ? pixel_offset >= length : info.rows_end > length) return false;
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
    // A run-length coded row is gathered as palette indexes, 0 where no run reaches.
    uint8_t* indexes = runs_coded ? new (std::nothrow) uint8_t[width]() : nullptr;
    if (buffer == nullptr || rgb == nullptr || (runs_coded && indexes == nullptr)) {
        delete[] buffer;
        delete[] rgb;
        delete[] indexes;
        return false;
    }
    const uint64_t row_bytes = uint64_t(stride) * layout.bytes_per_pixel;
    if (runs_coded) {
        BmpRuns runs(width, height, info.compression == BMP_RLE4);
        uint64_t at = pixel_offset;
        uint32_t stored = 0; // the stored rows before it are in the buffer
        while (stored < height) {
            const uint32_t walked = runs.y;
            at += bmp_walk_runs(runs, data + at, static_cast<uint32_t>(length - at), indexes);
            // The row walked is done; the rows the walk passed over, and every row after
            // the runs' end, are entry 0.
            const bool ended = runs.done || at >= length || runs.y == walked;
            const uint32_t next = ended ? height : runs.y;
            for (; stored < next; ++stored) {
                indexes_to_rgb(indexes, width, palette, rgb);
                const uint32_t y = bottom_up ? height - 1 - stored : stored;
                store_rgb_row(rgb, width, stride, layout, buffer + row_bytes * y);
                std::memset(indexes, 0, width);
            }
        }
    } else {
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
                indexes_to_rgb(src, width, palette, rgb);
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
    }
    delete[] rgb;
    delete[] indexes;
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
