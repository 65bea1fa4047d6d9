// Moving the article's view on the fake System: the navigation commands in the
// continuous, paged and column layouts, smooth scrolling driven by the fake clock, the
// scroll bar's target, the wheel, automatic scrolling at the edges, page points in the
// document, a theme switch to another page height, and the dispatcher's scrolling
// messages.
#include "Article.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Area.h"
#include "Controller.h"
#include "File.h"
#include "Image.h"
#include "LinkRegion.h"
#include "MagazineConfig.h"
#include "MagazineFixture.h"
#include "Music.h"
#include "PictureWriter.h"
#include "StringHelpers.h"
#include "Token.h"
#include "containr.h"

namespace {

using Log = std::vector<std::string>;

// Page heights: "tall" 400, "taller" 600, "short" 300, "cols" 100 (four 25-pixel lines a
// column), "cols6" 150 (six). Every scheme steps 20 rows a line, overlaps pages by 20 and
// scrolls smoothly for 200 ms.
const char* const CONFIG = R"(
<theme name=tall image=bg.bmp>
  <page x=10 y=20 height=400>
  <scroll x=600 y=20 width=10 height=400>
  <status x=0 y=460 width=640 height=20>
</theme>
<theme name=taller inherit=tall><page x=10 y=20 height=600></theme>
<theme name=short inherit=tall><page x=10 y=20 height=300></theme>
<theme name=cols inherit=tall><page x=10 y=20 height=100></theme>
<theme name=cols6 inherit=tall><page x=10 y=20 height=150></theme>
<scheme name=flow>
  <page width=300><scroll line=20 page=20 speed=200 edgedelay=500>
  <background theme=tall><background theme=taller><background theme=short>
</scheme>
<scheme name=paged><page width=300 columns=1><scroll line=20 page=20 speed=200 edgedelay=500>
  <background theme=tall><background theme=taller><background theme=short>
</scheme>
<scheme name=cols><page width=300 columns=2 colspacing=10><scroll line=20 page=20 speed=200 edgedelay=500>
  <background theme=cols>
</scheme>
<scheme name=news><page width=300 columns=2 colspacing=10><scroll line=20 page=20 speed=200 edgedelay=500>
  <background theme=cols6><background theme=cols>
</scheme>
)";

std::string background() {
    BmpSpec spec;
    spec.width = 8;
    spec.height = 8;
    spec.pixels.assign(64, 0x336699);
    return make_bmp(spec);
}

Token* rule(int32_t y) {
    Token* token = new HorizLineToken;
    token->y = y;
    token->width = 10;
    return token;
}

enum Sound { NO_SOUND, LINE_SOUND, PAGE_SOUND, LINK_SOUND };

struct CommandRow {
    const char* name;
    int32_t from; // scroll_y, or the first column in the column layouts
    int32_t command;
    int32_t to;
    Sound sound;
};

class ArticleScrollTest : public ::testing::Test {
protected:
    MagazineFixture magazine_{
        Members{{"config.txt", CONFIG}, {"a.txt", "<article scheme=flow>x"}, {"bg.bmp", background()}}};
    FakeSystem& fake = magazine_.fake;
    Article* article = nullptr;
    SampleHandle sounds[4] = {};

    void SetUp() override {
        ASSERT_TRUE(magazine_.load());
        ASSERT_TRUE(fake.init_display(640, 480));
        the_parameters.effects = 0;
        the_music.pending_sound = nullptr;
        for (int i = 1; i < 4; i++)
            sounds[i] = fake.load_sound("s", 1, 8000, 0);
        the_music.theme_sounds[SOUND_LINE] = sounds[LINE_SOUND];
        the_music.theme_sounds[SOUND_PAGE] = sounds[PAGE_SOUND];
        the_music.theme_sounds[SOUND_LINK] = sounds[LINK_SOUND];
    }
    void TearDown() override {
        current_article = nullptr;
        delete article;
        for (SampleHandle& sound : the_music.theme_sounds)
            sound = nullptr;
        the_music.pending_sound = nullptr;
        the_parameters.effects = 0;
        EXPECT_TRUE(fake.protocol_errors.empty()) << fake.protocol_errors.front();
    }

