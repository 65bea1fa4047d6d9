// Lays out arbitrary mark-up as an article: whatever the text, the formatter must not
// crash, read or write out of bounds, leak or loop, every underline must lie within its
// own line, the layout must stay near what one article may hold (lowered here, so that
// inputs reach it), and laid out again into the same article it must come out the same.
//
// The magazine around the text is fixed: the recording fake System (its call log is
// cleared after every input), the style "?default" and two more, a theme whose
// background is a member, the scheme "s" and two pictures.
#include "Formatter.h"
#include "Article.h"
#include "FakeSystem.h"
#include "File.h"
#include "MagazineConfig.h"
#include "Markup.h"
#include "PictureWriter.h"
#include "Registries.h"
#include "Scheme.h"
#include "StringHelpers.h"
#include "Theme.h"
#include "Token.h"
#include "containr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

FakeSystem* fake = nullptr;

void add_picture(const char* name, int32_t width, int32_t height) {
    BmpSpec spec;
    spec.width = width;
    spec.height = height;
    spec.pixels.assign(static_cast<size_t>(width * height), 0x808080);
    fake->working[name] = make_bmp(spec);
    insert_node(the_container.members, new File(str_dup(name), file_type(name)));
}

void set_up() {
    fake = new FakeSystem();
    the_system = fake;
    the_parameters.dpi = 96;
    the_parameters.row_align = 1;
    the_parameters.bytes_per_pixel = 4;
    the_parameters.bgr = 1;
    add_font_style("<fontstyle name=?default>");
    add_font_style("<fontstyle name=big size=20 b u color=ff0000>");
    add_font_style("<fontstyle name=small height=9 i spacing=3>");
    add_picture("bg.bmp", 2, 2);
    add_picture("p.bmp", 20, 30);
    add_picture("q.bmp", 7, 5);

    char* name = str_dup("t");
    Tag* tag = tag_of("<theme name=t image=bg.bmp>");
    Theme* theme = new Theme(name, tag);
    delete tag;
    theme->page_region.height = 300;
    insert_node(the_parameters.themes, theme);

    name = str_dup("s");
    tag = tag_of("<scheme name=s>");
    Scheme* scheme = new Scheme(name, tag);
    delete tag;
    scheme->page_width = 120;
    scheme->paragraph_spacing = 4;
    scheme->first_line_indent = -10;
    delete[] scheme->theme_names[1];
    scheme->theme_names[1] = str_dup("t");
    insert_node(the_parameters.schemes, scheme);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fake) set_up();
    // The article tag comes first so that every input reaches the layout; the input may
    // hold more of them.
    std::string text = "<article scheme=s>";
    text.append(reinterpret_cast<const char*>(data), size);

    ArticleFormatter* formatter =
        new ArticleFormatter(text.data(), static_cast<uint32_t>(text.size()), nullptr);
    const uint64_t limit = 256 << 10;
    formatter->layout_limit = limit;
    Article* article = formatter->format();
    delete formatter;
    if (article) {
        // Past the limit by one word or tag at most, and what closing the layout adds.
        if (article->layout_bytes > limit + limit / 4 + 2 * text.size()) std::abort();
        for (uint32_t i = 0; i < article->line_count; ++i) {
            const ArticleLine& line = article->lines[i];
            if (line.bottom < line.top) std::abort();
            for (const Token* token = line.tokens; token; token = token->next) {
                if (token->kind & TOKEN_NOT_CONTENT) std::abort(); // markers never reach a line
                if (dynamic_cast<const UnderlineToken*>(token) &&
                    (static_cast<uint32_t>(token->y) < line.top ||
                     static_cast<uint32_t>(token->y) >= line.bottom)) {
                    std::abort();
                }
            }
        }
        // Its layout given up and made again into it, as when it is shown again: the
        // same lines and links, holding the same.
        if (!article->broken) {
            const uint32_t lines = article->line_count;
            const uint64_t held = article->layout_bytes;
            article->give_up_layout();
            ArticleFormatter again(text.data(), static_cast<uint32_t>(text.size()), nullptr, article);
            again.layout_limit = limit;
            if (again.failed || again.format() != article || article->broken || article->layout_given_up ||
                article->line_count != lines || article->layout_bytes != held) {
                std::abort();
            }
        }
        delete article;
    }
    if (!fake->protocol_errors.empty()) std::abort();
    // The fake remembers every call and font; an article's fonts die with it.
    fake->calls.clear();
    fake->fonts.clear();
    return 0;
}
