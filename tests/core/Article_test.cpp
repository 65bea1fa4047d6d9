// The article on the fake System: switching among its scheme's themes (pictures, cursors,
// the column table, the chain of areas, fades), activation, drawing its background,
// overlay and text in the three layouts, search hits, and the pointer hand-off.
#include "Article.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Area.h"
#include "Controller.h"
#include "File.h"
#include "Image.h"
#include "MagazineConfig.h"
#include "MagazineFixture.h"
#include "Markup.h"
#include "Music.h"
#include "Palette.h"
#include "PictureWriter.h"
#include "StringHelpers.h"
#include "Token.h"
#include "containr.h"

namespace {

using Log = std::vector<std::string>;

std::string bmp(int32_t size) {
    BmpSpec spec;
    spec.width = size;
    spec.height = size;
    spec.pixels.assign(static_cast<size_t>(size * size), 0x336699);
    return make_bmp(spec);
}

// Theme "one": background bg.bmp, normal cursor n1.bmp, the default left cursor left.bmp,
// a page, a title, a scroll bar, a status bar and a clock. "same" differs only in its page
// height, "lid" adds an overlay, "bare" has its own background and cursor and no bars,
// "nocursor" names no cursor that exists, "nobg" names no background that exists.
const char* const CONFIG = R"(
<theme name=one image=bg.bmp>
  <page x=10 y=20 height=100>
  <title x=0 y=0 width=200 height=16>
  <scroll x=600 y=20 width=10 height=100>
  <status x=0 y=460 width=640 height=20>
  <clock x=560 y=0 width=80 height=16>
  <cursors normal=n1.bmp>
  <pal index=5 color=050505>
</theme>
<theme name=same inherit=one><page x=10 y=20 height=50></theme>
<theme name=lid inherit=one><overlay image=lid.bmp x=2 y=3></theme>
<theme name=bare image=bg2.bmp><page x=0 y=0 height=400><cursors normal=n2.bmp findcolor=none></theme>
<theme name=nocursor image=bg2.bmp><cursors normal=gone.bmp left=gone.bmp></theme>
<theme name=nobg image=nothere.bmp></theme>
<scheme name=s>
  <page width=300>
  <background theme=one><background theme=same><background theme=lid><background theme=bare>
  <background theme=nocursor><background theme=missing><background theme=nobg>
  <song id=2 file=two.ogg loop><song id=3 file=three.ogg noloop>
</scheme>
<scheme name=columns inherit=s><page width=300 columns=2 colspacing=10></scheme>
)";

Members magazine() {
    return {{"config.txt", CONFIG},
            {"a.txt", "<article scheme=s title=Title>Some words"},
            {"b.txt", "<article scheme=nosuch>Words"},
            {"z.txt", "<article scheme=s>Last"},
            {"bg.bmp", bmp(8)},
            {"bg2.bmp", bmp(6)},
            {"n1.bmp", bmp(3)},
            {"left.bmp", bmp(4)},
            {"n2.bmp", bmp(5)},
            {"lid.bmp", bmp(10)}};
}

// A rule of a line: drawn as one h_line at (origin + x, offset + y), width long.
Token* rule(int32_t x, int32_t y, int32_t width, uint32_t colour) {
    Token* token = new HorizLineToken;
    token->x = x;
    token->y = y;
    token->width = width;
    token->colour = token->default_colour = colour;
    return token;
}

class ArticleTest : public ::testing::Test {
protected:
    MagazineFixture magazine_{magazine()};
    FakeSystem& fake = magazine_.fake;
    Article* article = nullptr;
    Palette saved_palette = the_palette;

    void SetUp() override {
        ASSERT_TRUE(magazine_.load());
        ASSERT_TRUE(fake.init_display(640, 480));
        current_article = nullptr;
        current_cursor = nullptr;
        the_controller.transition_allowed = 1;
        fake.calls.clear();
    }
    void TearDown() override {
        current_article = nullptr;
        delete article;
        delete[] hover_text;
        hover_text = nullptr;
        the_palette = saved_palette;
        EXPECT_TRUE(fake.protocol_errors.empty()) << fake.protocol_errors.front();
    }

