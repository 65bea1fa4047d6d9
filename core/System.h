// The one boundary between the magazine core and the machine.
//
// The core never touches files, the screen, fonts, sound, the clock or input itself:
// it asks the object behind `System`, which a front end implements (SDLSystem on SDL).
// Everything runs on the main thread except post_message, which any thread may call.
// Failures are answered as false, 0 or a null handle; nothing is thrown across here.
#pragma once

#include <cstdint>

struct SearchIndex;

// Opaque handles: made by the front end, stored and handed back unchanged by the core.
using ImageHandle = void*;  // create_image .. unload_image
using FontHandle = void*;   // create_font; the front end keeps every font until exit
using SampleHandle = void*; // load_sound .. unload_sound
using MovieHandle = void*;  // open_movie .. close_movie

// A message is a pair of 32-bit integers (code, parameter). Timers post their own
// code with parameter 0. Codes 1, 2, 3 and 6 are unused.
enum MessageCode : int32_t {
    MSG_NONE = 0,
    MSG_SCROLL = 4,       // parameter: a ScrollCommand
    MSG_NEXT_LINK = 5,    // parameter: the ScrollCommand to run when no link takes the focus
    MSG_PREV_LINK = 7,    // as MSG_NEXT_LINK
    MSG_AUTO_ADVANCE = 8, // non-zero on, zero off
    MSG_FOLLOW_LINK = 9,
    MSG_COPY_LINK = 10,
    MSG_BACK = 11, // 1: quits when there is nothing to go back to; 0: ignored then
    MSG_QUIT = 12,
    MSG_SHUTDOWN = 13,
    MSG_RELOAD = 14,
    MSG_MOUSE_MOVE = 15, // pointer messages carry (x << 16) | (y & 0xFFFF)
    MSG_MOUSE_DRAG = 16,
    MSG_MOUSE_DOWN = 17,
    MSG_MOUSE_UP = 18,
    MSG_RIGHT_DOWN = 19,
    MSG_RIGHT_UP = 20,
    MSG_WHEEL = 21, // +1 one notch up, -1 one notch down
    MSG_SONG = 22,  // song number 0-31, SONG_NEXT, SONG_PREVIOUS or SONG_RANDOM
    MSG_STOP_SONG = 23,
    MSG_VOLUME = 24, // +1 louder, -1 softer
    MSG_RANDOM_SONG = 25,
    MSG_PLAY_MODE = 26, // 0 looping, 1 cyclic, 2 random
    MSG_THEME = 27,     // theme number 1-9
    MSG_HELP = 28,
    MSG_SEARCH = 29,
    MSG_SAVE = 30,
    MSG_TOGGLE_EFFECTS = 31,
    MSG_REDRAW = 32,
    MSG_PRINT = 33,
    MSG_SLIDE_FAILED = 34,
    MSG_START = 35,
    MSG_SHOW_MAIN = 36,
    MSG_END_LOOP = 37,
    MSG_AUTOSCROLL_TIMER = 38,
    MSG_TICK_TIMER = 39,
    MSG_SLIDE_TIMER = 40, // the one timer message that wakes wait_message
    MSG_RESTORE_VIEW = 41,
    MSG_MOVIE_TIMER = 42,
};

// The parameter of MSG_SCROLL.
enum ScrollCommand : int32_t {
    SCROLL_LINE_UP = 1,
    SCROLL_LINE_DOWN = 2,
    SCROLL_LEFT = 3,       // page up; line up in the newspaper-column layouts
    SCROLL_RIGHT = 4,      // page down; line down in the newspaper-column layouts
    SCROLL_PIXEL_DOWN = 5, // continuous layout only
    SCROLL_PAGE_UP = 6,
    SCROLL_PAGE_DOWN = 7,
    SCROLL_HOME = 8,
    SCROLL_END = 9,
};

// The location bit set of create_file.
enum CreateLocation : int {
    CREATE_SAVE = 1,     // "save/" + name
    CREATE_TEMP = 2,     // "temp/" + name; wins over CREATE_SAVE
    CREATE_TRUNCATE = 4, // emptied when opened; without it writing appends
};

