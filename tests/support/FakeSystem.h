// A recording System for core tests: files live in memory, the clock and the input are
// scripted, and every call the core makes is written to `calls` as one line of text
// ("flip 1 0 300", "post_message 35 0", "read_file 16"), so a test can assert on exactly
// what the core asked of the machine.
//
// Everything is a public field: a test sets up folders, flags, failures and input before
// handing the fake to the code under test, and reads the results afterwards.
#pragma once

#include "System.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

class FakeSystem : public System {
public:
    FakeSystem();
    ~FakeSystem() override;

    // --- Test set-up and inspection.

    // A file of the working folder present at start-up: it joins `listing` as well.
    void add_file(const std::string& name, const std::string& bytes);
    // An input event that get_message yields after the posted messages, once the clock
    // has reached `at` (a sleeping wait_message moves the clock there).
    void input(int32_t code, int32_t parameter, uint32_t at = 0);
    // The lines of `calls` whose operation is one of the names, in order.
    std::vector<std::string> calls_of(std::initializer_list<const char*> names) const;
    // How many calls of that operation were made.
    int count(const char* name) const;

    struct Message {
        int32_t code;
        int32_t parameter;
        bool operator==(const Message& other) const {
            return code == other.code && parameter == other.parameter;
        }
    };
    struct Input {
        Message message;
        uint32_t at;
    };
    struct Picture {
        int width;
        int height;
        std::string pixels; // as handed in: rows padded per user flags 7 and 8
        std::string mask;   // empty when none; rows padded to 4 bytes
    };
    struct Font {
        std::string face;
        int height;
        int style;
        int charset;
    };
    struct Sample {
        std::string data;
        int rate;
        int flags;
    };

    // Every call, one line each: the operation's name and its arguments separated by
    // blanks; texts as they are ("(null)" for none), handles by number (0 for null),
    // colours as 0x%06x. Only get_ticks and get_message add their answer after " -> ",
    // because the answer is what a loop test follows ("get_message -> 35 0",
    // "get_message -> none", "get_ticks -> 100").
    std::vector<std::string> calls;
    // Misuse of the contract by the code under test (a file operation without a current
    // file, drawing outside a pass, an unknown handle freed, ...). Tests expect it empty.
    std::vector<std::string> protocol_errors;

    // Folders: name -> bytes. Paths that begin with "temp/" or "save/" reach the last two.
    std::map<std::string, std::string> working, temp, save;
    // The working folder as listed at start-up, in order; later files are not in it.
    std::vector<std::string> listing;

    // Clock: get_ticks answers `now`, then adds `ticks_per_call`; wait_message adds
    // `ticks_per_wait` (and jumps forward to a scripted input that is not due yet).
    uint32_t now = 0;
    uint32_t ticks_per_call = 0;
    uint32_t ticks_per_wait = 0;

    // Messages. `posted` is the queue of post_message; `script` the input still to come.
    std::deque<Message> posted;
    std::deque<Input> script;
    // quit_pending answers true while a MSG_QUIT is posted or is the next input due;
    // input_pending while any message but a timer's is posted or an input is due.
    // A wait_message with nothing posted, nothing scripted would block forever: the fake
    // instead delivers (MSG_END_LOOP, 0) as input and sets this, so a loop test ends.
    bool ran_dry = false;
    // A loop that never waits (auto-advance) and never gets input would run forever:
    // after this many get_message calls the fake answers (MSG_END_LOOP, 0) once and sets
    // `runaway`.
    int get_message_limit = 100000;
    bool runaway = false;
    int get_message_calls = 0;

    // Timers running now, by code, in start order, with their periods.
    std::vector<std::pair<int, int>> timers;

    // Text metrics: every character is `char_width` pixels wide; every font has these.
    int char_width = 8;
    int font_ascent = 10;
    int font_descent = 3;

    // Settings: flags default to the SDL front end's answers; strings are absent.
    std::map<int, int32_t> user_flags;
    std::map<int, std::string> user_strings;

    // Handles are numbers from 1 up, shared by all kinds, so they are distinct.
    std::map<uintptr_t, Picture> pictures; // live images
    std::map<uintptr_t, Font> fonts;
    std::map<uintptr_t, Sample> samples; // live samples
    std::set<uintptr_t> movies;          // open movies
    int movie_frame_rate = 10;

    // Injected failures. A numbered failure hits the n-th call of its operation (1-based;
    // 0 never); the counters count every call.
    int fail_read_number = 0;
    int fail_write_number = 0;
    int read_calls = 0;
    int write_calls = 0;
    bool fail_create_file = false;
    bool fail_init_display = false;
    bool fail_begin_display = false;
    bool fail_create_image = false;
    bool fail_load_sound = false;
    // What sound_fits answers: false with sound effects off, else whether the size (an
    // empty effect counting one byte) is within sound_room. load_sound does not look.
    bool sound_effects = true;
    int64_t sound_room = INT64_MAX;
    bool fail_play_song = false;
    bool fail_open_movie = false;

