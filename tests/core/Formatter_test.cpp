#include "Formatter.h"

#include "Article.h"
#include "FakeSystem.h"
#include "File.h"
#include "LinkRegion.h"
#include "MagazineConfig.h"
#include "Markup.h"
#include "PictureWriter.h"
#include "Registries.h"
#include "Scheme.h"
#include "SoundWriter.h"
#include "StringHelpers.h"
#include "Theme.h"
#include "Token.h"
#include "containr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// --- Allocation failure for the arrays that may fail gracefully.
//
// The core allocates its growing arrays with new (std::nothrow) T[n]. This replacement
// behaves exactly like the standard one until a test arms it with a size in bytes: the
// next array allocation of exactly that size then fails, once.
namespace {
std::size_t failing_array_size = 0; // 0: none fails
} // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (failing_array_size != 0 && size == failing_array_size) {
        failing_array_size = 0;
        return nullptr;
    }
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

std::string colour_text(uint32_t colour) {
    char text[16];
    std::snprintf(text, sizeof text, "#%06x", colour);
    return text;
}

// One token as the dumps show it: position, size and what matters of its kind.
std::string describe(const Token* token) {
    std::string at = "@" + std::to_string(token->x) + "," + std::to_string(token->y);
    switch (token->kind) {
    case TOKEN_STRING: {
        const StringToken* word = static_cast<const StringToken*>(token);
        return "'" + std::string(word->text, static_cast<size_t>(word->length)) + "'" + at + "+" +
               std::to_string(token->width);
    }
    case TOKEN_IMAGE:
        return "img" + at + "+" + std::to_string(token->width) + "x" + std::to_string(token->ascent);
    case TOKEN_LINE:
        if (dynamic_cast<const UnderlineToken*>(token)) {
            return "ul" + at + "+" + std::to_string(token->width);
        }
        if (dynamic_cast<const VertLineToken*>(token)) {
            return "vl" + at + "*" + std::to_string(token->ascent) + colour_text(token->colour);
        }
        return "hr" + at + "+" + std::to_string(token->width) + colour_text(token->colour);
    default:
        return "kind" + std::to_string(token->kind) + at;
    }
}

// The article's lines in stored order, one per row: "top-bottom: token token ...".
std::string dump_lines(const Article* article) {
    std::string out;
    for (uint32_t i = 0; i < article->line_count; ++i) {
        const ArticleLine& line = article->lines[i];
        out += std::to_string(line.top) + "-" + std::to_string(line.bottom) + ":";
        for (const Token* token = line.tokens; token; token = token->next) {
            out += " " + describe(token);
        }
        out += "\n";
    }
    return out;
}

// Every link region: its target and its rectangles "[x1,y1,x2,y2]".
std::string dump_links(const Article* article) {
    std::string out;
    for (const LinkRegion* region = article->links; region; region = region->next) {
        out += region->target ? region->target : "(none)";
        out += ":";
        for (uint32_t i = 0; i < region->rect_count; ++i) {
            const LinkRect& rect = region->rects[i];
            out += " [" + std::to_string(rect.x1) + "," + std::to_string(rect.y1) + "," +
                   std::to_string(rect.x2) + "," + std::to_string(rect.y2) + "]";
        }
        out += "\n";
    }
    return out;
}

// A magazine for layout: the fake System with its fixed text metrics (every character 8
// pixels wide, ascent 10, descent 3, so a plain line is 13 pixels high), the style
// "?default", one theme whose background is a member, the scheme "s" with a page of
// `page_width` pixels, and two pictures: p.bmp (20 x 30) and q.bmp (16 x 16).
class Magazine {
public:
    FakeSystem fake;
    Scheme* scheme = nullptr;

    explicit Magazine(uint32_t page_width = 100, const char* align = "l") {
        the_system = &fake;
        the_parameters.dpi = 96;
        the_parameters.row_align = 1;
        the_parameters.bytes_per_pixel = 4;
        the_parameters.bgr = 1;

        add_style("<fontstyle name=?default>");
        add_member("bg.bmp", make_picture(4, 4));
        add_member("p.bmp", make_picture(20, 30));
        add_member("q.bmp", make_picture(16, 16));

        char* name = str_dup("t");
        Tag* tag = tag_of("<theme name=t image=bg.bmp>");
        Theme* theme = new Theme(name, tag);
        delete tag;
        theme->page_region.height = 400;
        insert_node(the_parameters.themes, theme);

        name = str_dup("s");
        tag = tag_of("<scheme name=s>");
        scheme = new Scheme(name, tag);
        delete tag;
        scheme->page_width = page_width;
        set_text(scheme->align, align);
        set_text(scheme->theme_names[1], "t");
        scheme->link_colour = 0x0000ff;
        scheme->selected_colour = 0x00ff00;
        scheme->visited_colour = 0x808080;
        insert_node(the_parameters.schemes, scheme);
    }

    ~Magazine() {
        clear_registries();
        the_system = nullptr;
    }

    static void set_text(char*& holder, const char* text) {
        delete[] holder;
        holder = str_dup(text);
    }

    static std::string make_picture(int32_t width, int32_t height) {
        BmpSpec spec;
        spec.width = width;
        spec.height = height;
        spec.pixels.assign(static_cast<size_t>(width * height), 0x336699);
        return make_bmp(spec);
    }

    // A style from the text of its `fontstyle` tag.
    void add_style(const char* tag_text) { add_font_style(tag_text); }

    // A loose member, read from the working folder.
    void add_member(const char* name, const std::string& bytes) {
        fake.working[name] = bytes;
        FileType type = file_type(name);
        File* file = new File(str_dup(name), type);
        insert_node(the_container.members, file);
    }

    // Lays out the body behind an `article` tag naming the scheme "s".
    Article* layout(const std::string& body) { return layout_text("<article scheme=s>" + body); }

    Article* layout_text(const std::string& text) {
        ArticleFormatter formatter(text.data(), static_cast<uint32_t>(text.size()), nullptr);
        EXPECT_FALSE(formatter.failed);
        return formatter.format();
    }
};

struct LayoutCase {
    const char* name;
    uint32_t page_width;
    const char* align; // the scheme's
    const char* body;
    const char* lines;
    const char* links; // null: not looked at
};

