// Layout speed: lays out a 1 MB and a 4 MB article (paragraphs, bold and italic runs,
// links, a few tables) on a System that records nothing and answers fixed metrics, and
// sets the time beside that of the mark-up scanner alone over the same text, the
// lexing floor. The layout should be linear in size: the 4 MB article within 4.5 times
// the 1 MB one. These are laid out whole, past what one article may hold. Then a 1 MB
// article that is one single link, and last the article of the most words the text's
// cap allows, 8 MiB of the one-letter word "a", whole and within what one article may
// hold, with what its layout holds.
//
// Run by hand: build/<x>/bench/bench_formatter
#include "Formatter.h"
#include "Article.h"
#include "File.h"
#include "MagazineConfig.h"
#include "Markup.h"
#include "QuietSystem.h"
#include "Registries.h"
#include "Scheme.h"
#include "StringHelpers.h"
#include "System.h"
#include "Theme.h"
#include "containr.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Answers fixed metrics (every character 7 pixels wide, ascent 11, descent 3) and
// nothing else.
class MetricsSystem : public QuietSystem {
public:
    FontHandle create_font(const char*, int, int, int, int* ascent, int* descent) override {
        *ascent = 11;
        *descent = 3;
        return this;
    }
    int32_t get_text_width(const char* text, FontHandle) override {
        return static_cast<int32_t>(std::strlen(text)) * 7;
    }
};

void set_up_magazine() {
    the_parameters.dpi = 96;
    char* name = str_dup("?default");
    Tag* tag = tag_of("<fontstyle name=?default>");
    the_parameters.font_styles = new FontStyle(name, tag);
    delete tag;
    the_container.members = new File(str_dup("bg.jpg"), FILE_JPEG);

    name = str_dup("t");
    tag = tag_of("<theme name=t image=bg.jpg>");
    Theme* theme = new Theme(name, tag);
    delete tag;
    theme->page_region.height = 400;
    the_parameters.themes = theme;

    name = str_dup("s");
    tag = tag_of("<scheme name=s>");
    Scheme* scheme = new Scheme(name, tag);
    delete tag;
    scheme->page_width = 560;
    scheme->paragraph_spacing = 6;
    delete[] scheme->theme_names[1];
    scheme->theme_names[1] = str_dup("t");
    the_parameters.schemes = scheme;
}

// A deterministic article of at least size bytes.
std::string make_article(size_t size) {
    static const char* const words[] = {"the",      "magazine", "reader",    "lays",    "out",   "every",
                                        "article",  "in",       "lines",     "of",      "words", "and",
                                        "pictures", "with",     "links",     "between", "its",   "pages",
                                        "columns",  "tables",   "justified", "text",    "flows"};
    const size_t word_count = sizeof words / sizeof words[0];
    std::string text = "<article scheme=s title=\"Bench\">\n";
    uint32_t state = 12345;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    size_t paragraph = 0;
    while (text.size() < size) {
        ++paragraph;
        if (paragraph % 200 == 0) {
            text += "<table border=808080 hspacing=4><row><cell width=30%>";
            for (int cell = 0; cell < 3; ++cell) {
                if (cell) text += "<cell>";
                for (int w = 0; w < 30; ++w) {
                    text += words[next() % word_count];
                    text += ' ';
                }
            }
            text += "<row><cell br>";
            for (int w = 0; w < 60; ++w) {
                text += words[next() % word_count];
                text += ' ';
            }
            text += "</table>\n";
            continue;
        }
        text += paragraph % 7 == 0 ? "<p align=c>" : "<p>";
        int length = 40 + static_cast<int>(next() % 80);
        for (int w = 0; w < length; ++w) {
            uint32_t pick = next() % 100;
            if (pick < 3) {
                text += "<link article=page";
                text += std::to_string(next() % 50);
                text += ".txt>";
                text += words[next() % word_count];
                text += ' ';
                text += words[next() % word_count];
                text += "</link> ";
            } else if (pick < 5) {
                text += "<b>";
                text += words[next() % word_count];
                text += "</b> ";
            } else if (pick < 6) {
                text += "<i>";
                text += words[next() % word_count];
                text += "</i> ";
            } else {
                text += words[next() % word_count];
                text += ' ';
            }
        }
        text += '\n';
    }
    return text;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of a few runs, in seconds; the layout holds at most limit bytes.
double time_layout(const std::string& text, uint32_t* lines, uint64_t limit = UINT64_MAX,
                   uint64_t* held = nullptr, int runs = 3) {
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        auto start = std::chrono::steady_clock::now();
        ArticleFormatter* formatter =
            new ArticleFormatter(text.data(), static_cast<uint32_t>(text.size()), nullptr);
        formatter->layout_limit = limit;
        Article* article = formatter->format();
        delete formatter;
        double elapsed = seconds_since(start);
        *lines = article ? article->line_count : 0;
        if (held) *held = article ? article->layout_bytes : 0;
        delete article;
        if (elapsed < best) best = elapsed;
    }
    return best;
}