    // An article of the scheme with `lines` lines 25 pixels high, each holding one rule 10
    // wide at its top, laid out and switched to its first usable theme.
    Article* make(const char* scheme, int lines = 0) {
        article = new Article(the_container.find_member("a.txt"));
        EXPECT_TRUE(article->apply_scheme(scheme));
        for (int i = 0; i < lines; i++)
            article->add_line(rule(0, 25 * i, 10, 0x00AA00), static_cast<uint32_t>(25 * i), 25);
        article->finish_layout();
        return article;
    }
    static std::string handle(const char* member) {
        Image* picture = the_container.find_member(member)->picture;
        return picture ? std::to_string(reinterpret_cast<uintptr_t>(picture->handle)) : "none";
    }
    template <typename Fn>
    Log calls(Fn fn) {
        fake.calls.clear();
        fn();
        return fake.calls;
    }
    template <typename Fn>
    Log drawn(Fn fn) {
        fake.begin_display();
        Log out = calls(fn);
        fake.end_display();
        return out;
    }
};

TEST_F(ArticleTest, SwitchingLoadsThePicturesChoosesTheCursorsAndBuildsTheAreas) {
    Log log = calls([&] { make("s"); });
    std::vector<std::string> wanted;
    for (const std::string& call : log) {
        const std::string op = call.substr(0, call.find(' '));
        if (op == "create_image" || op == "set_cursor" || op == "create_font" || op == "get_ticks" ||
            op == "set_error_message" || op == "critical_check" || op == "unload_image")
            wanted.push_back(call);
    }
    // The pictures are read for their sizes: only the cursor shown is decoded now, the
    // background and the other cursors when they are drawn or shown.
    EXPECT_EQ(wanted, (Log{"create_image 3 3 nomask", // normal cursor, and every missing one
                           "set_cursor " + handle("n1.bmp") + " 0 0",
                           "create_font arial 14 0 0", // title
                           "create_font arial 14 0 0", // status
                           "create_font arial 14 0 0", // clock
                           "get_ticks -> 0", "set_error_message Out of memory", "critical_check 1",
                           "critical_check 1", "set_error_message (null)"}));
    ASSERT_NE(article->areas, nullptr);
    EXPECT_NE(article->page_area, nullptr);
    EXPECT_NE(article->scrollbar_area, nullptr);
    EXPECT_NE(article->statusbar_area, nullptr);
    EXPECT_EQ(current_cursor, the_container.find_member("n1.bmp")->picture);
    // The page is as wide as the scheme says and as high as the theme's page region.
    EXPECT_EQ(article->page_area->x1, 10);
    EXPECT_EQ(article->page_area->x2, 309);
    EXPECT_EQ(article->page_area->y2, 119);
}

