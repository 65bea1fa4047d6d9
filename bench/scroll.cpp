// Scrolling and opening on the real SDLSystem (SDL's dummy video driver, the DejaVu
// faces of fonts-dejavu), on a magazine made here in a fresh folder.
//
// 1. A smooth-scroll frame (the page repainted, the scroll bar told, one flip) on a
//    text-dense page at 800 x 600 and 1024 x 768, beside a full repaint of the same page
//    (Article::redraw and flip (0, 0, 0)): a frame may cost at most 1.15 times a full
//    repaint, and a frame of a 20,000-line article at most 1.1 times one of a 50-line
//    article. Also the frames that a real 200 ms smooth scroll shows.
// 2. A smooth-scroll frame of a page showing a 1024 x 768 JPEG drawn 600 x 400 (an `img`
//    with width and height), beside the same page with a 600 x 400 JPEG drawn as it is: the
//    scaled picture may cost at most 1.5 times, since a repaint only blends the average
//    kept from the first.
//    And a page showing one 2048 x 1536 JPEG at 600 x 450 with a 120 x 90 thumbnail of it
//    beside it, seven times down the article (as a gallery does), beside the same page with
//    two different JPEGs at those sizes: showing one picture at two sizes may cost at most
//    1.5 times, since both sizes are kept.
// 3. Opening a 200 KB article (three newspaper columns, bold subheads, inline pictures)
//    with the real fonts, beside the same opening with the fixed metrics of
//    bench_formatter (every character 7 pixels wide, ascent 11, descent 3) on the same
//    System: the real fonts may cost at most 2 times.
//
// The program exits with 1 when a bound is missed. Run by hand: build/<x>/bench/bench_scroll
#include "Article.h"
#include "File.h"
#include "LinuxPlatform.h"
#include "MagazineConfig.h"
#include "PictureWriter.h"
#include "RarWriter.h"
#include "SDL_System.h"
#include "containr.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const double FRAME_BOUND = 1.15;       // a frame against a full repaint
const double LONG_ARTICLE_BOUND = 1.1; // a 20,000-line article's frame against a 50-line one's
const double FONT_BOUND = 2.0;         // real fonts against fixed metrics
const double SCALED_BOUND = 1.5;       // a page with a scaled picture against one with it unscaled
const double TWO_SIZES_BOUND = 1.5;    // one picture at two sizes against two pictures at them
const int FRAME_REPETITIONS = 200;
const int OPEN_REPETITIONS = 5;
const char* const FONT_FOLDER = "/usr/share/fonts/truetype/dejavu/";

struct Size {
    int width;
    int height;
};
const Size SIZES[] = {{800, 600}, {1024, 768}};

// The SDLSystem, answering the formatter's fixed metrics while `fixed` is set.
class BenchSystem : public SDLSystem {
public:
    bool fixed = false;
    using SDLSystem::SDLSystem;
    FontHandle create_font(const char* face, int height, int style, int charset, int* ascent,
                           int* descent) override {
        if (!fixed) return SDLSystem::create_font(face, height, style, charset, ascent, descent);
        *ascent = 11;
        *descent = 3;
        return this;
    }
    int32_t get_text_width(const char* text, FontHandle font) override {
        if (!fixed) return SDLSystem::get_text_width(text, font);
        return static_cast<int32_t>(std::strlen(text)) * 7;
    }
};

const char* const WORDS[] = {"the",      "magazine", "reader",    "lays",    "out",     "every",
                             "article",  "in",       "lines",     "of",      "words",   "and",
                             "pictures", "with",     "links",     "between", "its",     "pages",
                             "column",   "flows",    "justified", "text",    "harbour", "evening"};

// Paragraphs of words until the text has about `bytes` bytes; every `subhead`-th paragraph
// is a bold subhead and every `picture`-th one starts with an inline picture (0: none).
std::string words(size_t bytes, int subhead, int picture) {
    std::string text;
    uint32_t state = 12345;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    const size_t count = sizeof WORDS / sizeof WORDS[0];
    for (int paragraph = 1; text.size() < bytes; paragraph++) {
        if (subhead && paragraph % subhead == 0) {
            text += "<p><b>";
            for (int w = 0; w < 4; w++)
                text += std::string(WORDS[next() % count]) + (w < 3 ? " " : "");
            text += "</b>\n";
            continue;
        }
        text += "<p align=j>";
        if (picture && paragraph % picture == 0)
            text += "<img file=pic" + std::to_string(next() % 3) + ".bmp align=left right=4>";
        int length = 40 + static_cast<int>(next() % 80);
        for (int w = 0; w < length; w++) {
            text += WORDS[next() % count];
            text += ' ';
        }
        text += '\n';
    }
    return text;
}

