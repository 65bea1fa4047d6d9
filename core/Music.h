// The core's music and sound-effect state, and the slide-show lists of the configuration.
//
// `the_music` is read and written long before a song plays: the configuration sets song
// 0, article activation fills the theme sounds and song names, and any operation may
// leave a pending sound that the dispatcher plays once.
#pragma once

#include <cstdint>

#include "System.h"
#include "Tree.h"

class Image;

// The sound effects of a theme, in the order of its `sounds` tag.
enum ThemeSound : int32_t {
    SOUND_ENTER = 0,
    SOUND_BACK = 1,
    SOUND_QUIT = 2,
    SOUND_LINK = 3,
    SOUND_SAVE = 4,
    SOUND_LINE = 5,
    SOUND_PAGE = 6,
    SOUND_BUTTONDOWN = 7,
    SOUND_BUTTONUP = 8,
};
const int32_t THEME_SOUND_COUNT = 9;

// Song 0 is the start-up song file on disk, 1 to 31 the magazine's songs; the numbers
// above them are requests.
const int32_t SONG_COUNT = 32;
enum SongRequest : int32_t {
    SONG_NONE = 32,
    SONG_NEXT = 33,
    SONG_PREVIOUS = 34,
    SONG_RANDOM = 35,
};

enum PlaybackMode : int32_t {
    PLAY_LOOPING = 0,
    PLAY_CYCLIC = 1,
    PLAY_RANDOM = 2,
};

struct MusicState {
    // A sound effect waiting to be played once by the dispatcher; a later one replaces it.
    SampleHandle pending_sound = nullptr;
    // The current theme's effects by ThemeSound; the File members own the samples.
    SampleHandle theme_sounds[THEME_SOUND_COUNT] = {};
    // Owned texts: song 0 a path on disk, songs 1 to 31 member names; null when not given.
    char* song_names[SONG_COUNT] = {};
    uint8_t playing = 0;                   // the last song request started a song
    uint8_t loop_flags[SONG_COUNT] = {};   // always loop the song
    uint8_t noloop_flags[SONG_COUNT] = {}; // never loop it, even in looping playback
    int32_t current_song = SONG_NONE;
    int32_t playback_mode = PLAY_CYCLIC;

    MusicState() = default;
    ~MusicState();

    // Carries out a song request: a song number 0 to 31, SONG_NEXT, SONG_PREVIOUS or
    // SONG_RANDOM. True when the song started, and for song 0 when no start-up song file
    // is given; false when the song is missing, nothing can be chosen, the front end
    // refuses it, or the request is none of these.
    bool select_song(int32_t request);
    MusicState(const MusicState&) = delete;
    MusicState& operator=(const MusicState&) = delete;
};

extern MusicState the_music;

// One slide of a slide show.
struct SlideEntry {
    SlideEntry* next = nullptr;
    char* name = nullptr;     // the picture's member name, lower-case; owned
    int32_t time = 7000;      // display time in milliseconds, 0 to 60000
    Image* picture = nullptr; // one reference while preloaded, else null
};

// A named slide show of the configuration (`imagelist` and its `image` tags). All lists
// form one registry, whose root the Parameters hold.
class ImageList : public Tree {
public:
    int32_t song = -1; // started with the first slide; -1 none
    SlideEntry* first = nullptr;
    SlideEntry* last = nullptr;    // where the configuration reader appends
    SlideEntry* current = nullptr; // the slide on screen; null while the show has not started
    SlideEntry* next = nullptr;    // the slide to show next

    // Takes the name over from its holder (left null); no slides yet.
    ImageList(char*& name, int32_t song);
    // Frees the slides, releasing a preloaded picture, then the Tree part.
    ~ImageList() override;

    // Appends a slide with the name taken over from its holder (left null), its display
    // time and no picture.
    void append(char*& name, int32_t time);

    // Shows the next slide (the first one, with the list's song, when the show has not
    // started) and starts its timer; false when there is none left: the show is over
    // and the next call starts it anew.
    bool next_slide();
    // Gives back the pictures the slides still hold (the preloaded next one, the one still
    // arriving) and
    // clears current and next, so the list starts again from its first slide.
    void stop();
};

// Shows one slide over the whole display and starts MSG_SLIDE_TIMER for its time, or
// posts MSG_SLIDE_FAILED when its picture cannot be had or drawn; then preloads the next
// slide's picture and gives this one's back, unless the picture is still arriving (see
// Image::drawn): the slide keeps it then, with no timer, until it arrives or fails
// (redraw_slide) or the slide is left. Answers the next slide.
SlideEntry* show_slide(SlideEntry* slide);

// Whether the slide (null: none) keeps a picture that was still arriving when it was shown.
bool slide_arriving(const SlideEntry* slide);

// Once the picture the slide kept is no longer arriving: draws the slide, without a fade,
// when the picture came, starts MSG_SLIDE_TIMER for the slide's time either way, and
// gives the picture back. Nothing while it is still arriving.
void redraw_slide(SlideEntry* slide);