    // An article of the scheme with `lines` lines 25 pixels high, each with a rule at its
    // top, shown in its first theme.
    Article* make(const char* scheme, int lines) {
        article = new Article(the_container.find_member("a.txt"));
        EXPECT_TRUE(article->apply_scheme(scheme));
        for (int i = 0; i < lines; i++)
            article->add_line(rule(25 * i), static_cast<uint32_t>(25 * i), 25);
        article->finish_layout();
        current_article = article;
        fake.calls.clear();
        return article;
    }
    // A link with one rectangle over line `line` (25 rows each), described by its name,
    // added to the article's chain.
    LinkRegion* add_link(const char* name, int line) {
        LinkRegion* link = new LinkRegion;
        link->description = str_dup(name);
        link->add_rect(0, 25 * line, 40, 25 * line + 24);
        LinkRegion** end = &article->links;
        while (*end)
            end = &(*end)->next;
        *end = link;
        return link;
    }
    // The name of the focused link, "-" for none.
    std::string focus() const { return article->selected_link ? article->selected_link->description : "-"; }
    // The view at row y, as a scroll there would leave it.
    void put(int32_t y) {
        article->scroll_y = y;
        article->first_line = 0;
        while (article->first_line < article->line_count &&
               article->lines[article->first_line].bottom < static_cast<uint32_t>(y))
            article->first_line++;
        article->needs_flip = false;
        the_music.pending_sound = nullptr;
    }
    void put_column(uint32_t c) {
        article->first_column = c;
        article->first_line = article->column_first_line[c];
        article->scroll_y = article->column_top[c];
        article->needs_flip = false;
        the_music.pending_sound = nullptr;
    }
    Sound pending() const {
        for (int i = 1; i < 4; i++)
            if (the_music.pending_sound == sounds[i]) return static_cast<Sound>(i);
        return NO_SOUND;
    }
    // Every line that reaches into the page is drawn from first_line on.
    void expect_top_line_drawable() {
        uint32_t f = article->first_line;
        EXPECT_LE(f, article->line_count);
        if (f > 0) {
            EXPECT_LE(article->lines[f - 1].bottom, static_cast<uint32_t>(article->scroll_y));
        }
    }
    // Each row from its start, with smooth scrolling off: the position, the pending sound,
    // and a repaint exactly when the view moved.
    template <size_t N>
    void run_rows(const CommandRow (&rows)[N]) {
        for (const CommandRow& row : rows) {
            SCOPED_TRACE(row.name);
            put(row.from);
            article->scroll_command(row.command);
            EXPECT_EQ(article->scroll_y, row.to);
            EXPECT_EQ(pending(), row.sound);
            EXPECT_EQ(article->needs_flip, row.from != row.to);
            const ScrollbarArea* bar = article->scrollbar_area;
            if (row.from != row.to && bar->range != 0) {
                EXPECT_EQ(bar->thumb_position,
                          int32_t(uint64_t(article->scroll_y) * bar->travel / bar->range));
            }
            expect_top_line_drawable();
        }
    }
    // Runs a smooth scroll to its end as the dispatcher does; answers the frames shown.
    int finish_smooth() {
        int frames = 0;
        while (article->smooth_scroll_step())
            frames++;
        return frames;
    }
};

TEST_F(ArticleScrollTest, ContinuousCommandsMoveWithinTheDocument) {
    make("flow", 40); // document 1000, page 400: the largest position is 601
    ASSERT_EQ(article->document_height, 1000u);
    ASSERT_EQ(article->page_height, 400);
    const CommandRow rows[] = {
        {"line down", 0, SCROLL_LINE_DOWN, 20, LINE_SOUND},
        {"line down stops at the end", 590, SCROLL_LINE_DOWN, 601, LINE_SOUND},
        {"line down at the end", 601, SCROLL_LINE_DOWN, 601, NO_SOUND},
        {"line up", 130, SCROLL_LINE_UP, 110, LINE_SOUND},
        {"line up stops at the top", 10, SCROLL_LINE_UP, 0, LINE_SOUND},
        {"line up at the top", 0, SCROLL_LINE_UP, 0, NO_SOUND},
        {"page down less the overlap", 0, SCROLL_PAGE_DOWN, 380, PAGE_SOUND},
        {"page down stops at the end", 500, SCROLL_PAGE_DOWN, 601, PAGE_SOUND},
        {"page up less the overlap", 601, SCROLL_PAGE_UP, 221, PAGE_SOUND},
        {"page up stops at the top", 200, SCROLL_PAGE_UP, 0, PAGE_SOUND},
        {"left is page up", 400, SCROLL_LEFT, 20, PAGE_SOUND},
        {"right is page down", 0, SCROLL_RIGHT, 380, PAGE_SOUND},
        {"pixel down", 5, SCROLL_PIXEL_DOWN, 6, NO_SOUND},
        {"pixel down at the end", 601, SCROLL_PIXEL_DOWN, 601, NO_SOUND},
        {"home", 300, SCROLL_HOME, 0, PAGE_SOUND},
        {"home at the top", 0, SCROLL_HOME, 0, NO_SOUND},
        {"end", 0, SCROLL_END, 601, PAGE_SOUND},
        {"end at the end", 601, SCROLL_END, 601, NO_SOUND},
        {"no command 0", 100, 0, 100, NO_SOUND},
        {"no command 10", 100, 10, 100, NO_SOUND},
    };
    run_rows(rows);
}