double time_scan(const std::string& text) {
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        auto start = std::chrono::steady_clock::now();
        MarkupScanner scanner(text.data(), static_cast<uint32_t>(text.size()));
        uint64_t items = 0;
        while (scanner.next() != SCAN_END)
            ++items;
        double elapsed = seconds_since(start);
        if (items == 0) std::printf("no items?\n");
        if (elapsed < best) best = elapsed;
    }
    return best;
}

} // namespace

int main() {
    MetricsSystem quiet;
    the_system = &quiet;
    set_up_magazine();

    const size_t sizes[] = {1u << 20, 4u << 20};
    double layout_seconds[2];
    std::printf("%-6s %10s %8s %9s %12s %12s %10s\n", "size", "bytes", "lines", "held MiB", "layout MB/s",
                "scan MB/s", "layout/scan");
    for (int i = 0; i < 2; ++i) {
        std::string text = make_article(sizes[i]);
        uint32_t lines = 0;
        uint64_t held = 0;
        double layout = time_layout(text, &lines, UINT64_MAX, &held);
        double scan = time_scan(text);
        double megabytes = static_cast<double>(text.size()) / (1 << 20);
        layout_seconds[i] = layout;
        std::printf("%-6s %10zu %8u %9.1f %12.1f %12.1f %10.1f\n", i == 0 ? "1 MB" : "4 MB", text.size(),
                    lines, static_cast<double>(held) / (1 << 20), megabytes / layout, megabytes / scan,
                    layout / scan);
    }
    std::printf("4 MB / 1 MB layout time: %.2f (linear: 4, target at most 4.5)\n",
                layout_seconds[1] / layout_seconds[0]);

    // One link over the whole of a 1 MB article: its token list must grow in linear time.
    std::string linked = "<article scheme=s><link article=page.txt>";
    while (linked.size() < sizes[0])
        linked += "word ";
    linked += "</link>";
    uint32_t lines = 0;
    double layout = time_layout(linked, &lines);
    std::printf("1 MB in one link: %u lines, layout %.1f MB/s\n", lines,
                static_cast<double>(linked.size()) / (1 << 20) / layout);

    std::string letters = "<article scheme=s>";
    while (letters.size() < (8u << 20))
        letters += "a ";
    for (uint64_t limit : {UINT64_MAX, ARTICLE_LAYOUT_LIMIT}) {
        uint64_t held = 0;
        layout = time_layout(letters, &lines, limit, &held, 1);
        std::printf("8 MiB of 'a ', %s: %u lines, %.1f MiB held, layout %.2f s\n",
                    limit == UINT64_MAX ? "whole" : "within the limit", lines,
                    static_cast<double>(held) / (1 << 20), layout);
    }

    clear_registries();
    the_system = nullptr;
    return 0;
}
