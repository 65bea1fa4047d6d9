#include "Music.h"

#include "File.h"
#include "Image.h"
#include "MagazineConfig.h"
#include "StringHelpers.h"
#include "containr.h"

MusicState the_music;

namespace {

const int32_t START_UP_SONG = 0;
const int32_t FIRST_SONG = 1;
const int32_t LAST_SONG = SONG_COUNT - 1;
// Plays only when asked for by number: next, previous and random step over it.
const int32_t SONG_BY_NUMBER_ONLY = 9;

// The next of 8 is 10; after 31 (and from SONG_NONE) the walk starts again at 1.
int32_t next_song_number(int32_t song) {
    if (song == SONG_BY_NUMBER_ONLY - 1) return SONG_BY_NUMBER_ONLY + 1;
    if (song + 1 > LAST_SONG) return FIRST_SONG;
    return song + 1;
}

// The previous of 10 is 8; before 1 the walk goes on at 31. Song 0 steps to 31 as well:
// it is the reader's own file, not one of the magazine's songs, and one below it would
// lie outside the song table.
int32_t previous_song_number(int32_t song) {
    if (song == SONG_BY_NUMBER_ONLY + 1) return SONG_BY_NUMBER_ONLY - 1;
    if (song <= FIRST_SONG) return LAST_SONG;
    return song - 1;
}

// The member of a song, or null when the song has no name or the magazine lacks it.
File* song_member(const MusicState& music, int32_t song) {
    if (song < 0 || song >= SONG_COUNT) return nullptr;
    const char* name = music.song_names[song];
    if (name == nullptr || the_container.members == nullptr) return nullptr;
    return static_cast<File*>(Tree::find_path(the_container.members, name));
}

bool next_or_previous(int32_t request) {
    return request == SONG_NEXT || request == SONG_PREVIOUS;
}

// One step of a linear congruential generator with a full period over 32 bits.
uint32_t random_step(uint32_t state) {
    return state * 1664525u + 1013904223u;
}

// A random song among the magazine's songs but 9, or SONG_NONE when none exists. Drawing
// among the songs that exist gives each the chance that drawing 1 to 31 again until one
// exists would, and ends after one draw however few there are.
int32_t draw_random_song(const MusicState& music, uint32_t seed) {
    int32_t candidates[SONG_COUNT];
    uint32_t count = 0;
    for (int32_t song = FIRST_SONG; song <= LAST_SONG; song++)
        if (song != SONG_BY_NUMBER_ONLY && song_member(music, song)) candidates[count++] = song;
    if (count == 0) return SONG_NONE;
    // The high half: the low bits of such a generator repeat in short cycles.
    return candidates[(random_step(seed) >> 16) % count];
}

bool effects_on() {
    return the_parameters.effects != 0;
}

} // namespace

MusicState::~MusicState() {
    for (char*& name : song_names) {
        delete[] name;
        name = nullptr;
    }
}

ImageList::ImageList(char*& list_name, int32_t list_song) : song(list_song) {
    str_move(name, list_name);
}

ImageList::~ImageList() {
    // Iterative: a hostile configuration may hold more slides than the stack is deep.
    SlideEntry* slide = first;
    while (slide != nullptr) {
        SlideEntry* rest = slide->next;
        if (slide->picture != nullptr) Image::release(slide->picture);
        delete[] slide->name;
        delete slide;
        slide = rest;
    }
    first = nullptr;
    last = nullptr;
}

void ImageList::stop() {
    for (SlideEntry* slide = first; slide != nullptr; slide = slide->next) {
        Image::release(slide->picture);
        slide->picture = nullptr;
    }
    current = nullptr;
    next = nullptr;
}

void ImageList::append(char*& slide_name, int32_t time) {
    SlideEntry* slide = new SlideEntry;
    str_move(slide->name, slide_name);
    slide->time = time;
    if (last == nullptr) {
        first = slide;
    } else {
        last->next = slide;
    }
    last = slide;
}

