// A page laid out again as its pictures' heads arrive: a long article (300 KB and 3 MB of
// text) with thirty JPEGs spread through it, each with its frame header behind megabytes
// of metadata, opened as a key opens it and then left to the main loop's slices until every
// head is in. Printed for each:
//  - the layout work of the whole arrival (the first layout included), as the words it
//    measured, against the control of one layout of the same article with cheap heads, and
//    how many layouts were begun (the article's first word measured);
//  - how long an input (Escape) waits for the slice it arrives in to end, for inputs
//    arriving every 150 ms of the arrival, against the same heads in a short article (19 KB).
// The arrival may cost at most WORK_BOUND layouts; the program exits with 1 when it costs
// more.
//
// The System is the recording fake with the real clock; only the inputs are made up.
// Run by hand: build/<x>/bench/bench_relayout [megabytes of metadata a head, default 20]
#include "Article.h"
#include "Controller.h"
#include "DecodeSlice.h"
#include "FakeSystem.h"
#include "History.h"
#include "MagazineConfig.h"
#include "PictureWriter.h"
#include "RarWriter.h"
#include "containr.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const double WORK_BOUND = 3.0;
const int PICTURES = 30;
const char FIRST_WORD[] = "Firstword";
// A key pressed about seven times a second. Much more often, a head being unpacked for
// longer than the gap between two keys starts again after each and never arrives.
const uint32_t INPUT_EVERY_MS = 150;
double short_wait_mean = 0;

using Clock = std::chrono::steady_clock;

// The fake with the real clock, words measured without a record, and an input that waits
// from a given moment on.
class BenchSystem : public FakeSystem {
public:
    Clock::time_point start = Clock::now();
    uint64_t words = 0;
    uint64_t first_words = 0;
    bool input_armed = false;
    Clock::time_point input_at;

    uint32_t get_ticks() override {
        return static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    }
    int32_t get_text_width(const char* text, FontHandle) override {
        ++words;
        if (text && std::strcmp(text, FIRST_WORD) == 0) ++first_words;
        return text ? static_cast<int32_t>(std::strlen(text)) * char_width : 0;
    }
    bool input_pending() override { return input_armed && Clock::now() >= input_at; }
};

// The article's text: FIRST_WORD, then ordinary prose of about `bytes`, with the pictures
// spread evenly through it, one to a line.
std::string article_text(size_t bytes) {
    std::string text = "<article scheme=s window=Main>";
    text += FIRST_WORD;
    text += " ";
    const char* const words[] = {"the ",      "reader ", "lays ", "out ",
                                 "magazine ", "pages, ", "and ",  "words "};
    const size_t per_picture = bytes / (PICTURES + 1);
    size_t word = 0;
    for (int picture = 0; picture <= PICTURES; ++picture) {
        const size_t until = text.size() + per_picture;
        while (text.size() < until) {
            text += words[word++ % 8];
            if (word % 60 == 0) text += "<p>";
        }
        if (picture < PICTURES) text += "<br><img file=p" + std::to_string(picture) + ".jpg><br>";
    }
    return text;
}

// The data file, packed as the packing tool packs a magazine: each picture's metadata is
// unpacked to reach its head.
std::string magazine(size_t text_bytes, size_t metadata) {
    const std::string picture = jpeg_behind_metadata(make_jpeg(64, 48, 3, gradient_rgb(64, 48)), metadata);
    std::vector<std::pair<std::string, std::string>> files{
        {"config.txt", "<parameters width=640 height=480 main=main.txt>"
                       "<theme name=day image=day.jpg><page x=0 y=0 height=460>"
                       "<scroll x=620 y=0 width=20 height=460></theme>"
                       "<scheme name=s><background theme=day><page width=600></scheme>"},
        {"day.jpg", make_jpeg(16, 16, 3, gradient_rgb(16, 16))},
        {"main.txt", article_text(text_bytes)}};
    for (int i = 0; i < PICTURES; ++i)
        files.push_back({"p" + std::to_string(i) + ".jpg", picture});
    const std::string data = pack_with_tool(files, false);
    if (data.empty()) {
        std::fprintf(stderr, "bench_relayout: the packing tool failed\n");
        std::exit(2);
    }
    return data;
}

struct Figures {
    double layouts_work = 0; // words measured over those of one layout
    uint64_t layouts_begun = 0;
    uint64_t slices = 0;
    double arrival_ms = 0;
    double wait_mean_ms = 0;
    double wait_max_ms = 0;
    uint64_t inputs = 0;
};

// One run in a process of its own, so that every run starts from a program's globals.
template <typename Run>
Figures in_child(Run run) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) std::exit(2);
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        const Figures figures = run();
        if (write(pipe_ends[1], &figures, sizeof figures) != sizeof figures) _exit(2);
        _exit(0);
    }
    close(pipe_ends[1]);
    Figures figures;
    if (read(pipe_ends[0], &figures, sizeof figures) != sizeof figures) {
        std::fprintf(stderr, "bench_relayout: a run failed\n");
        std::exit(2);
    }
    close(pipe_ends[0]);
    waitpid(child, nullptr, 0);
    return figures;
}