const LayoutCase layout_cases[] = {
    // Breaking and alignment.
    {"words_wrap_at_the_column_edge", 100, "l", "aaa bbb ccc ddd",
     "0-13: 'aaa'@0,0+24 'bbb'@32,0+24 'ccc'@64,0+24\n"
     "13-26: 'ddd'@0,13+24\n",
     nullptr},
    {"justified_lines_spread_the_free_width_but_the_last_stays_left", 100, "j", "aaa bbb ccc ddd",
     "0-13: 'aaa'@0,0+24 'bbb'@38,0+24 'ccc'@76,0+24\n"
     "13-26: 'ddd'@0,13+24\n",
     nullptr},
    // Free width 10 over 4 gaps: 2, 2, 3 and 2 pixels more, one pixel short of the margin.
    {"justification_carries_the_remainder_in_16_16", 98, "j", "a bb c dd e ff",
     "0-13: 'a'@0,0+8 'bb'@18,0+16 'c'@44,0+8 'dd'@63,0+16 'e'@89,0+8\n"
     "13-26: 'ff'@0,13+16\n",
     nullptr},
    // Free width 1 over 1 gap: the algorithm gives the gap the whole pixel (extra 1,
    // nothing left for the accumulator).
    {"free_width_one_over_one_gap", 25, "j", "a b cc",
     "0-13: 'a'@0,0+8 'b'@17,0+8\n"
     "13-26: 'cc'@0,13+16\n",
     nullptr},
    // The blank and the word are wider than the room: nothing is spread, the word stays
    // behind its blank.
    {"an_overfull_justified_line_spreads_nothing", 40, "j", "<space width=10>abcdefgh ij",
     "0-13: 'abcdefgh'@10,0+64\n"
     "13-26: 'ij'@0,13+16\n",
     nullptr},
    {"a_line_without_gaps_starts_at_the_left_even_when_justified", 100, "j", "<p fl=8>aaaaaaaaa bbbb",
     "0-13: 'aaaaaaaaa'@8,0+72\n"
     "13-26: 'bbbb'@0,13+32\n",
     nullptr},
    {"right_alignment", 100, "l", "<p align=r>aaa bbb", "0-13: 'aaa'@44,0+24 'bbb'@76,0+24\n", nullptr},
    {"centred_alignment", 100, "l", "<p align=centre>aaa bbb", "0-13: 'aaa'@22,0+24 'bbb'@54,0+24\n",
     nullptr},
    {"centred_lines_ignore_the_indent", 100, "l", "<center><p fl=20>aaa bbb",
     "0-13: 'aaa'@22,0+24 'bbb'@54,0+24\n", nullptr},
    {"an_overfull_centred_line_sticks_out_on_both_sides", 100, "l", "<p align=c>abcdefghijklmn",
     "0-13: 'abcdefghijklmn'@-6,0+112\n", nullptr},
    {"a_positive_indent_takes_the_first_line_in", 100, "l", "<p fl=20>aaa bbb ccc ddd",
     "0-13: 'aaa'@20,0+24 'bbb'@52,0+24\n"
     "13-26: 'ccc'@0,13+24 'ddd'@32,13+24\n",
     nullptr},
    {"a_negative_indent_takes_the_following_lines_in", 100, "l", "<p fl=-20>aaa bbb ccc ddd eee",
     "0-13: 'aaa'@0,0+24 'bbb'@32,0+24 'ccc'@64,0+24\n"
     "13-26: 'ddd'@20,13+24 'eee'@52,13+24\n",
     nullptr},
    {"a_right_aligned_first_line_ends_before_the_indent", 100, "l", "<p align=r fl=20>aaa",
     "0-13: 'aaa'@56,0+24\n", nullptr},
    // An indent wider than the column leaves no room at all (not a huge one): the first
    // line takes one word, not the whole paragraph.
    {"an_indent_wider_than_the_column_leaves_no_room", 100, "l", "<p fl=200>a b c",
     "0-13: 'a'@200,0+8\n"
     "13-26: 'b'@0,13+8 'c'@16,13+8\n",
     nullptr},
    {"the_alignment_holds_until_a_p_gives_another", 100, "l", "<p align=r>aa<p>bb<p align=l>cc",
     "0-13: 'aa'@84,0+16\n"
     "13-26: 'bb'@84,13+16\n"
     "26-39: 'cc'@0,26+16\n",
     nullptr},
    {"a_word_wider_than_the_line_stays_on_an_empty_line", 40, "l", "abcdefgh ij",
     "0-13: 'abcdefgh'@0,0+64\n"
     "13-26: 'ij'@0,13+16\n",
     nullptr},
    {"leading_and_repeated_blanks_are_dropped", 100, "l", "  aa <space width=4> bb",
     "0-13: 'aa'@0,0+16 'bb'@28,0+16\n", nullptr},
    {"a_second_article_tag_is_ignored", 100, "l", "aa<article scheme=s>bb",
     "0-13: 'aa'@0,0+16 'bb'@16,0+16\n", nullptr},
    // Blank lines, paragraphs, rules and blanks.
    {"br_on_an_empty_line_adds_a_line_of_the_font_height", 100, "l", "aaa<br><br>bbb",
     "0-13: 'aaa'@0,0+24\n"
     "26-39: 'bbb'@0,26+24\n",
     nullptr},
    {"an_empty_line_is_as_high_as_the_font_with_its_spacing", 100, "l", "<font spacing=5>aa<br><br>bb",
     "0-18: 'aa'@0,0+16\n"
     "36-54: 'bb'@0,36+16\n",
     nullptr},
    {"center_on_an_empty_line_breaks_nothing", 100, "l", "<center></center>aa", "0-13: 'aa'@0,0+16\n",
     nullptr},
    {"p_moves_down_by_the_paragraph_spacing", 100, "l", "aaa<p spacing=7>bbb<p sp=4>ccc",
     "0-13: 'aaa'@0,0+24\n"
     "20-33: 'bbb'@0,20+24\n"
     "37-50: 'ccc'@0,37+24\n",
     nullptr},
    {"brs_breaks_a_justified_line_justified", 100, "j", "aa bb<brs>cc dd<br>ee ff",
     "0-13: 'aa'@0,0+16 'bb'@84,0+16\n"
     "13-26: 'cc'@0,13+16 'dd'@24,13+16\n"
     "26-39: 'ee'@0,26+16 'ff'@24,26+16\n",
     nullptr},
    {"hr_takes_the_whole_column", 100, "l", "aaa<hr color=ff0000>bbb",
     "0-13: 'aaa'@0,0+24\n"
     "13-13: hr@0,13+100#ff0000\n"
     "13-26: 'bbb'@0,13+24\n",
     nullptr},
    {"a_space_wider_than_the_column_is_as_wide_as_the_column", 100, "l", "aa<space width=5000>bb",
     "0-13: 'aa'@0,0+16\n"
     "13-26: 'bb'@100,13+16\n",
     nullptr},
    {"space_without_width_does_nothing", 100, "l", "aa<space>bb", "0-13: 'aa'@0,0+16 'bb'@16,0+16\n",
     nullptr},
    {"pre_keeps_blanks_and_expands_tabs", 100, "l", "<pre>a  b\n\tc</pre> d",
     "0-13: 'a  b'@0,0+32\n"
     "13-26: '        c'@0,13+72 'd'@80,13+8\n",
     nullptr},
    {"entities_are_decoded", 100, "l", "a&lt;b", "0-13: 'a<b'@0,0+24\n", nullptr},
    // Underlines.
    {"a_trailing_word_space_goes_also_before_an_end_of_underline", 100, "l", "<p align=r><u>aa </u>",
     "0-13: 'aa'@84,0+16 hr@84,12+16#efefef\n", nullptr},
    {"an_underline_splits_at_a_colour_change_and_at_a_picture", 200, "l",
     "<u>aa <font color=ff0000>bb</font> cc <img file=q.bmp> dd</u>",
     "0-19: 'aa'@0,6+16 'bb'@24,6+16 'cc'@48,6+16 img@72,0+16x16 'dd'@96,6+16"
     " hr@0,18+24#efefef hr@24,18+24#ff0000 hr@48,18+24#efefef hr@88,18+24#efefef\n",
     nullptr},
    // After a picture only a blank follows before the run ends: no underline of its own
    // (and none at the top of the document).
    {"no_underline_without_text_after_a_picture", 200, "l", "<u>aa <img file=q.bmp><space width=8></u> bb",
     "0-19: 'aa'@0,6+16 img@24,0+16x16 'bb'@48,6+16 hr@0,18+24#efefef\n", nullptr},
    {"an_underline_run_continues_on_the_next_line", 40, "l", "<u>aaa bbb</u>",
     "0-13: 'aaa'@0,0+24 hr@0,12+24#efefef\n"
     "13-26: 'bbb'@0,13+24 hr@0,25+24#efefef\n",
     nullptr},
    // A plain underline does not start while a link underline run is open.
    {"u_inside_an_underlined_link_adds_no_underline", 100, "l",
     "<link article=a.txt>aa <u>bb</u> cc</link> dd",
     "0-13: 'aa'@0,0+16 'bb'@24,0+16 'cc'@48,0+16 'dd'@72,0+16 ul@0,12+64\n", "a.txt: [0,0,63,13]\n"},
    // Pictures.
    {"an_inline_picture_sits_on_the_baseline", 100, "l", "aa<img file=p.bmp>bb",
     "0-33: 'aa'@0,20+16 img@16,0+20x30 'bb'@36,20+16\n", nullptr},
    {"a_top_aligned_picture_hangs_below_the_baseline", 100, "l", "aa<img file=p.bmp align=top>bb",
     "0-30: 'aa'@0,0+16 img@16,0+20x30 'bb'@36,0+16\n", nullptr},
    {"picture_margins_and_size", 100, "l", "<img file=q.bmp left=3 right=4 top=5 bottom=6 width=10 height=8>",
     "0-19: img@3,5+10x8\n", nullptr},
    {"a_missing_picture_takes_no_room", 100, "l", "aa<img file=none.bmp>bb",
     "0-13: 'aa'@0,0+16 img@16,10+0x0 'bb'@16,0+16\n", nullptr},
    // Two left floats side by side; the text runs to their right until it has passed
    // the taller one, 30 pixels down.
    {"left_floats_take_a_margin_for_their_height", 100, "l",
     "<img file=p.bmp align=l><img file=p.bmp align=l>aaa bbb ccc ddd eee fff ggg",
     "0-13: 'aaa'@40,0+24 'bbb'@72,0+24\n"
     "13-26: 'ccc'@40,13+24 'ddd'@72,13+24\n"
     "0-30: img@0,0+20x30 img@20,0+20x30\n"
     "26-39: 'eee'@40,26+24 'fff'@72,26+24\n"
     "39-52: 'ggg'@0,39+24\n",
     nullptr},
    {"the_first_right_float_sits_at_the_margin", 100, "l",
     "<img file=p.bmp align=r><img file=q.bmp align=r>aaa",
     "0-13: 'aaa'@0,0+24\n"
     "0-30: img@64,0+16x16 img@80,0+20x30\n",
     nullptr},
    {"a_right_float_keeps_to_the_margin_in_an_indented_line", 100, "l",
     "<p fl=20 align=c><img file=q.bmp align=r>aa",
     "0-13: 'aa'@34,0+16\n"
     "0-16: img@84,0+16x16\n",
     nullptr},
    {"a_float_given_mid_line_waits_for_the_next_line", 100, "l", "aa <img file=q.bmp align=l>bb<br>cc",
     "0-13: 'aa'@0,0+16 'bb'@24,0+16\n"
     "13-26: 'cc'@16,13+16\n"
     "13-29: img@0,13+16x16\n",
     nullptr},
    {"floats_left_waiting_at_the_end_are_placed", 100, "l", "aa<br><img file=q.bmp align=l>",
     "0-13: 'aa'@0,0+16\n"
     "13-29: img@0,13+16x16\n",
     nullptr},
    // Links.
    {"a_link_is_underlined_in_its_state_colours", 100, "l", "<link article=Next.txt>aa bb</link> cc",
     "0-13: 'aa'@0,0+16 'bb'@24,0+16 'cc'@48,0+16 ul@0,12+40\n", "next.txt: [0,0,39,13]\n"},
    {"a_link_across_two_lines_has_two_rectangles", 100, "l",
     "<link article=a.txt nu>aaa bbb ccc ddd eee</link>",
     "0-13: 'aaa'@0,0+24 'bbb'@32,0+24 'ccc'@64,0+24\n"
     "13-26: 'ddd'@0,13+24 'eee'@32,13+24\n",
     "a.txt: [0,0,87,13] [0,13,55,26]\n"},
    {"a_link_with_u_gets_a_plain_underline", 100, "l", "<link article=a.txt u>aa</link>",
     "0-13: 'aa'@0,0+16 hr@0,12+16#0000ff\n", "a.txt: [0,0,15,13]\n"},
    {"a_link_without_tokens_has_no_region", 100, "l", "<link article=a.txt></link>aa", "0-13: 'aa'@0,0+16\n",
     ""},
    {"a_second_link_ends_the_first", 100, "l",
     "<link article=a.txt nu>aa<link external=Http://X nu>bb</link>", "0-13: 'aa'@0,0+16 'bb'@16,0+16\n",
     "a.txt: [0,0,15,13]\nHttp://X: [16,0,31,13]\n"},
    // The first link ends without closing its plain underline, so the run goes on under
    // the second link's text; its segment belongs to the first link.
    {"a_plain_link_underline_continues_into_the_next_link", 100, "l",
     "<link article=a.txt u>aa <link article=b.txt u>bb</link> cc",
     "0-13: 'aa'@0,0+16 'bb'@24,0+16 'cc'@48,0+16 hr@0,12+40#0000ff\n",
     "a.txt: [0,0,39,13]\nb.txt: [24,0,39,13]\n"},
    {"an_unclosed_link_ends_with_the_text", 100, "l", "<link article=a.txt>aa bb",
     "0-13: 'aa'@0,0+16 'bb'@24,0+16 ul@0,12+40\n", "a.txt: [0,0,39,13]\n"},
    {"closing_and_table_tags_without_their_opening_do_nothing", 100, "l",
     "</link></table><row height=50><cell width=10>aa</font><font style=unknown>bb",
     "0-13: 'aa'@0,0+16 'bb'@16,0+16\n", ""},
    {"a_hot_spot_covers_part_of_its_picture", 100, "l",
     "aa<imagemap file=q.bmp>ignored<b><link article=m.txt x=2 y=3 width=5 height=6></imagemap>",
     "0-19: 'aa'@0,6+16 img@16,0+16x16\n", "m.txt: [18,3,22,9]\n"},
    // Tables.
    {"cells_side_by_side_with_frames", 100, "l",
     "<table hspacing=4 vspacing=6 border=ff0000 shadow=00ff00><cell width=40>aa bb<cell>cc</table>dd",
     "0-13: hr@0,0+100#ff0000 hr@0,12+100#00ff00 vl@0,0*13#ff0000 vl@99,0*13#00ff00\n"
     "0-13: 'aa'@0,0+16 'bb'@24,0+16\n"
     "0-13: 'cc'@44,0+16\n"
     "0-15: hr@-2,-2+44#00ff00 hr@-2,14+44#ff0000 vl@-2,-2*17#00ff00 vl@41,-2*17#ff0000\n"
     "0-15: hr@42,-2+60#00ff00 hr@42,14+60#ff0000 vl@42,-2*17#00ff00 vl@101,-2*17#ff0000\n"
     "13-26: 'dd'@0,13+16\n",
     nullptr},
    {"a_black_border_draws_no_frames", 100, "l", "<table border=000000>aa</table>", "0-13: 'aa'@0,0+16\n",
     nullptr},
    {"rows_stack_with_their_minimum_height", 100, "l",
     "<table hspacing=0 vspacing=2><row height=20>aa<row>bb</table>cc",
     "0-13: 'aa'@0,0+16\n"
     "22-35: 'bb'@0,22+16\n"
     "35-48: 'cc'@0,35+16\n",
     nullptr},
    {"nested_tables", 100, "l",
     "<table hspacing=0 vspacing=0><cell width=60><table hspacing=0 vspacing=0><cell width=20>aa<cell>bb"
     "</table><cell>cc</table>dd ee ff gg hh",
     "0-13: 'aa'@0,0+16\n"
     "0-13: 'bb'@20,0+16\n"
     "0-13: 'cc'@60,0+16\n"
     "13-26: 'dd'@0,13+16 'ee'@24,13+16 'ff'@48,13+16 'gg'@72,13+16\n"
     "26-39: 'hh'@0,26+16\n",
     nullptr},
    // A framed table nested in the second cell of a framed table: the outer row's frames
    // are its own two cells' (the first one included), as high as the outer row; the
    // inner table's cell frames are drawn once each, at the inner rows.
    {"nested_framed_tables_keep_the_outer_cell_frames", 200, "l",
     "<table width=100% border=ff0000 shadow=00ff00 hspacing=8 vspacing=8><tr><td width=60>aa bb cc dd"
     "<td><table border=0000ff width=90% hspacing=4 vspacing=4><tr><td width=50%>ne<td>sp"
     "<tr><td width=50%>eb<td>fl</table>after</table><p>next",
     "0-13: 'sp'@131,0+16\n"
     "0-13: 'ne'@68,0+16\n"
     "0-13: 'aa'@0,0+16 'bb'@24,0+16\n"
     "0-15: hr@129,-2+59#0000ff hr@129,14+59#0000ff vl@129,-2*17#0000ff vl@187,-2*17#0000ff\n"
     "0-15: hr@66,-2+63#0000ff hr@66,14+63#0000ff vl@66,-2*17#0000ff vl@128,-2*17#0000ff\n"
     "13-26: 'cc'@0,13+16 'dd'@24,13+16\n"
     "0-30: hr@68,0+118#0000ff hr@68,29+118#0000ff vl@68,0*30#0000ff vl@185,0*30#0000ff\n"
     "17-30: 'eb'@68,17+16\n"
     "17-30: 'fl'@131,17+16\n"
     "15-32: hr@66,15+63#0000ff hr@66,31+63#0000ff vl@66,15*17#0000ff vl@128,15*17#0000ff\n"
     "15-32: hr@129,15+59#0000ff hr@129,31+59#0000ff vl@129,15*17#0000ff vl@187,15*17#0000ff\n"
     "0-43: hr@0,0+200#ff0000 hr@0,42+200#00ff00 vl@0,0*43#ff0000 vl@199,0*43#00ff00\n"
     "30-43: 'after'@68,30+40\n"
     "0-45: hr@-2,-2+64#00ff00 hr@-2,44+64#ff0000 vl@-2,-2*47#00ff00 vl@61,-2*47#ff0000\n"
     "0-45: hr@66,-2+136#00ff00 hr@66,44+136#ff0000 vl@66,-2*47#00ff00 vl@201,-2*47#ff0000\n"
     "43-56: 'next'@0,43+32\n",
     nullptr},
    // The outer row goes on after the nested table: each of its three cells gets its own
    // frame at its own width, none of the inner table's.
    {"an_outer_row_continues_after_a_nested_table", 200, "l",
     "<table hspacing=0 vspacing=0 border=ff0000><td width=50>aa<td width=80><table hspacing=0 vspacing=0 "
     "border=0000ff><td width=30>bb<td>cc</table><td>dd</table>",
     "0-13: hr@0,0+200#ff0000 hr@0,12+200#ff0000 vl@0,0*13#ff0000 vl@199,0*13#ff0000\n"
     "0-13: 'dd'@130,0+16\n"
     "0-13: hr@50,0+80#0000ff hr@50,12+80#0000ff vl@50,0*13#0000ff vl@129,0*13#0000ff\n"
     "0-13: 'aa'@0,0+16\n"
     "0-13: 'bb'@50,0+16\n"
     "0-13: 'cc'@80,0+16\n"
     "0-15: hr@48,-2+34#0000ff hr@48,14+34#0000ff vl@48,-2*17#0000ff vl@81,-2*17#0000ff\n"
     "0-15: hr@78,-2+54#0000ff hr@78,14+54#0000ff vl@78,-2*17#0000ff vl@131,-2*17#0000ff\n"
     "0-15: hr@-2,-2+54#ff0000 hr@-2,14+54#ff0000 vl@-2,-2*17#ff0000 vl@51,-2*17#ff0000\n"
     "0-15: hr@48,-2+84#ff0000 hr@48,14+84#ff0000 vl@48,-2*17#ff0000 vl@131,-2*17#ff0000\n"
     "0-15: hr@128,-2+74#ff0000 hr@128,14+74#ff0000 vl@128,-2*17#ff0000 vl@201,-2*17#ff0000\n",
     nullptr},
    {"a_centred_table", 100, "l", "<center><table width=50 hspacing=0>aa</table>", "0-13: 'aa'@42,0+16\n",
     nullptr},
    // Outer spacing wider than the table leaves an empty inside, not a negative width.
    {"outer_spacing_wider_than_the_table", 100, "l", "<table outspacing=60 border=ff0000>aa</table>bb",
     "60-73: 'aa'@60,60+16\n"
     "58-75: hr@58,58+4#ff0000 hr@58,74+4#ff0000 vl@58,58*17#ff0000 vl@61,58*17#ff0000\n"
     "0-133: hr@0,0+120#ff0000 hr@0,132+120#ff0000 vl@0,0*133#ff0000 vl@119,0*133#ff0000\n"
     "133-146: 'bb'@0,133+16\n",
     nullptr},
    // A table without rows keeps the text after it below its own top.
    {"an_empty_table_does_not_move_the_text_up", 100, "l", "aa<table vspacing=9 border=ff0000></table>bb",
     "0-13: 'aa'@0,0+16\n"
     "13-26: 'bb'@0,13+16\n",
     nullptr},
    {"unclosed_tables_are_closed_at_the_end", 100, "l", "<table hspacing=0><cell width=30>aa<table>bb",
     "0-13: 'aa'@0,0+16\n"
     "13-26: 'bb'@0,13+16\n",
     nullptr},
    {"a_link_across_two_cells_has_two_regions", 100, "l",
     "<table hspacing=0 vspacing=0><cell width=50><link article=b.txt nu>aa<cell>bb</link></table>",
     "0-13: 'aa'@0,0+16\n"
     "0-13: 'bb'@50,0+16\n",
     "b.txt: [0,0,15,13]\nb.txt: [50,0,65,13]\n"},
    // A flowing cell in a row of minimum height 20: the second line would pass it and
    // moves on to the narrower next cell, where it is split; what is carried flows on
    // into the next row, and its last line into that row's second cell.
    {"a_flowing_cell_continues_in_the_next_cell", 100, "l",
     "<table hspacing=0 vspacing=0><row height=20><cell width=60 br>aaa bbb ccc ddd eee</table>",
     "0-13: 'aaa'@0,0+24 'bbb'@32,0+24\n"
     "0-13: 'ccc'@60,0+24\n"
     "20-33: 'ddd'@0,20+24\n"
     "20-33: 'eee'@60,20+24\n",
     nullptr},
    // The same with an underline: the line that moves on keeps its run and is split to
    // fit the narrower cell, rather than sticking out of the page whole.
    {"an_underlined_line_moving_on_is_split_to_fit", 100, "l",
     "<table hspacing=0 vspacing=0><row height=20><cell width=60 br><u>aaa bbb ccc ddd eee</u></table>",
     "0-13: 'aaa'@0,0+24 'bbb'@32,0+24 hr@0,12+56#efefef\n"
     "0-13: 'ccc'@60,0+24 hr@60,12+24#efefef\n"
     "20-33: 'ddd'@0,20+24 hr@0,32+24#efefef\n"
     "20-33: 'eee'@60,20+24 hr@60,32+24#efefef\n",
     nullptr},
    // The cell tag breaks the line of a flowing cell; in the narrower next cell its end is
    // carried once more. That rest ends the paragraph too (in the cell after), rather than
    // being dropped with the link still pointing at it. The carried word joined the link
    // before it moved, so it stays in the link's first region.
    {"a_carried_line_end_in_a_flowing_cell_is_kept", 100, "l",
     "<table hspacing=0 vspacing=0><cell width=50>x<cell width=20>y<row><cell br><link article=a.txt nu>a "
     "bbb<cell>z"
     "</link></table>",
     "0-13: 'x'@0,0+8\n"
     "0-13: 'y'@50,0+8\n"
     "13-26: 'a'@50,13+8\n"
     "13-26: 'bbb'@70,13+24\n"
     "26-39: 'z'@0,26+8\n",
     "a.txt: [50,13,93,26]\na.txt: [0,26,7,39]\n"},
    {"more_than_ten_cells_start_a_new_row", 100, "l",
     "<table hspacing=0 vspacing=0><td width=9>a<td width=9>b<td width=9>c<td width=9>d<td width=9>e"
     "<td width=9>f<td width=9>g<td width=9>h<td width=9>i<td width=9>j<td width=9>k</table>",
     "0-13: 'a'@0,0+8\n0-13: 'b'@9,0+8\n0-13: 'c'@18,0+8\n0-13: 'd'@27,0+8\n0-13: 'e'@36,0+8\n"
     "0-13: 'f'@45,0+8\n0-13: 'g'@54,0+8\n0-13: 'h'@63,0+8\n0-13: 'i'@72,0+8\n0-13: 'j'@81,0+8\n"
     "13-26: 'k'@0,13+8\n",
     nullptr},
    // After the first cell 10 pixels are left, enough for another; after the second 9,
    // which are not.
    {"a_cell_needs_more_than_9_pixels_left", 100, "l",
     "<table hspacing=0 vspacing=0><td width=90>a<td width=1>b<td>c</table>",
     "0-13: 'a'@0,0+8\n"
     "0-13: 'b'@90,0+8\n"
     "13-26: 'c'@0,13+8\n",
     nullptr},
};

