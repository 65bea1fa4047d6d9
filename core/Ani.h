// Animated pictures: an ".ani" member is a text list of other pictures with display
// times in animation ticks, one frame a line ("5-9 pics/frame2.bmp"). Used for animated
// cursors and buttons; the frames are ordinary pictures shared through their members.
//
// A list is read and parsed at most once a run, into the FrameList its member keeps:
// lists name one another, and a list read anew for every list naming it would make the
// work of nested lists the product of their lengths. An ANIImage is made from that
// FrameList whenever the member's picture is asked for and not held.
#pragma once

#include <cstdint>

#include "Image.h"

// The frame lines that the lists read in one run may hold together (each line with a
// display time counts, whether its member exists or not). Every list is read once, but a
// data file may hold thousands of lists, each line of which is a lookup when read and a
// frame held when shown. Real lists have a few dozen lines; a list of 64 KiB has at most
// 16,384. A list that would take the lists past it is refused whole, with one line.
constexpr uint32_t ANI_FRAMES_TOTAL_LIMIT = 1u << 18;

// The total in force (tests lower it) and what the lists read so far take of it.
extern uint32_t ani_frames_total_limit;
extern uint32_t ani_frames_held;

// One frame line of a list as read.
struct FrameLine {
    File* member; // the picture (or list) it names; a line naming no member is not kept
    uint32_t min_delay;
    uint32_t max_delay;
};

// A frame list as read from its member, held by the File for the run.
struct FrameList {
    FrameLine* lines = nullptr; // owned, in the order of the list's lines
    uint32_t count = 0;
    uint32_t counted = 0; // the frame lines read, kept or not: its share of ani_frames_held

    FrameList() = default;
    // Gives its lines back to ani_frames_held.
    ~FrameList();
    FrameList(const FrameList&) = delete;
    FrameList& operator=(const FrameList&) = delete;
};

// What reading a member's frame list gave.
enum FrameListRead {
    FRAME_LIST_READ,     // member->frame_list holds it
    FRAME_LIST_REFUSED,  // its lines would pass ani_frames_total_limit: reported, not kept
    FRAME_LIST_NOT_READ, // the member did not load (the File remembers a fault of its own),
                         // or memory ran short: it may be asked again
};

// Reads and parses the member's list into member->frame_list, unless it holds it already.
FrameListRead read_frame_list(File* member);

// Whether a list may be made into a picture now: not while it is being made (a list that
// names itself, or leads back to itself through others), nor deeper than the nesting
// allows. A list refused here is no worse for it: it is simply not a frame of that list.
bool may_make_frames(const File* member);

struct AniFrame {
    Image* image;       // one reference held
    uint32_t min_delay; // ticks
    uint32_t max_delay;
};

class ANIImage : public Image {
public:
    AniFrame* frames = nullptr; // the lines that gave a picture, in order; room for them all
    uint32_t frame_count = 0;

    // Takes a picture of every line of the member's frame list (read before). Fails when
    // no frame can be had, and when memory for the frames runs short (frames stays null).
    explicit ANIImage(File* member);
    ~ANIImage() override;

    void use_as_cursor() override;
    Image* frame(uint32_t index) override;
    uint32_t frame_delay(uint32_t index) override;
    void tick() override;
    // Frame 0's picture (a list in frame 0 draws its own frame 0).
    ImageHandle drawn() override;
    ImageHandle drawn_at(uint32_t draw_width, uint32_t draw_height) override;
    // Every picture its frames show, each frame that is a list by its frame 0.
    void keep_shown() override;
    void set_aside() override;
    // The still picture frame 0 shows, through the lists in frame 0.
    Image* still() const { return first_still; }

private:
    // Found once, so that a chain of lists is not walked at every draw.
    Image* first_still = nullptr;
};