    // State the core leaves behind.
    const char* error_message = nullptr;
    bool display_open = false;
    bool in_pass = false;
    bool cursor_shown = true;
    bool critical_failed = false;
    std::string clipboard;
    // The lines given to report, in order.
    std::vector<std::string> reports;

    // What put_to_clipboard and print answer: true, as a front end that has a clipboard
    // and a printer. The clipboard takes the text only when it answers true.
    bool clipboard_answer = true;
    bool print_answer = true;

    // search answers these when `search_chooses`; build_search_index answers
    // `build_index_answer` after calling `on_build_search_index` when set.
    bool search_chooses = false;
    std::string search_word;
    std::string search_article;
    bool build_index_answer = true;
    std::function<void(int)> on_build_search_index;

    // --- System.
    bool is_ready() override;
    bool find_files(char** name) override;
    bool find_one_file(char** name) override;
    bool create_file(const char* name, int location) override;
    bool open_file(const char* path) override;
    int32_t get_file_size() override;
    bool seek_file(int32_t position) override;
    bool read_file(void* buffer, int32_t size) override;
    bool write_file(const void* buffer, int32_t size) override;
    int close_file() override;
    bool init_display(int width, int height) override;
    void set_window_title(const char* title) override;
    void install_font(const char* pattern, int location) override;
    FontHandle create_font(const char* face, int height, int style, int charset, int* ascent,
                           int* descent) override;
    ImageHandle create_image(int width, int height, const void* pixels, const void* mask) override;
    void unload_image(ImageHandle image) override;
    int32_t get_text_width(const char* text, FontHandle font) override;
    bool begin_display() override;
    void end_display() override;
    void flip(int effect, int clear, int duration) override;
    void clear_display() override;
    void set_region(int x, int y, int width, int height) override;
    int blt(ImageHandle image, int x, int y, int src_x, int src_y, int src_width, int src_height) override;
    int strech(ImageHandle image, int x, int y, int width, int height) override;
    int v_line(int x, int y, int length, uint32_t colour) override;
    int h_line(int x, int y, int length, uint32_t colour) override;
    int32_t out_text(const char* text, int length, int x, int y, uint32_t colour, FontHandle font) override;
    void fill_rect(int x, int y, int width, int height, uint32_t colour) override;
    bool print(const char* title) override;
    void show_cursor(bool on) override;
    void move_cursor(int x, int y) override;
    void set_cursor(ImageHandle image, int hot_x, int hot_y) override;
    SampleHandle load_sound(const void* data, int32_t size, int rate, int flags) override;
    bool sound_fits(int32_t size, int rate, int flags) override;
    void play_sound(SampleHandle sample) override;
    void unload_sound(SampleHandle sample) override;
    bool play_song(const char* name, bool loop, const void* data, int32_t size) override;
    bool play_song(const char* path, bool loop) override;
    void stop_song(bool fade) override;
    void pause_song() override;
    void volume_control(int step) override;
    MovieHandle open_movie(const char* name, int flag, int* frame_rate) override;
    void next_movie_frame(MovieHandle movie) override;
    void draw_movie(MovieHandle movie, int x, int y, int width, int height) override;
    void close_movie(MovieHandle movie) override;
    uint32_t get_ticks() override;
    void start_timer(int code, int period) override;
    void stop_timer(int code) override;
    bool get_message(int32_t* code, int32_t* parameter) override;
    void wait_message() override;
    void post_message(int32_t code, int32_t parameter) override;
    bool quit_pending() override;
    bool input_pending() override;
    int32_t get_user_flag(int number) override;
    const char* get_user_string(int number) override;
    void open_link(const char* address) override;
    bool put_to_clipboard(const char* text) override;
    bool build_search_index(int count) override;
    bool search(SearchIndex* index, char** word, char** article) override;
    void critical_check(int value) override;
    void set_error_message(const char* text) override;
    void report(const char* line) override;
    void reserved() override;

private:
    // The current file: the bytes it lives in (inside one of the folder maps), the read
    // position, and whether create_file (read and append) or open_file (read only) made it.
    std::string* file_ = nullptr;
    int32_t position_ = 0;
    bool writable_ = false;
    // The find_files walk: -1 while none runs.
    int walk_ = -1;
    uintptr_t next_handle_ = 1;

    void log(const std::string& line);
    void misuse(const std::string& what);
    // The folder map and the name in it that a path reaches.
    std::map<std::string, std::string>& folder_of(const std::string& path, std::string* name);
    std::string* find(const std::string& path);
    bool needs_file(const char* operation);
    bool needs_pass(const char* operation);
    void* new_handle() { return reinterpret_cast<void*>(next_handle_++); }
};