std::string config() {
    std::string text = "<parameters width=1024 height=768 main=news.txt>\n"
                       "<fontstyle name=body face=\"dejavu serif\" size=12 color=1e2433>\n";
    for (const Size& size : SIZES) {
        const std::string w = std::to_string(size.width);
        const std::string h = std::to_string(size.height);
        text += "<theme name=t" + w + " image=bg" + w +
                ".bmp><page x=20 y=30 height=" + std::to_string(size.height - 60) +
                "><scroll x=" + std::to_string(size.width - 24) +
                " y=30 width=10 height=" + std::to_string(size.height - 60) + " thumb=3a5a8c vertical>" +
                "<status x=0 y=" + std::to_string(size.height - 24) + " width=" + w + " height=20></theme>\n";
        text += "<scheme name=s" + w + "><font style=body><page width=" + std::to_string(size.width - 60) +
                "><scroll line=16 page=16 speed=200><background theme=t" + w + "></scheme>\n";
        (void)h;
    }
    text += "<scheme name=news inherit=s1024><page width=964 columns=3 colspacing=20></scheme>\n";
    return text;
}

// A line of the body face takes about this many bytes of text at a page width.
size_t bytes_for_lines(size_t lines, int width) {
    return lines * 105 * static_cast<size_t>(width - 60) / 740;
}

std::string magazine() {
    RarWriter writer;
    writer.stored("config.txt", config());
    for (const Size& size : SIZES) {
        const std::string w = std::to_string(size.width);
        writer.stored("bg" + w + ".bmp", solid_bmp(size.width, size.height, 0xf2ead6));
        writer.stored("short" + w + ".txt",
                      "<article scheme=s" + w + ">" + words(bytes_for_lines(50, size.width), 0, 0));
        writer.stored("long" + w + ".txt",
                      "<article scheme=s" + w + ">" + words(bytes_for_lines(20000, size.width), 0, 0));
    }
    for (int i = 0; i < 3; i++)
        writer.stored("pic" + std::to_string(i) + ".bmp", solid_bmp(120 + 20 * i, 90, 0x336699 + i));
    writer.stored("news.txt", "<article scheme=news>" + words(200 * 1024, 9, 5));
    // The picture in the middle of its page, where show_middle puts the view's top: its
    // lower half is in view.
    writer.stored("photo.jpg", make_jpeg(1024, 768, 3, gradient_rgb(1024, 768), 90));
    writer.stored("photo600.jpg", make_jpeg(600, 400, 3, gradient_rgb(600, 400), 90));
    const std::string around = words(bytes_for_lines(30, 800), 0, 0);
    writer.stored("scaled.txt", "<article scheme=s800>" + around +
                                    "<p><img file=photo.jpg width=600 height=400>\n" + around);
    writer.stored("unscaled.txt", "<article scheme=s800>" + around + "<p><img file=photo600.jpg>\n" + around);
    writer.stored("large.jpg", make_jpeg(2048, 1536, 3, gradient_rgb(2048, 1536), 90));
    writer.stored("large2.jpg", make_jpeg(2048, 1536, 3, gradient_rgb(2048, 1536), 85));
    const std::string gap = words(bytes_for_lines(8, 800), 0, 0);
    std::string twoSizes = "<article scheme=s800>", twoPictures = "<article scheme=s800>";
    for (int i = 0; i < 7; i++) {
        twoSizes +=
            gap + "<p><img file=large.jpg width=600 height=450><img file=large.jpg width=120 height=90>\n";
        twoPictures +=
            gap + "<p><img file=large.jpg width=600 height=450><img file=large2.jpg width=120 height=90>\n";
    }
    writer.stored("twosizes.txt", twoSizes + gap);
    writer.stored("twopictures.txt", twoPictures + gap);
    writer.end();
    return writer.bytes;
}

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

Article* open_article(const char* name) {
    File* member = the_container.find_member(name);
    return member ? member->get_article() : nullptr;
}

void close_article(const char* name) {
    // The article's destructor clears the member's cached mark, so the next open lays it out anew.
    File* member = the_container.find_member(name);
    if (member && member->cached) delete member->article;
}

struct FrameFigures {
    uint32_t lines = 0;
    std::vector<double> frames;
    std::vector<double> repaints;
    int frames_per_scroll = 0;
};

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Shows the article scrolled to the middle of its text (or as far as it goes).
Article* show_middle(BenchSystem& system, const char* name) {
    Article* article = open_article(name);
    if (!article) return nullptr;
    current_article = article;
    article->activate();
    system.flip(0, 0, 0);
    article->scroll_to(static_cast<int32_t>(article->document_height / 2), false);
    article->needs_flip = false;
    return article;
}