TEST_F(ArticleScrollTest, PagedCommandsMoveByWholePages) {
    make("paged", 40); // document 1000, page 400: pages start at 0, 400 and 800
    const CommandRow rows[] = {
        {"line down is a page", 0, SCROLL_LINE_DOWN, 400, PAGE_SOUND},
        {"line up is a page", 800, SCROLL_LINE_UP, 400, PAGE_SOUND},
        {"page down", 400, SCROLL_PAGE_DOWN, 800, PAGE_SOUND},
        {"page down on the last page", 800, SCROLL_PAGE_DOWN, 800, NO_SOUND},
        {"page up on the first page", 0, SCROLL_PAGE_UP, 0, NO_SOUND},
        {"right", 0, SCROLL_RIGHT, 400, PAGE_SOUND},
        {"left", 400, SCROLL_LEFT, 0, PAGE_SOUND},
        {"pixel down does nothing", 400, SCROLL_PIXEL_DOWN, 400, NO_SOUND},
        {"end lands on the last page", 0, SCROLL_END, 800, PAGE_SOUND},
        {"home", 800, SCROLL_HOME, 0, PAGE_SOUND},
    };
    run_rows(rows);

    // A target is snapped to the page nearest it, never one starting past the text.
    for (int32_t target : {650, 990, 5000}) {
        SCOPED_TRACE(target);
        put(0);
        article->scroll_to(target, false);
        EXPECT_EQ(article->scroll_y, 800);
    }
    put(800);
    article->scroll_to(550, false);
    EXPECT_EQ(article->scroll_y, 400);
}

TEST_F(ArticleScrollTest, AnArticleShorterThanItsPageNeverScrolls) {
    for (const char* scheme : {"flow", "paged"}) {
        for (int lines : {0, 1, 12, 15}) {
            SCOPED_TRACE(std::string(scheme) + " " + std::to_string(lines));
            delete article;
            make(scheme, lines);
            for (int32_t command = SCROLL_LINE_UP; command <= SCROLL_END; command++) {
                put(0);
                article->scroll_command(command);
                EXPECT_EQ(article->scroll_y, 0) << "command " << command;
                EXPECT_EQ(pending(), NO_SOUND);
                EXPECT_FALSE(article->needs_flip);
            }
            for (int32_t notches : {-1, -3, -4095}) {
                article->wheel(notches);
                EXPECT_EQ(article->scroll_y, 0);
            }
        }
    }
}

TEST_F(ArticleScrollTest, APageStepNeverMovesAgainstItsDirection) {
    // An overlap of a page or more: the continuous step is still a line, the paged one a page.
    const struct {
        const char* scheme;
        int32_t overlap;
        int32_t from;
        int32_t command;
        int32_t to;
    } rows[] = {
        {"flow", 400, 100, SCROLL_PAGE_DOWN, 120}, {"flow", 400, 100, SCROLL_PAGE_UP, 80},
        {"flow", 900, 100, SCROLL_PAGE_DOWN, 120}, {"flow", 900, 100, SCROLL_PAGE_UP, 80},
        {"flow", 390, 100, SCROLL_PAGE_DOWN, 120}, {"paged", 400, 400, SCROLL_PAGE_DOWN, 800},
        {"paged", 400, 400, SCROLL_PAGE_UP, 0},    {"paged", 900, 400, SCROLL_PAGE_UP, 0},
        {"paged", 900, 0, SCROLL_PAGE_DOWN, 400},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.scheme) + " overlap " + std::to_string(row.overlap) + " command " +
                     std::to_string(row.command));
        delete article;
        make(row.scheme, 40);
        article->page_overlap = row.overlap;
        put(row.from);
        article->scroll_command(row.command);
        EXPECT_EQ(article->scroll_y, row.to);
    }
}

TEST_F(ArticleScrollTest, SmoothScrollFlipsOneFramePerClockStepThenLandsOnTheTarget) {
    make("flow", 40);
    the_parameters.effects = 1;
    fake.now = 1000;
    fake.ticks_per_call = 0;
    article->scroll_command(SCROLL_PAGE_DOWN);
    // Nothing is drawn yet, but the links are those of the end position and the sound is set.
    EXPECT_TRUE(article->smoothing);
    EXPECT_TRUE(article->needs_flip);
    EXPECT_EQ(article->smooth_from_y, 0);
    EXPECT_EQ(article->smooth_to_y, 380);
    EXPECT_EQ(fake.count("blt"), 0);
    EXPECT_EQ(pending(), PAGE_SOUND);
    EXPECT_EQ(fake.count("flip"), 0);

    std::vector<int32_t> positions;
    fake.ticks_per_call = 25;
    while (article->smooth_scroll_step())
        positions.push_back(article->scroll_y);
    // Frames at 25, 50, ... 175 ms (each flip reads the clock once more in the page's own
    // drawing), then the end.
    ASSERT_FALSE(positions.empty());
    for (size_t i = 1; i < positions.size(); i++)
        EXPECT_GT(positions[i], positions[i - 1]);
    EXPECT_LT(positions.back(), 380);
    EXPECT_EQ(article->scroll_y, 380);
    EXPECT_FALSE(article->smoothing);
    EXPECT_FALSE(article->needs_flip);
    EXPECT_EQ(fake.count("flip"), static_cast<int>(positions.size()) + 1);
    EXPECT_EQ(fake.calls_of({"flip"}).front(), "flip 0 0 0");
    expect_top_line_drawable();

    // The same clock reading twice does not make a frame: the step waits for the next.
    put(0);
    fake.ticks_per_call = 0;
    article->scroll_command(SCROLL_PAGE_DOWN);
    fake.ticks_per_call = 1;
    fake.calls.clear();
    EXPECT_TRUE(article->smooth_scroll_step());
    EXPECT_EQ(fake.calls_of({"get_ticks"}).size(), 2u);
    finish_smooth();
    EXPECT_EQ(article->scroll_y, 380);

    // Effects off, or a speed of 0: the view jumps.
    for (int32_t speed : {200, 0}) {
        the_parameters.effects = speed == 0;
        article->smooth_duration = speed;
        put(380);
        article->scroll_command(SCROLL_PAGE_UP);
        EXPECT_FALSE(article->smoothing);
        EXPECT_EQ(article->scroll_y, 0);
        EXPECT_TRUE(article->needs_flip);
    }
}