bool open_magazine(BenchSystem& system, const std::string& data) {
    system.add_file("magazine.dat", data);
    the_system = &system;
    return the_container.open() && load_configuration(&the_parameters) && system.init_display(640, 480);
}

// The words one layout of the article measures, with no slice running (every head read).
uint64_t one_layout(const std::string& data) {
    BenchSystem system;
    if (!open_magazine(system, data)) std::exit(2);
    File* member = the_container.find_member("main.txt");
    system.words = 0;
    if (!member || !member->get_article()) std::exit(2);
    return system.words;
}

// Opens the article as a key does and leaves the arrival to the loop's slices; with
// inputs, one waits from every INPUT_EVERY_MS of the arrival on, and how long it waited
// for its slice to end is taken.
Figures arrival(const std::string& data, uint64_t layout_words, bool inputs) {
    BenchSystem system;
    if (!open_magazine(system, data)) std::exit(2);
    Figures figures;
    system.words = 0;
    const Clock::time_point began = Clock::now();
    DecodeSlice_begin(&decode_slice, FIRST_SLICE_MS);
    if (!the_history.open("main.txt")) std::exit(2);
    DecodeSlice_end(&decode_slice);
    Controller controller;
    std::vector<double> waits;
    Clock::time_point next_input = Clock::now() + std::chrono::milliseconds(INPUT_EVERY_MS);
    while (current_article->heads_deferred && Clock::now() - began < std::chrono::seconds(120)) {
        system.input_armed = inputs;
        system.input_at = next_input;
        controller.decode_slice_in_background();
        ++figures.slices;
        const Clock::time_point ended = Clock::now();
        if (inputs && ended >= next_input) {
            // Answered now: the input waited from its arrival to here.
            waits.push_back(std::chrono::duration<double, std::milli>(ended - next_input).count());
            next_input = ended + std::chrono::milliseconds(INPUT_EVERY_MS);
        }
    }
    figures.arrival_ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
    figures.layouts_work = double(system.words) / double(layout_words);
    figures.layouts_begun = system.first_words;
    figures.inputs = waits.size();
    if (!waits.empty()) {
        double sum = 0;
        for (double wait : waits)
            sum += wait;
        figures.wait_mean_ms = sum / waits.size();
        figures.wait_max_ms = *std::max_element(waits.begin(), waits.end());
    }
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const size_t metadata = (argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20) << 20;
    std::printf("%d pictures, each head behind %zu MB of metadata (packed)\n", PICTURES, metadata >> 20);
    bool within = true;
    const size_t short_text = 19u << 10;
    {
        const std::string cheap = magazine(short_text, 0);
        const std::string far = magazine(short_text, metadata);
        const uint64_t words = in_child([&] { return Figures{double(one_layout(cheap))}; }).layouts_work;
        const Figures control = in_child([&] { return arrival(far, words, true); });
        std::printf(
            "control: the same heads in a 19 KB article: arrival %.0f ms in %llu slices, %llu layouts "
            "begun, input waits mean %.1f ms, max %.1f ms (%llu inputs)\n",
            control.arrival_ms, static_cast<unsigned long long>(control.slices),
            static_cast<unsigned long long>(control.layouts_begun), control.wait_mean_ms, control.wait_max_ms,
            static_cast<unsigned long long>(control.inputs));
        short_wait_mean = control.wait_mean_ms;
    }
    for (const size_t text : {size_t(300) << 10, size_t(3) << 20}) {
        const std::string cheap = magazine(text, 0);
        const std::string far = magazine(text, metadata);
        const uint64_t words = in_child([&] { return Figures{double(one_layout(cheap))}; }).layouts_work;
        const Figures quiet = in_child([&] { return arrival(far, words, false); });
        const Figures busy = in_child([&] { return arrival(far, words, true); });
        std::printf("%zu KB article: one layout (cheap heads) measures %llu words\n", text >> 10,
                    static_cast<unsigned long long>(words));
        std::printf("  arrival without input: %.0f ms in %llu slices, %llu layouts begun, work %.2f layouts "
                    "(bound %.1f)\n",
                    quiet.arrival_ms, static_cast<unsigned long long>(quiet.slices),
                    static_cast<unsigned long long>(quiet.layouts_begun), quiet.layouts_work, WORK_BOUND);
        std::printf("  arrival with an input every %u ms: %.0f ms, %llu layouts begun, work %.2f layouts; "
                    "input waits mean %.1f ms, max %.1f ms (%llu inputs), %.2f times the short article's "
                    "mean\n",
                    INPUT_EVERY_MS, busy.arrival_ms, static_cast<unsigned long long>(busy.layouts_begun),
                    busy.layouts_work, busy.wait_mean_ms, busy.wait_max_ms,
                    static_cast<unsigned long long>(busy.inputs),
                    short_wait_mean > 0 ? busy.wait_mean_ms / short_wait_mean : 0.0);
        if (quiet.layouts_work > WORK_BOUND || busy.layouts_work > WORK_BOUND) within = false;
    }
    return within ? 0 : 1;
}