TEST_F(ArticleTest, ThemesWithTheSameBackgroundAndOverlaySwitchWithoutAFade) {
    make("s");
    EXPECT_EQ(the_controller.transition_allowed, 1) << "the first theme fades in";
    const struct {
        const char* name;
        uint32_t theme;
        int32_t transition;
    } rows[] = {
        {"same pictures", 2, 0},
        {"an overlay added", 3, 1},
        {"another background", 4, 1},
        {"back to the first", 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        the_controller.transition_allowed = 1;
        EXPECT_TRUE(article->switch_theme(row.theme));
        EXPECT_EQ(the_controller.transition_allowed, row.transition);
    }
}

TEST_F(ArticleTest, SwitchingToTheShownOrAnUnusableThemeChangesNothing) {
    make("s");
    for (uint32_t n : {0u, 1u, 6u, 7u, 10u, 33u}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(calls([&] { EXPECT_FALSE(article->switch_theme(n)); }).empty());
        EXPECT_EQ(article->current_theme, 1u);
    }
}

TEST_F(ArticleTest, TheNewCursorIsSetBeforeTheOldOnesAreFreed) {
    make("s");
    const std::string old_cursor = handle("n1.bmp");
    Log log = calls([&] { article->switch_theme(4); });
    Log order;
    for (const std::string& call : log)
        if (call.rfind("set_cursor", 0) == 0 || call == "unload_image " + old_cursor) order.push_back(call);
    EXPECT_EQ(order, (Log{"set_cursor " + handle("n2.bmp") + " 0 0", "unload_image " + old_cursor}));
}

TEST_F(ArticleTest, AThemeWithoutCursorsKeepsTheOneInUse) {
    make("s");
    article->switch_theme(4);
    const std::string in_use = handle("n2.bmp");
    Log log = calls([&] { EXPECT_TRUE(article->switch_theme(5)); });
    EXPECT_EQ(fake.count("set_cursor"), 0);
    for (const std::string& call : log)
        EXPECT_NE(call, "unload_image " + in_use);
    EXPECT_EQ(fake.pictures.count(std::stoul(in_use)), 1u);
    EXPECT_TRUE(article->switch_theme(1));
    EXPECT_EQ(fake.pictures.count(std::stoul(in_use)), 0u) << "given back once another cursor is shown";
}

TEST_F(ArticleTest, ActivationDrawsTheWholeScreenWithTheThemesPaletteAndSongs) {
    make("s");
    fake.now = 120000;
    Log log = calls([&] { article->activate(); });
    EXPECT_TRUE(the_container.find_member("a.txt")->visited);
    EXPECT_EQ(the_palette.entries[5], 0x050505u);
    EXPECT_STREQ(the_music.song_names[2], "two.ogg");
    EXPECT_EQ(the_music.loop_flags[2], 1);
    EXPECT_EQ(the_music.noloop_flags[3], 1);
    EXPECT_EQ(the_music.loop_flags[3], 0);
    EXPECT_EQ(fake.calls_of({"set_window_title"}).size(), 1u);
    Log screen;
    for (const std::string& call : log) {
        const std::string op = call.substr(0, call.find(' '));
        if (op == "begin_display" || op == "end_display" || op == "blt" || op == "fill_rect" ||
            op == "out_text" || op == "h_line")
            screen.push_back(call);
    }
    const std::string bg = handle("bg.bmp");
    const std::string clock_font = std::to_string(
        reinterpret_cast<uintptr_t>(static_cast<ClockArea*>(article->statusbar_area->next)->font));
    EXPECT_EQ(screen, (Log{"begin_display", "blt " + bg + " 0 0 0 0 640 480",
                           "fill_rect 600 20 10 100 0xefefef", // the thumb: everything visible
                           "out_text  0:00 579 0 0xefefef " + clock_font, "end_display"}));
    for (int n = 1; n < SONG_COUNT; n++) {
        delete[] the_music.song_names[n];
        the_music.song_names[n] = nullptr;
    }
}

TEST_F(ArticleTest, BackgroundAndOverlayClipping) {
    make("s");
    article->switch_theme(3); // bg.bmp 8 x 8 with lid.bmp 10 x 10 at (2, 3)
    drawn([&] { article->draw_background(0, 0, 640, 480, false); }); // decoded when first drawn
    const std::string bg = handle("bg.bmp");
    const std::string lid = handle("lid.bmp");
    const struct {
        const char* name;
        int32_t x, y, width, height;
        int32_t overlay_x, overlay_y;
        Log expected;
    } rows[] = {
        {"the overlay is cut to the background",
         0,
         0,
         640,
         480,
         2,
         3,
         {"blt " + bg + " 0 0 0 0 640 480", "blt " + lid + " 2 3 0 0 6 5"}},
        {"a rectangle inside the overlay",
         4,
         4,
         2,
         2,
         2,
         3,
         {"blt " + bg + " 4 4 4 4 2 2", "blt " + lid + " 4 4 2 1 2 2"}},
        {"a rectangle beside the overlay", 0, 0, 2, 2, 2, 3, {"blt " + bg + " 0 0 0 0 2 2"}},
        {"an overlay right of the background", 0, 0, 640, 480, 20, 3, {"blt " + bg + " 0 0 0 0 640 480"}},
        {"an overlay below the background", 0, 0, 640, 480, 2, 8, {"blt " + bg + " 0 0 0 0 640 480"}},
        {"a rectangle of no width", 3, 4, 0, 5, 2, 3, {"blt " + bg + " 3 4 3 4 0 5"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        article->overlay_x = row.overlay_x;
        article->overlay_y = row.overlay_y;
        article->needs_flip = false;
        EXPECT_EQ(drawn([&] { article->draw_background(row.x, row.y, row.width, row.height, false); }),
                  row.expected);
        EXPECT_TRUE(article->needs_flip);
    }
    Image::release(article->background);
    article->background = nullptr; // without a background the overlay is not cut
    article->overlay_x = 2;
    article->overlay_y = 3;
    EXPECT_EQ(drawn([&] { article->draw_background(0, 0, 640, 480, false); }),
              (Log{"blt " + lid + " 2 3 0 0 10 10"}));
    EXPECT_EQ(calls([&] { article->draw_background(0, 0, 1, 1, true); }).front(), "begin_display");
}

TEST_F(ArticleTest, TextInTheContinuousLayoutStartsAtTheViewAndResolvesPaletteColours) {
    make("s", 3);
    the_palette.entries[5] = 0x050505;
    article->lines[1].tokens->default_colour = COLOUR_PALETTE | 5;
    article->lines[2].tokens->default_colour = COLOUR_PALETTE | 300; // beyond the palette: none
    article->scroll_y = 20;
    EXPECT_EQ(drawn([&] { article->draw_text(10, 20, 300, 30); }),
              (Log{"set_region 10 20 300 30", "h_line 10 0 10 0x00aa00", "h_line 10 25 10 0x050505",
                   "set_region 0 0 0 0"}));
    article->first_line = 1;
    article->column_shift = 4;
    EXPECT_EQ(drawn([&] { article->draw_text(10, 20, 300, 100); }),
              (Log{"set_region 10 20 300 100", "h_line 6 25 10 0x050505", "set_region 0 0 0 0"}));
}

TEST_F(ArticleTest, ATallLineAfterLinesBelowThePageIsStillDrawn) {
    // A floating picture is a line of its own, as tall as the picture: sorted by bottom it
    // comes after text lines that start below the page, yet its top is in view.
    make("s");
    article->add_line(rule(0, 0, 10, 0x00AA00), 0, 25);
    article->add_line(rule(0, 100, 20, 0x00AA00), 100, 25); // starts below a page 100 high
    article->add_line(rule(50, 0, 30, 0x00AA00), 0, 150);   // the picture, beside both
    EXPECT_EQ(drawn([&] { article->draw_text(10, 20, 300, 100); }),
              (Log{"set_region 10 20 300 100", "h_line 10 20 10 0x00aa00", "h_line 60 20 30 0x00aa00",
                   "set_region 0 0 0 0"}));
}

TEST_F(ArticleTest, NewspaperColumnsStandSideBySideEachFromThePageTop) {
    make("columns", 8); // theme one: 100 high, four lines a column, two columns
    ASSERT_EQ(article->column_count, 2u);
    EXPECT_EQ(article->column_width, 145);
    Log log = drawn([&] { article->draw_text(10, 20, 300, 100); });
    EXPECT_EQ(log, (Log{"set_region 10 20 300 100", "h_line 10 20 10 0x00aa00", "h_line 10 45 10 0x00aa00",
                        "h_line 10 70 10 0x00aa00", "h_line 10 95 10 0x00aa00", "h_line 165 20 10 0x00aa00",
                        "h_line 165 45 10 0x00aa00", "h_line 165 70 10 0x00aa00", "h_line 165 95 10 0x00aa00",
                        "set_region 0 0 0 0"}));
}

TEST_F(ArticleTest, AThemeSwitchBringsTheViewBackIntoTheColumnTable) {
    make("columns", 8);
    article->switch_theme(2); // 50 high: four columns
    ASSERT_EQ(article->column_count, 4u);
    article->first_column = 2; // the last two columns
    article->first_line = article->column_first_line[2];
    article->scroll_y = article->column_top[2];
    article->switch_theme(1); // 100 high: two columns, so the view goes back to the first
    EXPECT_EQ(article->column_count, 2u);
    EXPECT_EQ(article->first_column, 0u);
    EXPECT_EQ(article->first_line, 0u);
    EXPECT_EQ(article->scroll_y, 0);
    EXPECT_EQ(drawn([&] { article->draw_text(10, 20, 300, 100); }).size(), 10u);

    // A view saved under the four-column table comes back before a switch to the theme
    // already shown (the history going back to an earlier entry of this article): it is
    // brought back into the table as well.
    article->first_column = 2;
    article->first_line = 4;
    article->scroll_y = 100;
    EXPECT_FALSE(article->switch_theme(1));
    EXPECT_EQ(article->first_column, 0u);
    EXPECT_EQ(article->first_line, 0u);
    EXPECT_EQ(article->scroll_y, 0);
}

TEST_F(ArticleTest, AnArticleWithoutLinesHasOneColumnAtTheTop) {
    make("columns");
    EXPECT_EQ(article->document_height, 0u);
    ASSERT_EQ(article->column_count, 1u);
    EXPECT_EQ(article->column_top[0], 0);
}

TEST_F(ArticleTest, TheScrollBarRangeFollowsTheLayout) {
    // One: the page is 100 high and the bar's track 100 long; 300 pixels of text in 12 lines.
    make("s", 12);
    ASSERT_NE(article->scrollbar_area, nullptr);
    EXPECT_EQ(article->scrollbar_area->range, 201u) << "document height - page height + 1";
    EXPECT_EQ(article->scrollbar_area->visible, 100u);
    delete article;
    article = nullptr;
    make("s", 2);
    EXPECT_EQ(article->scrollbar_area->range, 0u) << "shorter than the page";
    delete article;
    article = nullptr;
    make("columns", 12); // three columns of 100, two shown
    EXPECT_EQ(article->scrollbar_area->visible, 200u);
    EXPECT_EQ(article->scrollbar_area->range, 100u) << "the top of the last first column";
}

TEST_F(ArticleTest, SearchHitsAreShownOnceThenRemoved) {
    make("s");
    article->add_line(rule(0, 0, 40, 0x00AA00), 0, 25);
    Token* hit = new HighlightToken(5, 2, 10, 8, 0xEF0000);
    hit->next = article->lines[0].tokens;
    article->lines[0].tokens = hit;
    // A line that starts below the restored rectangles, then a tall line (sorted after
    // it by its bottom) whose hit lies inside one of them.
    article->add_line(rule(0, 100, 20, 0x00AA00), 100, 25);
    Token* low = new HighlightToken(50, 30, 10, 8, 0xEF0000);
    low->next = rule(0, 0, 5, 0x00AA00);
    article->add_line(low, 0, 150);
    article->highlight_state = 1;
    article->find_colour = 0x0000FF;
    article->activate(); // the theme's find colour repaints the hits
    article->expire_highlights();
    EXPECT_EQ(article->highlight_state, 2);
    const std::string bg = handle("bg.bmp");
    EXPECT_EQ(drawn([&] { article->draw_highlights(10, 20, 0, 0, 8, 8); }),
              (Log{"blt " + bg + " 10 20 10 20 8 8", "fill_rect 15 22 10 8 0x0000ff"}));
    EXPECT_EQ(drawn([&] { article->draw_highlights(10, 20, 20, 0, 8, 8); }),
              (Log{"blt " + bg + " 30 20 30 20 8 8"}))
        << "a hit outside the restored rectangle is not drawn";
    EXPECT_EQ(drawn([&] { article->draw_highlights(10, 20, 45, 25, 20, 20); }),
              (Log{"blt " + bg + " 55 45 55 45 20 20", "fill_rect 60 50 10 8 0x0000ff"}))
        << "a tall line after one that starts below the rectangle";
    article->expire_highlights();
    EXPECT_EQ(article->highlight_state, 0);
    EXPECT_EQ(article->lines[0].tokens->kind, uint32_t(TOKEN_LINE)) << "the hits are gone";
}

TEST_F(ArticleTest, ASecondSearchReplacesTheHitsOfTheFirst) {
    make("s");
    char* text = str_dup("Alpha beta ALPHA");
    article->add_line(new StringToken(text, 16, nullptr, 10, 3, 0x123456, 0), 0, 13);
    article->find_colour = 0x0000FF;
    auto hits = [&] {
        std::vector<int32_t> xs;
        for (Token* t = article->lines[0].tokens; t && t->kind == TOKEN_HIGHLIGHT; t = t->next)
            xs.push_back(t->x);
        return xs;
    };
    article->highlight_matches("alpha");
    EXPECT_EQ(article->highlight_state, 1);
    EXPECT_EQ(hits(), (std::vector<int32_t>{0, 11 * 8}));
    article->expire_highlights(); // shown
    article->highlight_matches("beta");
    EXPECT_EQ(article->highlight_state, 1);
    EXPECT_EQ(hits(), (std::vector<int32_t>{6 * 8}));
    EXPECT_EQ(article->lines[0].tokens->default_colour, 0x0000FFu);
    // An empty word marks nothing.
    article->highlight_matches("");
    EXPECT_TRUE(hits().empty());
}

TEST_F(ArticleTest, PointerMessagesReachTheAreasAndTheStatusBar) {
    make("s");
    current_article = article;
    article->statusbar_area->set_text("Loading. Please wait...");
    const std::string normal = handle("n1.bmp");
    calls([&] { article->mouse_event(MSG_MOUSE_MOVE, 0, 300); });
    EXPECT_EQ(fake.calls_of({"set_cursor"}), (Log{"set_cursor " + handle("left.bmp") + " 0 0"}));
    Log log = calls([&] { article->mouse_event(MSG_MOUSE_MOVE, 400, 300); });
    EXPECT_EQ(fake.calls_of({"set_cursor"}), (Log{"set_cursor " + normal + " 0 0"}))
        << "no area took the move";
    EXPECT_EQ(article->statusbar_area->left_text, nullptr) << "the status line lost the text";
    EXPECT_EQ(calls([&] { article->mouse_event(MSG_MOUSE_UP, 400, 300); }),
              (Log{"post_message 15 " + std::to_string(pack_position(400, 300))}));
}

TEST_F(ArticleTest, DestructionGivesEveryPictureBack) {
    make("s", 2);
    article->switch_theme(3);
    delete article;
    article = nullptr;
    EXPECT_TRUE(fake.pictures.empty());
    EXPECT_FALSE(the_container.find_member("bg.bmp")->cached);
}

TEST_F(ArticleTest, AMembersArticleIsLaidOutOnceAndKeptUnlessItIsBroken) {
    File* member = the_container.find_member("a.txt");
    Article* laid_out = member->get_article();
    ASSERT_NE(laid_out, nullptr);
    EXPECT_STREQ(laid_out->title, "Title");
    EXPECT_EQ(laid_out->current_theme, 1u);
    const int reads = fake.count("read_file");
    EXPECT_EQ(member->get_article(), laid_out);
    EXPECT_EQ(fake.count("read_file"), reads) << "the second request is served from the member";

    File* broken = the_container.find_member("b.txt");
    EXPECT_EQ(broken->get_article(), nullptr) << "its scheme does not exist";
    EXPECT_FALSE(broken->cached);
    EXPECT_EQ(the_container.find_member("bg.bmp")->get_article(), nullptr);
}

TEST_F(ArticleTest, ClosingTheMagazineDestroysArticlesBeforeThePicturesTheyHold) {
    // z.txt comes after the pictures in name order, so its member may be destroyed after
    // theirs; its article must still give its pictures back to living members.
    ASSERT_NE(the_container.find_member("z.txt")->get_article(), nullptr);
    the_container.close();
    EXPECT_TRUE(fake.pictures.empty());
}

} // namespace
