// A System that records nothing and answers "nothing there" to everything: files do not
// open, pictures and sounds are not made, no message waits. Benchmarks derive from it
// and answer only what they measure, so the machine's side costs nothing.
#pragma once

#include "System.h"

// Overrides each System method shown with a constant answer and no side effect. File, picture,
// sound, song, movie, clipboard, print and search calls fail with false, 0 or null, and drawing,
// cursor, timer and message calls do nothing. Only is_ready, init_display and build_search_index
// succeed. A subclass overrides just the calls it needs, and the others keep these answers.
class QuietSystem : public System {
public:
    // Answers true, as init_display and build_search_index do, so a caller that checks readiness
    // goes on.
    bool is_ready() override { return true; }
    bool find_files(char**) override { return false; }
    bool find_one_file(char**) override { return false; }
    bool create_file(const char*, int) override { return false; }
    bool open_file(const char*) override { return false; }
    int32_t get_file_size() override { return 0; }
    bool seek_file(int32_t) override { return false; }
    bool read_file(void*, int32_t) override { return false; }
    bool write_file(const void*, int32_t) override { return false; }
    // Answers 0 as an int, unlike the bool answers of the other file calls.
    int close_file() override { return 0; }
    bool init_display(int, int) override { return true; }
    void set_window_title(const char*) override {}
    void install_font(const char*, int) override {}
    // Writes through ascent and descent without a check, so callers must pass valid pointers; the
    // fields read 0 alongside the null font.
    FontHandle create_font(const char*, int, int, int, int* ascent, int* descent) override {
        *ascent = 0;
        *descent = 0;
        return nullptr;
    }
    ImageHandle create_image(int, int, const void*, const void*) override { return nullptr; }
    void unload_image(ImageHandle) override {}
    int32_t get_text_width(const char*, FontHandle) override { return 0; }
    // Fails although init_display succeeded: the display starts, but no frame begins.
    bool begin_display() override { return false; }
    void end_display() override {}
    void flip(int, int, int) override {}
    void clear_display() override {}
    void set_region(int, int, int, int) override {}
    int blt(ImageHandle, int, int, int, int, int, int) override { return 0; }
    int strech(ImageHandle, int, int, int, int) override { return 0; }
    int v_line(int, int, int, uint32_t) override { return 0; }
    int h_line(int, int, int, uint32_t) override { return 0; }
    int32_t out_text(const char*, int, int, int, uint32_t, FontHandle) override { return 0; }
    void fill_rect(int, int, int, int, uint32_t) override {}
    bool print(const char*) override { return false; }
    void show_cursor(bool) override {}
    void move_cursor(int, int) override {}
    void set_cursor(ImageHandle, int, int) override {}
    SampleHandle load_sound(const void*, int32_t, int, int) override { return nullptr; }
    bool sound_fits(int32_t, int, int) override { return false; }
    void play_sound(SampleHandle) override {}
    void unload_sound(SampleHandle) override {}
    bool play_song(const char*, bool, const void*, int32_t) override { return false; }
    bool play_song(const char*, bool) override { return false; }
    void stop_song(bool) override {}
    void pause_song() override {}
    void volume_control(int) override {}
    MovieHandle open_movie(const char*, int, int*) override { return nullptr; }
    void next_movie_frame(MovieHandle) override {}
    void draw_movie(MovieHandle, int, int, int, int) override {}
    void close_movie(MovieHandle) override {}
    // The clock stays at 0, so any difference of two readings is 0.
    uint32_t get_ticks() override { return 0; }
    void start_timer(int, int) override {}
    void stop_timer(int) override {}
    // No message is ever delivered, and wait_message returns at once.
    bool get_message(int32_t*, int32_t*) override { return false; }
    void wait_message() override {}
    void post_message(int32_t, int32_t) override {}
    bool quit_pending() override { return false; }
    bool input_pending() override { return false; }
    int32_t get_user_flag(int) override { return 0; }
    // Answers null rather than an empty string, so a caller must handle a missing value.
    const char* get_user_string(int) override { return nullptr; }
    void open_link(const char*) override {}
    bool put_to_clipboard(const char*) override { return false; }
    // Reports an index as built, yet search below finds nothing and leaves its output pointers
    // unwritten.
    bool build_search_index(int) override { return true; }
    bool search(SearchIndex*, char**, char**) override { return false; }
    void critical_check(int) override {}
    void set_error_message(const char*) override {}
    void report(const char*) override {}
    void reserved() override {}
};
