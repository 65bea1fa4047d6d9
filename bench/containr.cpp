// Member-load throughput against `unrar t`: a 20 MB text member packed by `rar -ma29 -m3`
// is loaded through the container (read, unpack, CRC) and tested by unrar, side by side,
// each the best of several runs. Prints both in MB/s and their ratio; exits non-zero
// when the load reaches less than 0.9 of unrar's throughput.
//
//   bench_containr [runs]
#include "containr.h"
#include "FakeSystem.h"
#include "File.h"
#include "System.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr size_t TEXT_SIZE = 20u << 20;
constexpr double REQUIRED_RATIO = 0.9;

// Text with the statistics of prose: words drawn from a small vocabulary by a fixed
// generator, in sentences and paragraphs, so that -m3 packs it about as it packs articles.
std::string article_text() {
    static const char* const words[] = {
        "the",     "magazine", "reader",  "of",     "and",    "a",      "page",     "with",      "music",
        "picture", "issue",    "article", "in",     "to",     "is",     "was",      "for",       "on",
        "that",    "by",       "screen",  "theme",  "song",   "editor", "column",   "letters",   "news",
        "review",  "demo",     "party",   "scene",  "effect", "colour", "font",     "interview", "year",
        "group",   "member",   "release", "winter", "summer", "code",   "graphics", "sound",     "tracker",
    };
    const size_t word_count = sizeof words / sizeof words[0];
    std::string text;
    text.reserve(TEXT_SIZE + 64);
    uint32_t state = 20240601;
    size_t in_sentence = 0;
    size_t in_paragraph = 0;
    while (text.size() < TEXT_SIZE) {
        state = state * 1664525u + 1013904223u;
        const char* word = words[(state >> 8) % word_count];
        if (in_sentence == 0) {
            text += static_cast<char>(word[0] - 'a' + 'A');
            text += word + 1;
        } else {
            text += word;
        }
        if (++in_sentence > 6 + (state >> 28)) {
            text += ". ";
            in_sentence = 0;
            if (++in_paragraph > 4 + ((state >> 24) & 7)) {
                text += "\r\n\r\n";
                in_paragraph = 0;
            }
        } else {
            text += ' ';
        }
    }
    text.resize(TEXT_SIZE);
    return text;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    if (runs < 1) runs = 1;
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/lumivane-bench.XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    fs::path work = pattern;
    std::ofstream(work / "article.txt", std::ios::binary) << article_text();
    std::string pack = "cd '" + work.string() + "' && rar a -ma29 -m3 -idq -y bench.rar article.txt";
    if (std::system(pack.c_str()) != 0) {
        std::fprintf(stderr, "bench_containr: rar failed\n");
        return 1;
    }
    std::ifstream in(work / "bench.rar", std::ios::binary);
    std::string archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // unrar t: the library's own decoder and CRC test in the unrar program, from disk.
    std::string test = "unrar t -idq '" + (work / "bench.rar").string() + "'";
    double unrar_best = 1e9;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(test.c_str()) != 0) {
            std::fprintf(stderr, "bench_containr: unrar t failed\n");
            return 1;
        }
        double took = seconds_since(start);
        if (took < unrar_best) unrar_best = took;
    }

    // The member load: open the data file, seek, read, unpack, CRC, close.
    FakeSystem fake;
    fake.add_file("bench.dat", archive);
    the_system = &fake;
    if (!the_container.open()) {
        std::fprintf(stderr, "bench_containr: the container does not open the archive\n");
        return 1;
    }
    File* member = the_container.find_member("article.txt");
    double load_best = 1e9;
    for (int i = 0; member && i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        char* buffer = nullptr;
        uint32_t length = 0;
        if (!member->load(buffer, length) || length != TEXT_SIZE) {
            std::fprintf(stderr, "bench_containr: the member does not load\n");
            return 1;
        }
        double took = seconds_since(start);
        delete[] buffer;
        if (took < load_best) load_best = took;
    }
    the_container.close();
    the_system = nullptr;
    fs::remove_all(work);

    double megabytes = TEXT_SIZE / 1e6;
    double unrar_rate = megabytes / unrar_best;
    double load_rate = megabytes / load_best;
    double ratio = load_rate / unrar_rate;
    std::printf("packed %zu bytes into %zu (-m3), best of %d runs\n", TEXT_SIZE, archive.size(), runs);
    std::printf("unrar t      %8.1f MB/s\n", unrar_rate);
    std::printf("member load  %8.1f MB/s\n", load_rate);
    std::printf("ratio        %8.2f (at least %.2f needed)\n", ratio, REQUIRED_RATIO);
    return ratio >= REQUIRED_RATIO ? 0 : 1;
}
