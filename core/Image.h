// Pictures: the shared, reference-counted pictures that members decode into, and the
// global state of the animated pointer cursor.
//
// A picture is made by File::get_image, which caches one per member and hands out
// counted references; Image::release gives one back. The decoders build the pixels in
// the layout the front end asked for (PictureLayout) and hand them, with an optional
// 1-bit mask member, to System::create_image, which copies both.
//
// The picture object and its size stay for as long as it is referenced; its pixels (the
// front end's picture) come and go within pictures_total: made when it is first drawn
// (Image::drawn), given up when another picture needs the room while this one is not on
// the screen shown, and decoded again from the member when drawn again.
//
// Decoding goes by slices (DecodeSlice): a picture drawn without its pixels is decoded
// within the slice running, and when the slice ends first it is wanted by the screen
// shown, its place left empty; the main loop decodes the wanted pictures in later slices
// (decode_wanted_pictures) and draws the screen again as they arrive. A screen that is
// left drops what it still wanted, with the decode it had begun.
#pragma once

#include <cstdint>

#include "DecodeSlice.h"
#include "HeldTotal.h"
#include "System.h"

class File;
class Article;

// The layout of the pixel buffers handed to System::create_image, as the user flags
// USER_FLAG_ROW_ALIGN, USER_FLAG_BYTES_PER_PIXEL and USER_FLAG_BGR describe it.
struct PictureLayout {
    uint32_t row_align;       // rows padded to a multiple of this many pixels (a power of two)
    uint32_t bytes_per_pixel; // 3 or more; bytes past the colour carry nothing
    bool bgr;                 // bytes B, G, R (else R, G, B)
};

// Picture sizes come from untrusted headers: an edge beyond this is refused before anything
// is allocated, so width x height x bytes per pixel stays far inside 64 bits.
constexpr uint32_t MAX_PICTURE_EDGE = 16384;
// And so is a picture of more pixels than this (rows counted with their padding): 4096 x
// 4096, 64 MiB in four-byte pixels, more than any magazine page shows. A JPEG header of a
// few hundred bytes can declare 16384 x 16384, which would be 1 GiB made and filled here
// and copied again by the front end.
constexpr uint64_t MAX_PICTURE_PIXELS = uint64_t(1) << 24;
// The pictures held decoded at one time may take this much together, each counted as its
// front end's copy: its pixels in the layout handed over (4096 x 4096 at four bytes is
// 64 MiB) and, when it has a mask member, one bit a pixel for the mask. 384 MiB holds two
// hundred pictures of 800 x 600, and a screen shows a few; a few kilobytes of packed
// members can name pictures of 64 MiB by the dozen.
constexpr uint32_t PICTURES_TOTAL_LIMIT = 384u << 20;

// The decoded pictures' total (tests lower its limit). A picture not on the screen shown
// gives its pixels up when another needs the room, and is decoded again when next drawn;
// a screen begins when an article is opened or gone back to, at each slide and at each
// page drawn.
extern HeldTotal pictures_total;

// The room a decoder may fill for one picture, read from the header before anything is
// allocated: a picture that needs more than the total can make room for is refused.
struct PictureRoom {
    HeldTotal* total;    // where room is made for the picture
    bool masked;         // it has a mask member, whose rows count too
    uint64_t needed = 0; // set once the header gave a valid size: what the picture takes
    uint32_t width = 0;  // set once the header was read, whatever the size
    uint32_t height = 0;
    bool no_room = false;   // refused for the total (the header was read, nothing allocated)
    bool size_only = false; // only the size is wanted: refused from the header as no_room
};

// A JPEG is decoded at libjpeg's scales, in eighths of its size: where it is only drawn
// much smaller, at the smallest scale still at least twice the size drawn.
constexpr uint32_t JPEG_FULL_SCALE = 8;
// An edge decoded at scale eighths, rounded up as libjpeg rounds it.
inline uint32_t jpeg_scaled_edge(uint32_t edge, uint32_t scale) {
    return static_cast<uint32_t>((uint64_t(edge) * scale + JPEG_FULL_SCALE - 1) / JPEG_FULL_SCALE);
}

// Records the size the header gives, before it is checked.
void picture_header(PictureRoom* room, uint32_t width, uint32_t height);

// Whether a picture of that size (its pixel buffer size bytes) fits: sets needed and makes
// room for it, and where pictures off the screen can give it, for the working bytes its
// decode holds beside it; else sets no_room. Without a room every picture fits.
bool picture_fits(PictureRoom* room, uint32_t width, uint32_t height, uint64_t size, uint64_t working = 0);