// get_user_flag numbers; the core asks each once, in this order, while loading the configuration.
enum UserFlag : int {
    USER_FLAG_DPI = 4,             // pixels per inch: points become size * dpi / 72 pixels
    USER_FLAG_EFFECTS = 5,         // start value of the visual-effects switch
    USER_FLAG_START_SONG = 6,      // 0: song 0 (user string 5); 1: the magazine's song 1
    USER_FLAG_ROW_ALIGN = 7,       // picture rows for create_image are padded to this many pixels
    USER_FLAG_BYTES_PER_PIXEL = 8, // bytes per pixel of picture data for create_image
    USER_FLAG_BGR = 9,             // non-zero: pixel bytes are B, G, R; zero: R, G, B
    USER_FLAG_SWAP_COLOURS = 10,   // non-zero: mark-up colours have red and blue exchanged
    USER_FLAG_FAST_DCT = 11,       // non-zero: JPEG decoding uses the fast integer DCT
};

// get_user_string numbers; the text stays the front end's, the core copies it.
enum UserString : int {
    USER_STRING_ARTICLE = 4, // a text file shown instead of the magazine's main article
    USER_STRING_SONG = 5,    // a music file on disk that serves as song 0
};

// Bits of create_font's style.
enum FontStyleBits : int {
    FONT_BOLD = 1,
    FONT_ITALIC = 2,
    FONT_UNDERLINE = 4,
};

// Flags of load_sound.
enum SampleFlags : int {
    SAMPLE_STEREO = 1, // two interleaved channels, else mono
    SAMPLE_16BIT = 2,  // 16-bit signed little-endian, else 8-bit unsigned
};

// The effects of flip and its clear flags.
enum FlipEffect : int {
    FLIP_COPY = 0, // the back buffer reaches the screen at once
    FLIP_FADE = 1, // cross-fade from the screen to the back buffer over the duration
};
enum FlipClear : int {
    FLIP_CLEAR_SCREEN = 1, // black the screen first
    FLIP_CLEAR_BUFFER = 2, // black the back buffer first
};

// Colours cross this boundary as 0x00RRGGBB. Texts are 8-bit and NUL-terminated.
class System {
public:
    // Whether construction succeeded; asked by main only, never by the core.
    virtual bool is_ready() = 0;
    virtual ~System() {}

    // --- Files. One current file at a time: create_file/open_file make it current,
    // the next five act on it until close_file.

    // "*.*" starts a walk of the working folder as listed at start-up; each true answer
    // stores the next plain name in *name as a new[] string the caller owns. False after
    // the last name (the next "*.*" starts again), and for any other text while no walk runs.
    virtual bool find_files(char** name) = 0;
    // A plain path: true when it can be opened for reading; *name is left alone.
    // "*" + suffix: the first start-up listing name ending in suffix (case ignored)
    // replaces *name as a new[] string the caller owns; false when none.
    virtual bool find_one_file(char** name) = 0;
    // Opens a file for writing as the current file; location is a CreateLocation set.
    virtual bool create_file(const char* name, int location) = 0;
    // Opens path for reading as the current file, falling back to "temp/" + path.
    virtual bool open_file(const char* path) = 0;
    // Size of the current file; the read position does not move.
    virtual int32_t get_file_size() = 0;
    // Moves the read position to an absolute byte offset.
    virtual bool seek_file(int32_t position) = 0;
    // True only when exactly size bytes were read.
    virtual bool read_file(void* buffer, int32_t size) = 0;
    // True only when all size bytes were written.
    virtual bool write_file(const void* buffer, int32_t size) = 0;
    // Closes the current file; afterwards there is none. The answer means nothing.
    virtual int close_file() = 0;

    // --- Display and drawing. Drawing happens between begin_display and end_display
    // into a back buffer; nothing shows until flip or clear_display.