TEST_F(ArticleScrollTest, ColumnCommandsMoveThroughTheColumns) {
    make("cols", 20); // five columns of four lines, two side by side
    ASSERT_EQ(article->column_count, 5u);
    ASSERT_EQ(article->column_mode, 2u);
    const CommandRow rows[] = {
        {"page down by two", 1, SCROLL_PAGE_DOWN, 3, PAGE_SOUND},
        {"page down by one near the end", 2, SCROLL_PAGE_DOWN, 3, PAGE_SOUND},
        {"page down at the end", 3, SCROLL_PAGE_DOWN, 3, NO_SOUND},
        {"page down from the start", 0, SCROLL_PAGE_DOWN, 2, PAGE_SOUND},
        {"page up by two", 3, SCROLL_PAGE_UP, 1, PAGE_SOUND},
        {"page up by what is left", 1, SCROLL_PAGE_UP, 0, PAGE_SOUND},
        {"page up at the start", 0, SCROLL_PAGE_UP, 0, NO_SOUND},
        {"line down is a column", 1, SCROLL_LINE_DOWN, 2, LINE_SOUND},
        {"right is a column", 0, SCROLL_RIGHT, 1, LINE_SOUND},
        {"line down at the end", 3, SCROLL_LINE_DOWN, 3, NO_SOUND},
        {"line up is a column", 2, SCROLL_LINE_UP, 1, LINE_SOUND},
        {"left is a column", 3, SCROLL_LEFT, 2, LINE_SOUND},
        {"line up at the start", 0, SCROLL_LINE_UP, 0, NO_SOUND},
        {"pixel down does nothing", 1, SCROLL_PIXEL_DOWN, 1, NO_SOUND},
        {"home", 3, SCROLL_HOME, 0, PAGE_SOUND},
        {"home at the start", 0, SCROLL_HOME, 0, NO_SOUND},
        {"end", 0, SCROLL_END, 3, PAGE_SOUND},
        {"end at the end", 3, SCROLL_END, 3, NO_SOUND},
    };
    for (const CommandRow& row : rows) {
        SCOPED_TRACE(row.name);
        put_column(static_cast<uint32_t>(row.from));
        article->scroll_command(row.command);
        const uint32_t c = static_cast<uint32_t>(row.to);
        EXPECT_EQ(article->first_column, c);
        EXPECT_EQ(article->first_line, article->column_first_line[c]);
        EXPECT_EQ(article->scroll_y, article->column_top[c]);
        EXPECT_EQ(article->column_shift, 0);
        EXPECT_EQ(pending(), row.sound);
        EXPECT_EQ(article->needs_flip, row.from != row.to);
    }
}

TEST_F(ArticleScrollTest, ColumnsSlideSidewaysDuringTheAnimation) {
    make("cols", 20);
    const int32_t step = article->column_width + article->column_spacing; // 155
    the_parameters.effects = 1;
    fake.ticks_per_call = 0;

    // To the right the shown columns stay until the end and the row shifts left.
    put_column(0);
    article->scroll_command(SCROLL_PAGE_DOWN);
    EXPECT_EQ(article->first_column, 0u);
    fake.ticks_per_call = 50;
    std::vector<int32_t> shifts;
    while (article->smooth_scroll_step()) {
        shifts.push_back(article->column_shift);
        EXPECT_EQ(article->column_mode, 2u) << "the mode is put back after each frame";
    }
    ASSERT_FALSE(shifts.empty());
    EXPECT_GT(shifts.front(), 0);
    EXPECT_LT(shifts.back(), 2 * step);
    EXPECT_EQ(article->first_column, 2u);
    EXPECT_EQ(article->column_shift, 0);

    // To the left the new first column is taken at once, shifted right by its width.
    fake.ticks_per_call = 0;
    article->scroll_command(SCROLL_LINE_UP);
    EXPECT_EQ(article->first_column, 1u);
    EXPECT_EQ(article->smooth_from_shift, step);
    EXPECT_EQ(article->smooth_columns, 3u);
    fake.ticks_per_call = 50;
    EXPECT_TRUE(article->smooth_scroll_step());
    EXPECT_LT(article->column_shift, step);
    EXPECT_GT(article->column_shift, 0);
    finish_smooth();
    EXPECT_EQ(article->first_column, 1u);
    EXPECT_EQ(article->scroll_y, article->column_top[1]);
}