// The room a picture of that member is decoded in (for its size alone without
// decode_now); a check of the member's header before it is unpacked asks the same.
PictureRoom picture_room_for(const File* member, bool decode_now);

// One line for a picture whose header gave a size the reader does not show at all (past
// MAX_PICTURE_EDGE or MAX_PICTURE_PIXELS); nothing for any other room.
void report_past_caps(const File* member, const PictureRoom& room);

// Size of a picture buffer in that layout: stride (pixels per row) and total bytes. False for
// an empty picture, one past MAX_PICTURE_EDGE or MAX_PICTURE_PIXELS, or a layout that cannot
// hold three colour bytes.
bool picture_geometry(uint32_t width, uint32_t height, const PictureLayout& layout, uint32_t* stride,
                      uint64_t* size);

// Stores width R, G, B triples into one row of stride pixels of a picture buffer in the
// given layout; every byte of the row is written (the bytes that carry nothing as 0).
void store_rgb_row(const uint8_t* rgb, uint32_t width, uint32_t stride, const PictureLayout& layout,
                   uint8_t* row);

// The layout the front end asked for (kept in the_parameters).
PictureLayout picture_layout();

// Checks a ".msk" member against a picture of width x height and turns its pixel area, in
// place, into the mask create_image expects (rows top down, set bit = transparent).
// Answers a pointer into data, or null when the member is not a usable mask (a mask past
// MAX_PICTURE_PIXELS never is, nor one of any compression but none).
uint8_t* prepare_mask(uint8_t* data, uint32_t length, uint32_t width, uint32_t height);
// Whether the header of a ".msk" member of length bytes (its first BMP_HEADER_END bytes
// at data, when it has as many) makes a usable mask for that picture: prepare_mask
// takes exactly those.
bool mask_fits(const uint8_t* data, uint32_t length, uint32_t width, uint32_t height);

class Image {
public:
    virtual ~Image();
    // Makes this picture the pointer cursor (with its member's hot spot). A picture that
    // cannot have its pixels now leaves the cursor as it is.
    virtual void use_as_cursor();
    // The picture to show for an animation frame: a still picture answers itself.
    virtual Image* frame(uint32_t index);
    // Ticks a frame stays; a still picture answers 0x7FFF.
    virtual uint32_t frame_delay(uint32_t index);
    // One animation tick of the cursor; still pictures do nothing.
    virtual void tick();
    // The front end's picture to draw now, which counts as drawn on the screen shown. A
    // picture without its pixels is decoded from its member first, within the slice
    // running, when the screen leaves room for it; null when it cannot be had now: wanted
    // by the screen until its decode ends in a later slice, or without room (one line says
    // so, once a member, and it is not tried again on the same screen).
    virtual ImageHandle drawn();
    // The same for a picture drawn scaled into draw_width x draw_height: a JPEG drawn at
    // less than half its size is decoded at the smallest scale still at least twice the
    // size drawn, and pixels held at a smaller scale than a draw needs are decoded again
    // larger.
    virtual ImageHandle drawn_at(uint32_t draw_width, uint32_t draw_height);
    // Keeps the picture's pixels on the screen shown, as if drawn, when it holds them, and
    // keeps it wanted by the screen when it is.
    virtual void keep_shown();
    // Whether the picture is wanted by the screen shown: drawn without pixels, to come.
    bool arriving() const;
    // The picture has left the screen shown: its pixels are the first to make way.
    virtual void set_aside();

    // Gives one reference back; deletes the picture when it was the last (answers true then).
    // A null picture answers false.
    static bool release(Image* picture);

