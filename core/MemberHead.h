// The checks of a member's first bytes that the loads of pictures, masks and sound
// effects make before they read or unpack a member whole (File::load_within with a
// HeadCheck): what the member is, how large, and whether there is room for it, decided
// from its header as its decoder and the front end decide from the whole member. A
// member they would refuse then costs its head, not its whole size: a page naming a
// hundred members of 64 MiB of packed zeros took a minute to show.
#pragma once

#include "Bmp.h"
#include "File.h"
#include "Image.h"
#include "Jpeg.h"
#include "Wav.h"

#include <cstdint>

// A picture's head (its JPEG walked to the frame header, however far) is read as the work
// of the slice running (DecodeSlice): the bytes it walks, unpacked or read, are spent in
// the slice, and a head begun is walked to its decision, so that every slice reads one.
// A page's head asked for once the slice is over is not read then (File::picture_for_page):
// the page is laid out again in a later slice. A JPEG's frame header may lie behind
// megabytes of metadata (extended XMP, embedded originals and depth maps: a real wallpaper
// carries 7.3 MB), and a data file of a few kilobytes can name members that unpack 64 MiB
// of it each: walking one of 60 MB takes about a fifth of a second.
//
// The heads of the pictures that cannot wait for a later slice (a theme's, a frame list's
// frames, a slide's) are walked whole when asked, within picture_heads_limit bytes for one
// screen (tests lower it); past it they are refused on that screen (PICTURE_HEADS_SPENT).
// A frame list may name thousands of frames of 64 MiB of metadata each; a screen of
// seventeen such wallpapers passes.
extern uint64_t picture_heads_limit;
constexpr uint64_t PICTURE_HEADS_LIMIT = 128u << 20;

// What a picture's head refused it for.
enum PictureRefusal {
    PICTURE_NOT_REFUSED,
    PICTURE_NOT_A_PICTURE,  // no JPEG or BMP of a kind the decoders read
    PICTURE_COMPRESSED,     // a BMP of a compression (or one at a depth) the decoder does not read
    PICTURE_TOO_LARGE,      // past MAX_PICTURE_EDGE or MAX_PICTURE_PIXELS
    PICTURE_WITHOUT_PIXELS, // a picture that makes no pixels now (asked for its size, or no room)
    PICTURE_HEADS_SPENT,    // the screen's whole-walked heads reached picture_heads_limit: not now
};

// A JPEG or BMP member (by its type), walked: its signature, the picture's size from its
// header, and the room it is decoded in (picture_room_for, picture_fits), where the
// pictures not on the screen make way for it. A picture that would make no pixels now is
// refused with its size, to be made without them. Taken, it is walked on to where its
// decoder stops reading it (a JPEG's end of image, a BMP's last row, the end of its runs,
// or its last palette entry).
// Without a member to check (the member's type given alone) every member is taken, and
// only its end is looked for. The bytes walked to the decision are spent in the slice
// running; with in_slice they are bounded by it alone, else also by picture_heads_limit.
class PictureHeadCheck final : public HeadCheck {
public:
    PictureHeadCheck(const File* member, bool decode_now, bool in_slice)
        : stops_for_input(in_slice), member_(member), type_(member->type),
          room_(picture_room_for(member, decode_now)), in_slice_(in_slice) {}
    explicit PictureHeadCheck(FileType type)
        : member_(nullptr), type_(type), room_{nullptr, false}, in_slice_(false) {}

    HeadVerdict look(const uint8_t* head, uint32_t size, uint32_t length) override;
    uint32_t bound() const override;
    bool walks() const override { return true; }
    HeadVerdict walk(const uint8_t* bytes, uint32_t size, uint32_t length) override;
    uint32_t end() const override;
    // With stops_for_input, the unpacking or read stops when an input waits
    // (DecodeSlice_input_waits).
    bool stop_now() override;

    // Prints the line on a refusal for a member that is no picture the reader shows, or
    // the first one of a screen whose heads were spent.
    void report() const;
    // The header's size and what the picture takes, once read.
    const PictureRoom& room() const { return room_; }

    PictureRefusal refusal = PICTURE_NOT_REFUSED;
    // The member is read or unpacked for a decode in a slice, or for a page's head
    // (in_slice): an input waiting stops it (set stopped), and the member is read again in
    // a later slice.
    bool stops_for_input = false;
    bool stopped = false;

private:
    HeadVerdict decide(uint32_t length);
    // Walks the bytes of a run-length coded BMP's runs at offset from the member's start.
    void walk_runs(const uint8_t* bytes, uint64_t offset, uint64_t size, uint32_t length);
    HeadVerdict refuse(PictureRefusal why);
    HeadVerdict size_fits(uint32_t width, uint32_t height);

    const File* member_;
    const FileType type_;
    PictureRoom room_;
    const bool in_slice_;
    HeadVerdict verdict_ = HEAD_MORE;
    uint64_t walked_ = 0;
    JpegWalk jpeg_{0};
    uint8_t bmp_[BMP_HEADER_END] = {};
    // A BMP's: where its header and palette end; a run-length coded one's: where its runs
    // begin, and the walk over them (none for any other picture).
    uint64_t head_end_ = 0;
    uint32_t runs_offset_ = 0;
    BmpRuns runs_{0, 0, false};
    bool walks_runs_ = false;
    uint32_t compression_ = 0; // a BMP's, and its depth, for the refusal's line
    uint32_t bits_ = 0;
    uint64_t end_ = 0;
};

// A ".msk" member for a picture of width x height: a 1-bit BMP of that size whose rows
// lie within it (mask_fits).
class MaskHeadCheck final : public HeadCheck {
public:
    MaskHeadCheck(uint32_t width, uint32_t height) : width_(width), height_(height) {}

    HeadVerdict look(const uint8_t* head, uint32_t size, uint32_t length) override;
    uint32_t bound() const override;

private:
    const uint32_t width_;
    const uint32_t height_;
};

// A WAV member: the format and samples its chunks say (wav_read_head within
// WAV_HEAD_LIMIT), and whether the System would take samples of that format and size
// (System::sound_fits). One whose chunks give no samples the reader plays is refused.
class SoundHeadCheck final : public HeadCheck {
public:
    explicit SoundHeadCheck(const File* member) : member_(member) {}

    HeadVerdict look(const uint8_t* head, uint32_t size, uint32_t length) override;
    uint32_t bound() const override;

    // Prints the line on a refusal for the member's chunks (the System says its own).
    void report() const;

private:
    const File* member_;
    WavHead head_ = WAV_HEAD_MORE;
    WavSamples samples_;
};
