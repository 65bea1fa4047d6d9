// SDLSystem: the core's System on SDL 1.2.
//
// One object lives on main's stack from start-up to exit. Its constructor reads the
// per-user configuration and the command line, starts SDL, makes the "save" and
// "temp" folders, lists the working folder once and builds the font map. Every
// operation runs on the main thread except post_message, which any thread may call; of
// this record such a thread touches only the queue and its mutex. SDL's event
// filter, which may run on a thread of SDL's, fills the reader's queue of events under a
// lock of its own.
//
// With the configuration key `verbose` on, every operation traces itself on standard
// output; the key is read at each call, since the configuration window can flip it.
#pragma once

#include <SDL.h>

#include "EventQueue.h"
#include "SDLTimer.h"
#include "SDL_Draw.h"
#include "Sound.h"
#include "System.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

class Platform;
class Config;
class FontMapping;
struct SearchNode;
struct Vector;
struct MapArray;
namespace SDLGUI {
class SearchPanel;
}

class SDLSystem : public System {
public:
    // argv[0] is the program name and never looked at. After "-h"/"-help" the object
    // is complete but not ready, and SDL is not started.
    SDLSystem(Platform* platform, int argc, char** argv);

    bool is_ready() override;
    // Releases nothing: SDL is shut down by the exit handler main registers. Timers
    // still running for this object are stopped, since their callbacks would post
    // into it, and SDL's events no longer go into its queue.
    ~SDLSystem() override;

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
    ImageHandle adopt_image(int width, int height, uint8_t* pixels) override;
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

    // The text last given to set_error_message (borrowed), for main to print.
    const char* getErrorMessage();
    // Whether the run ends in failure, for main's exit status: the front end could not
    // start (SDL, its memory, the configuration window), or an error text stands. "-h"
    // and the configuration window's Abort are no failure.
    bool failed();

    // The search dialog's lists, from the core's index read in place. Words are new[]
    // texts; none of these recurses once per letter, since a word may be as long as an
    // article.
    //
    // Appends every word of the subtree in ascending byte order, each after the letters
    // (character codes) already on the stack.
    static void collectWords(const SearchNode* tree, Vector* letters, Vector* out);
    // The node of the word's last letter, a word's end or only a step on the way to
    // longer words; the root for an empty word; null when no word begins so.
    static const SearchNode* findWordNode(const SearchNode* root, const char* word);
    // Cuts the prefix to its first SEARCH_WORD_LETTERS letters and lower-cases it in place
    // (as the index keeps its words), then appends the prefix when it is a word and every
    // longer word that begins with it, in ascending order.
    static void completeWord(const SearchNode* root, char* prefix, Vector* out);
    // Appends one entry per article holding the word, in article order: its title (its
    // member name when it has none), a NUL and its member name.
    static void findArticles(const SearchIndex* index, const char* word, Vector* out);
    // The letters as a new text.
    static char* charsToString(Vector* letters);

private:
    // The title of the configuration window and, until the magazine names its own, of
    // the reader's window.
    static constexpr const char* WINDOW_TITLE = "Lumivane 2";

    bool verbose();
    // Adds folder + name to the temp listing when that file exists and is not listed yet.
    void addWrittenFile(const char* folder, const char* name);
    // Applies the command line to the configuration; false after "-h"/"-help".
    bool readOptions(int argc, char** argv);
    void makeFolders();
    void buildFontMap();
    // Makes the sound system with the configured mixing frequency.
    void startSoundSystem();
    // Plays a module unpacked from MO3 at path (which has no extension) by its content.
    bool playUnpackedModule(const char* path, bool loop);
    // The configuration window until Start or Abort; false when it cannot open.
    bool runConfigWindow();
    // Hands the font map to the toolkit, whose look loads the dialogs' font from it.
    void setToolkitFontMap();
    // The next event for the search dialog and the configuration window, which read SDL's
    // events themselves: those the reader's queue took from SDL come first, in order; then
    // SDL's own. False when none waits.
    bool takeEvent(SDL_Event* event);
    // One SDL_KEYDOWN; false when the key means nothing.
    bool translateKey(const SDL_keysym& key, int32_t* code, int32_t* parameter);
    // The message of the next event, as get_message answers it once the message queue is
    // empty: SDL's events are first moved into the reader's queue.
    bool translateEvent(int32_t* code, int32_t* parameter);

    FILE* _openFile = nullptr;
    Platform* _platform = nullptr;
    Config* _config = nullptr;
    SDL_Surface* _backBuffer = nullptr;
    SDL_Surface* _screen = nullptr;
    bool _ready = false;
    // Set where construction fails, not where "-h" or Abort leave the system not ready.
    bool _startFailed = false;
    Queue* _queue = nullptr;
    SDL_mutex* _queueMutex = nullptr;
    // SDL's events as SDL gathers them, so that none is lost in SDL's small queue.
    EventQueue _events{};
    Timers _timers{}; // the core's timers, kept on the main thread
    // A MSG_SLIDE_TIMER was posted that wait_message has not ended for yet.
    std::atomic<bool> _slidePosted{false};
    SDL_Surface* _cursorImage = nullptr;
    // Pictures drawn scaled, averaged once for each size they are drawn at.
    ScaledPictures _scaledPictures;
    SDL_Rect _cursorSave = {0, 0, 0, 0};
    int32_t _hotX = 0;
    int32_t _hotY = 0;
    bool _cursorShown = false;
    MapArray* _fontCache = nullptr;
    MapArray* _fontMap = nullptr;
    FontMapping* _fontMapping = nullptr;
    const char* _errorMessage = nullptr;
    SDLGUI::SearchPanel* _searchPanel = nullptr;
    Vector* _wordList = nullptr;
    Vector* _articleList = nullptr;
    SoundSystem* _soundSystem = nullptr;
    // The sound effects load_sound made and unload_sound has not freed yet.
    HeldEffects _heldEffects;
    Vector* _startupListing = nullptr;
    // The temp folder's paths as install_font first listed them, with every font file
    // written there since; null until the first call.
    Vector* _tempListing = nullptr;
    Vector* _findSnapshot = nullptr;
    int32_t _findIndex = 0;
    // Whether a find_files walk runs. One system per program, so kept here rather
    // than shared by every object.
    bool _findInProgress = false;
    // The search index is built from inside the first build_search_index; the later
    // calls, one after each article, only count.
    bool _searchIndexRequested = false;
    int _searchIndexProgress = 0;
    // A left press whose release has not come yet: motions until then are drags,
    // whatever SDL's button mask says.
    bool _leftPressPending = false;
};