// One frame of a smooth scroll that has just begun and stays where the view is: the page
// repainted, the scroll bar told, one flip.
void smooth_frame(BenchSystem& system, Article* article) {
    current_article = article;
    article->smoothing = true;
    article->smooth_duration = 1 << 30;
    article->smooth_from_y = article->smooth_to_y = article->scroll_y;
    article->smooth_first_line = article->first_line;
    article->smooth_first_column = article->first_column;
    article->smooth_start = system.get_ticks() - 1;
    article->smooth_scroll_step();
    article->smoothing = false;
}

void full_repaint(BenchSystem& system, Article* article) {
    current_article = article;
    article->redraw();
    system.flip(0, 0, 0);
    article->needs_flip = false;
}

double time_ms(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return ms_since(start);
}

// A real smooth page scroll of 200 ms from the top, frame by frame.
int frames_of_a_scroll(Article* article) {
    current_article = article;
    article->scroll_to(0, false);
    article->needs_flip = false;
    the_parameters.effects = 1;
    article->smooth_duration = 200;
    article->scroll_command(SCROLL_PAGE_DOWN);
    int frames = 0;
    while (article->smooth_scroll_step())
        frames++;
    return frames;
}

// The short and the long article side by side, their frames and repaints interleaved so
// that the machine's other work weighs on all four alike.
bool measure_frames(BenchSystem& system, const std::string names[2], FrameFigures figures[2]) {
    Article* articles[2] = {};
    for (int i = 0; i < 2; i++) {
        articles[i] = show_middle(system, names[i].c_str());
        if (!articles[i]) return false;
        figures[i].lines = articles[i]->line_count;
    }
    for (int r = 0; r < FRAME_REPETITIONS; r++) {
        for (int i = 0; i < 2; i++) {
            figures[i].frames.push_back(time_ms([&] { smooth_frame(system, articles[i]); }));
            figures[i].repaints.push_back(time_ms([&] { full_repaint(system, articles[i]); }));
        }
    }
    for (int i = 0; i < 2; i++)
        figures[i].frames_per_scroll = frames_of_a_scroll(articles[i]);
    current_article = nullptr;
    for (int i = 0; i < 2; i++)
        close_article(names[i].c_str());
    return true;
}

// Two articles of pictures side by side on the display as it is: the second's frame against
// the first's.
struct PagePair {
    const char* title;
    const char* names[2];
    const char* labels[2];
    const char* ratio;
    double bound;
};

// Prints the frames of both and their ratio: 0 when it is within the bound, 1 when it is
// not, 2 when an article does not open.
int compare_pages(BenchSystem& system, const PagePair& pair) {
    FrameFigures figures[2];
    const std::string names[2] = {pair.names[0], pair.names[1]};
    if (!measure_frames(system, names, figures)) {
        std::fprintf(stderr, "bench_scroll: %s or %s does not open\n", pair.names[0], pair.names[1]);
        return 2;
    }
    std::printf("%-56s %8s %14s\n", pair.title, "frame ms", "frames/200ms");
    double frame[2];
    for (int i = 0; i < 2; i++) {
        frame[i] = median(figures[i].frames);
        std::printf("  %-54s %8.3f %14d\n", pair.labels[i], frame[i], figures[i].frames_per_scroll);
    }
    const double ratio = frame[1] / frame[0];
    std::printf("  %s: %.2f (at most %.2f)\n\n", pair.ratio, ratio, pair.bound);
    return ratio > pair.bound ? 1 : 0;
}

double measure_open(BenchSystem& system, bool fixed, uint32_t* lines, double* first) {
    system.fixed = fixed;
    std::vector<double> times;
    for (int i = 0; i < OPEN_REPETITIONS; i++) {
        auto start = std::chrono::steady_clock::now();
        Article* article = open_article("news.txt");
        times.push_back(ms_since(start));
        *lines = article ? article->line_count : 0;
        close_article("news.txt");
    }
    system.fixed = false;
    *first = times.front();
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

} // namespace

