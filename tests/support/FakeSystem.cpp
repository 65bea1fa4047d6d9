/*
 * Implements the recording fake. Each System call appends one text line to calls through log,
 * records any breach of the calling contract through misuse, and answers from public fields that
 * the test filled in. Files live in three string maps; folder_of picks the map from a path prefix,
 * and one current file at a time is held as a pointer into a map entry. Messages come from
 * get_message in a fixed order: the runaway stop, then the posted queue, then scripted input once
 * the clock has reached it. wait_message and get_ticks are the only calls that move the clock.
 * Handles of every kind come from one counter, and the live ones are kept in per-kind maps, so an
 * unknown handle or one freed twice is reported.
 */
#include "FakeSystem.h"

#include "Image.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Null turns into the marker "(null)", so a log line can always be built and tests can see that a
// null was passed.
std::string text(const char* value) {
    return value ? value : "(null)";
}

// A handle is logged as its integer value, so a null handle appears as 0 and the first handle made
// appears as 1.
std::string number(const void* handle) {
    return std::to_string(reinterpret_cast<uintptr_t>(handle));
}

// Colours are printed with at least six hex digits, for example 255 becomes "0x0000ff". A value
// above 0xffffff prints with more digits and is not cut short.
std::string colour(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%06x", static_cast<unsigned>(value));
    return buffer;
}

// Appends a blank and then each argument to the operation name, so line("flip", "1", "0", "300")
// gives "flip 1 0 300". With no arguments the result is the bare name. Each argument must be
// something that can be appended to a std::string.
template <typename... Args>
std::string line(const char* operation, const Args&... args) {
    std::string out = operation;
    ((out += ' ', out += args), ...);
    return out;
}

// Short name for the decimal text of any integer argument that is logged.
std::string n(long long value) {
    return std::to_string(value);
}

// Returns a new[] buffer holding the text and its terminator. The caller owns the buffer;
// find_files, find_one_file and search hand such buffers out through char** parameters.
char* copy(const std::string& value) {
    char* out = new char[value.size() + 1];
    std::memcpy(out, value.c_str(), value.size() + 1);
    return out;
}