bool MusicState::select_song(int32_t request) {
    if (request == START_UP_SONG) {
        char* path = song_names[START_UP_SONG];
        if (path == nullptr || *path == '\0') return true;
        char* probe = path;
        bool found = the_system->find_one_file(&probe);
        // A path that starts with '*' is taken as a pattern and answered with a new name;
        // the path itself is what plays.
        if (probe != path) delete[] probe;
        if (!found) return false;
        the_system->stop_song(effects_on());
        playing = the_system->play_song(path, true) ? 1 : 0;
        if (playing) current_song = START_UP_SONG;
        return playing != 0;
    }

    int32_t song = SONG_NONE;
    if (request == SONG_RANDOM) {
        the_system->stop_song(false);
        if (playback_mode == PLAY_RANDOM) {
            playing = 0;
            song = draw_random_song(*this, the_system->get_ticks());
        } else {
            request = SONG_NEXT;
        }
    }
    if (request >= FIRST_SONG && request <= LAST_SONG) {
        // A missing song restarts the one that played last.
        song = song_member(*this, request) ? request : current_song;
    } else if (next_or_previous(request)) {
        // After a stop, next and previous first give back the song that was stopped.
        if (!playing && current_song >= FIRST_SONG && current_song <= LAST_SONG &&
            current_song != SONG_BY_NUMBER_ONLY && song_member(*this, current_song)) {
            song = current_song;
        } else {
            int32_t step = current_song;
            for (int32_t steps = 0; steps < LAST_SONG; steps++) {
                step = request == SONG_NEXT ? next_song_number(step) : previous_song_number(step);
                if (song_member(*this, step)) {
                    song = step;
                    break;
                }
            }
        }
    } else if (request != SONG_RANDOM) {
        // SONG_NONE and numbers that are no request.
        return false;
    }

    File* member = song_member(*this, song);
    if (member == nullptr) return false;
    the_system->stop_song(effects_on());
    bool loop = (playback_mode == PLAY_LOOPING && !noloop_flags[song]) || loop_flags[song];
    playing = member->play_song(loop) ? 1 : 0;
    if (playing) current_song = song;
    return playing != 0;
}

namespace {

// The picture of a slide's member with a reference for the slide, or null when the
// member is missing or its picture fails.
Image* slide_picture(const SlideEntry* slide) {
    if (the_container.members == nullptr) return nullptr;
    File* member = static_cast<File*>(Tree::find_path(the_container.members, slide->name));
    return member ? member->get_image() : nullptr;
}

} // namespace

bool ImageList::next_slide() {
    SlideEntry* taken = nullptr;
    if (current != nullptr) {
        taken = next;
    } else {
        if (song != -1) the_music.select_song(song);
        taken = first;
        next = first;
    }
    // The slide left gives back the picture it still waited for.
    if (current != nullptr && current != taken) {
        Image::release(current->picture);
        current->picture = nullptr;
    }
    current = taken;
    if (taken == nullptr) return false;
    next = show_slide(taken);
    return true;
}

namespace {

// Draws the slide's picture over the whole screen; false when it has no pixels now.
bool draw_slide(ImageHandle pixels) {
    if (pixels == nullptr || !the_system->begin_display()) return false;
    the_system->strech(pixels, 0, 0, static_cast<int>(the_parameters.width),
                       static_cast<int>(the_parameters.height));
    the_system->end_display();
    return true;
}

} // namespace

SlideEntry* show_slide(SlideEntry* slide) {
    // A slide is a screen of its own: the pictures shown before may make way for it.
    HeldTotal_new_screen(&pictures_total);
    if (slide->picture == nullptr) slide->picture = slide_picture(slide);
    ImageHandle pixels = slide->picture != nullptr ? slide->picture->drawn() : nullptr;
    // A picture whose decode goes on in later slices is drawn when it arrives
    // (redraw_slide), and the slide's time runs from then: a picture decoded for seconds
    // would otherwise be on the screen for a part of its time, or none.
    const bool arriving = pixels == nullptr && slide->picture != nullptr && slide->picture->arriving();
    if (draw_slide(pixels)) {
        SampleHandle sound = the_music.pending_sound;
        the_music.pending_sound = nullptr;
        if (sound != nullptr) the_system->play_sound(sound);
        if (effects_on())
            the_system->flip(FLIP_FADE, 0, static_cast<int>(the_parameters.fading));
        else
            the_system->flip(FLIP_COPY, 0, 0);
        the_system->start_timer(MSG_SLIDE_TIMER, slide->time);
    } else if (!arriving) {
        the_system->post_message(MSG_SLIDE_FAILED, 0);
    }
    // Preloading even after a failure: the show ends only when MSG_SLIDE_FAILED is handled.
    SlideEntry* following = slide->next;
    if (following != nullptr && following->picture == nullptr) following->picture = slide_picture(following);
    // The slide stays on screen without its picture: at most two are held at a time (and
    // the one still arriving).
    if (!arriving) {
        Image::release(slide->picture);
        slide->picture = nullptr;
    }
    return following;
}

bool slide_arriving(const SlideEntry* slide) {
    return slide != nullptr && slide->picture != nullptr;
}

void redraw_slide(SlideEntry* slide) {
    if (!slide_arriving(slide) || (slide->picture->handle == nullptr && slide->picture->arriving())) return;
    if (slide->picture->handle != nullptr && draw_slide(slide->picture->drawn()))
        the_system->flip(FLIP_COPY, 0, 0);
    // Drawn, or failed: its time counts from now.
    the_system->start_timer(MSG_SLIDE_TIMER, slide->time);
    Image::release(slide->picture);
    slide->picture = nullptr;
}