TEST_F(ArticleScrollTest, TheScrollBarChoosesAPositionOrTheNearestColumn) {
    make("flow", 40);
    put(0);
    article->scroll_to_column(300);
    EXPECT_EQ(article->scroll_y, 300);
    EXPECT_EQ(pending(), LINE_SOUND) << "the drag moved the view";
    put(300);
    article->needs_flip = true; // drawn before and not yet shown: kept for the flip
    article->scroll_to_column(300);
    EXPECT_TRUE(article->needs_flip);
    EXPECT_EQ(pending(), NO_SOUND);

    delete article;
    make("cols", 20); // column tops 0, 100, 200, 300, 400; first columns 0 .. 3
    const struct {
        int32_t y;
        uint32_t column;
    } rows[] = {{-500, 0}, {0, 0}, {49, 0}, {50, 1}, {149, 1}, {150, 2}, {260, 3}, {400, 3}, {90000, 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.y);
        put_column(row.column == 0 ? 1 : 0);
        article->scroll_to_column(row.y);
        EXPECT_EQ(article->first_column, row.column);
        EXPECT_EQ(article->scroll_y, article->column_top[row.column]);
        EXPECT_EQ(pending(), LINE_SOUND);
    }

    // Fewer columns than the mode shows: always the first.
    delete article;
    make("cols", 3);
    ASSERT_EQ(article->column_count, 1u);
    article->scroll_to_column(500);
    EXPECT_EQ(article->first_column, 0u);
    EXPECT_FALSE(article->needs_flip);
}

TEST_F(ArticleScrollTest, PagePointsMapIntoTheDocument) {
    make("flow", 40);
    put(250);
    int32_t x = 30, y = 40;
    EXPECT_EQ(article->column_offset(x, y), 250);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 290);

    delete article;
    make("cols", 20); // step 155, tops 0, 100, ...
    put_column(1);
    const struct {
        int32_t x;
        int32_t to_x;
        int32_t offset; // the top of the column the point lies in
    } rows[] = {
        {-20, -20, 100}, {0, 0, 100},       {155, 155, 100}, // exactly at the step: still the first
        {156, 1, 200},   {310, 155, 200},   {311, 1, 300},   // third column shown (a slide's)
        {466, 1, 400},   {2000, 1535, 400},                  // never beyond the last column
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.x);
        int32_t px = row.x, py = 7;
        EXPECT_EQ(article->column_offset(px, py), row.offset);
        EXPECT_EQ(px, row.to_x);
        EXPECT_EQ(py, 7 + row.offset);
    }
}

TEST_F(ArticleScrollTest, WheelNotchesAreShownAndHeardOneByOne) {
    make("flow", 40);
    put(0);
    article->selected_link = reinterpret_cast<LinkRegion*>(article); // any non-null focus
    article->wheel(-3);
    EXPECT_EQ(article->scroll_y, 60);
    EXPECT_EQ(article->selected_link, nullptr) << "the wheel drops the focus";
    const std::string line = "play_sound " + std::to_string(reinterpret_cast<uintptr_t>(sounds[LINE_SOUND]));
    Log flips_and_sounds = fake.calls_of({"flip", "play_sound"});
    EXPECT_EQ(flips_and_sounds, (Log{"flip 0 0 0", line, "flip 0 0 0", line, "flip 0 0 0", line}));
    EXPECT_FALSE(article->needs_flip);
    EXPECT_EQ(pending(), NO_SOUND);

    // At the top a notch up does nothing: no flip, no sound.
    put(0);
    fake.calls.clear();
    article->wheel(1);
    EXPECT_TRUE(fake.calls_of({"flip", "play_sound"}).empty());

    // A notch of a whole page, and the paged and column layouts, go through the commands.
    put(0);
    article->wheel(-4095);
    EXPECT_EQ(article->scroll_y, 380);
    article->wheel(4095);
    EXPECT_EQ(article->scroll_y, 0);
    article->wheel(0);
    EXPECT_EQ(article->scroll_y, 0);

    delete article;
    make("paged", 40);
    put(0);
    article->wheel(-1);
    EXPECT_EQ(article->scroll_y, 400);
    delete article;
    make("cols", 20);
    put_column(0);
    article->wheel(-1);
    EXPECT_EQ(article->first_column, 1u);
    article->wheel(2);
    EXPECT_EQ(article->first_column, 0u);
}