// Compares only the last suffix.size() characters, one byte at a time, after tolower. For example
// "PIC.BMP" ends with ".bmp". A name shorter than the suffix never matches.
bool ends_with_ignoring_case(const std::string& name, const std::string& suffix) {
    if (name.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// Compares times in a way that survives wraparound, by reading the unsigned difference as signed.
// With now=100 and at=200 the difference reads as -100, so the input is not due. With now=5 and
// at=0xFFFFFFF0 it reads as 21, so the input is due.
bool due(uint32_t now, uint32_t at) {
    return static_cast<int32_t>(now - at) >= 0;
}

} // namespace

FakeSystem::FakeSystem()
    : user_flags{{USER_FLAG_DPI, 96},         {USER_FLAG_EFFECTS, 1},         {USER_FLAG_START_SONG, 1},
                 {USER_FLAG_ROW_ALIGN, 1},    {USER_FLAG_BYTES_PER_PIXEL, 4}, {USER_FLAG_BGR, 1},
                 {USER_FLAG_SWAP_COLOURS, 0}, {USER_FLAG_FAST_DCT, 0}} {
    // A fresh machine runs no slice: what earlier tests decoded is not charged to this one.
    DecodeSlice_stop(&decode_slice);
    decode_slice.work_limit = SLICE_WORK_LIMIT;
    decode_slice.look_work = SLICE_LOOK_WORK;
}

FakeSystem::~FakeSystem() {}

// --- Test set-up and inspection.

void FakeSystem::add_file(const std::string& name, const std::string& bytes) {
    // A name added twice keeps the newer bytes but appears twice in listing.
    working[name] = bytes;
    listing.push_back(name);
}

void FakeSystem::input(int32_t code, int32_t parameter, uint32_t at) {
    // The script is never sorted. get_message looks only at the front entry, so inputs must be
    // queued in order of time.
    script.push_back({{code, parameter}, at});
}

// The operation is the text before the first blank. A line with no blank counts as a whole,
// because find returns npos. The match is exact, so "get_ticks" matches the lines "get_ticks ->
// 100".
std::vector<std::string> FakeSystem::calls_of(std::initializer_list<const char*> names) const {
    std::vector<std::string> out;
    for (const std::string& call : calls) {
        std::string operation = call.substr(0, call.find(' '));
        for (const char* name : names)
            if (operation == name) out.push_back(call);
    }
    return out;
}

int FakeSystem::count(const char* name) const {
    return static_cast<int>(calls_of({name}).size());
}

void FakeSystem::log(const std::string& entry) {
    calls.push_back(entry);
}

// Only records the breach. The call that found it carries on, so a test sees both the calls it
// made and the errors.
void FakeSystem::misuse(const std::string& what) {
    protocol_errors.push_back(what);
}

// Only one prefix is stripped, so "temp/a/b" is stored under the name "a/b" in temp. A path
// shorter than the prefix compares unequal and falls through to working.
std::map<std::string, std::string>& FakeSystem::folder_of(const std::string& path, std::string* name) {
    if (path.compare(0, 5, "temp/") == 0) {
        *name = path.substr(5);
        return temp;
    }
    if (path.compare(0, 5, "save/") == 0) {
        *name = path.substr(5);
        return save;
    }
    *name = path;
    return working;
}

// Returns a pointer into the map node. Inserting other keys into std::map does not move existing
// nodes, so the pointer stays valid after later inserts.
std::string* FakeSystem::find(const std::string& path) {
    std::string name;
    std::map<std::string, std::string>& folder = folder_of(path, &name);
    auto found = folder.find(name);
    return found == folder.end() ? nullptr : &found->second;
}

// Callers that ignore the result, such as close_file, still go on after the misuse has been
// recorded.
bool FakeSystem::needs_file(const char* operation) {
    if (file_) return true;
    misuse(std::string(operation) + " without a current file");
    return false;
}

bool FakeSystem::needs_pass(const char* operation) {
    if (in_pass) return true;
    misuse(std::string(operation) + " outside a drawing pass");
    return false;
}

// --- Files.

bool FakeSystem::is_ready() {
    return true;
}

// Callers start a walk by passing "*.*" while no walk runs; any other pattern is refused at that
// point. Each later call hands out the next entry of listing as a new copy. After the last entry,
// walk_ goes back to -1 and the call returns false, so the next "*.*" starts the walk over.
bool FakeSystem::find_files(char** name) {
    // During a walk *name may be the caller's freed copy of the previous name: unread.
    log(walk_ < 0 ? line("find_files", text(*name)) : std::string("find_files"));
    if (walk_ < 0) {
        if (!*name || std::strcmp(*name, "*.*") != 0) return false;
        walk_ = 0;
    }
    if (walk_ < static_cast<int>(listing.size())) {
        *name = copy(listing[walk_++]);
        return true;
    }
    walk_ = -1;
    return false;
}

// A pattern that begins with '*' is matched as a case-insensitive suffix against listing only, and
// *name is replaced by a copy of the first hit. Any other name is looked up by exact path,
// including the temp/ and save/ prefixes, and *name is left unchanged.
bool FakeSystem::find_one_file(char** name) {
    log(line("find_one_file", text(*name)));
    if (!*name) return false;
    if ((*name)[0] != '*') return find(*name) != nullptr;
    std::string suffix = *name + 1;
    for (const std::string& entry : listing)
        if (ends_with_ignoring_case(entry, suffix)) {
            *name = copy(entry);
            return true;
        }
    return false;
}

bool FakeSystem::create_file(const char* name, int location) {
    log(line("create_file", text(name), n(location)));
    if (file_) misuse("create_file while a file is current");
    // The old file is dropped even when the call fails, so a failed create leaves no current file.
    file_ = nullptr;
    if (fail_create_file || !name) return false;
    std::string* bytes;
    // CREATE_TEMP is checked before CREATE_SAVE. Without either flag the name is routed by its
    // prefix. operator[] creates a missing entry, so creating a file that does not exist makes an
    // empty one.
    if (location & CREATE_TEMP)
        bytes = &temp[name];
    else if (location & CREATE_SAVE)
        bytes = &save[name];
    else {
        std::string key;
        bytes = &folder_of(name, &key)[key];
    }
    // Without CREATE_TRUNCATE, the existing bytes stay and later writes are appended after them.
    if (location & CREATE_TRUNCATE) bytes->clear();
    file_ = bytes;
    position_ = 0;
    writable_ = true;
    return true;
}

bool FakeSystem::open_file(const char* path) {
    log(line("open_file", text(path)));
    if (file_) misuse("open_file while a file is current");
    file_ = nullptr;
    if (!path) return false;
    std::string* bytes = find(path);
    // A bare name falls back to the temp folder, so "a.dat" finds working "a.dat" first and temp
    // "a.dat" second.
    if (!bytes) bytes = find(std::string("temp/") + path);
    if (!bytes) return false;
    file_ = bytes;
    position_ = 0;
    writable_ = false;
    return true;
}

int32_t FakeSystem::get_file_size() {
    log("get_file_size");
    if (!needs_file("get_file_size")) return 0;
    return static_cast<int32_t>(file_->size());
}

bool FakeSystem::seek_file(int32_t position) {
    log(line("seek_file", n(position)));
    if (!needs_file("seek_file") || position < 0) return false;
    // Like a stdio stream: a position past the end is allowed; reads from there fail.
    position_ = position;
    return true;
}

bool FakeSystem::read_file(void* buffer, int32_t size) {
    log(line("read_file", n(size)));
    ++read_calls;
    // The counter is raised before any check. A call refused for another reason still counts, so
    // fail_read_number=2 makes the second call fail whatever happened to the first.
    if (!needs_file("read_file") || size < 0 || read_calls == fail_read_number) return false;
    // Reads past the end are clamped. With a 10-byte file, position 8 and size 4, two bytes are
    // copied, the position becomes 10, and the call returns false. From a position past the end,
    // left is 0, so only a read of size 0 succeeds.
    int32_t left = std::max<int32_t>(0, static_cast<int32_t>(file_->size()) - position_);
    int32_t got = std::min(size, left);
    if (got > 0) std::memcpy(buffer, file_->data() + position_, static_cast<size_t>(got));
    position_ += got;
    return got == size;
}

bool FakeSystem::write_file(const void* buffer, int32_t size) {
    log(line("write_file", n(size)));
    ++write_calls;
    if (!needs_file("write_file") || size < 0 || write_calls == fail_write_number) return false;
    if (!writable_) {
        misuse("write_file on a file opened for reading");
        return false;
    }
    // Files made by create_file are in append mode: every write lands at the end.
    file_->append(static_cast<const char*>(buffer), static_cast<size_t>(size));
    return true;
}

int FakeSystem::close_file() {
    log("close_file");
    // Closing with no current file is recorded as misuse, yet the call still returns 0.
    needs_file("close_file");
    file_ = nullptr;
    return 0;
}

// --- Display and drawing.

bool FakeSystem::init_display(int width, int height) {
    log(line("init_display", n(width), n(height)));
    // A second call is recorded but still succeeds. A failure injected with fail_init_display
    // leaves display_open false, so a later begin_display is flagged.
    if (display_open) misuse("init_display called twice");
    if (fail_init_display) return false;
    display_open = true;
    return true;
}

void FakeSystem::set_window_title(const char* title) {
    log(line("set_window_title", text(title)));
}

void FakeSystem::install_font(const char* pattern, int location) {
    log(line("install_font", text(pattern), n(location)));
}

FontHandle FakeSystem::create_font(const char* face, int height, int style, int charset, int* ascent,
                                   int* descent) {
    log(line("create_font", text(face), n(height), n(style), n(charset)));
    if (ascent) *ascent = font_ascent;
    if (descent) *descent = font_descent;
    FontHandle font = new_handle();
    // The ascent and descent handed back are the shared font_ascent and font_descent, whatever
    // face or height was asked for.
    fonts[reinterpret_cast<uintptr_t>(font)] = {text(face), height, style, charset};
    return font;
}

ImageHandle FakeSystem::create_image(int width, int height, const void* pixels, const void* mask) {
    log(line("create_image", n(width), n(height), mask ? "mask" : "nomask"));
    // The injected failure is checked before the arguments are, so a bad call still logs but is
    // not recorded as misuse.
    if (fail_create_image) return nullptr;
    if (width < 0 || height < 0 || !pixels) {
        misuse("create_image with a bad size or no pixels");
        return nullptr;
    }
    // Pixel rows are padded to the flag's alignment in pixels, then multiplied by the bytes per
    // pixel. For width 10 and 4 bytes per pixel, an alignment of 1 gives 40 bytes and an alignment
    // of 4 gives 12 × 4 = 48 bytes. The flags are read when the call is made.
    long long align = std::max<int32_t>(1, user_flags[USER_FLAG_ROW_ALIGN]);
    long long row = (width + align - 1) / align * align * user_flags[USER_FLAG_BYTES_PER_PIXEL];
    // Mask rows hold one bit per pixel rounded up to 32 bits, so width 10 gives 4 bytes and width
    // 33 gives 8 bytes.
    long long mask_row = (width + 31) / 32 * 4;
    Picture picture{width, height,
                    std::string(static_cast<const char*>(pixels), static_cast<size_t>(row * height)),
                    mask ? std::string(static_cast<const char*>(mask), static_cast<size_t>(mask_row * height))
                         : std::string()};
    ImageHandle image = new_handle();
    pictures[reinterpret_cast<uintptr_t>(image)] = picture;
    return image;
}

void FakeSystem::unload_image(ImageHandle image) {
    log(line("unload_image", number(image)));
    // erase returns 0 for a handle that was never made or was already freed, so a double unload is
    // reported.
    if (!pictures.erase(reinterpret_cast<uintptr_t>(image)))
        misuse("unload_image of an unknown image " + number(image));
}

int32_t FakeSystem::get_text_width(const char* value, FontHandle font) {
    log(line("get_text_width", text(value), number(font)));
    // Every character has the same width, so "abc" with char_width 8 measures 24.
    return value ? static_cast<int32_t>(std::strlen(value)) * char_width : 0;
}

bool FakeSystem::begin_display() {
    log("begin_display");
    // The breaches are recorded but the pass still starts. Only fail_begin_display keeps in_pass
    // unchanged.
    if (!display_open) misuse("begin_display before init_display");
    if (in_pass) misuse("begin_display inside a drawing pass");
    if (fail_begin_display) return false;
    in_pass = true;
    return true;
}

void FakeSystem::end_display() {
    log("end_display");
    // in_pass is cleared even when no pass was running.
    needs_pass("end_display");
    in_pass = false;
}

void FakeSystem::flip(int effect, int clear, int duration) {
    log(line("flip", n(effect), n(clear), n(duration)));
}

void FakeSystem::clear_display() {
    log("clear_display");
}

void FakeSystem::set_region(int x, int y, int width, int height) {
    log(line("set_region", n(x), n(y), n(width), n(height)));
    needs_pass("set_region");
}

int FakeSystem::blt(ImageHandle image, int x, int y, int src_x, int src_y, int src_width, int src_height) {
    log(line("blt", number(image), n(x), n(y), n(src_x), n(src_y), n(src_width), n(src_height)));
    needs_pass("blt");
    // Drawing an unknown image is recorded but still returns 0, as a success would.
    if (!pictures.count(reinterpret_cast<uintptr_t>(image)))
        misuse("blt of an unknown image " + number(image));
    return 0;
}

int FakeSystem::strech(ImageHandle image, int x, int y, int width, int height) {
    log(line("strech", number(image), n(x), n(y), n(width), n(height)));
    needs_pass("strech");
    if (!pictures.count(reinterpret_cast<uintptr_t>(image)))
        misuse("strech of an unknown image " + number(image));
    return 0;
}

int FakeSystem::v_line(int x, int y, int length, uint32_t value) {
    log(line("v_line", n(x), n(y), n(length), colour(value)));
    needs_pass("v_line");
    return 0;
}

int FakeSystem::h_line(int x, int y, int length, uint32_t value) {
    log(line("h_line", n(x), n(y), n(length), colour(value)));
    needs_pass("h_line");
    return 0;
}

int32_t FakeSystem::out_text(const char* value, int length, int x, int y, uint32_t colour_value,
                             FontHandle font) {
    // Only the first length bytes may be read: a shorter text means the core overran it.
    size_t available = value && length > 0 ? strnlen(value, static_cast<size_t>(length)) : 0;
    if (length < 0 || available < static_cast<size_t>(length))
        misuse("out_text with a length beyond the text");
    std::string shown = value ? std::string(value, available) : std::string();
    log(line("out_text", shown, n(x), n(y), colour(colour_value), number(font)));
    needs_pass("out_text");
    return static_cast<int32_t>(available) * char_width;
}

void FakeSystem::fill_rect(int x, int y, int width, int height, uint32_t value) {
    log(line("fill_rect", n(x), n(y), n(width), n(height), colour(value)));
    needs_pass("fill_rect");
}

// Answers the configured print_answer without looking at the title.
bool FakeSystem::print(const char* title) {
    log(line("print", text(title)));
    return print_answer;
}

// --- Pointer cursor.

void FakeSystem::show_cursor(bool on) {
    log(line("show_cursor", n(on)));
    // Only the last state is kept; how often the cursor was shown or hidden is in calls.
    cursor_shown = on;
}

void FakeSystem::move_cursor(int x, int y) {
    log(line("move_cursor", n(x), n(y)));
}

void FakeSystem::set_cursor(ImageHandle image, int hot_x, int hot_y) {
    log(line("set_cursor", number(image), n(hot_x), n(hot_y)));
}

// --- Sound and music.

SampleHandle FakeSystem::load_sound(const void* data, int32_t size, int rate, int flags) {
    log(line("load_sound", n(size), n(rate), n(flags)));
    // load_sound does not consult sound_fits or sound_room.
    if (fail_load_sound || !data || size < 0) return nullptr;
    SampleHandle sample = new_handle();
    samples[reinterpret_cast<uintptr_t>(sample)] = {
        std::string(static_cast<const char*>(data), static_cast<size_t>(size)), rate, flags};
    return sample;
}

bool FakeSystem::sound_fits(int32_t size, int rate, int flags) {
    log(line("sound_fits", n(size), n(rate), n(flags)));
    // An empty effect counts as one byte, so with sound_room 0 even a zero-size effect does not
    // fit.
    return sound_effects && (size > 0 ? size : 1) <= sound_room;
}

void FakeSystem::play_sound(SampleHandle sample) {
    log(line("play_sound", number(sample)));
    if (!samples.count(reinterpret_cast<uintptr_t>(sample)))
        misuse("play_sound of an unknown sample " + number(sample));
}

void FakeSystem::unload_sound(SampleHandle sample) {
    log(line("unload_sound", number(sample)));
    if (!samples.erase(reinterpret_cast<uintptr_t>(sample)))
        misuse("unload_sound of an unknown sample " + number(sample));
}

// Both overloads log under the same operation name, so count("play_song") covers both. The lines
// differ only in whether a size is given.
bool FakeSystem::play_song(const char* name, bool loop, const void*, int32_t size) {
    log(line("play_song", text(name), n(loop), n(size)));
    return !fail_play_song;
}

bool FakeSystem::play_song(const char* path, bool loop) {
    log(line("play_song", text(path), n(loop)));
    return !fail_play_song;
}

void FakeSystem::stop_song(bool fade) {
    log(line("stop_song", n(fade)));
}

void FakeSystem::pause_song() {
    log("pause_song");
    // Logs the call and records it as misuse.
    misuse("pause_song is never called");
}

void FakeSystem::volume_control(int step) {
    log(line("volume_control", n(step)));
}

// --- Movies.

MovieHandle FakeSystem::open_movie(const char* name, int flag, int* frame_rate) {
    log(line("open_movie", text(name), n(flag)));
    if (fail_open_movie) return nullptr;
    if (frame_rate) *frame_rate = movie_frame_rate;
    MovieHandle movie = new_handle();
    movies.insert(reinterpret_cast<uintptr_t>(movie));
    return movie;
}

void FakeSystem::next_movie_frame(MovieHandle movie) {
    log(line("next_movie_frame", number(movie)));
    // A null movie is let through without a misuse in next_movie_frame, draw_movie and
    // close_movie.
    if (movie && !movies.count(reinterpret_cast<uintptr_t>(movie)))
        misuse("next_movie_frame of an unknown movie " + number(movie));
}

void FakeSystem::draw_movie(MovieHandle movie, int x, int y, int width, int height) {
    log(line("draw_movie", number(movie), n(x), n(y), n(width), n(height)));
    needs_pass("draw_movie");
    if (movie && !movies.count(reinterpret_cast<uintptr_t>(movie)))
        misuse("draw_movie of an unknown movie " + number(movie));
}

void FakeSystem::close_movie(MovieHandle movie) {
    log(line("close_movie", number(movie)));
    if (movie && !movies.erase(reinterpret_cast<uintptr_t>(movie)))
        misuse("close_movie of an unknown movie " + number(movie));
}

// --- Clock, timers and messages.

uint32_t FakeSystem::get_ticks() {
    // Returns the reading before it moves the clock. With now=100 and ticks_per_call=10 this call
    // answers 100 and the next answers 110.
    uint32_t reading = now;
    now += ticks_per_call;
    log(line("get_ticks ->", n(reading)));
    return reading;
}

void FakeSystem::start_timer(int code, int period) {
    log(line("start_timer", n(code), n(period)));
    // Starting the same code twice adds two entries.
    timers.push_back({code, period});
}

void FakeSystem::stop_timer(int code) {
    log(line("stop_timer", n(code)));
    // Only the first entry with that code is removed, so a timer started twice needs two stops.
    auto first =
        std::find_if(timers.begin(), timers.end(), [code](const auto& t) { return t.first == code; });
    if (first != timers.end()) timers.erase(first);
}

bool FakeSystem::get_message(int32_t* code, int32_t* parameter) {
    Message message{MSG_NONE, 0};
    bool got = false;
    // Once the limit is passed, this branch is taken only on the first such call. After that,
    // runaway is set and messages are delivered normally again.
    if (++get_message_calls > get_message_limit && !runaway) {
        runaway = true;
        message = {MSG_END_LOOP, 0};
        got = true;
    } else if (!posted.empty()) {
        // Only the run at the front is merged. In the queue (35,0), (35,0), (36,0), one call
        // returns 35 0 and leaves (36,0).
        message = posted.front();
        // A run of equal pairs behind it goes with it: a backlog of one timer is one message.
        while (!posted.empty() && posted.front() == message)
            posted.pop_front();
        got = true;
    } else if (!script.empty() && due(now, script.front().at)) {
        message = script.front().message;
        script.pop_front();
        got = true;
    }
    if (!got) {
        log("get_message -> none");
        return false;
    }
    log(line("get_message ->", n(message.code), n(message.parameter)));
    *code = message.code;
    *parameter = message.parameter;
    return true;
}

void FakeSystem::wait_message() {
    log("wait_message");
    // The clock moves forward on every wait, even when the wait returns at once.
    now += ticks_per_wait;
    // A posted slide timer ends the wait before the script is looked at, so the clock does not
    // jump to the next scripted input.
    for (const Message& message : posted)
        if (message.code == MSG_SLIDE_TIMER) return;
    if (!script.empty()) {
        // Sleeping until the next input event means the clock reaches its time.
        if (!due(now, script.front().at)) now = script.front().at;
        return;
    }
    // The end-of-loop input is queued at the current time, so the next get_message finds it due.
    ran_dry = true;
    script.push_back({{MSG_END_LOOP, 0}, now});
}

void FakeSystem::post_message(int32_t code, int32_t parameter) {
    log(line("post_message", n(code), n(parameter)));
    posted.push_back({code, parameter});
}

bool FakeSystem::quit_pending() {
    // A posted quit anywhere in the queue counts. From the script, only the front entry counts,
    // and only when it is due.
    for (const Message& message : posted)
        if (message.code == MSG_QUIT) return true;
    return !script.empty() && due(now, script.front().at) && script.front().message.code == MSG_QUIT;
}

bool FakeSystem::input_pending() {
    // Posted tick and slide timers are ignored; any other posted message, or any due scripted
    // input, counts.
    for (const Message& message : posted)
        if (message.code != MSG_TICK_TIMER && message.code != MSG_SLIDE_TIMER) return true;
    return !script.empty() && due(now, script.front().at);
}

// --- Settings, links and the rest.

int32_t FakeSystem::get_user_flag(int number_asked) {
    log(line("get_user_flag", n(number_asked)));
    auto found = user_flags.find(number_asked);
    // A flag that is not set answers 0.
    return found == user_flags.end() ? 0 : found->second;
}

const char* FakeSystem::get_user_string(int number_asked) {
    log(line("get_user_string", n(number_asked)));
    auto found = user_strings.find(number_asked);
    // Returns a pointer into the stored string. It stays valid until that string is changed or
    // removed.
    return found == user_strings.end() ? nullptr : found->second.c_str();
}

void FakeSystem::open_link(const char* address) {
    log(line("open_link", text(address)));
}

bool FakeSystem::put_to_clipboard(const char* value) {
    log(line("put_to_clipboard", text(value)));
    // A null text is stored as "(null)". When clipboard_answer is false, the previous clipboard
    // stays.
    if (clipboard_answer) clipboard = text(value);
    return clipboard_answer;
}

bool FakeSystem::build_search_index(int count_done) {
    log(line("build_search_index", n(count_done)));
    // The callback runs before the answer is returned, so a test can inspect or change the fake
    // during a build.
    if (on_build_search_index) on_build_search_index(count_done);
    return build_index_answer;
}

bool FakeSystem::search(SearchIndex*, char** word, char** article) {
    log("search");
    // When search_chooses is true, word and article get new[] copies that the caller owns. When it
    // is false, neither is written.
    if (!search_chooses) return false;
    *word = copy(search_word);
    *article = copy(search_article);
    return true;
}

void FakeSystem::critical_check(int value) {
    log(line("critical_check", n(value)));
    // Once a zero has been checked, critical_failed stays set; later non-zero values do not clear
    // it.
    if (value == 0) critical_failed = true;
}

void FakeSystem::set_error_message(const char* value) {
    log(line("set_error_message", text(value)));
    error_message = value;
}

void FakeSystem::report(const char* value) {
    log(line("report", text(value)));
    // A null line is stored as "(null)", the same as in the log.
    reports.push_back(value ? value : "(null)");
}

void FakeSystem::reserved() {
    log("reserved");
    // Logs the call and records it as misuse.
    misuse("reserved is never called");
}
