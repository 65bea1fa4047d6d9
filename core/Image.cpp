#include "Image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "Bmp.h"
#include "File.h"
#include "MagazineConfig.h"
#include "MemberHead.h"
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

HeldTotal pictures_total{PICTURES_TOTAL_LIMIT};

void picture_header(PictureRoom* room, uint32_t width, uint32_t height) {
    if (room == nullptr) return;
    room->width = width;
    room->height = height;
}

bool picture_fits(PictureRoom* room, uint32_t width, uint32_t height, uint64_t size, uint64_t working) {
    if (room == nullptr) return true;
    room->needed = size + (room->masked ? mask_row_bytes(width) * height : 0);
    // The pictures off the screen make way for what the decode holds beside the pixels
    // too, but only the pixels, which stay, are refused for.
    room->no_room = room->size_only || (!HeldTotal_make_room(room->total, room->needed + working) &&
                                        !HeldTotal_make_room(room->total, room->needed));
    return !room->no_room;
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

bool mask_fits(const uint8_t* data, uint32_t length, uint32_t width, uint32_t height) {
    BmpInfo info;
    if (!bmp_read_info(data, length, &info) || info.bits != 1) return false;
    // Its rows are taken as they lie: compressed ones would be noise. A top-down mask never
    // has the picture's height.
    if (info.compression != BMP_RGB || !info.bottom_up || info.width != width || info.height != height ||
        uint64_t(width) * height > MAX_PICTURE_PIXELS)
        return false;
    return info.palette_end <= length && info.rows_end <= length;
}

uint8_t* prepare_mask(uint8_t* data, uint32_t length, uint32_t width, uint32_t height) {
    if (!mask_fits(data, length, width, height)) return nullptr;
    BmpInfo info;
    bmp_read_info(data, length, &info);
    const uint64_t row_size = mask_row_bytes(width);
    const uint64_t area = row_size * height;
    uint8_t colours[2][3];
    for (uint32_t n = 0; n < 2; ++n)
        bmp_palette_entry(data, length, info, n, colours[n]);
    const auto value = [](const uint8_t* rgb) {
        return uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    };

    uint8_t* pixels = data + info.pixel_offset;
    // Whichever palette entry is greater (white, usually) marks the transparent pixels.
    if (value(colours[1]) < value(colours[0])) {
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

// The pictures wanted, in the order they were drawn.
Image* wanted_first = nullptr;
Image* wanted_last = nullptr;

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

namespace {

// Said once a member: a page may draw a picture without room at every repaint.
void report_over_total(Image* picture) {
    if (picture->file->over_total_reported) return;
    picture->file->over_total_reported = true;
    // A picture takes less than 4 GiB (MAX_PICTURE_PIXELS and its mask); so does the total.
    report_refused(
        "Picture member '%.*s' not shown: its %u bytes would take the pictures of the screen past %u",
        picture->file->name, static_cast<uint32_t>(picture->bytes),
        static_cast<uint32_t>(std::min<uint64_t>(pictures_total.limit, UINT32_MAX)));
}

// Said once a member: a picture whose header read well but whose data does not decode.
void report_broken(File* member) {
    if (member->broken_reported) return;
    member->broken_reported = true;
    report_refused("Picture member '%.*s' not shown: its data does not decode", member->name, 0, 0);
}

} // namespace

// The member is refused for the run when its header says so, so this is said once.
void report_past_caps(const File* member, const PictureRoom& room) {
    uint32_t stride = 0;
    uint64_t size = 0;
    if (room.width == 0 || room.height == 0 ||
        picture_geometry(room.width, room.height, picture_layout(), &stride, &size))
        return;
    char line[MEMBER_NAME_LIMIT + 200];
    std::snprintf(
        line, sizeof line,
        "Picture member '%.*s' not shown: %u x %u pixels, more than the reader shows (%u on an edge, "
        "%u in all)",
        static_cast<int>(MEMBER_NAME_LIMIT), member->name ? member->name : "",
        static_cast<unsigned>(room.width), static_cast<unsigned>(room.height),
        static_cast<unsigned>(MAX_PICTURE_EDGE), static_cast<unsigned>(MAX_PICTURE_PIXELS));
    the_system->report(line);
}

Image::Image(File* member)
    : failed(0), handle(nullptr), width(0), height(0), ref_count(0), file(member), bytes(0) {
    held.owner = this;
    held.give_up = give_up_pixels;
    // A mask fits its picture's full size only.
    scalable_ = member->type == FILE_JPEG && mask_member_of(member->name) == nullptr;
}

Image::~Image() {
    // A subclass frees its own decode before this runs; what is left here is the base's.
    drop_decode();
    if (current_cursor == this) current_cursor = nullptr;
    if (handle != nullptr) {
        // The front end borrows the cursor picture: it must let go before the picture goes.
        if (handle == current_cursor_handle) {
            the_system->set_cursor(nullptr, 0, 0);
            current_cursor_handle = nullptr;
        }
        the_system->unload_image(handle);
        HeldTotal_let_go(&pictures_total, &held);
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
    ImageHandle shown = drawn();
    if (shown == nullptr || shown == current_cursor_handle) return;
    the_system->set_cursor(shown, file->hot_spot_x, file->hot_spot_y);
    current_cursor_handle = shown;
    if (article_shown()) current_cursor = this;
}

Image* Image::frame(uint32_t) {
    return this;
}

uint32_t Image::frame_delay(uint32_t) {
    return STILL_FRAME_DELAY;
}

void Image::tick() {}

ImageHandle Image::drawn() {
    return drawn_scaled(JPEG_FULL_SCALE);
}

ImageHandle Image::drawn_at(uint32_t draw_width, uint32_t draw_height) {
    return drawn_scaled(scale_for(draw_width, draw_height));
}

void Image::report_drawn_too_large() {
    if (file->past_caps_reported) return;
    file->past_caps_reported = true;
    PictureRoom room{&pictures_total, false};
    picture_header(&room, width, height);
    report_past_caps(file, room);
}

ImageHandle Image::drawn_scaled(uint32_t scale) {
    if (scalable_ && bytes_at(scale) == 0) {
        // Past the caps at the size it is drawn: shown only where it is drawn small enough,
        // with the pixels it holds for that.
        report_drawn_too_large();
        return nullptr;
    }
    if (handle != nullptr && held_scale_ < scale && handle != current_cursor_handle) {
        // Drawn larger than its pixels: decoded again at the larger scale, which serves both.
        the_system->unload_image(handle);
        handle = nullptr;
        HeldTotal_let_go(&pictures_total, &held);
    }
    if (handle == nullptr) {
        // A decode wanted by the screen serves every size the screen draws it at.
        wanted_scale_ = decoding || wanted ? std::max(wanted_scale_, scale) : scale;
        if (!regain_pixels()) return nullptr;
    }
    HeldTotal_use(&pictures_total, &held);
    return handle;
}

uint32_t Image::scale_for(uint32_t draw_width, uint32_t draw_height) const {
    if (!scalable_) return JPEG_FULL_SCALE;
    // libjpeg's scaled pixels are averages of whole blocks, which the area average then
    // takes in parts: at twice the size drawn, an edge it places is off by at most half a
    // drawn pixel, and thumbnails stay within a level or two of the average of the full
    // picture (at the size drawn, a fine-grained photograph came out four levels off).
    const uint64_t wide = uint64_t(draw_width) * 2;
    const uint64_t tall = uint64_t(draw_height) * 2;
    for (uint32_t scale = 1; scale < JPEG_FULL_SCALE; ++scale) {
        if (jpeg_scaled_edge(width, scale) >= wide && jpeg_scaled_edge(height, scale) >= tall) return scale;
    }
    return JPEG_FULL_SCALE;
}

uint64_t Image::bytes_at(uint32_t scale) const {
    if (!scalable_) return bytes;
    uint32_t stride = 0;
    uint64_t size = 0;
    if (!picture_geometry(jpeg_scaled_edge(width, scale), jpeg_scaled_edge(height, scale), picture_layout(),
                          &stride, &size))
        return 0;
    return size;
}

void Image::keep_shown() {
    HeldTotal_use(&pictures_total, &held);
    if (wanted) wanted_screen = pictures_total.screen;
}

bool Image::arriving() const {
    return wanted;
}

void Image::set_aside() {
    HeldTotal_set_aside(&pictures_total, &held);
}

bool Image::decode_begin(char* data, uint32_t, PictureRoom*) {
    delete[] data;
    return false;
}

DecodeStep Image::decode_run(DecodeSlice*) {
    return DECODE_FAILED;
}

uint8_t* Image::decode_take(uint32_t*, uint32_t*) {
    return nullptr;
}

void Image::decode_drop() {}

void Image::want() {
    wanted_screen = pictures_total.screen;
    if (wanted) return;
    wanted = true;
    wanted_previous = wanted_last;
    wanted_next = nullptr;
    if (wanted_last != nullptr)
        wanted_last->wanted_next = this;
    else
        wanted_first = this;
    wanted_last = this;
}

void Image::unwant() {
    if (!wanted) return;
    wanted = false;
    if (wanted_previous != nullptr)
        wanted_previous->wanted_next = wanted_next;
    else
        wanted_first = wanted_next;
    if (wanted_next != nullptr)
        wanted_next->wanted_previous = wanted_previous;
    else
        wanted_last = wanted_previous;
    wanted_next = nullptr;
    wanted_previous = nullptr;
}

void Image::drop_decode() {
    if (decoding) decode_drop();
    decoding = false;
    wanted_scale_ = 0;
    unwant();
}

void Image::drop_stale_wants() {
    for (Image* picture = wanted_first; picture != nullptr;) {
        Image* next = picture->wanted_next;
        if (picture->wanted_screen != pictures_total.screen) picture->drop_decode();
        picture = next;
    }
}

bool pictures_wanted() {
    Image::drop_stale_wants();
    return wanted_first != nullptr;
}

bool decode_wanted_pictures(DecodeSlice* slice) {
    Image::drop_stale_wants();
    // An input that came since the main loop last looked (a quit among them) is answered
    // first; within the slice the decodes look at the input themselves.
    if (DecodeSlice_input_waits(slice)) {
        DecodeSlice_end(slice);
        return false;
    }
    bool arrived = false;
    for (Image* picture = wanted_first; picture != nullptr && DecodeSlice_open(slice);) {
        Image* next = picture->wanted_next;
        if (picture->handle != nullptr || picture->broken)
            picture->drop_decode();
        else if (picture->decode_in_slice(slice))
            arrived = true;
        // The pointer the screen took while its pixels were still to come is shown as they
        // arrive, not at the next pointer move. An animation's frame is left to its ticks.
        if (picture == current_cursor && picture->handle != nullptr &&
            picture->handle != current_cursor_handle)
            picture->use_as_cursor();
        picture = next;
    }
    return arrived;
}

bool Image::decode_in_slice(DecodeSlice* slice) {
    if (!DecodeSlice_open(slice)) return false;
    if (decoding && decode_scale_ < wanted_scale_) {
        // Drawn larger meanwhile: the larger decode serves both sizes.
        decode_drop();
        decoding = false;
    }
    if (!decoding) {
        const uint32_t scale = scalable_ && wanted_scale_ != 0 ? wanted_scale_ : JPEG_FULL_SCALE;
        const uint64_t needed = bytes_at(scale);
        if (needed == 0) {
            report_drawn_too_large();
            unwant();
            return false;
        }
        bytes = needed;
        decode_scale_ = scale;
        // Known from the first header: the member is not read while the screen leaves no room.
        if (!HeldTotal_fits(&pictures_total, bytes)) {
            report_over_total(this);
            refused_screen = pictures_total.screen;
            unwant();
            return false;
        }
        char* data = nullptr;
        uint32_t length = 0;
        // Its decoder reads it no further than its end, nor is it unpacked further; an
        // input waiting stops the unpacking, which begins again in a later slice.
        PictureHeadCheck end(file->type);
        end.stops_for_input = true;
        if (!load_picture_data(file, data, length, &end)) {
            if (end.stopped) {
                // The input is answered first: the pictures after it wait for a later slice.
                DecodeSlice_end(slice);
                return false;
            }
            broken = true;
            unwant();
            return false;
        }
        // The member's bytes, unpacked or read, count as work.
        DecodeSlice_spend(slice, length);
        PictureRoom room = picture_room_for(file, true);
        if (!decode_begin(data, length, &room)) {
            if (room.no_room) {
                // Pictures that could not give their pixels up (the cursor) took the room.
                report_over_total(this);
                refused_screen = pictures_total.screen;
            } else {
                broken = true;
                report_broken(file);
            }
            unwant();
            return false;
        }
        decoding = true;
    }
    switch (decode_run(slice)) {
    case DECODE_MORE:
        return false;
    case DECODE_FAILED:
        drop_decode();
        broken = true;
        report_broken(file);
        return false;
    case DECODE_DONE:
        break;
    }
    return take_decoded();
}

bool Image::take_decoded() {
    uint32_t decoded_width = 0;
    uint32_t decoded_height = 0;
    uint8_t* pixels = decode_take(&decoded_width, &decoded_height);
    drop_decode();
    bool made = false;
    if (pixels == nullptr || decoded_width != jpeg_scaled_edge(width, decode_scale_) ||
        decoded_height != jpeg_scaled_edge(height, decode_scale_)) {
        // The article was laid out at the first size: a file on disk that changed since is not shown.
        broken = true;
    } else if (!HeldTotal_make_room(&pictures_total, bytes)) {
        // The room taken when its decode began went to pictures decoded meanwhile.
        report_over_total(this);
        refused_screen = pictures_total.screen;
    } else {
        made = create_system_image(pixels, decoded_width, decoded_height);
        pixels = nullptr;
        if (made) held_scale_ = decode_scale_;
        // A front end that gave no picture is not asked again at every repaint.
        broken = !made;
    }
    delete[] pixels;
    return made;
}

PictureRoom picture_room_for(const File* member, bool decode_now) {
    PictureRoom room{&pictures_total, mask_member_of(member->name) != nullptr};
    room.size_only = !decode_now;
    return room;
}

void Image::make_pixels(char* data, uint32_t length, bool decode_now) {
    // With the slice over only its size is read: it waits to be drawn.
    if (decode_now && !DecodeSlice_open(&decode_slice)) decode_now = false;
    PictureRoom room = picture_room_for(file, decode_now);
    decode_scale_ = JPEG_FULL_SCALE;
    const bool begun = decode_begin(data, length, &room);
    bytes = room.needed;
    width = room.width;
    height = room.height;
    if (!begun) {
        // Refused for room from its header, or read for its size: it waits, without
        // pixels, to be drawn.
        if (room.no_room) return;
        // Past the caps at its size, it waits to be drawn small enough.
        if (!decode_now && room.width != 0 && room.height != 0 && bytes_at(1) != 0) {
            bytes = bytes_at(1);
            return;
        }
        failed = 1;
        report_past_caps(file, room);
        uint32_t stride = 0;
        uint64_t size = 0;
        // A header that libjpeg stopped before, or a size within the caps: the data is broken.
        if (room.width == 0 || room.height == 0 ||
            picture_geometry(room.width, room.height, picture_layout(), &stride, &size))
            report_broken(file);
        return;
    }
    decoding = true;
    switch (decode_run(&decode_slice)) {
    case DECODE_MORE:
        // Its decode goes on in later slices.
        want();
        break;
    case DECODE_FAILED:
        drop_decode();
        failed = 1;
        report_broken(file);
        break;
    case DECODE_DONE:
        if (!take_decoded()) failed = 1;
        break;
    }
}

void Image::take_header(const PictureRoom& header) {
    bytes = header.needed;
    width = header.width;
    height = header.height;
}

bool Image::create_system_image(uint8_t* pixels, uint32_t pixels_width, uint32_t pixels_height) {
    const uint8_t* mask = nullptr;
    char* data = nullptr;
    uint32_t length = 0;
    File* mask_member = mask_member_of(file->name);
    // A mask that does not fit the picture is refused from its header, not unpacked whole.
    MaskHeadCheck head(width, height);
    if (mask_member != nullptr && load_mask_data(mask_member, data, length, &head))
        mask = prepare_mask(reinterpret_cast<uint8_t*>(data), length, width, height);
    if (mask != nullptr) {
        handle = the_system->create_image(static_cast<int>(pixels_width), static_cast<int>(pixels_height),
                                          pixels, mask);
        delete[] pixels;
    } else {
        handle =
            the_system->adopt_image(static_cast<int>(pixels_width), static_cast<int>(pixels_height), pixels);
    }
    if (handle != nullptr) HeldTotal_hold(&pictures_total, &held, bytes);
    delete[] data;
    return handle != nullptr;
}

bool Image::regain_pixels() {
    if (broken || bytes == 0) return false;
    // Refused for the total on this screen, and said: not tried again until the screen changes.
    if (refused_screen == pictures_total.screen) return false;
    // The user asked to quit: nothing more is read or decoded until the key is answered.
    if (the_system->quit_pending()) return false;
    // What former screens wanted is dropped by the next slice of the main loop, once this
    // screen is drawn: a picture drawn later on it keeps the decode it had begun.
    want();
    return decode_in_slice(&decode_slice);
}

bool Image::give_up_pixels(void* self) {
    Image* picture = static_cast<Image*>(self);
    if (picture->handle == current_cursor_handle) return false;
    the_system->unload_image(picture->handle);
    picture->handle = nullptr;
    return true;
}

uint32_t random_next() {
    if (!random_seeded) {
        random_state = the_system->get_ticks();
        random_seeded = 1;
    }
    random_state *= SCRAMBLE_MULTIPLIER;
    return random_state;
}
