#include "Image.h"

#include <cstring>
#include <new>

#include "Bmp.h"
#include "File.h"
#include "MagazineConfig.h"
#include "Tree.h"
#include "containr.h"
#include "containr_scramble.h"

namespace {

// A picture buffer never exceeds what MAX_PICTURE_PIXELS of 4-byte pixels need.
constexpr uint64_t MAX_PICTURE_BYTES = MAX_PICTURE_PIXELS * 4;
// A front end asking for more bytes per pixel than this is not describing pixels.
constexpr uint32_t MAX_BYTES_PER_PIXEL = 16;

// Bytes of one row of a 1-bit mask: rows are padded to 32 pixels.
uint64_t mask_row_bytes(uint32_t width) {
    return (uint64_t(width - 1) / 32 + 1) * 4;
}

} // namespace

uint32_t pictures_total_limit = PICTURES_TOTAL_LIMIT;
uint64_t pictures_held = 0;

uint64_t pictures_room() {
    return pictures_held < pictures_total_limit ? pictures_total_limit - pictures_held : 0;
}

bool picture_fits(PictureRoom* room, uint32_t width, uint32_t height, uint64_t size) {
    if (room == nullptr) return true;
    room->needed = size + (room->masked ? mask_row_bytes(width) * height : 0);
    return room->needed <= room->left;
}

bool picture_geometry(uint32_t width, uint32_t height, const PictureLayout& layout, uint32_t* stride,
                      uint64_t* size) {
    if (width == 0 || height == 0 || width > MAX_PICTURE_EDGE || height > MAX_PICTURE_EDGE) return false;
    if (layout.bytes_per_pixel < 3 || layout.bytes_per_pixel > MAX_BYTES_PER_PIXEL) return false;
    // An alignment of 0 would give rows of no pixels at all.
    const uint64_t align = layout.row_align == 0 ? 1 : layout.row_align;
    const uint64_t row_pixels = ((uint64_t(width) - 1) & ~(align - 1)) + align;
    const uint64_t bytes = row_pixels * height * layout.bytes_per_pixel;
    if (row_pixels > UINT32_MAX || row_pixels * height > MAX_PICTURE_PIXELS || bytes > MAX_PICTURE_BYTES)
        return false;
    *stride = static_cast<uint32_t>(row_pixels);
    *size = bytes;
    return true;
}

void store_rgb_row(const uint8_t* rgb, uint32_t width, uint32_t stride, const PictureLayout& layout,
                   uint8_t* row) {
    const uint32_t step = layout.bytes_per_pixel;
    if (step == 4 && layout.bgr) {
        // The front end's own layout, one little-endian word 0x00RRGGBB a pixel.
        for (uint32_t x = 0; x < width; ++x, rgb += 3, row += 4) {
            row[0] = rgb[2];
            row[1] = rgb[1];
            row[2] = rgb[0];
            row[3] = 0;
        }
    } else {
        const int red = layout.bgr ? 2 : 0;
        for (uint32_t x = 0; x < width; ++x, rgb += 3, row += step) {
            row[red] = rgb[0];
            row[1] = rgb[1];
            row[2 - red] = rgb[2];
            std::memset(row + 3, 0, step - 3);
        }
    }
    // The row's padding is written too: the buffer is never handed out uninitialised.
    std::memset(row, 0, size_t(stride - width) * step);
}