TEST_F(ArticleScrollTest, EdgeScrollingStepsAtOnceThenWaitsTheDelayThenEverySixthTick) {
    make("flow", 40); // edge delay 500
    put(601);
    article->set_autoscroll(AUTOSCROLL_BACK);
    EXPECT_EQ(fake.posted.size(), 1u);
    EXPECT_EQ(fake.posted.front(), (FakeSystem::Message{MSG_SCROLL, SCROLL_PAGE_UP}));
    // 500 ms less the five countdown ticks that come after the delay anyway.
    EXPECT_EQ(fake.calls_of({"start_timer"}), (Log{"start_timer 38 250"}));
    EXPECT_TRUE(article->edge_waiting);
    fake.posted.clear();
    for (int i = 0; i < 10; i++)
        article->autoscroll_step();
    EXPECT_TRUE(fake.posted.empty()) << "nothing while the delay runs";

    article->edge_waiting = false; // the timer's message
    std::vector<int> posted_at;
    for (int tick = 1; tick <= 12; tick++) {
        article->autoscroll_step();
        if (!fake.posted.empty()) posted_at.push_back(tick);
        fake.posted.clear();
    }
    EXPECT_EQ(posted_at, (std::vector<int>{6, 12}));

    // The same edge again restarts the countdown with a step at once, and no new delay.
    fake.calls.clear();
    article->set_autoscroll(AUTOSCROLL_BACK);
    EXPECT_EQ(fake.posted.size(), 1u);
    EXPECT_EQ(fake.count("start_timer"), 0);
    fake.posted.clear();

    // Stopping stops the timer and the steps.
    article->set_autoscroll(AUTOSCROLL_STOP);
    EXPECT_EQ(fake.calls_of({"stop_timer"}), (Log{"stop_timer 38"}));
    for (int i = 0; i < 12; i++)
        article->autoscroll_step();
    EXPECT_TRUE(fake.posted.empty());
}

TEST_F(ArticleScrollTest, EachEdgeScrollsByLayout) {
    // The step posted for each direction and the ticks between two steps.
    const struct {
        const char* scheme;
        int32_t direction;
        int32_t command;
        int every;
    } rows[] = {
        {"flow", AUTOSCROLL_BACK, SCROLL_PAGE_UP, 6},
        {"flow", AUTOSCROLL_FORWARD, SCROLL_PAGE_DOWN, 6},
        {"flow", AUTOSCROLL_TOP_BACK, SCROLL_LINE_UP, 2},
        {"flow", AUTOSCROLL_BOTTOM_FORWARD, SCROLL_LINE_DOWN, 2},
        {"paged", AUTOSCROLL_BACK, SCROLL_PAGE_UP, 6},
        {"paged", AUTOSCROLL_FORWARD, SCROLL_PAGE_DOWN, 6},
        {"paged", AUTOSCROLL_TOP_BACK, SCROLL_PAGE_UP, 6},
        {"paged", AUTOSCROLL_BOTTOM_FORWARD, SCROLL_PAGE_DOWN, 6},
        {"cols", AUTOSCROLL_BACK, SCROLL_LINE_UP, 6},
        {"cols", AUTOSCROLL_FORWARD, SCROLL_LINE_DOWN, 6},
        {"cols", AUTOSCROLL_TOP_BACK, SCROLL_PAGE_UP, 6},
        {"cols", AUTOSCROLL_BOTTOM_FORWARD, SCROLL_PAGE_DOWN, 6},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.scheme) + " direction " + std::to_string(row.direction));
        delete article;
        make(row.scheme, 20);
        article->edge_delay = 0;
        fake.posted.clear();
        article->set_autoscroll(row.direction);
        EXPECT_EQ(fake.posted.size(), 1u);
        EXPECT_EQ(fake.posted.front(), (FakeSystem::Message{MSG_SCROLL, row.command}));
        EXPECT_FALSE(article->edge_waiting);
        fake.posted.clear();
        int tick = 0;
        while (fake.posted.empty() && tick < 20) {
            tick++;
            article->autoscroll_step();
        }
        EXPECT_EQ(tick, row.every);
    }
}

TEST_F(ArticleScrollTest, AThemeWithAnotherPageHeightKeepsTheViewInsideTheDocument) {
    const struct {
        const char* scheme;
        int32_t from;
        uint32_t theme; // 1: 400 rows, 2: 600, 3: 300
        int32_t to;
    } rows[] = {
        {"flow", 601, 2, 401},   // the last position of the taller page
        {"flow", 601, 3, 601},   // still inside with a shorter page
        {"flow", 900, 1, 601},   // a saved view shown again with the same theme
        {"paged", 800, 2, 600},  // onto a page of the new height
        {"paged", 400, 3, 300},  //
        {"paged", 800, 3, 600},  //
        {"paged", 2000, 1, 800}, //
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.scheme) + " " + std::to_string(row.from) + " theme " +
                     std::to_string(row.theme));
        delete article;
        make(row.scheme, 40);
        put(row.from);
        article->switch_theme(row.theme);
        EXPECT_EQ(article->scroll_y, row.to);
        expect_top_line_drawable();
    }
}