void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << c.name;
}

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, LinesAndLinks) {
    const LayoutCase& c = GetParam();
    Magazine magazine(c.page_width, c.align);
    Article* article = magazine.layout(c.body);
    ASSERT_NE(article, nullptr);
    EXPECT_FALSE(article->broken);
    EXPECT_EQ(dump_lines(article), c.lines);
    if (c.links) {
        EXPECT_EQ(dump_links(article), c.links);
    }
    // Every underline lies within its own line.
    for (uint32_t i = 0; i < article->line_count; ++i) {
        const ArticleLine& line = article->lines[i];
        for (const Token* token = line.tokens; token; token = token->next) {
            if (dynamic_cast<const UnderlineToken*>(token)) {
                EXPECT_GE(static_cast<uint32_t>(token->y), line.top) << describe(token);
                EXPECT_LT(static_cast<uint32_t>(token->y), line.bottom) << describe(token);
            }
        }
    }
    EXPECT_TRUE(magazine.fake.protocol_errors.empty());
    delete article;
}

INSTANTIATE_TEST_SUITE_P(Formatter, LayoutTest, ::testing::ValuesIn(layout_cases),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                             return std::string(info.param.name);
                         });

// --- The link tag, read into the fields of its region.

// A region's fields in one line; the sound as "sound" or "-".
std::string region_fields(const LinkRegion* region) {
    char text[256];
    std::snprintf(text, sizeof text, "cmd=%d flags=0x%x effect=%d song=%d %s hot=%d,%d,%d,%d sel=%s vis=%s",
                  region->command, region->flags, region->effect, region->song, region->sound ? "sound" : "-",
                  region->hotspot.x, region->hotspot.y, region->hotspot.width, region->hotspot.height,
                  colour_text(region->selected_colour).c_str(), colour_text(region->visited_colour).c_str());
    return std::string(text) + " target=" + (region->target ? region->target : "(null)") +
           " desc=" + (region->description ? region->description : "(null)");
}