    // Opens the window (or full screen) with its back buffer; called once.
    virtual bool init_display(int width, int height) = 0;
    virtual void set_window_title(const char* title) = 0;
    // Makes the font files in temp whose names contain pattern available to create_font.
    virtual void install_font(const char* pattern, int location) = 0;
    // A font of that family, height in pixels and FontStyleBits, with its ascent and
    // descent written out. A missing family answers another font; never freed by the core.
    virtual FontHandle create_font(const char* face, int height, int style, int charset, int* ascent,
                                   int* descent) = 0;
    // width x height pixels in the layout the user flags describe, rows top down, and an
    // optional 1-bit mask (rows padded to 4 bytes, set bit = transparent). Both are copied.
    virtual ImageHandle create_image(int width, int height, const void* pixels, const void* mask) = 0;
    // The same, unmasked, from pixels it takes over (new uint8_t[]; freed with delete[] once
    // unloaded, or at once on null): a front end that draws from them makes no copy into
    // fresh memory, which held an input for up to a second. By default, create_image's copy.
    virtual ImageHandle adopt_image(int width, int height, uint8_t* pixels);
    virtual void unload_image(ImageHandle image) = 0;
    virtual int32_t get_text_width(const char* text, FontHandle font) = 0;
    // Opens a drawing pass with no clip rectangle; false means skip the drawing.
    virtual bool begin_display() = 0;
    virtual void end_display() = 0;
    // effect is a FlipEffect, clear a FlipClear set, duration in milliseconds.
    virtual void flip(int effect, int clear, int duration) = 0;
    // Blacks the screen at once.
    virtual void clear_display() = 0;
    // Clip rectangle for the rest of the pass; all four zero means none.
    virtual void set_region(int x, int y, int width, int height) = 0;
    // Copies part of a picture to (x, y), transparent pixels left out.
    virtual int blt(ImageHandle image, int x, int y, int src_x, int src_y, int src_width, int src_height) = 0;
    // Draws the whole picture scaled into the rectangle.
    virtual int strech(ImageHandle image, int x, int y, int width, int height) = 0;
    virtual int v_line(int x, int y, int length, uint32_t colour) = 0;
    virtual int h_line(int x, int y, int length, uint32_t colour) = 0;
    // Draws the first length bytes of text with its top at y; answers the width drawn.
    virtual int32_t out_text(const char* text, int length, int x, int y, uint32_t colour,
                             FontHandle font) = 0;
    virtual void fill_rect(int x, int y, int width, int height, uint32_t colour) = 0;
    // Prints the current article; false when it was not printed (a front end without
    // printing answers false).
    virtual bool print(const char* title) = 0;

    // --- Pointer cursor, drawn by the front end over the screen, outside the back buffer.
    virtual void show_cursor(bool on) = 0;
    // Puts the hot spot at (x, y) and shows the result at once.
    virtual void move_cursor(int x, int y) = 0;
    virtual void set_cursor(ImageHandle image, int hot_x, int hot_y) = 0;

    // --- Sound and music.

    // Sample bytes of a WAV member (behind its header) with SampleFlags; copied.
    // Null when sound effects are off or the data cannot be converted.
    virtual SampleHandle load_sound(const void* data, int32_t size, int rate, int flags) = 0;
    // Whether load_sound would now give a sound for size bytes of sample data at rate with
    // SampleFlags, sized as it would convert them: false when sound effects are off, when
    // the data cannot be converted, or when the converted copy would take the effects held
    // past their total, each said as load_sound says it. Size 0 needs no conversion: it
    // asks whether any effect is taken now. Asked before an effect is unpacked.
    virtual bool sound_fits(int32_t size, int rate, int flags) = 0;
    // Starts the sample, replacing the one still sounding.
    virtual void play_sound(SampleHandle sample) = 0;
    virtual void unload_sound(SampleHandle sample) = 0;
    // A song from a member's bytes (copied); the name's extension picks the player.
    // False when music is off or no player takes it.
    virtual bool play_song(const char* name, bool loop, const void* data, int32_t size) = 0;
    // A song from a file on disk.
    virtual bool play_song(const char* path, bool loop) = 0;
    virtual void stop_song(bool fade) = 0;
    virtual void pause_song() = 0; // never called
    // One step softer (negative) or louder.
    virtual void volume_control(int step) = 0;

