#include "Ani.h"

#include <new>

#include "File.h"
#include "MagazineConfig.h"
#include "StringHelpers.h"
#include "TextFile.h"
#include "Tree.h"
#include "containr.h"

namespace {

constexpr uint32_t FRAME_ARRAY_STEP = 16;

// The lists being read right now, outermost first. A list that names itself, or a list
// that leads back to it, would start reading itself again without end; a long chain of
// distinct lists would nest as deep as the magazine has members.
constexpr uint32_t MAX_ANI_NESTING = 16;
File* lists_in_progress[MAX_ANI_NESTING];
uint32_t lists_in_progress_count = 0;
// Counts the outermost lists read so far; the current one's number while one is read.
uint32_t outermost_reads = 0;

bool may_read_list(const File* member) {
    if (lists_in_progress_count == MAX_ANI_NESTING) return false;
    for (uint32_t i = 0; i < lists_in_progress_count; ++i)
        if (lists_in_progress[i] == member) return false;
    return true;
}

// The still picture a frame shows.
Image* still_of(Image* frame) {
    return frame->file->type == FILE_ANI ? static_cast<ANIImage*>(frame)->still() : frame;
}

uint32_t pick_delay(const AniFrame& frame) {
    if (frame.max_delay == frame.min_delay) return frame.min_delay;
    return frame.min_delay + random_next() % (frame.max_delay - frame.min_delay);
}

} // namespace

uint32_t ani_list_read() {
    return lists_in_progress_count > 0 ? outermost_reads : 0;
}

ANIImage::ANIImage(File* member, const char* member_name) : Image(member) {
    failed = 1;
    if (!may_read_list(member)) return;
    frames = new (std::nothrow) AniFrame[FRAME_ARRAY_STEP];
    if (frames == nullptr) return;
    frame_capacity = FRAME_ARRAY_STEP;

    if (lists_in_progress_count == 0) ++outermost_reads;
    lists_in_progress[lists_in_progress_count++] = member;
    TextFile list;
    list.load_member(member_name);
    if (list.loaded) {
        char* line = nullptr;
        while (list.read_line(line)) {
            unsigned first = 0;
            unsigned last = 0;
            parse_range(line, &first, &last);
            if (first != 0) add_frame(first, last, line);
        }
        delete[] line;
    }
    --lists_in_progress_count;

    if (frame_count > 0) {
        failed = 0;
        first_still = still_of(frames[0].image);
        width = frames[0].image->width;
        height = frames[0].image->height;
    }
}

void ANIImage::add_frame(uint32_t first, uint32_t last, const char* name) {
    if (frame_count == frame_capacity) {
        // Doubled, not stepped: a list of many thousand lines must load in linear time.
        const uint32_t larger = frame_capacity * 2;
        AniFrame* grown = larger > frame_capacity ? new (std::nothrow) AniFrame[larger] : nullptr;
        if (grown == nullptr) return;
        for (uint32_t i = 0; i < frame_count; ++i)
            grown[i] = frames[i];
        delete[] frames;
        frames = grown;
        frame_capacity = larger;
    }
    File* picture_member = static_cast<File*>(Tree::find_path(the_container.members, name));
    // Each frame is decoded when it is first shown.
    Image* picture = picture_member != nullptr ? picture_member->get_image(false) : nullptr;
    if (picture == nullptr) return;
    frames[frame_count++] = AniFrame{picture, first, last};
}

ANIImage::~ANIImage() {
    for (uint32_t i = 0; i < frame_count; ++i)
        Image::release(frames[i].image);
    delete[] frames;
}

void ANIImage::use_as_cursor() {
    if (ani_frame_index >= frame_count) return;
    frames[ani_frame_index].image->use_as_cursor();
    if (article_shown()) current_cursor = this;
}

ImageHandle ANIImage::drawn() {
    return first_still != nullptr ? first_still->drawn() : nullptr;
}

void ANIImage::keep_shown() {
    for (uint32_t i = 0; i < frame_count; ++i)
        still_of(frames[i].image)->keep_shown();
}

void ANIImage::set_aside() {
    for (uint32_t i = 0; i < frame_count; ++i)
        still_of(frames[i].image)->set_aside();
}

Image* ANIImage::frame(uint32_t index) {
    const uint32_t shown = the_parameters.effects ? frame_count : (frame_count > 0 ? 1 : 0);
    return index < shown ? frames[index].image : nullptr;
}

uint32_t ANIImage::frame_delay(uint32_t index) {
    return index < frame_count ? pick_delay(frames[index]) : 0;
}

void ANIImage::tick() {
    if (!the_parameters.effects || frame_count == 0) {
        // Without effects the cursor stays on frame 0. Counting on from here would step to
        // frame 1 whenever the current delay is 0, as it is before any animated cursor ran.
        ani_frame_index = 0;
        ani_tick_count = 0;
        use_as_cursor();
        return;
    }
    uint32_t count = ani_tick_count + 1;
    if (count > ani_frame_delay) {
        ++ani_frame_index;
        count = 0;
    }
    ani_tick_count = count;
    if (ani_frame_index >= frame_count) ani_frame_index = 0;
    if (ani_tick_count == 0 && ani_frame_index < frame_count)
        ani_frame_delay = pick_delay(frames[ani_frame_index]);
    use_as_cursor();
}