// Twenty lines in two columns: six lines a column under the 150-row page, so the third
// column starts at line 12, row 300; four under the 100-row page, where it starts at line
// 8, row 200. The switch keeps the third column first, and it shows its own lines: before
// the mend the view kept line 12 and row 300, drew the left column empty and counted the
// links of the third column in view, at heights above the page.
TEST_F(ArticleScrollTest, AThemeSwitchShowsTheFirstColumnOfTheNewTableFromItsOwnLine) {
    make("news", 20);
    add_link("nine", 9);
    add_link("thirteen", 13);
    add_link("seventeen", 17);
    ASSERT_EQ(article->column_count, 4u);
    put_column(2);
    ASSERT_EQ(article->first_line, 12u);
    ASSERT_EQ(article->scroll_y, 300);
    for (uint32_t i = 0; i < article->line_count; i++)
        article->lines[i].tokens->default_colour = 0x00AA00;

    the_controller.handle_message(MSG_THEME, 2);
    ASSERT_EQ(article->current_theme, 2u);
    ASSERT_EQ(article->column_count, 5u);
    EXPECT_EQ(article->first_column, 2u);
    EXPECT_EQ(article->first_line, 8u);
    EXPECT_EQ(article->scroll_y, 200);
    EXPECT_EQ(article->column_shift, 0);

    // Lines 8 .. 11 on the left, 12 .. 15 on the right, each column from the page top.
    fake.begin_display();
    fake.calls.clear();
    article->draw_text(10, 20, 300, 100);
    fake.end_display();
    EXPECT_EQ(fake.calls_of({"h_line"}),
              (Log{"h_line 10 20 10 0x00aa00", "h_line 10 45 10 0x00aa00", "h_line 10 70 10 0x00aa00",
                   "h_line 10 95 10 0x00aa00", "h_line 165 20 10 0x00aa00", "h_line 165 45 10 0x00aa00",
                   "h_line 165 70 10 0x00aa00", "h_line 165 95 10 0x00aa00"}));

    // The links in view are those of the columns drawn, at their places on the page.
    Log in_view;
    for (LinkRegion* link = article->first_visible_link; link; link = link->view_next)
        in_view.push_back(std::string(link->description) + " " + std::to_string(link->view_x) + "," +
                          std::to_string(link->view_y));
    EXPECT_EQ(in_view, (Log{"nine 0,49", "thirteen 155,49"}));
}

// Links on lines 1, 8, 15, 17 and 35 of the 40-line article; with the link tolerance 5 a
// link is in view when its rows meet scroll_y + 5 .. scroll_y + 394. In view at 0 and 20:
// A B C; at 40: A B C D; at 60: B C D; at 380: C D; at 221: C D; at 601: E.
TEST_F(ArticleScrollTest, TheFocusFollowsTheContinuousCommands) {
    make("flow", 40);
    LinkRegion* links[] = {add_link("A", 1), add_link("B", 8), add_link("C", 15), add_link("D", 17),
                           add_link("E", 35)};
    const struct {
        const char* name;
        int32_t from;
        int focus; // index into links, -1 none
        int32_t command;
        int32_t to;
        const char* focused;
        Sound sound;
    } rows[] = {
        {"down: the next link that came into view", 20, 2, SCROLL_LINE_DOWN, 40, "D", LINE_SOUND},
        {"down without focus: the first link in view", 20, -1, SCROLL_LINE_DOWN, 40, "A", LINE_SOUND},
        {"down: the focus kept when no link follows", 40, 3, SCROLL_LINE_DOWN, 60, "D", LINE_SOUND},
        {"up: the link before", 60, 1, SCROLL_LINE_UP, 40, "A", LINE_SOUND},
        {"up without focus: the last link in view", 60, -1, SCROLL_LINE_UP, 40, "D", LINE_SOUND},
        {"down: a focus that left the view gives the last link", 40, 0, SCROLL_LINE_DOWN, 60, "D",
         LINE_SOUND},
        {"down at the end: the last link, with its sound", 601, -1, SCROLL_LINE_DOWN, 601, "E", LINK_SOUND},
        {"down at the end on the last link: no sound", 601, 4, SCROLL_LINE_DOWN, 601, "E", NO_SOUND},
        {"up at the top: the first link", 0, 2, SCROLL_LINE_UP, 0, "A", LINK_SOUND},
        {"page down: the first link in view", 0, 0, SCROLL_PAGE_DOWN, 380, "C", PAGE_SOUND},
        {"page up: the last link in view", 601, 4, SCROLL_PAGE_UP, 221, "D", PAGE_SOUND},
        {"page down at the end: the last link", 601, -1, SCROLL_PAGE_DOWN, 601, "E", LINK_SOUND},
        {"home: the first link", 300, 3, SCROLL_HOME, 0, "A", PAGE_SOUND},
        {"end: the last link", 0, 0, SCROLL_END, 601, "E", PAGE_SOUND},
        {"end at the end: the last link, no page sound", 601, -1, SCROLL_END, 601, "E", LINK_SOUND},
        {"end at the end on the last link: nothing", 601, 4, SCROLL_END, 601, "E", NO_SOUND},
        {"pixel down keeps a link still in view", 30, 0, SCROLL_PIXEL_DOWN, 31, "A", NO_SOUND},
        {"pixel down drops a link that left the view", 43, 0, SCROLL_PIXEL_DOWN, 44, "-", NO_SOUND},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        put(row.from);
        article->selected_link = row.focus >= 0 ? links[row.focus] : nullptr;
        article->collect_links();
        article->statusbar_area->set_text(row.focus >= 0 ? links[row.focus]->description : "");
        article->scroll_command(row.command);
        EXPECT_EQ(article->scroll_y, row.to);
        EXPECT_EQ(focus(), row.focused);
        EXPECT_EQ(pending(), row.sound);
        // The status bar tells the focused link's description, and nothing without focus.
        const char* status = article->statusbar_area->left_text;
        EXPECT_EQ(std::string(status ? status : ""), row.focused[0] == '-' ? "" : row.focused);
    }
}