    // --- Movies. A front end without them answers null from open_movie and ignores
    // null handles in the others.
    virtual MovieHandle open_movie(const char* name, int flag, int* frame_rate) = 0;
    virtual void next_movie_frame(MovieHandle movie) = 0;
    virtual void draw_movie(MovieHandle movie, int x, int y, int width, int height) = 0;
    virtual void close_movie(MovieHandle movie) = 0;

    // --- Clock, timers and messages.

    // Milliseconds since a fixed start; the core only subtracts readings.
    virtual uint32_t get_ticks() = 0;
    // Posts (code, 0) every period milliseconds until stop_timer(code): at the latest when
    // messages are next looked for, once for the periods that went by meanwhile.
    virtual void start_timer(int code, int period) = 0;
    // Stops the first-started timer of that code; unknown codes are ignored.
    virtual void stop_timer(int code) = 0;
    // Never blocks: the oldest posted message (a run of equal pairs once), else one
    // translated input event; false when nothing is there.
    virtual bool get_message(int32_t* code, int32_t* parameter) = 0;
    // Blocks until an input event is pending (left for get_message) or MSG_SLIDE_TIMER is posted.
    virtual void wait_message() = 0;
    // Appends (code, parameter) to the queue; safe from any thread.
    virtual void post_message(int32_t code, int32_t parameter) = 0;
    // Never blocks: whether a request to quit waits behind what is being drawn (a quit key
    // not taken by get_message yet, or a signal), so that drawing can skip the pictures it
    // would decode and the request is answered at once.
    virtual bool quit_pending() = 0;
    // Never blocks: whether an input (a key, a button, a wheel step or a signal) waits for
    // get_message, so that long work (decoding pictures) stops and lets it be answered first.
    // Pointer motion alone does not count.
    virtual bool input_pending() = 0;

    // --- Settings, links and the rest.

    // A UserFlag; any other number answers 0.
    virtual int32_t get_user_flag(int number) = 0;
    // A UserString or null; the text stays the front end's.
    virtual const char* get_user_string(int number) = 0;
    // Opens an external address in the configured browser.
    virtual void open_link(const char* address) = 0;
    // Puts the text on the clipboard; false when it is not there (a front end without a
    // clipboard answers false).
    virtual bool put_to_clipboard(const char* text) = 0;
    // Progress of building the search index: first the article count, then the count done
    // after each article. False stops the indexing.
    virtual bool build_search_index(int count) = 0;
    // Runs the search dialog over the index (read in place). True when the reader chose;
    // *word and *article are then new[] strings the core frees.
    virtual bool search(SearchIndex* index, char** word, char** article) = 0;
    // Zero ends the program at once with an error report; non-zero does nothing.
    virtual void critical_check(int value) = 0;
    // Keeps the pointer (not a copy) as the final error text; null clears it.
    virtual void set_error_message(const char* text) = 0;
    // One line for the user about magazine data the reader refused (a member skipped for
    // its size), without a line end; the front end prints it on standard error, control
    // bytes (of a member's name) shown as escapes.
    virtual void report(const char* line) = 0;
    virtual void reserved() = 0; // never called
};

// Set by Controller::run for its whole run, null otherwise.
extern System* the_system;

// Pointer positions travel as (x << 16) | (y & 0xFFFF); x keeps its sign, y is a signed 16-bit number.
inline int32_t pack_position(int32_t x, int32_t y) {
    return static_cast<int32_t>((static_cast<uint32_t>(x) << 16) | (static_cast<uint32_t>(y) & 0xFFFFu));
}
inline int32_t position_x(int32_t parameter) {
    return parameter >> 16;
}
inline int32_t position_y(int32_t parameter) {
    return static_cast<int16_t>(parameter & 0xFFFF);
}
