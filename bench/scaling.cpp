// Loading time against input size: every loader of magazine data is timed on an input
// of n items and on one of 8n, side by side, and their ratio printed. A loader linear in
// its input gives about 8 (n log n a little more); a quadratic one gives 64. Exits
// non-zero when any ratio passes 10.
//
//   bench_scaling [n [loader]]
//
// n: items in the smaller input, 50000 by default (below that the larger input is the
// first to leave the processor's caches, which alone adds 2 or 3 to a ratio); loader:
// only the loaders whose name holds this text. Times are processor time of this process,
// so other work on a shared machine counts little.
#include "Article.h"
#include "File.h"
#include "Image.h"
#include "MagazineConfig.h"
#include "MagazineFixture.h"
#include "PictureMembers.h"
#include "PictureWriter.h"
#include "QuietSystem.h"
#include "SearchHits.h"
#include "Token.h"
#include "containr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <string>
#include <time.h>

namespace {

constexpr double LIMIT = 10.0;

// The process's processor time: other work on a shared machine does not count.
double cpu_seconds() {
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
constexpr int RUNS = 5;

// Names that sort in the order they are made, as an archiver or an editor lists them:
// the worst order for a name tree built by plain insertion.
std::string name(const char* prefix, size_t i) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%08zu", prefix, i);
    return text;
}

const std::string& tiny_bmp() {
    static const std::string bytes = solid_bmp(2, 2, 0x336699);
    return bytes;
}

// The configuration read by load_configuration from a magazine holding it and a picture.
double time_configuration(const std::string& config) {
    MagazineFixture magazine(Members{{"config.txt", config}, {"a.bmp", tiny_bmp()}});
    double start = cpu_seconds();
    bool loaded = magazine.load();
    double took = cpu_seconds() - start;
    if (!loaded) std::fprintf(stderr, "bench_scaling: the configuration did not load\n");
    return took;
}

// Set when an article was refused (too large for the reader, or broken), which makes the
// run fail.
bool not_laid_out = false;

// An article laid out from its member, in a magazine with one scheme and theme.
double time_article(const std::string& body) {
    const std::string config = "<theme name=t image=a.bmp><page x=0 y=0 height=400></theme>"
                               "<scheme name=s><page width=500><background id=1 theme=t></scheme>";
    MagazineFixture magazine(
        Members{{"config.txt", config}, {"a.bmp", tiny_bmp()}, {"art.txt", "<article scheme=s>" + body}});
    if (!magazine.load()) std::fprintf(stderr, "bench_scaling: the magazine did not load\n");
    File* member = the_container.find_member("art.txt");
    double start = cpu_seconds();
    Article* article = member ? member->get_article() : nullptr;
    double took = cpu_seconds() - start;
    if (!article) {
        // A refused article takes no time at all: its ratio would say nothing.
        std::fprintf(stderr, "bench_scaling: the article was not laid out\n");
        not_laid_out = true;
    }
    return took;
}

// Text widths as the front end measures them: the advances of the bytes added one by one
// (here every byte 7 pixels).
class WidthSystem : public QuietSystem {
public:
    int32_t get_text_width(const char* text, FontHandle) override {
        int32_t width = 0;
        for (const char* p = text; *p; ++p)
            width += 7;
        return width;
    }
};

struct Loader {
    const char* name;
    // The input of n items, timed once.
    std::function<double(size_t)> run;
    // Runs on n / share items: 8n items of the wordier articles would pass the size the
    // reader lays out at most (with the default n).
    size_t share = 1;
};

const Loader loaders[] = {
    {"ANI frame list",
     [](size_t n) {
         std::string list;
         for (size_t i = 0; i < n; ++i)
             list += "1-3 a.bmp\r\n";
         FakeSystem fake;
         PictureMembers members(fake);
         members.add("a.bmp", tiny_bmp());
         File* ani = members.add("c.ani", list);
         double start = cpu_seconds();
         Image* image = ani->get_image();
         double took = cpu_seconds() - start;
         Image::release(image);
         return took;
     }},
    {"member walk",
     [](size_t n) {
         Members members{{"config.txt", ""}};
         for (size_t i = 0; i < n; ++i)
             members.push_back({name("m", i) + ".txt", "x"});
         MagazineFixture magazine(members);
         double start = cpu_seconds();
         bool opened = the_container.open();
         double took = cpu_seconds() - start;
         if (!opened) std::fprintf(stderr, "bench_scaling: the data file did not open\n");
         return took;
     }},
    {"font styles",
     [](size_t n) {
         std::string config;
         for (size_t i = 0; i < n; ++i)
             config += "<fontstyle name=" + name("f", i) + " inherit=" + name("f", i / 2) + " size=12 b>\n";
         return time_configuration(config);
     }},
    {"hot spots",
     [](size_t n) {
         std::string config;
         for (size_t i = 0; i < n; ++i)
             config += "<hotspot cursor=a.bmp x=" + std::to_string(i % 100) + " y=3>\n";
         return time_configuration(config);
     }},
    {"image lists",
     [](size_t n) {
         std::string config;
         for (size_t i = 0; i < n; ++i)
             config +=
                 "<imagelist name=" + name("l", i) + " song=2><image file=a.bmp time=100></imagelist>\n";
         return time_configuration(config);
     }},
    {"slides of one list",
     [](size_t n) {
         std::string config = "<imagelist name=show>\n";
         for (size_t i = 0; i < n; ++i)
             config += "<image file=" + name("s", i) + ".jpg time=100>\n";
         return time_configuration(config + "</imagelist>");
     }},
    {"themes",
     [](size_t n) {
         std::string config;
         for (size_t i = 0; i < n; ++i)
             config += "<theme name=" + name("t", i) + " inherit=" + name("t", i / 2) +
                       " image=a.bmp><button x=1 y=2 width=3 height=4 normal=a.bmp command=back>"
                       "<pal index=3 color=#102030><pal color=#405060></theme>\n";
         return time_configuration(config);
     }},
    {"buttons of one theme",
     [](size_t n) {
         std::string config = "<theme name=t image=a.bmp>\n";
         for (size_t i = 0; i < n; ++i)
             config +=
                 "<button x=1 y=2 width=3 height=4 normal=a.bmp command=back desc=" + name("b", i) + ">\n";
         return time_configuration(config + "</theme>");
     }},
    {"themes inheriting buttons",
     [](size_t n) {
         // One theme with many buttons and many themes that copy it: the copies may not
         // multiply the input.
         std::string config = "<theme name=base image=a.bmp>\n";
         for (size_t i = 0; i < n / 2; ++i)
             config += "<button x=1 y=2 width=3 height=4 normal=a.bmp command=back>\n";
         config += "</theme>\n";
         for (size_t i = 0; i < n / 2; ++i)
             config += "<theme name=" + name("t", i) + " inherit=base></theme>\n";
         return time_configuration(config);
     }},
    {"schemes",
     [](size_t n) {
         std::string config;
         for (size_t i = 0; i < n; ++i)
             config += "<scheme name=" + name("s", i) + " inherit=" + name("s", i / 2) +
                       "><song id=2 file=a.mod loop><background id=1 theme=t></scheme>\n";
         return time_configuration(config);
     }},
    {"formatter tags",
     [](size_t n) {
         std::string body;
         for (size_t i = 0; i < n; ++i)
             body += i % 50 == 0 ? "<p align=j>" : "<b>w</b> <font color=#102030>m</font> ";
         return time_article(body);
     },
     2},
    {"lines of two cells side by side",
     [](size_t n) {
         // The second cell's lines lie beside the first one's, above their bottoms.
         std::string cell;
         for (size_t i = 0; i < n / 2; ++i)
             cell += "a<br>";
         return time_article("<table><row><cell width=100>" + cell + "<cell width=100>" + cell + "</table>");
     }},
    {"tokens of one link",
     [](size_t n) {
         std::string body = "<link target=art.txt>";
         for (size_t i = 0; i < n; ++i)
             body += "word ";
         return time_article(body + "</link>");
     }},
    {"search hits in one word",
     [](size_t n) {
         // The formatter keeps a blank-free run as one word while the index splits it at
         // the hyphens: "a-a-a-..." searched for "a" holds a hit every other byte.
         std::string word;
         for (size_t i = 0; i < n; ++i)
             word += i ? "-a" : "a";
         WidthSystem widths;
         System* before = the_system;
         the_system = &widths;
         SkipTable table;
         make_skip_table(&table, "a");
         double start = cpu_seconds();
         Token* hits = find_highlights(table, word.data(), static_cast<int32_t>(word.size()), 0, 0, 10,
                                       0xFF0000, nullptr);
         double took = cpu_seconds() - start;
         delete hits;
         the_system = before;
         return took;
     }},
    {"links",
     [](size_t n) {
         std::string body;
         for (size_t i = 0; i < n; ++i)
             body += "<link target=art.txt>word</link> ";
         return time_article(body);
     },
     2},
};

// The best time of each size, the sizes taken in turns so that a change in the load of
// the machine meets both alike.
void best_of(const Loader& loader, size_t n, double* small, double* large) {
    *small = *large = 1e30;
    for (int run = 0; run < RUNS; ++run) {
        double took = loader.run(n);
        if (took < *small) *small = took;
        took = loader.run(8 * n);
        if (took < *large) *large = took;
    }
}

} // namespace

int main(int argc, char** argv) {
    // Freed memory stays with the process, so that the best of several runs measures the
    // loader and not the kernel handing out fresh pages to a larger input.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 64 << 20);
    size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50000;
    if (n < 8) n = 8;
    std::printf("%-28s %12s %12s %8s\n", "loader", "n", "8n", "ratio");
    bool all_within = true;
    for (const Loader& loader : loaders) {
        if (argc > 2 && !std::strstr(loader.name, argv[2])) continue;
        double small = 0;
        double large = 0;
        best_of(loader, n / loader.share, &small, &large);
        double ratio = large / (small > 1e-9 ? small : 1e-9);
        bool within = ratio <= LIMIT;
        all_within = all_within && within;
        std::printf("%-28s %10.1fms %10.1fms %8.1f%s\n", loader.name, small * 1e3, large * 1e3, ratio,
                    within ? "" : "  (more than 10)");
        std::fflush(stdout);
    }
    std::printf("n = %zu (half of it for the wordier articles); linear is 8, at most %.0f allowed\n", n,
                LIMIT);
    if (not_laid_out) std::printf("an article was not laid out: its times say nothing\n");
    return all_within && !not_laid_out ? 0 : 1;
}
