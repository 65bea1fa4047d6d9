// The movie area on the fake System: opening with its timer, a front end without movies,
// closing and opening again, and the frames the movie timer draws on a shown article.
#include "MovieArea.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Article.h"
#include "Controller.h"
#include "History.h"
#include "Image.h"
#include "MagazineFixture.h"
#include "Music.h"
#include "PictureWriter.h"
#include "StringHelpers.h"
#include "Theme.h"

namespace {

using Lines = std::vector<std::string>;

// A movie region made in code; it frees its text as a theme would.
struct Region : AreaRect {
    // The four AreaRect fields are set directly because no theme exists to fill them in.
    Region(uint32_t left, uint32_t top, uint32_t w, uint32_t h) {
        x = left;
        y = top;
        width = w;
        height = h;
    }
    ~Region() { delete[] font_style; }
};

class MovieAreaTest : public ::testing::Test {
protected:
    FakeSystem fake;
    Region region{10, 20, 64, 48};

    // the_system points at this test's fake before any area is built, so every System call lands
    // in fake.calls.
    void SetUp() override {
        the_system = &fake;
        current_article = nullptr;
        fake.init_display(320, 200);
    }
    void TearDown() override {
        // gtest evaluates the streamed message only on failure, so front() is read only when the
        // list is non-empty.
        EXPECT_TRUE(fake.protocol_errors.empty()) << fake.protocol_errors.front();
        the_system = nullptr;
    }
    std::string movie_of(const MovieArea& area) const {
        // The fake logs handles as decimal addresses, so a null movie shows as "0".
        return std::to_string(reinterpret_cast<uintptr_t>(area.movie));
    }
};

TEST_F(MovieAreaTest, OpensWithATimerAtItsFrameRate) {
    // The timer period is 1000 / frame rate in milliseconds, truncated: 3 frames a second gives
    // 333. A frame rate of 0 or a failed open starts no timer.
    const struct {
        const char* name;
        int frame_rate;
        bool opens;
        Lines calls;
    } rows[] = {
        {"ten frames a second", 10, true, {"open_movie clip 1", "start_timer 42 100"}},
        {"three frames a second", 3, true, {"open_movie clip 1", "start_timer 42 333"}},
        {"no frame rate starts no timer", 0, true, {"open_movie clip 1"}},
        {"no movie starts no timer", 10, false, {"open_movie clip 1"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fake.movie_frame_rate = row.frame_rate;
        fake.fail_open_movie = !row.opens;
        fake.calls.clear();
        MovieArea area(region, "clip", 1);
        EXPECT_EQ(fake.calls, row.calls);
        EXPECT_EQ(area.movie != nullptr, row.opens);
    }
}

TEST_F(MovieAreaTest, WithoutAMovieItDrawsNothingAndAnswersNoFrame) {
    fake.fail_open_movie = true;
    MovieArea area(region, "clip", 1);
    fake.calls.clear();
    EXPECT_FALSE(area.next_frame());
    area.draw(true);
    area.stop();
    // The front end is handed the null movie and must ignore it.
    EXPECT_EQ(fake.calls, (Lines{"begin_display", "draw_movie 0 10 20 64 48", "end_display", "close_movie 0",
                                 "stop_timer 42"}));
}

TEST_F(MovieAreaTest, ClosesWhenLeftAndOpensAnewWhenShownAgain) {
    // The area is made with new so that delete can be checked for closing the movie and stopping
    // the timer.
    MovieArea* area = new MovieArea(region, "clip", 1);
    const std::string first = movie_of(*area);
    fake.calls.clear();
    area->stop();
    EXPECT_EQ(fake.calls, (Lines{"close_movie " + first, "stop_timer 42"}));
    EXPECT_EQ(area->movie, nullptr);

    fake.calls.clear();
    area->start();
    area->start(); // already open: nothing more
    EXPECT_EQ(fake.calls, (Lines{"open_movie clip 1", "start_timer 42 100"}));
    ASSERT_NE(area->movie, nullptr);
    const std::string second = movie_of(*area);

    fake.calls.clear();
    EXPECT_TRUE(area->next_frame());
    // next_frame advances the movie, then draws it at the region's place and size inside a
    // begin/end display pair.
    EXPECT_EQ(fake.calls, (Lines{"next_movie_frame " + second, "begin_display",
                                 "draw_movie " + second + " 10 20 64 48", "end_display"}));

    fake.calls.clear();
    delete area;
    EXPECT_EQ(fake.calls, (Lines{"close_movie " + second, "stop_timer 42"}));
    EXPECT_TRUE(fake.movies.empty());
}

TEST(MovieAreaOnAnArticle, EveryThemeHasOneAndTheMovieTimerShowsItsFrames) {
    MagazineFixture fixture{Members{
        {"config.txt", "<parameters width=320 height=200 main=a.txt>"
                       "<theme name=day image=day.bmp><page x=10 y=10 height=150></theme>"
                       "<scheme name=s><background theme=day><page width=300></scheme>"},
        {"day.bmp", solid_bmp(320, 200, 0x102030)},
        {"a.txt", "<article scheme=s>Text"},
    }};
    FakeSystem& fake = fixture.fake;
    ASSERT_TRUE(fixture.load());
    fake.init_display(320, 200);
    current_cursor = nullptr;
    current_cursor_handle = nullptr;
    ASSERT_TRUE(the_history.open("a.txt"));
    the_music.pending_sound = nullptr;

    // The chain ends with the movie of the default region, 1 by 1 at the origin.
    Area* last = current_article->areas;
    // The walk follows next links to the last area of the article's chain.
    while (last->next)
        last = last->next;
    MovieArea* movie = dynamic_cast<MovieArea*>(last);
    ASSERT_NE(movie, nullptr);
    EXPECT_STREQ(movie->name, "?default");
    EXPECT_EQ(fake.calls_of({"open_movie", "start_timer"}),
              (Lines{"open_movie ?default 1", "start_timer 42 100"}));

    const std::string handle = std::to_string(reinterpret_cast<uintptr_t>(movie->movie));
    fake.calls.clear();
    Controller controller;
    // On the movie timer message the controller draws the next frame and then flips without an
    // effect.
    controller.handle_message(MSG_MOVIE_TIMER, 0);
    EXPECT_EQ(fake.calls, (Lines{"next_movie_frame " + handle, "begin_display",
                                 "draw_movie " + handle + " 0 0 1 1", "end_display", "flip 0 0 0"}));

    // Clearing the history closes the article's movie, so the fake holds no open movies
    // afterwards.
    the_history.clear();
    EXPECT_TRUE(fake.movies.empty());
    EXPECT_TRUE(fake.protocol_errors.empty()) << fake.protocol_errors.front();
}

} // namespace