int main() {
    if (!fs::is_directory(FONT_FOLDER)) {
        std::fprintf(stderr, "bench_scroll: the DejaVu faces (fonts-dejavu) are not in %s\n", FONT_FOLDER);
        return 2;
    }
    // A fresh home and working folder, never the real ones.
    std::string pattern = (fs::temp_directory_path() / "lumivane-bench-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) return 2;
    const fs::path root = buffer.data();
    fs::create_directories(root / "home");
    fs::create_directories(root / "work");
    write_file(root / "home" / ".lumivane2",
               std::string("showConfig=false\nfullscreen=false\neffects=true\nverbose=false\n"
                           "music=false\nsoundEffects=false\nmixingFrequency=44100\n"
                           "mixOptions=44100;22050;11025\nexternalLink=\nfontPaths=") +
                   FONT_FOLDER + "\n");
    write_file(root / "work" / "bench.dat", magazine());
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    fs::current_path(root / "work");

    char program[] = "bench_scroll";
    char* argv[] = {program, nullptr};
    BenchSystem* system = new BenchSystem(new LinuxPlatform, 1, argv);
    the_system = system;
    if (!system->is_ready() || !the_container.open() || !load_configuration(&the_parameters)) {
        std::fprintf(stderr, "bench_scroll: the magazine does not open\n");
        return 2;
    }

    bool within = true;
    std::printf("%-10s %7s %10s %11s %7s %12s\n", "page", "lines", "frame ms", "repaint ms", "ratio",
                "frames/200ms");
    for (const Size& size : SIZES) {
        the_parameters.width = static_cast<uint32_t>(size.width);
        the_parameters.height = static_cast<uint32_t>(size.height);
        if (!system->init_display(size.width, size.height)) return 2;
        const std::string w = std::to_string(size.width);
        FrameFigures figures[2];
        const std::string names[2] = {"short" + w + ".txt", "long" + w + ".txt"};
        if (!measure_frames(*system, names, figures)) {
            std::fprintf(stderr, "bench_scroll: the articles do not open\n");
            return 2;
        }
        double frame[2];
        for (int i = 0; i < 2; i++) {
            frame[i] = median(figures[i].frames);
            const double repaint = median(figures[i].repaints);
            std::printf("%4dx%-5d %7u %10.3f %11.3f %7.2f %12d\n", size.width, size.height, figures[i].lines,
                        frame[i], repaint, frame[i] / repaint, figures[i].frames_per_scroll);
            if (frame[i] / repaint > FRAME_BOUND) within = false;
        }
        const double long_ratio = frame[1] / frame[0];
        std::printf("%4dx%-5d frame of %u lines / frame of %u lines: %.2f (at most %.2f)\n", size.width,
                    size.height, figures[1].lines, figures[0].lines, long_ratio, LONG_ARTICLE_BOUND);
        if (long_ratio > LONG_ARTICLE_BOUND) within = false;
    }
    std::printf("frame / full repaint: at most %.2f\n\n", FRAME_BOUND);

    {
        the_parameters.width = 800;
        the_parameters.height = 600;
        if (!system->init_display(800, 600)) return 2;
        const PagePair pairs[] = {
            {"800x600 page with a picture",
             {"unscaled.txt", "scaled.txt"},
             {"600x400 JPEG as it is", "1024x768 JPEG drawn 600x400"},
             "scaled / unscaled",
             SCALED_BOUND},
            {"800x600 page with 2048x1536 JPEGs at 600x450 and 120x90",
             {"twopictures.txt", "twosizes.txt"},
             {"two pictures", "one picture at both sizes"},
             "one / two",
             TWO_SIZES_BOUND},
        };
        for (const PagePair& pair : pairs) {
            const int result = compare_pages(*system, pair);
            if (result == 2) return 2;
            if (result == 1) within = false;
        }
    }

    uint32_t real_lines = 0, fixed_lines = 0;
    double real_first = 0, fixed_first = 0;
    const double real = measure_open(*system, false, &real_lines, &real_first);
    const double fixed = measure_open(*system, true, &fixed_lines, &fixed_first);
    std::printf("open a 200 KB article in three columns  %8s %8s %12s\n", "lines", "ms", "first ms");
    std::printf("  real fonts (DejaVu Serif 12)          %8u %8.2f %12.2f\n", real_lines, real, real_first);
    std::printf("  fixed metrics (bench_formatter's)     %8u %8.2f %12.2f\n", fixed_lines, fixed,
                fixed_first);
    std::printf("  real / fixed: %.2f (at most %.2f)\n", real / fixed, FONT_BOUND);
    if (real / fixed > FONT_BOUND) within = false;

    the_container.close();
    destroy_registries(&the_parameters);
    the_system = nullptr;
    delete system;
    std::error_code ignored;
    fs::current_path(root.parent_path(), ignored);
    fs::remove_all(root, ignored);
    return within ? 0 : 1;
}