uint8_t* prepare_mask(uint8_t* data, uint32_t length, uint32_t width, uint32_t height) {
    if (data == nullptr || length < BMP_HEADER_END || data[0] != 'B' || data[1] != 'M') return nullptr;
    if ((uint32_t(data[BMP_BITS]) | uint32_t(data[BMP_BITS + 1]) << 8) != 1) return nullptr;
    // Compared as stored: a negative (top-down) mask height never equals a picture's height.
    if (bmp_read_u32(data + BMP_WIDTH) != width || bmp_read_u32(data + BMP_HEIGHT) != height || width == 0 ||
        height == 0 || uint64_t(width) * height > MAX_PICTURE_PIXELS)
        return nullptr;
    // 64-bit: the offsets are untrusted and their sums pass 4 GiB.
    const uint64_t palette = uint64_t(BMP_PALETTE_BASE) + bmp_read_u32(data + BMP_INFO_SIZE);
    const uint64_t pixel_offset = bmp_read_u32(data + BMP_PIXEL_OFFSET);
    const uint64_t row_size = mask_row_bytes(width);
    const uint64_t area = row_size * height;
    if (palette + 8 > length || pixel_offset + area > length) return nullptr;

    uint8_t* pixels = data + pixel_offset;
    // Whichever palette entry is greater (white, usually) marks the transparent pixels.
    if (bmp_read_u32(data + palette + 4) < bmp_read_u32(data + palette)) {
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

// --- Pictures.

uint32_t ani_frame_index = 0;
uint32_t ani_tick_count = 0;
uint32_t ani_frame_delay = 0;
ImageHandle current_cursor_handle = nullptr;
uint8_t random_seeded = 0;
uint32_t random_state = 0;
Image* current_cursor = nullptr;

namespace {

// The mask member's name: the picture's name with everything after its last '.' replaced
// by "msk" ("pics/a.jpg" gives "pics/a.msk"); null for a name without a '.'.
char* mask_name_of(const char* name) {
    const char* dot = name != nullptr ? std::strrchr(name, '.') : nullptr;
    if (dot == nullptr) return nullptr;
    const size_t stem = static_cast<size_t>(dot - name) + 1;
    char* mask = new char[stem + 4];
    std::memcpy(mask, name, stem);
    std::memcpy(mask + stem, "msk", 4);
    return mask;
}

// The mask member of the picture member of that name, or null.
File* mask_member_of(const char* name) {
    char* mask_name = mask_name_of(name);
    File* member = mask_name != nullptr
                       ? static_cast<File*>(Tree::find_path(the_container.members, mask_name))
                       : nullptr;
    delete[] mask_name;
    return member;
}

} // namespace

PictureLayout picture_layout() {
    return PictureLayout{static_cast<uint32_t>(the_parameters.row_align),
                         static_cast<uint32_t>(the_parameters.bytes_per_pixel), the_parameters.bgr != 0};
}

Image::Image(File* member)
    : failed(0), handle(nullptr), width(0), height(0), ref_count(0), file(member), bytes(0) {}

Image::~Image() {
    if (current_cursor == this) current_cursor = nullptr;
    if (handle != nullptr) {
        // The front end borrows the cursor picture: it must let go before the picture goes.
        if (handle == current_cursor_handle) {
            the_system->set_cursor(nullptr, 0, 0);
            current_cursor_handle = nullptr;
        }
        the_system->unload_image(handle);
        pictures_held -= bytes;
    }
    file->cached = false;
}

bool Image::release(Image* picture) {
    if (picture == nullptr) return false;
    if (picture->ref_count <= 1) {
        delete picture;
        return true;
    }
    --picture->ref_count;
    return false;
}

void Image::use_as_cursor() {
    if (handle == current_cursor_handle) return;
    the_system->set_cursor(handle, file->hot_spot_x, file->hot_spot_y);
    current_cursor_handle = handle;
    if (article_shown()) current_cursor = this;
}

Image* Image::frame(uint32_t) {
    return this;
}

uint32_t Image::frame_delay(uint32_t) {
    return STILL_FRAME_DELAY;
}

void Image::tick() {}

void Image::create_system_image(const uint8_t* pixels) {
    const uint8_t* mask = nullptr;
    char* data = nullptr;
    uint32_t length = 0;
    File* mask_member = mask_member_of(file->name);
    if (mask_member != nullptr && load_mask_data(mask_member, data, length))
        mask = prepare_mask(reinterpret_cast<uint8_t*>(data), length, width, height);
    handle = the_system->create_image(static_cast<int>(width), static_cast<int>(height), pixels, mask);
    failed = handle == nullptr ? 1 : 0;
    if (handle != nullptr) pictures_held += bytes;
    delete[] data;
}

PictureRoom Image::decoding_room() const {
    return PictureRoom{pictures_room(), mask_member_of(file->name) != nullptr};
}

void Image::take_pixels(const uint8_t* pixels, const PictureRoom& room) {
    bytes = room.needed;
    if (pixels != nullptr)
        create_system_image(pixels);
    else
        failed = 1;
}

uint32_t random_next() {
    if (!random_seeded) {
        random_state = the_system->get_ticks();
        random_seeded = 1;
    }
    random_state *= SCRAMBLE_MULTIPLIER;
    return random_state;
}
