// Animated pictures: an ".ani" member is a text list of other pictures with display
// times in animation ticks, one frame a line ("5-9 pics/frame2.bmp"). Used for animated
// cursors and buttons; the frames are ordinary pictures shared through their members.
#pragma once

#include <cstdint>

#include "Image.h"

struct AniFrame {
    Image* image;       // one reference held
    uint32_t min_delay; // ticks
    uint32_t max_delay;
};

class ANIImage : public Image {
public:
    AniFrame* frames = nullptr; // in the order of the list's lines
    uint32_t frame_count = 0;
    uint32_t frame_capacity = 0; // starts at 16, doubles

    // Reads the list of the member of that name. Fails when no frame can be had, and when
    // the list names itself, directly or through other lists.
    ANIImage(File* member, const char* member_name);
    ~ANIImage() override;

    void use_as_cursor() override;
    Image* frame(uint32_t index) override;
    uint32_t frame_delay(uint32_t index) override;
    void tick() override;
    // Frame 0's picture (a list in frame 0 draws its own frame 0).
    ImageHandle drawn() override;
    // Every picture its frames show, each frame that is a list by its frame 0.
    void keep_shown() override;
    void set_aside() override;
    // The still picture frame 0 shows, through the lists in frame 0.
    Image* still() const { return first_still; }

private:
    // Found once, so that a chain of lists is not walked at every draw.
    Image* first_still = nullptr;

    void add_frame(uint32_t first, uint32_t last, const char* name);
};

// The number of the outermost frame list being read now, 0 when none is.
uint32_t ani_list_read();