    uint8_t failed; // set by the constructors; File::get_image deletes a failed picture
    // The front end's picture while the pixels are held, else null. A frame list holds none:
    // it draws its frame 0.
    ImageHandle handle;
    uint32_t width;
    uint32_t height;
    int32_t ref_count; // references handed out by File::get_image
    File* file;        // the member this picture was made from (never null)
    // What the picture's pixels take of the pictures' total at the scale held or being
    // decoded, known from its header; 0 for a frame list, which holds no pixels of its own.
    uint64_t bytes;
    HeldEntry held; // the pixels' place in pictures_total while handle is set

protected:
    explicit Image(File* member);
    // Begins decoding the member's bytes (data, new[], taken over) within the room; false
    // when it fails at once. The format is the subclass's, and its decode goes on across
    // slices; a picture with no decoder of its own (a frame list) fails.
    virtual bool decode_begin(char* data, uint32_t length, PictureRoom* room);
    // Goes on with the decode begun, within the slice.
    virtual DecodeStep decode_run(DecodeSlice* slice);
    // Once DECODE_DONE: the pixels (new[], the caller's) and their size.
    virtual uint8_t* decode_take(uint32_t* width, uint32_t* height);
    // Frees the decode begun, and all it holds; nothing when none is.
    virtual void decode_drop();
    // The scale, in eighths, of the decode begun: only a JPEG without a mask is decoded
    // at less than JPEG_FULL_SCALE.
    uint32_t decode_scale() const { return decode_scale_; }
    // Takes data (new[], length bytes) over, decodes it and makes the front end's picture:
    // sets width, height, bytes and handle. A picture whose header was read but that had no
    // room, or that was read for its size alone (decode_now false), stays without pixels
    // (handle null) until drawn; any other failure sets failed, with one line when its size
    // is past MAX_PICTURE_EDGE or MAX_PICTURE_PIXELS.
    void make_pixels(char* data, uint32_t length, bool decode_now);
    // Takes the size a check of the member's header read (PictureHeadCheck) for a picture
    // without pixels now, its member not unpacked: it waits to be drawn, as one that
    // make_pixels leaves without them.
    void take_header(const PictureRoom& header);

private:
    // Its member failed when read or decoded again (a loose file changed, memory ran
    // short): it is not read again for this picture.
    bool broken = false;
    // The screen on which it was refused for the pictures' total: not tried again on it.
    uint64_t refused_screen = 0;
    // A decode of it is begun (decode_begin) and not yet done or dropped.
    bool decoding = false;
    // A JPEG without a mask member: decoded at the size it is drawn when that is smaller.
    bool scalable_ = false;
    // The scales in eighths: the largest the screen asked for while its pixels were to
    // come, that of the decode begun and that of the pixels held.
    uint32_t wanted_scale_ = 0;
    uint32_t decode_scale_ = JPEG_FULL_SCALE;
    uint32_t held_scale_ = JPEG_FULL_SCALE;
    // Its place among the pictures wanted, in the order they were drawn: wanted_screen is
    // the screen that last drew it (or kept it shown).
    bool wanted = false;
    uint64_t wanted_screen = 0;
    Image* wanted_next = nullptr;
    Image* wanted_previous = nullptr;

    void want();
    void unwant();
    // drawn() at that scale.
    ImageHandle drawn_scaled(uint32_t scale);
    // One line, once a member, for a picture drawn too large for the pixel caps.
    void report_drawn_too_large();
    // The scale a draw into draw_width x draw_height needs.
    uint32_t scale_for(uint32_t draw_width, uint32_t draw_height) const;
    // What its pixels take at that scale; 0 past the caps.
    uint64_t bytes_at(uint32_t scale) const;
    // Frees its decode and takes it off the pictures wanted.
    void drop_decode();
    // Drops what the screens left wanted, with their decodes.
    static void drop_stale_wants();
    // Begins or resumes its decode within the slice; true once its pixels are made.
    bool decode_in_slice(DecodeSlice* slice);
    // Makes the front end's picture from the pixels of a finished decode.
    bool take_decoded();

    friend bool pictures_wanted();
    friend bool decode_wanted_pictures(DecodeSlice* slice);

    // Hands pixels (taken over: allocated with new[], of that size) and the member's mask,
    // when usable, to the front end and holds them in the total; false when the front end
    // gave no picture. Unmasked, the front end keeps the pixels rather than copying them.
    bool create_system_image(uint8_t* pixels, uint32_t pixels_width, uint32_t pixels_height);
    // Decodes the member again for drawn(); false when it cannot now.
    bool regain_pixels();
    // pictures_total's give_up: the front end's picture goes, unless it is the cursor.
    static bool give_up_pixels(void* self);

    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
};

// Whether the screen shown still wants pictures; what former screens wanted is dropped
// (their decodes freed) first.
bool pictures_wanted();

// Decodes the pictures the screen shown wants, in the order they were drawn, within the
// slice; answers whether any arrived (its pixels made), for the screen to be drawn again.
bool decode_wanted_pictures(DecodeSlice* slice);

// A still picture that answers frame() and frame_delay() for every index.
constexpr uint32_t STILL_FRAME_DELAY = 0x7FFF;

// The cursor animation state, shared by every picture for the whole run.
extern uint32_t ani_frame_index;
extern uint32_t ani_tick_count;
extern uint32_t ani_frame_delay;
extern ImageHandle current_cursor_handle; // the handle last given to System::set_cursor
extern uint8_t random_seeded;
extern uint32_t random_state;

// The picture the main loop ticks (an animated cursor keeps itself here).
extern Image* current_cursor;

// Whether an article is being shown (current_article is set): only then does a picture
// made the cursor become current_cursor.
bool article_shown();

// The next value of the core's multiplicative generator, seeded from the clock on first use.
uint32_t random_next();
