#include "Ani.h"

#include <new>

#include "File.h"
#include "MagazineConfig.h"
#include "StringHelpers.h"
#include "TextFile.h"
#include "Tree.h"
#include "containr.h"

uint32_t ani_frames_total_limit = ANI_FRAMES_TOTAL_LIMIT;
uint32_t ani_frames_held = 0;

namespace {

constexpr uint32_t FRAME_LINES_STEP = 16;

// The lists being made into pictures right now, outermost first. A list that names
// itself, or a list that leads back to it, would start making itself again without end;
// a long chain of distinct lists would nest as deep as the magazine has members.
constexpr uint32_t MAX_ANI_NESTING = 16;
const File* lists_in_progress[MAX_ANI_NESTING];
uint32_t lists_in_progress_count = 0;

// The still picture a frame shows.
Image* still_of(Image* frame) {
    return frame->file->type == FILE_ANI ? static_cast<ANIImage*>(frame)->still() : frame;
}

uint32_t pick_delay(const AniFrame& frame) {
    if (frame.max_delay == frame.min_delay) return frame.min_delay;
    return frame.min_delay + random_next() % (frame.max_delay - frame.min_delay);
}

// Adds a line to the list's array, doubled as it fills (a list of many thousand lines
// must load in linear time); false when memory runs short.
bool add_line(FrameList& list, uint32_t& capacity, const FrameLine& line) {
    if (list.count == capacity) {
        const uint32_t larger = capacity == 0 ? FRAME_LINES_STEP : capacity * 2;
        FrameLine* grown = larger > capacity ? new (std::nothrow) FrameLine[larger] : nullptr;
        if (grown == nullptr) return false;
        for (uint32_t i = 0; i < list.count; ++i)
            grown[i] = list.lines[i];
        delete[] list.lines;
        list.lines = grown;
        capacity = larger;
    }
    list.lines[list.count++] = line;
    return true;
}

} // namespace

FrameList::~FrameList() {
    ani_frames_held -= counted;
    delete[] lines;
}

FrameListRead read_frame_list(File* member) {
    if (member->frame_list != nullptr) return FRAME_LIST_READ;
    TextFile text;
    text.load_member(member->name);
    if (!text.loaded) return FRAME_LIST_NOT_READ;
    FrameList* list = new (std::nothrow) FrameList;
    if (list == nullptr) return FRAME_LIST_NOT_READ;
    const uint32_t room =
        ani_frames_held < ani_frames_total_limit ? ani_frames_total_limit - ani_frames_held : 0;
    uint32_t capacity = 0;
    bool short_of_memory = false;
    char* line = nullptr;
    while (text.read_line(line)) {
        unsigned first = 0;
        unsigned last = 0;
        parse_range(line, &first, &last);
        if (first == 0) continue;
        // Past the room the lines are only counted, for the report.
        if (++list->counted > room || short_of_memory) continue;
        File* frame = static_cast<File*>(Tree::find_path(the_container.members, line));
        if (frame != nullptr && !add_line(*list, capacity, FrameLine{frame, first, last}))
            short_of_memory = true;
    }
    delete[] line;
    if (short_of_memory || list->counted > room) {
        const uint32_t counted = list->counted;
        list->counted = 0; // nothing of it was held
        delete list;
        if (short_of_memory) return FRAME_LIST_NOT_READ;
        report_refused("Frame list member '%.*s' refused: its %u frame lines would take the frame lists "
                       "of this run past %u",
                       member->name, counted, ani_frames_total_limit);
        return FRAME_LIST_REFUSED;
    }
    ani_frames_held += list->counted;
    member->frame_list = list;
    return FRAME_LIST_READ;
}

bool may_make_frames(const File* member) {
    if (lists_in_progress_count == MAX_ANI_NESTING) return false;
    for (uint32_t i = 0; i < lists_in_progress_count; ++i)
        if (lists_in_progress[i] == member) return false;
    return true;
}

ANIImage::ANIImage(File* member) : Image(member) {
    failed = 1;
    const FrameList* list = member->frame_list;
    if (list == nullptr || !may_make_frames(member)) return;
    frames = new (std::nothrow) AniFrame[list->count > 0 ? list->count : 1];
    if (frames == nullptr) return;

    lists_in_progress[lists_in_progress_count++] = member;
    for (uint32_t i = 0; i < list->count; ++i) {
        const FrameLine& line = list->lines[i];
        // Each frame is decoded when it is first shown, and joins the screen only then.
        Image* picture = line.member->picture_for_size();
        if (picture != nullptr) frames[frame_count++] = AniFrame{picture, line.min_delay, line.max_delay};
    }
    --lists_in_progress_count;

    if (frame_count > 0) {
        failed = 0;
        first_still = still_of(frames[0].image);
        width = frames[0].image->width;
        height = frames[0].image->height;
    }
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

ImageHandle ANIImage::drawn_at(uint32_t draw_width, uint32_t draw_height) {
    return first_still != nullptr ? first_still->drawn_at(draw_width, draw_height) : nullptr;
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