TEST_F(ArticleScrollTest, SmoothScrollsChooseTheFocusAtOnceAndDrawItAgainAtTheEnd) {
    make("flow", 40);
    add_link("A", 1);
    add_link("B", 8);
    add_link("C", 15);
    add_link("D", 17);
    the_parameters.effects = 1;
    put(0);
    article->collect_links();
    fake.ticks_per_call = 0;
    article->scroll_command(SCROLL_PAGE_DOWN);
    EXPECT_EQ(focus(), "C") << "the links of the end position";
    fake.ticks_per_call = 40;
    fake.calls.clear();
    finish_smooth();
    EXPECT_EQ(focus(), "C");
    EXPECT_EQ(article->first_visible_link->description, std::string("C"));
}

TEST_F(ArticleScrollTest, TheWheelAndTheScrollBarDropTheFocusAndColumnMovesKeepItInView) {
    make("flow", 40);
    LinkRegion* a = add_link("A", 1);
    put(0);
    article->collect_links();
    article->selected_link = a;
    article->scroll_to_column(100);
    EXPECT_EQ(focus(), "-");
    put(0);
    article->collect_links();
    article->selected_link = a;
    article->wheel(-1);
    EXPECT_EQ(focus(), "-");

    // Columns 0 .. 4 of four lines each: a link in column 1 stays in view when the view
    // moves one column on, one in column 0 does not.
    delete article;
    make("cols", 20);
    LinkRegion* first = add_link("first", 1);
    LinkRegion* second = add_link("second", 5);
    for (bool effects : {false, true}) {
        SCOPED_TRACE(effects ? "smooth" : "at once");
        the_parameters.effects = effects;
        for (LinkRegion* link : {second, first}) {
            put_column(0);
            article->collect_links();
            article->selected_link = link;
            fake.ticks_per_call = 0;
            article->scroll_command(SCROLL_LINE_DOWN);
            fake.ticks_per_call = 40;
            finish_smooth();
            EXPECT_EQ(article->first_column, 1u);
            EXPECT_EQ(focus(), link == second ? "second" : "-");
        }
    }
}

TEST_F(ArticleScrollTest, TheDispatcherPlaysASmoothScrollToItsEndWithItsSoundAfterTheFirstFrame) {
    make("flow", 40);
    the_parameters.effects = 1;
    Controller controller;
    fake.ticks_per_call = 40;
    controller.handle_message(MSG_SCROLL, SCROLL_PAGE_DOWN);
    EXPECT_EQ(article->scroll_y, 380);
    EXPECT_FALSE(article->smoothing);
    const std::string page = "play_sound " + std::to_string(reinterpret_cast<uintptr_t>(sounds[PAGE_SOUND]));
    Log shown = fake.calls_of({"flip", "play_sound"});
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], "flip 0 0 0");
    EXPECT_EQ(shown[1], page);
    EXPECT_EQ(fake.count("play_sound"), 1);
    EXPECT_EQ(pending(), NO_SOUND);

    // The wheel's notches are flipped by the wheel itself: nothing is left to flip.
    fake.calls.clear();
    controller.handle_message(MSG_WHEEL, 2);
    EXPECT_EQ(article->scroll_y, 340);
    EXPECT_EQ(fake.count("flip"), 2);

    // The edge delay's timer message stops the timer and lets the steps come.
    article->edge_waiting = true;
    fake.calls.clear();
    controller.handle_message(MSG_AUTOSCROLL_TIMER, 0);
    EXPECT_FALSE(article->edge_waiting);
    EXPECT_EQ(fake.calls_of({"stop_timer"}), (Log{"stop_timer 38"}));
}

TEST_F(ArticleScrollTest, AutoAdvanceScrollsAPixelOnEveryIdleTurnAndTheTickStepsTheEdges) {
    make("flow", 40);
    Controller controller;
    controller.handle_message(MSG_AUTO_ADVANCE, 1);
    fake.get_message_limit = 30;
    controller.main_loop();
    EXPECT_TRUE(fake.runaway);
    EXPECT_EQ(fake.count("wait_message"), 0);
    EXPECT_EQ(article->scroll_y, 30) << "one pixel per idle turn";

    // With auto-advance off, an idle tick runs the edge countdown, which posts its step;
    // the loop then carries the step out.
    controller.handle_message(MSG_AUTO_ADVANCE, 0);
    article->edge_delay = 0;
    article->set_autoscroll(AUTOSCROLL_FORWARD);
    fake.posted.clear();
    article->autoscroll_countdown = 0;
    fake.runaway = false;
    fake.get_message_calls = 0;
    fake.get_message_limit = 3;
    fake.now = 1000;
    controller.last_tick = 0;
    controller.main_loop();
    EXPECT_EQ(article->scroll_y, 30 + 380);
}

} // namespace