TEST(FormatterLinks, TheLinkTagIsReadIntoItsRegion) {
    struct Row {
        const char* name;
        const char* body;
        const char* fields;
    } rows[] = {
        {"a command word lower-cases its parameter", "<link command=LineDown param=Sub/X.TXT>a",
         "cmd=7 flags=0x0 effect=1 song=-1 - hot=0,0,0,0 sel=#00ff00 vis=#808080 target=sub/x.txt "
         "desc=(null)"},
        {"the external command keeps its address and describes itself", "<link command=E param=Http://X/Y>a",
         "cmd=3 flags=0x0 effect=1 song=-1 - hot=0,0,0,0 sel=#00ff00 vis=#808080 target=Http://X/Y "
         "desc=Http://X/Y"},
        {"a description is kept as written", "<link external=Http://X desc=\"Our Site\">a",
         "cmd=3 flags=0x0 effect=1 song=-1 - hot=0,0,0,0 sel=#00ff00 vis=#808080 target=Http://X desc=Our "
         "Site"},
        {"an article is lower-cased and has no description", "<link article=Sub/A.TXT>a",
         "cmd=1 flags=0x0 effect=1 song=-1 - hot=0,0,0,0 sel=#00ff00 vis=#808080 target=sub/a.txt "
         "desc=(null)"},
        {"nopush turns an article into a replacement", "<link article=a.txt nopush>a",
         "cmd=16 flags=0x0 effect=1 song=-1 - hot=0,0,0,0 sel=#00ff00 vis=#808080 target=a.txt desc=(null)"},
        {"nopush leaves other commands alone", "<link command=q nopush>a",
         "cmd=15 flags=0x0 effect=1 song=-1 - hot=0,0,0,0 sel=#00ff00 vis=#808080 target=(null) desc=(null)"},
        {"ns and nosound stay, u and nu go",
         "<link article=a.txt ns nosound u>a</link> <link article=b.txt nu>b",
         "cmd=1 flags=0x12 effect=1 song=-1 - hot=0,0,0,0 sel=#00ff00 vis=#808080 target=a.txt desc=(null)\n"
         "cmd=1 flags=0x0 effect=1 song=-1 - hot=0,0,0,0 sel=#00ff00 vis=#808080 target=b.txt desc=(null)"},
        {"effect and song are clamped",
         "<link article=a.txt effect=0 song=7>a</link> <link article=b.txt effect=5 "
         "song=99>b",
         "cmd=1 flags=0x0 effect=0 song=7 - hot=0,0,0,0 sel=#00ff00 vis=#808080 target=a.txt desc=(null)\n"
         "cmd=1 flags=0x0 effect=1 song=32 - hot=0,0,0,0 sel=#00ff00 vis=#808080 target=b.txt desc=(null)"},
        {"the sound is looked up by its member name",
         "<link article=a.txt sound=Ding.WAV>a</link> <link "
         "article=b.txt sound=none.wav>b",
         "cmd=1 flags=0x0 effect=1 song=-1 sound hot=0,0,0,0 sel=#00ff00 vis=#808080 target=a.txt "
         "desc=(null)\n"
         "cmd=1 flags=0x0 effect=1 song=-1 - hot=0,0,0,0 sel=#00ff00 vis=#808080 target=b.txt desc=(null)"},
        {"colours of the tag replace the scheme's", "<link article=a.txt selcolor=ff0000 viscolor=none>a",
         "cmd=1 flags=0x0 effect=1 song=-1 - hot=0,0,0,0 sel=#ff0000 vis=#7fffffff target=a.txt desc=(null)"},
        {"hot spots take the scheme's colours and clamp their rectangle",
         "<imagemap file=q.bmp><link article=m.txt x=2 y=3 width=5 height=6 ns><link external=Http://E "
         "x=9000 "
         "selcolor=1 desc=E></imagemap>",
         "cmd=1 flags=0x2 effect=1 song=-1 - hot=2,3,5,6 sel=#00ff00 vis=#808080 target=m.txt desc=(null)\n"
         "cmd=3 flags=0x0 effect=1 song=-1 - hot=2048,0,0,0 sel=#80000001 vis=#808080 target=Http://E "
         "desc=E"},
    };
    Magazine magazine;
    magazine.add_member("ding.wav", make_wav(1, 8000, 8, 2, "di"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Article* article = magazine.layout(row.body);
        ASSERT_NE(article, nullptr);
        std::string fields;
        for (const LinkRegion* region = article->links; region; region = region->next)
            fields += (fields.empty() ? "" : "\n") + region_fields(region);
        EXPECT_EQ(fields, row.fields);
        delete article;
    }
}

// --- The article tag and the scheme.

TEST(FormatterArticle, NoArticleTagOrNoSchemeGivesABrokenEmptyArticle) {
    Magazine magazine;
    const char* texts[] = {"just words", "<article>aa", "<article scheme=unknown>aa", ""};
    for (const char* text : texts) {
        Article* article = magazine.layout_text(text);
        ASSERT_NE(article, nullptr) << text;
        EXPECT_TRUE(article->broken) << text;
        EXPECT_EQ(article->line_count, 0u) << text;
        delete article;
    }
}

TEST(FormatterArticle, TextBeforeTheArticleTagIsNeverShown) {
    Magazine magazine;
    Article* article = magazine.layout_text("xx <p>yy<br><article scheme=s>aa");
    EXPECT_EQ(dump_lines(article), "0-13: 'aa'@0,0+16\n");
    delete article;
}

TEST(FormatterArticle, TakesTitleAuthorWindowMovieAndNosave) {
    Magazine magazine;
    Article* article = magazine.layout_text(
        "<article scheme=S title=\"The Title\" author=Me window=Win movie=M.avi nosave>aa");
    ASSERT_NE(article, nullptr);
    EXPECT_FALSE(article->broken);
    EXPECT_STREQ(article->title, "The Title");
    EXPECT_STREQ(article->author, "Me");
    EXPECT_STREQ(article->window_title, "Win");
    EXPECT_STREQ(article->movie, "M.avi");
    EXPECT_FALSE(article->saveable);
    EXPECT_EQ(article->document_height, 13u);
    EXPECT_EQ(article->current_theme, 1u);
    delete article;

    article = magazine.layout("aa");
    EXPECT_TRUE(article->saveable);
    EXPECT_EQ(article->title, nullptr);
    delete article;
}

TEST(FormatterArticle, StartsInTheSchemesStyleAlignmentIndentAndSpacing) {
    Magazine magazine(100, "r");
    magazine.add_style("<fontstyle name=body face=Times size=12 color=123456>");
    magazine.set_text(magazine.scheme->font_style, "body");
    magazine.scheme->first_line_indent = 10;
    magazine.scheme->paragraph_spacing = 5;
    Article* article = magazine.layout("aa<p>bb");
    EXPECT_EQ(dump_lines(article), "0-13: 'aa'@74,0+16\n"
                                   "18-31: 'bb'@74,18+16\n");
    const StringToken* word = static_cast<const StringToken*>(article->lines[0].tokens);
    EXPECT_EQ(word->colour, 0x123456u);
    const FakeSystem::Font& font = magazine.fake.fonts.at(reinterpret_cast<uintptr_t>(word->font));
    EXPECT_EQ(font.face, "times");
    EXPECT_EQ(font.height, 16);
    delete article;
}

TEST(FormatterArticle, NewspaperColumnsLayTheTextInOneColumnAlsoAfterATable) {
    Magazine magazine(100);
    magazine.scheme->columns = 2;
    magazine.scheme->column_spacing = 20;
    Article* article = magazine.layout("aaa bbb<table hspacing=0>cc</table>ddd eee");
    EXPECT_EQ(article->column_width, 40);
    EXPECT_EQ(dump_lines(article), "0-13: 'aaa'@0,0+24\n"
                                   "13-26: 'bbb'@0,13+24\n"
                                   "26-39: 'cc'@0,26+16\n"
                                   "39-52: 'ddd'@0,39+24\n"
                                   "52-65: 'eee'@0,52+24\n");
    EXPECT_EQ(article->column_count, 1u);
    delete article;
}

// --- The font stack, seen through the fonts the words are set in.

struct WordFont {
    std::string text;
    int height;
    int style;
    uint32_t colour;
    bool operator==(const WordFont& other) const {
        return text == other.text && height == other.height && style == other.style && colour == other.colour;
    }
};

void PrintTo(const WordFont& word, std::ostream* out) {
    *out << word.text << "/" << word.height << "/" << word.style << "/" << colour_text(word.colour);
}

std::vector<WordFont> word_fonts(const Article* article, const FakeSystem& fake) {
    std::vector<WordFont> words;
    for (uint32_t i = 0; i < article->line_count; ++i) {
        for (const Token* token = article->lines[i].tokens; token; token = token->next) {
            if (token->kind != TOKEN_STRING) continue;
            const StringToken* word = static_cast<const StringToken*>(token);
            const FakeSystem::Font& font = fake.fonts.at(reinterpret_cast<uintptr_t>(word->font));
            words.push_back({std::string(word->text), font.height, font.style, word->colour});
        }
    }
    return words;
}

struct FontCase {
    const char* name;
    const char* body;
    std::vector<WordFont> words;
};

const uint32_t TEXT = 0xEFEFEF; // the colour of "?default"
const uint32_t LINK = 0x0000FF; // the scheme's link colour

const FontCase font_cases[] = {
    {"size_in_points_and_pixels",
     "<font size=12>a</font><font size=0>b</font><font height=500>c</font>d",
     {{"a", 16, 0, TEXT}, {"b", 1, 0, TEXT}, {"c", 96, 0, TEXT}, {"d", 14, 0, TEXT}}},
    {"bold_and_italic_tags",
     "<b>a<i>b</b>c</i>d",
     {{"a", 14, 1, TEXT}, {"b", 14, 3, TEXT}, {"c", 14, 2, TEXT}, {"d", 14, 0, TEXT}}},
    {"a_style_sets_and_its_close_undoes",
     "<font style=big>a</font>b",
     {{"a", 32, 1, 0xff0000}, {"b", 14, 0, TEXT}}},
    // The bold style inside bold text switches nothing on, so its close leaves bold on.
    {"a_bold_style_inside_bold_records_nothing",
     "<b><font style=big>a</font>b",
     {{"a", 32, 1, 0xff0000}, {"b", 14, 1, TEXT}}},
    // b and /b are not on the stack: a /font does not undo them.
    {"b_is_not_undone_by_font_close",
     "<font color=00ff00><b>a</font>b",
     {{"a", 14, 1, 0x00ff00}, {"b", 14, 1, TEXT}}},
    {"a_font_close_without_font_keeps_the_root",
     "</font></font>a<font size=24>b</font></font>c",
     {{"a", 14, 0, TEXT}, {"b", 32, 0, TEXT}, {"c", 14, 0, TEXT}}},
    {"links_take_their_colour_and_give_the_font_back",
     "<font size=24>a<link article=x color=123456>b</link>c",
     {{"a", 32, 0, TEXT}, {"b", 32, 0, 0x123456}, {"c", 32, 0, TEXT}}},
    {"a_link_without_colour_takes_the_schemes", "<link article=x>a</link>", {{"a", 14, 0, LINK}}},
    // Bold switched on inside a link and never switched off stays on after it.
    {"b_inside_a_link_outlives_it",
     "<link article=x>a<b>b</link>c",
     {{"a", 14, 0, LINK}, {"b", 14, 1, LINK}, {"c", 14, 1, TEXT}}},
    {"fonts_opened_inside_a_link_end_with_it",
     "<link article=x><font size=24>a</link>b",
     {{"a", 32, 0, LINK}, {"b", 14, 0, TEXT}}},
    // Closing more fonts than the link opened frees the state the link began in; ending
    // the link then goes back to that depth of the stack, not to whatever lies at a
    // freed address.
    {"font_closes_inside_a_link_past_its_start",
     "<font size=24><link article=x>a</font></font><font size=36>b"
     "<font size=48>c</link>d",
     {{"a", 32, 0, LINK}, {"b", 48, 0, TEXT}, {"c", 64, 0, TEXT}, {"d", 48, 0, TEXT}}},
    {"pre_lines_and_words_share_the_font",
     "<font size=24><pre>a b\n</pre>c",
     {{"a b", 32, 0, TEXT}, {"c", 32, 0, TEXT}}},
};

void PrintTo(const FontCase& c, std::ostream* out) {
    *out << c.name;
}

class FontTest : public ::testing::TestWithParam<FontCase> {};

TEST_P(FontTest, WordsAreSetInTheirFonts) {
    const FontCase& c = GetParam();
    Magazine magazine(1000);
    magazine.add_style("<fontstyle name=big size=24 b color=ff0000>");
    Article* article = magazine.layout(c.body);
    EXPECT_EQ(word_fonts(article, magazine.fake), c.words);
    delete article;
}

INSTANTIATE_TEST_SUITE_P(Formatter, FontTest, ::testing::ValuesIn(font_cases),
                         [](const ::testing::TestParamInfo<FontCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(FormatterFonts, AFontCloseAtTheRootReversesTheSchemesStyle) {
    Magazine magazine(1000);
    magazine.add_style("<fontstyle name=heavy b u>");
    magazine.set_text(magazine.scheme->font_style, "heavy");
    Article* article = magazine.layout("a</font>b");
    std::vector<WordFont> expected = {{"a", 14, 1, TEXT}, {"b", 14, 0, TEXT}};
    EXPECT_EQ(word_fonts(article, magazine.fake), expected);
    // The style's underline ends with the close as well.
    EXPECT_EQ(dump_lines(article), "0-13: 'a'@0,0+8 'b'@8,0+8 hr@0,12+8#efefef\n");
    delete article;
}

TEST(FormatterFonts, AnUnderliningStyleOpensAndClosesARun) {
    Magazine magazine(1000);
    magazine.add_style("<fontstyle name=under u>");
    Article* article = magazine.layout("a <font style=under>b c</font> d");
    EXPECT_EQ(dump_lines(article), "0-13: 'a'@0,0+8 'b'@16,0+8 'c'@32,0+8 'd'@48,0+8 hr@16,12+24#efefef\n");
    delete article;
}

// --- Allocation failures.

// A link's token array that cannot grow drops the entry; an end-of-line marker that was
// not taken is freed rather than lost (the leak checker sees it), and the regions are
// built from what was kept: the third line's rectangle, whose end was lost, runs on into
// the fourth.
TEST(FormatterFailures, ALinkArrayThatCannotGrowDropsEntries) {
    Magazine magazine(24);
    // One word per line; the link's entries per line are its word, its underline and
    // its line end, so the ninth entry, the one that needs the array to grow from 8 to
    // 16 entries, is the third line's end.
    std::string body = "<link article=a.txt>";
    for (int i = 0; i < 12; ++i)
        body += "aa ";
    body += "</link>";
    failing_array_size = 16 * sizeof(Token*);
    Article* article = magazine.layout(body);
    EXPECT_EQ(failing_array_size, 0u); // the failure was used
    failing_array_size = 0;
    ASSERT_NE(article, nullptr);
    EXPECT_EQ(article->line_count, 12u);
    std::string expected = "a.txt: [0,0,15,13] [0,13,15,26] [0,26,15,52]";
    for (int line = 4; line < 12; ++line) {
        expected += " [0," + std::to_string(13 * line) + ",15," + std::to_string(13 * line + 13) + "]";
    }
    EXPECT_EQ(dump_links(article), expected + "\n");
    delete article;
}

// A line array that cannot grow drops the lines that find no room, but a link that runs
// across them still names their tokens: building its regions must not reach freed memory
// (AddressSanitizer watches the reads).
TEST(FormatterFailures, ALineArrayThatCannotGrowKeepsTheTokensALinkNames) {
    Magazine magazine(24);
    // One word per line. Fifty plain lines first, so that the line array's growth past 64
    // lines comes before the link's token array reaches an array of the same byte size.
    std::string body;
    for (int i = 0; i < 50; ++i)
        body += "aa ";
    body += "<link article=a.txt>";
    for (int i = 0; i < 60; ++i)
        body += "aa ";
    body += "</link>";
    failing_array_size = 128 * sizeof(ArticleLine);
    Article* article = magazine.layout(body);
    EXPECT_EQ(failing_array_size, 0u); // the failure was used
    failing_array_size = 0;
    ASSERT_NE(article, nullptr);
    EXPECT_EQ(article->line_count, 64u);
    EXPECT_NE(article->dropped_tokens, nullptr);
    EXPECT_FALSE(dump_links(article).empty());
    delete article;
}

TEST(FormatterFailures, AnArticleWithoutALineArrayDropsItsLines) {
    Magazine magazine;
    failing_array_size = 64 * sizeof(ArticleLine);
    Article* article = magazine.layout("aa bb<br>cc");
    failing_array_size = 0;
    ASSERT_NE(article, nullptr);
    EXPECT_EQ(article->line_capacity, 0u);
    EXPECT_EQ(article->line_count, 0u);
    EXPECT_EQ(article->document_height, 0u);
    delete article;
}

// --- The article's line store.

TEST(ArticleLines, StaySortedByBottomWithEqualBottomsInFront) {
    Magazine magazine;
    Article article(nullptr);
    auto mark = [](int32_t id) {
        Token* token = new SpaceToken();
        token->x = id;
        return token;
    };
    article.add_line(mark(1), 0, 10);  // bottom 10
    article.add_line(mark(2), 0, 30);  // 30
    article.add_line(mark(3), 10, 10); // 20: between
    article.add_line(mark(4), 5, 5);   // 10, before the last: in front of the equal one
    article.add_line(mark(5), 0, 30);  // 30, equal to the last: appended
    std::string order;
    for (uint32_t i = 0; i < article.line_count; ++i) {
        order +=
            std::to_string(article.lines[i].tokens->x) + ":" + std::to_string(article.lines[i].bottom) + " ";
    }
    EXPECT_EQ(order, "4:10 1:10 3:20 2:30 5:30 ");
}

TEST(ArticleLines, SortedAtTheEndAsWhenPlacedOneByOne) {
    // The formatter hands lines over in arrival order and the article sorts them once:
    // lines of table cells side by side would each move past the lines beside them.
    Magazine magazine;
    uint32_t state = 99;
    for (int round = 0; round < 20; ++round) {
        Article placed(nullptr);
        Article arrived(nullptr);
        arrived.lines_in_arrival_order = true;
        for (int32_t id = 0; id < 200; ++id) {
            state = state * 1103515245u + 12345u;
            // Few distinct bottoms, so that equal ones come both while they are the lowest
            // and after a lower one.
            uint32_t top = (state >> 16) % (10 + round * 5);
            uint32_t height = (state >> 24) % 4;
            for (Article* article : {&placed, &arrived}) {
                Token* token = new SpaceToken();
                token->x = id;
                article->add_line(token, top, height);
            }
        }
        arrived.finish_layout();
        ASSERT_EQ(arrived.line_count, placed.line_count);
        for (uint32_t i = 0; i < placed.line_count; ++i)
            ASSERT_EQ(arrived.lines[i].tokens->x, placed.lines[i].tokens->x)
                << "round " << round << ", line " << i;
    }
}

TEST(ArticleLines, GrowPastTheFirstArray) {
    Magazine magazine;
    Article article(nullptr);
    for (uint32_t i = 0; i < 1000; ++i) {
        article.add_line(new SpaceToken(), i * 10, 10);
    }
    ASSERT_EQ(article.line_count, 1000u);
    EXPECT_GE(article.line_capacity, 1000u);
    EXPECT_EQ(article.lines[999].bottom, 10000u);
}

TEST(ArticleScheme, ColumnWidthAndUsableThemes) {
    Magazine magazine(300);
    magazine.scheme->columns = 3;
    magazine.scheme->column_spacing = 30;
    magazine.set_text(magazine.scheme->theme_names[4], "t");
    char* name = str_dup("nobg");
    Tag* tag = tag_of("<theme name=nobg image=missing.jpg>");
    Theme* missing = new Theme(name, tag);
    delete tag;
    insert_node(the_parameters.themes, missing);
    magazine.set_text(magazine.scheme->theme_names[2], "nobg");

    Article article(nullptr);
    EXPECT_TRUE(article.apply_scheme("s"));
    EXPECT_EQ(article.column_width, 80);
    EXPECT_EQ(article.usable_themes, (1u << 1) | (1u << 4));
    EXPECT_FALSE(article.apply_scheme("none"));

    // Spacing that leaves nothing for the columns gives them no width at all.
    magazine.scheme->column_spacing = 200;
    EXPECT_TRUE(article.apply_scheme("s"));
    EXPECT_EQ(article.column_width, 0);
}

TEST(ArticleScheme, OnlyALaterThemeUsableSwitchesToIt) {
    Magazine magazine;
    char* name = str_dup("nobg");
    Tag* tag = tag_of("<theme name=nobg image=missing.jpg>");
    insert_node(the_parameters.themes, new Theme(name, tag));
    delete tag;
    magazine.set_text(magazine.scheme->theme_names[1], "nobg");
    magazine.set_text(magazine.scheme->theme_names[9], "t");
    Article* article = magazine.layout("aa");
    EXPECT_FALSE(article->broken);
    EXPECT_EQ(article->current_theme, 9u);
    delete article;

    magazine.set_text(magazine.scheme->theme_names[9], "nobg");
    article = magazine.layout("aa");
    EXPECT_TRUE(article->broken);
    delete article;
}

} // namespace

// --- Sums of widths that pass 32 bits.
//
// A hostile article can line up a million 2048-pixel blanks or floats: together wider
// than a 32-bit int. A column a billion pixels wide reaches the same sums with three.

TEST(FormatterHostile, BlanksWiderThan32BitsTogetherPutTheWordFarRightNotLeft) {
    Magazine magazine(1000000000);
    const std::string blank = "<space width=1000000000>";
    Article* article = magazine.layout("<u>" + blank + blank + blank + "a</u>");
    ASSERT_NE(article, nullptr);
    ASSERT_EQ(article->line_count, 1u);
    for (const Token* token = article->lines[0].tokens; token; token = token->next) {
        EXPECT_EQ(token->x, MAX_DOCUMENT_X) << describe(token);
        EXPECT_GE(token->width, 0) << describe(token);
    }
    delete article;
}

TEST(FormatterHostile, FloatsWiderThan32BitsTogetherPutTheNextPictureFarRightNotLeft) {
    Magazine magazine;
    ArticleFormatter formatter("", 0, nullptr);
    ASSERT_FALSE(formatter.failed);
    formatter.column_width = 100;
    formatter.start_line();
    // As if about a million floats of 2248 pixels were waiting already.
    formatter.left_pending_width = INT32_MAX - 1000;
    formatter.add_image("p.bmp", 2048, 0, IMAGE_LEFT_FLOAT, 100, 100, 0, 0);
    formatter.add_image("q.bmp", 0, 0, IMAGE_INLINE, 0, 0, 0, 0);
    formatter.force_break();
    formatter.article->finish_layout(); // as format ends
    ASSERT_EQ(formatter.article->line_count, 2u);
    std::string placed;
    for (uint32_t i = 0; i < formatter.article->line_count; ++i) {
        for (const Token* token = formatter.article->lines[i].tokens; token; token = token->next) {
            placed += describe(token) + " ";
        }
    }
    // The lines in order of their bottoms: the picture's line, then the float's (at its
    // left margin).
    EXPECT_EQ(placed, "img@" + std::to_string(MAX_DOCUMENT_X) + ",0+16x16 img@100,0+2048x30 ");
}

// --- What one article's layout may hold.
//
// With the limit lowered to 64 KiB, each article below would hold far more laid out, in
// its lines or in what the formatter keeps while it works: the layout stops where the
// limit is passed, the rest of the text (its last word, "end") is left out, and the
// article shows the start.

struct LimitCase {
    const char* name;
    std::string body;
};

std::string repeated(const std::string& unit, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += unit;
    }
    return text;
}

// The words the article shows, in line order.
std::vector<std::string> shown_words(const Article* article) {
    std::vector<std::string> words;
    for (uint32_t i = 0; i < article->line_count; ++i) {
        for (const Token* token = article->lines[i].tokens; token; token = token->next) {
            if (token->kind == TOKEN_STRING) {
                const StringToken* word = static_cast<const StringToken*>(token);
                words.emplace_back(word->text, static_cast<size_t>(word->length));
            }
        }
    }
    return words;
}

const uint64_t LOWERED_LAYOUT_LIMIT = 64 << 10;

TEST(FormatterLimit, AnArticleThatWouldHoldMoreShowsItsStartOnly) {
    const LimitCase cases[] = {
        {"one_letter_words", repeated("a ", 20000)},
        {"words_in_one_long_link", "<link article=x.txt>" + repeated("a ", 20000) + "</link>"},
        {"many_links", repeated("<link article=x.txt>a</link> ", 5000)},
        {"font_states_copying_a_long_face",
         "a <font face=" + std::string(4000, 'f') + ">" + repeated("<font>", 1000)},
        {"tables_nested_without_end", repeated("<table>a ", 5000)},
        {"floats_waiting_for_a_line", repeated("<img file=q.bmp align=left>", 5000) + "a "},
        {"pictures_of_no_width_in_one_line", repeated("<img file=none.bmp>", 5000) + "a "},
        {"rules", repeated("<hr>a ", 5000)},
    };
    for (const LimitCase& c : cases) {
        // A wide page: the line array is the smaller part.
        Magazine magazine(1000);
        const std::string text = "<article scheme=s>" + c.body + " end";
        ArticleFormatter limited(text.data(), static_cast<uint32_t>(text.size()), nullptr);
        limited.layout_limit = LOWERED_LAYOUT_LIMIT;
        Article* article = limited.format();
        ASSERT_NE(article, nullptr) << c.name;
        EXPECT_FALSE(article->broken) << c.name;
        EXPECT_TRUE(limited.cut) << c.name;
        EXPECT_GT(limited.cut_at, 18u) << c.name;
        EXPECT_LT(limited.cut_at, text.size()) << c.name;
        EXPECT_GT(article->line_count, 0u) << c.name;
        const std::vector<std::string> words = shown_words(article);
        EXPECT_TRUE(words.empty() || words.back() != "end") << c.name;
        // Within one word or tag of the limit.
        EXPECT_LE(article->layout_bytes, LOWERED_LAYOUT_LIMIT + 8192) << c.name;
        delete article;
    }
}

TEST(FormatterLimit, AnArticleWithinTheLimitShowsWholeAndCountsWhatItHolds) {
    Magazine magazine;
    // Words, a link over two lines, a rule, a picture: about 3 KiB laid out.
    const std::string text =
        "<article scheme=s><link article=x.txt>" + repeated("word ", 30) + "</link><hr><img file=q.bmp> end";
    for (uint64_t limit : {ARTICLE_LAYOUT_LIMIT, uint64_t(8192)}) {
        ArticleFormatter formatter(text.data(), static_cast<uint32_t>(text.size()), nullptr);
        formatter.layout_limit = limit;
        Article* article = formatter.format();
        ASSERT_NE(article, nullptr);
        EXPECT_FALSE(formatter.cut) << limit;
        EXPECT_EQ(shown_words(article).back(), "end") << limit;
        // The article's count covers at least its tokens, each a block of 64 bytes or
        // more, its link region and its line array.
        uint64_t tokens = 0;
        for (uint32_t i = 0; i < article->line_count; ++i) {
            for (const Token* token = article->lines[i].tokens; token; token = token->next) {
                ++tokens;
            }
        }
        EXPECT_GE(article->layout_bytes, tokens * 64 + 1024) << limit;
        EXPECT_LE(article->layout_bytes, 8192u) << limit;
        delete article;
    }
    // A link counts with its region, its arrays and its target.
    uint64_t bytes[2] = {};
    for (bool linked : {false, true}) {
        const std::string words = "<article scheme=s>" +
                                  std::string(linked ? "<link article=x.txt nu>" : "") + "two words" +
                                  (linked ? "</link>" : "");
        ArticleFormatter formatter(words.data(), static_cast<uint32_t>(words.size()), nullptr);
        Article* article = formatter.format();
        ASSERT_NE(article, nullptr);
        bytes[linked] = article->layout_bytes;
        delete article;
    }
    EXPECT_GE(bytes[1], bytes[0] + sizeof(LinkRegion) + 8 * sizeof(LinkRect));
}
