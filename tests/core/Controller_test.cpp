// The controller's loop, tick timing, draining filter and slide-show filter, driven on the
// fake System with scripted messages and a scripted clock.
#include "Article.h"
#include "Controller.h"
#include "FakeSystem.h"
#include "MagazineConfig.h"
#include "MagazineFixture.h"
#include "Music.h"
#include "PictureWriter.h"
#include "containr.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

class ControllerTest : public ::testing::Test {
protected:
    FakeSystem fake;
    Controller controller;

    // The dispatcher reads the configuration's effects switch, the current article and
    // the pending sound; earlier tests in the same process may have left any of them set.
    void SetUp() override {
        the_system = &fake;
        reset_globals();
    }
    void TearDown() override {
        reset_globals();
        the_system = nullptr;
    }
    static void reset_globals() {
        the_parameters.effects = 0;
        the_parameters.fading = 0;
        current_article = nullptr;
        the_music.pending_sound = nullptr;
        the_music.playing = 0;
    }
};

// With no system nothing is called at all; with a bare fake, which holds no magazine, run stops
// before the display is opened and still leaves the_system null when it returns.
TEST_F(ControllerTest, RunWithoutAMagazineStopsBeforeTheDisplayAndClearsTheSystem) {
    controller.run(nullptr);
    EXPECT_TRUE(fake.calls.empty());

    the_system = nullptr;
    controller.run(&fake);
    EXPECT_EQ(fake.count("init_display"), 0);
    EXPECT_EQ(the_system, nullptr);
}

// No configuration is loaded here, so the display is opened at 0 by 0. The test pins the order of
// the calls: display, clock reading, timer 39 with a 50 ms period, then one posted message.
TEST_F(ControllerTest, StartOpensTheDisplayThenTheTickTimerThenPostsStart) {
    fake.now = 1000;
    ASSERT_TRUE(controller.start());
    EXPECT_EQ(fake.calls,
              (Lines{"init_display 0 0", "get_ticks -> 1000", "start_timer 39 50", "post_message 35 0"}));
    EXPECT_EQ(fake.error_message, nullptr);

    // The start's clock reading is the first tick's reference.
    fake.now = 1048;
    // Worked numbers: 1048 - 1000 = 48 ms is not yet due, while 1049 - 1000 = 49 ms is.
    EXPECT_FALSE(controller.tick_due());
    fake.now = 1049;
    EXPECT_TRUE(controller.tick_due());

    fake.calls.clear();
    // tear_down stops only the tick timer, because no other timer was started. It also clears
    // the_system.
    controller.tear_down();
    EXPECT_EQ(fake.calls, (Lines{"stop_timer 39"}));
    EXPECT_TRUE(fake.timers.empty());
    EXPECT_EQ(the_system, nullptr);
}

// When the display fails, start returns false after setting the error text, and it never reaches
// the clock or the timer.
TEST_F(ControllerTest, StartFailsWithTheDisplayAndStartsNothing) {
    fake.fail_init_display = true;
    EXPECT_FALSE(controller.start());
    EXPECT_EQ(fake.calls, (Lines{"init_display 0 0", "set_error_message Cannot setup display"}));
    EXPECT_STREQ(fake.error_message, "Cannot setup display");
    EXPECT_TRUE(fake.timers.empty());
}

// Uses a plain TEST because MagazineFixture brings its own fake. The configuration's width and
// height reach init_display unchanged as 800 by 600.
TEST(ControllerRun, OpensConfiguresShowsLoopsThenTearsDownInOrder) {
    MagazineFixture magazine("<parameters width=800 height=600><theme name=t>");
    Controller controller;
    controller.run(&magazine.fake);

    // The container first (its error texts set and cleared), then the configuration, then
    // the display; the magazine has no main article, so MSG_START shuts down at once; after
    // the loop the tick timer stops before the container writes its list.
    EXPECT_EQ(magazine.fake.calls_of({"find_one_file", "set_error_message", "get_user_flag", "init_display",
                                      "start_timer", "post_message", "stop_timer", "create_file"}),
              (Lines{"set_error_message No *.dat file",
                     "find_one_file *.dat",
                     "set_error_message Cannot access *.dat file",
                     "set_error_message Error in *.dat file",
                     "set_error_message (null)",
                     "get_user_flag 4",
                     "get_user_flag 5",
                     "get_user_flag 6",
                     "get_user_flag 7",
                     "get_user_flag 8",
                     "get_user_flag 9",
                     "get_user_flag 10",
                     "get_user_flag 11",
                     "set_error_message Cannot load configuration",
                     "set_error_message (null)",
                     "init_display 800 600",
                     "start_timer 39 50",
                     "post_message 35 0",
                     "set_error_message No main article",
                     "post_message 37 0",
                     "stop_timer 39",
                     "create_file visited.txt 7"}));
    // The last error text set during the run stays visible after tear-down.
    EXPECT_STREQ(magazine.fake.error_message, "No main article");
    EXPECT_TRUE(magazine.fake.timers.empty());
    // After run, the container's members, the themes and the font styles are all gone, and the
    // system pointer is cleared.
    EXPECT_EQ(the_container.members, nullptr);
    EXPECT_EQ(the_parameters.themes, nullptr);
    EXPECT_EQ(the_parameters.font_styles, nullptr);
    EXPECT_EQ(the_system, nullptr);
}

// The centre is half the configured size by integer division. An odd width of 801 gives 801 / 2 =
// 400, and 600 / 2 = 300.
TEST(ControllerRun, StartPutsTheStoredPointerAtTheScreensCentre) {
    MagazineFixture magazine("<parameters width=801 height=600>");
    // Loading without run lets the test drive start and draining step by step.
    ASSERT_TRUE(magazine.load());
    Controller controller;
    ASSERT_TRUE(controller.start());
    magazine.fake.calls.clear();
    // MSG_START waits in the queue and is dropped; the stored position is sent again.
    controller.drain_messages();
    EXPECT_EQ(magazine.fake.calls_of({"move_cursor"}), (Lines{"move_cursor 400 300"}));
    controller.tear_down();
}

// Only the time since the last tick counts, measured in unsigned 32-bit arithmetic.
TEST_F(ControllerTest, TickIsDueAfterMoreThan48Milliseconds) {
    struct Row {
        const char* name;
        uint32_t last_tick;
        uint32_t now;
        bool due;
    };
    // Wrap rows: 0x20 - 0xFFFFFFF0 is 0x30 = 48 modulo 2^32, so it is not due. 0x21 gives 49, so
    // it is due.
    const Row rows[] = {
        {"same reading", 500, 500, false},
        {"48 ms", 500, 548, false},
        {"49 ms", 500, 549, true},
        {"48 ms across the wrap", 0xFFFFFFF0u, 0x20, false},
        {"49 ms across the wrap", 0xFFFFFFF0u, 0x21, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The reference reading is set directly, so no start or timer is involved.
        controller.last_tick = row.last_tick;
        fake.now = row.now;
        EXPECT_EQ(controller.tick_due(), row.due);
    }
}

// Posted messages are taken before scripted input. A volume of -1 steps down and 0 steps up. The
// first empty poll makes the loop wait, after which the scripted shut-down arrives. The shut-down
// stops the song, clears the display and posts the message that ends the loop.
TEST_F(ControllerTest, LoopTakesPostedThenInputSleepsWhenIdleAndEndsAfterShutdown) {
    fake.posted.push_back({MSG_VOLUME, -1});
    fake.input(MSG_VOLUME, 0);
    fake.input(MSG_SHUTDOWN, 0, 200);
    controller.main_loop();

    EXPECT_EQ(fake.calls_of({"get_message", "wait_message", "volume_control", "stop_song", "clear_display",
                             "post_message"}),
              (Lines{"get_message -> 24 -1", "volume_control -1", "get_message -> 24 0", "volume_control 1",
                     "get_message -> none", "wait_message", "get_message -> 13 0", "stop_song 0",
                     "clear_display", "post_message 37 0", "get_message -> 37 0"}));
    // ran_dry false shows the loop asked for nothing beyond the script, and the empty
    // protocol_errors shows the calls kept the fake's order rules.
    EXPECT_FALSE(fake.ran_dry);
    EXPECT_TRUE(fake.protocol_errors.empty());
}

// While auto-advance is on, an empty poll does not lead to wait_message. Each idle turn reads the
// clock once and the next input is scripted 10 ticks later, so exactly ten empty polls come
// between the two messages. After auto-advance is turned off, the first empty poll waits again.
TEST_F(ControllerTest, AutoAdvanceKeepsTheLoopTurningWithoutWaiting) {
    fake.ticks_per_call = 1; // each idle turn reads the clock once
    fake.input(MSG_AUTO_ADVANCE, 1);
    fake.input(MSG_AUTO_ADVANCE, 0, 10);
    fake.input(MSG_END_LOOP, 0, 1000);
    controller.main_loop();

    Lines turns = fake.calls_of({"get_message", "wait_message"});
    Lines expected = {"get_message -> 8 1"};
    for (int idle = 0; idle < 10; ++idle)
        expected.push_back("get_message -> none");
    expected.insert(expected.end(),
                    {"get_message -> 8 0", "get_message -> none", "wait_message", "get_message -> 37 0"});
    EXPECT_EQ(turns, expected);
    EXPECT_FALSE(fake.runaway);
}

// The first move only stores the pointer and sends it once. A drain with an empty queue sends the
// stored position again, which explains the two identical move_cursor lines.
TEST_F(ControllerTest, DrainingKeepsRequestsStoresThePointerAndDropsTheRest) {
    controller.handle_message(MSG_MOUSE_MOVE, pack_position(-3, 700));
    controller.drain_messages(); // nothing queued: only the pointer is sent again
    EXPECT_EQ(fake.calls_of({"move_cursor"}), (Lines{"move_cursor -3 700", "move_cursor -3 700"}));

    fake.calls.clear();
    // Only the last stored position, -5 -7, is sent, once, after the queue is empty. The earlier
    // 30 40 never reaches move_cursor.
    fake.posted = {
        {MSG_SCROLL, SCROLL_PAGE_DOWN},          // dropped
        {MSG_MOUSE_MOVE, pack_position(30, 40)}, // stored only
        {MSG_VOLUME, 1},                         // carried out
        {MSG_AUTOSCROLL_TIMER, 0},               // carried out
        {MSG_RIGHT_UP, 0},                       // dropped
        {MSG_SLIDE_FAILED, 0},                   // dropped: just past the requests
        {MSG_STOP_SONG, 0},                      // carried out
        {MSG_MOUSE_DRAG, pack_position(-5, -7)}, // stored only
    };
    controller.drain_messages();
    // These are the calls that would show a message being carried out, with the drain's own cursor
    // update included.
    std::initializer_list<const char*> observable = {"volume_control", "stop_timer",   "stop_song",
                                                     "clear_display",  "post_message", "move_cursor"};
    // The autoscroll timer shows up as timer 38 being stopped. The scroll, the right release and
    // the failed slide leave no trace.
    EXPECT_EQ(fake.calls_of(observable),
              (Lines{"volume_control 1", "stop_timer 38", "stop_song 0", "move_cursor -5 -7"}));

    // Draining is over: a shut-down is carried out again.
    fake.calls.clear();
    controller.handle_message(MSG_SHUTDOWN, 0);
    EXPECT_EQ(fake.calls_of(observable), (Lines{"stop_song 0", "clear_display", "post_message 37 0"}));
}

// A quit met while draining is carried out at once, and its end-of-loop message stays queued. The
// following main_loop therefore reads that message and ends without running dry.
TEST_F(ControllerTest, DrainingCarriesOutAQuitAndLeavesTheLoopItsEnd) {
    struct Row {
        const char* name;
        int32_t code;
    };
    const Row rows[] = {{"a quit key", MSG_QUIT}, {"a signal", MSG_SHUTDOWN}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fake.calls.clear();
        // The fake is shared by both rows, so its per-row flags and calls are reset by hand.
        fake.ran_dry = false;
        // Aimed at the old page, before and after the quit: dropped; the volume still counts.
        fake.posted = {{MSG_SCROLL, SCROLL_PAGE_DOWN},
                       {row.code, 0},
                       {MSG_MOUSE_DOWN, pack_position(1, 1)},
                       {MSG_VOLUME, 1}};
        controller.drain_messages();
        controller.main_loop();
        EXPECT_FALSE(fake.ran_dry);
        EXPECT_FALSE(fake.runaway);
        EXPECT_EQ(fake.calls_of({"volume_control", "stop_song", "clear_display", "get_message"}).back(),
                  "get_message -> 37 0");
        // One stop_song per row shows the quit ran once. One volume_control shows a volume request
        // queued after the quit is still carried out.
        EXPECT_EQ(fake.count("stop_song"), 1);
        EXPECT_EQ(fake.count("volume_control"), 1);
    }
}

// Only the sign of the parameter matters, and zero counts as up. The INT_MIN and INT_MAX rows show
// the extremes still give a single step of one.
TEST_F(ControllerTest, VolumeStepsBySign) {
    struct Row {
        int32_t parameter;
        const char* call;
    };
    const Row rows[] = {{-1, "volume_control -1"},
                        {0, "volume_control 1"},
                        {1, "volume_control 1"},
                        {INT_MIN, "volume_control -1"},
                        {INT_MAX, "volume_control 1"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.parameter);
        fake.calls.clear();
        controller.handle_message(MSG_VOLUME, row.parameter);
        EXPECT_EQ(fake.calls, (Lines{row.call}));
    }
}

// The pending sound is always played before the flip. The flip fades for the configured 750 only
// when effects is nonzero and transition_allowed is nonzero; the row with 5 shows any nonzero
// value counts. Afterwards transition_allowed is back at 1 and the pending sound is cleared.
TEST_F(ControllerTest, FlipPagePlaysThePendingSoundThenFadesOnlyWithEffectsAndATransition) {
    struct Row {
        const char* name;
        int32_t effects;
        int32_t transition_allowed;
        const char* flip;
    };
    const Row rows[] = {
        {"no effects, no transition", 0, 0, "flip 0 0 0"},
        {"no effects", 0, 1, "flip 0 0 0"},
        {"effects, transition cleared", 1, 0, "flip 0 0 0"},
        {"effects and a transition", 1, 1, "flip 1 0 750"},
        {"effects and a link's effect", 1, 5, "flip 1 0 750"},
    };
    the_parameters.fading = 750;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new sound is loaded each row because flip_page clears the pending one.
        SampleHandle sound = fake.load_sound("x", 1, 8000, 0);
        the_music.pending_sound = sound;
        the_parameters.effects = row.effects;
        controller.transition_allowed = row.transition_allowed;
        fake.calls.clear();
        controller.flip_page();
        EXPECT_EQ(fake.calls,
                  (Lines{"play_sound " + std::to_string(reinterpret_cast<uintptr_t>(sound)), row.flip}));
        EXPECT_EQ(the_music.pending_sound, nullptr);
        EXPECT_EQ(controller.transition_allowed, 1);
    }
    // Effects are turned off again so the last flip is a plain one.
    the_parameters.effects = 0;
    the_parameters.fading = 0;

    // Nothing pending: nothing played.
    fake.calls.clear();
    controller.flip_page();
    EXPECT_EQ(fake.calls, (Lines{"flip 0 0 0"}));
}

// --- Slide shows: the filter that owns the messages while a show runs.

const char* const SLIDE_SHOWS = "<parameters width=320 height=200>"
                                "<imagelist name=show><image file=a.bmp time=300><image file=b.bmp time=400>"
                                "<image file=c.bmp time=500></imagelist>"
                                "<imagelist name=gap><image file=a.bmp time=300><image file=missing.bmp>"
                                "<image file=b.bmp></imagelist>"
                                "<imagelist name=second><image file=c.bmp><image file=a.bmp></imagelist>"
                                "<imagelist name=empty></imagelist>";

// The fixture holds one show with three timed slides, one whose middle picture is missing, a
// second untimed list and an empty list. Each picture is a small solid bitmap.
class SlideShowTest : public ::testing::Test {
protected:
    MagazineFixture fixture{Members{{"config.txt", SLIDE_SHOWS},
                                    {"a.bmp", solid_bmp(3, 2, 0x112233)},
                                    {"b.bmp", solid_bmp(2, 2, 0x445566)},
                                    {"c.bmp", solid_bmp(1, 1, 0x778899)}}};
    // This is a reference into the fixture, so calls made through the_system land in the same
    // record.
    FakeSystem& fake = fixture.fake;
    Controller controller;

    void SetUp() override {
        ASSERT_TRUE(fixture.load());
        // The display is opened directly because start is never called here. That sets the 320 by
        // 200 size the slides are stretched to.
        fake.init_display(320, 200);
        the_parameters.effects = 0;
        current_article = nullptr;
    }
    // Stopping each list frees any picture still preloaded, so protocol_errors can be checked to
    // be empty afterwards.
    void TearDown() override {
        // Every list gives its preloaded picture back before the fixture closes the container.
        Tree::walk_in_order(the_parameters.slide_shows,
                            [](Tree* list) { static_cast<ImageList*>(list)->stop(); });
        EXPECT_TRUE(fake.protocol_errors.empty());
    }

    // Starts the named show from its first slide with nothing queued and the calls cleared.
    void start(const char* name) {
        // Reset by hand because an earlier row or call can leave a show marked running. The queue
        // is emptied so the only messages present are the ones the start posts.
        controller.slideshow_running = false;
        fake.posted.clear();
        controller.start_slideshow(name, MSG_SHOW_MAIN);
        fake.calls.clear();
    }
    // What a show does, with picture handles left out (they count on across rows).
    Lines observed() const {
        Lines lines;
        for (std::string call :
             fake.calls_of({"strech", "unload_image", "flip", "start_timer", "stop_timer", "post_message",
                            "stop_song", "clear_display", "volume_control", "move_cursor"})) {
            if (call.rfind("strech ", 0) == 0) call = "strech" + call.substr(call.find(' ', 7));
            if (call.rfind("unload_image ", 0) == 0) call = "unload_image";
            lines.push_back(call);
        }
        return lines;
    }
};

// Every row stops all lists and restarts "show" with "a" on screen. Pointer and click input is
// swallowed and does not end the show. The slide timer draws "b", flips, arms timer 40 for c's 400
// ms… more precisely for the 400 ms given with b in the list, and frees "a". Other codes end the
// show.
TEST_F(SlideShowTest, EachMessageDuringAShow) {
    struct Row {
        const char* name;
        int32_t code;
        int32_t parameter;
        Lines calls;
        bool still_running;
    };
    const Lines nothing;
    // "a" is on screen and "b" preloaded; abandoning the show gives "b" back.
    const Lines ended = {"stop_timer 40", "unload_image", "post_message 36 0"};
    const Row rows[] = {
        {"a click", MSG_MOUSE_DOWN, pack_position(1, 1), nothing, true},
        {"a right click", MSG_RIGHT_DOWN, 0, nothing, true},
        {"the wheel", MSG_WHEEL, -1, nothing, true},
        {"the animation tick", MSG_TICK_TIMER, 0, nothing, true},
        {"a pointer motion", MSG_MOUSE_MOVE, pack_position(7, 8), nothing, true},
        {"a drag", MSG_MOUSE_DRAG, pack_position(7, 8), nothing, true},
        {"the slide timer",
         MSG_SLIDE_TIMER,
         0,
         {"stop_timer 40", "strech 0 0 320 200", "flip 0 0 0", "start_timer 40 400", "unload_image"},
         true},
        {"a key: not carried out", MSG_VOLUME, 1, ended, false},
        {"a failed slide", MSG_SLIDE_FAILED, 0, ended, false},
        {"a code below the table", MSG_NONE, 0, ended, false},
        {"a code past the table", 99, 0, ended, false},
        {"a quit shuts down at once",
         MSG_QUIT,
         0,
         {"stop_song 0", "clear_display", "post_message 37 0"},
         false},
        {"a shut-down", MSG_SHUTDOWN, 0, {"stop_song 0", "clear_display", "post_message 37 0"}, false},
        {"a random song", MSG_RANDOM_SONG, 0, {"stop_song 0"}, true},
        {"the autoscroll timer", MSG_AUTOSCROLL_TIMER, 0, {"stop_timer 38"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tree::walk_in_order(the_parameters.slide_shows,
                            [](Tree* list) { static_cast<ImageList*>(list)->stop(); });
        start("show");
        ASSERT_TRUE(controller.slideshow_running);
        // The pointer is zeroed so each row starts from the same stored position.
        controller.pointer_x = controller.pointer_y = 0;
        controller.handle_message(row.code, row.parameter);
        EXPECT_EQ(observed(), row.calls);
        EXPECT_EQ(controller.slideshow_running, row.still_running);
    }
    // The pointer's position is kept for the page that follows.
    EXPECT_EQ(controller.pointer_x, 0);
    start("show");
    // A drag during a show updates the stored pointer even though the show swallows it.
    controller.handle_message(MSG_MOUSE_DRAG, pack_position(-7, 8));
    EXPECT_EQ(controller.pointer_x, -7);
    EXPECT_EQ(controller.pointer_y, 8);
}

// The first two timer messages show "b" and "c" with their 400 and 500 ms. The third one, at the
// last slide, only stops the timer and posts the follow-up. No picture or timer is left
// afterwards.
TEST_F(SlideShowTest, AShowRunsToItsLastSlideThenPostsItsFollowUp) {
    start("show");
    controller.handle_message(MSG_SLIDE_TIMER, 0);
    controller.handle_message(MSG_SLIDE_TIMER, 0);
    EXPECT_TRUE(controller.slideshow_running);
    controller.handle_message(MSG_SLIDE_TIMER, 0);
    EXPECT_FALSE(controller.slideshow_running);
    EXPECT_EQ(observed(),
              (Lines{"stop_timer 40", "strech 0 0 320 200", "flip 0 0 0", "start_timer 40 400",
                     "unload_image", "stop_timer 40", "strech 0 0 320 200", "flip 0 0 0",
                     "start_timer 40 500", "unload_image", "stop_timer 40", "post_message 36 0"}));
    EXPECT_TRUE(fake.pictures.empty());
    EXPECT_TRUE(fake.timers.empty());

    // Started again, it begins at its first slide.
    start("show");
    EXPECT_TRUE(controller.slideshow_running);
    // A restart rewinds the list's current slide to its first one.
    EXPECT_EQ(controller.running_list->current, controller.running_list->first);
}

// The first slide's 300 ms runs in full. Moving on finds the second picture missing, so no timer
// is armed and a failure message is posted instead.
TEST_F(SlideShowTest, AMissingSecondPictureEndsTheShowAfterTheFirstsFullTime) {
    start("gap");
    // Starting posts nothing because the first picture loads.
    EXPECT_TRUE(fake.posted.empty());
    controller.handle_message(MSG_SLIDE_TIMER, 0);
    // No timer for the missing slide: its failure waits in the queue, the third slide
    // preloaded behind it.
    EXPECT_EQ(observed(), (Lines{"stop_timer 40", "post_message 34 0"}));
    EXPECT_TRUE(controller.slideshow_running);
    fake.calls.clear();
    int32_t code = 0;
    int32_t parameter = 0;
    ASSERT_TRUE(fake.get_message(&code, &parameter));
    controller.handle_message(code, parameter);
    // Handling the queued failure ends the show like any other message. It stops the timer, frees
    // the preloaded third picture and posts the follow-up.
    EXPECT_EQ(observed(), (Lines{"stop_timer 40", "unload_image", "post_message 36 0"}));
    EXPECT_FALSE(controller.slideshow_running);
    EXPECT_TRUE(fake.pictures.empty());
}

TEST_F(SlideShowTest, EndingAShowDrainsTheQueueAndLeavesOneFollowUp) {
    start("show");
    // Queued behind the key: a song request, carried out from the drain, meets the show's
    // filter again and is not played; a pointer motion is stored only. Of the follow-ups
    // posted, the inner drain's is drained away: one stays.
    fake.posted = {{MSG_SONG, 3}, {MSG_MOUSE_MOVE, pack_position(40, 50)}};
    controller.handle_message(MSG_SCROLL, SCROLL_PAGE_DOWN);
    EXPECT_EQ(fake.calls_of({"post_message"}), (Lines{"post_message 36 0", "post_message 36 0"}));
    EXPECT_EQ(fake.count("play_song"), 0);
    EXPECT_FALSE(controller.slideshow_running);
    EXPECT_EQ(controller.pointer_x, 40);
    EXPECT_EQ(controller.pointer_y, 50);
    // What stays queued is the follow-up code handed to start, MSG_SHOW_MAIN.
    ASSERT_EQ(fake.posted.size(), 1u);
    EXPECT_EQ(fake.posted.front().code, MSG_SHOW_MAIN);
}

// An empty list, an unknown name and a null name all behave the same way. The cursor is hidden and
// the follow-up code passed in, here MSG_SHUTDOWN, is posted at once.
TEST_F(SlideShowTest, AShowThatCannotStartPostsItsFollowUpAtOnce) {
    const char* names[] = {"empty", "no such list", nullptr};
    for (const char* name : names) {
        SCOPED_TRACE(name ? name : "(null)");
        fake.calls.clear();
        controller.start_slideshow(name, MSG_SHUTDOWN);
        EXPECT_EQ(fake.calls, (Lines{"show_cursor 0", "post_message 13 0"}));
        EXPECT_FALSE(controller.slideshow_running);
    }
}

// Shutting "show" down leaves its preloaded slide loaded, and starting "second" preloads another,
// giving two pictures. tear_down frees both, then writes the visited list last.
TEST_F(SlideShowTest, TearDownGivesBackEveryPreloadedSlideBeforeTheMembersGo) {
    // A show left by a shut-down keeps its preloaded slide while another one starts.
    start("show");
    controller.handle_message(MSG_SHUTDOWN, 0);
    controller.start_slideshow("second", MSG_SHUTDOWN);
    ASSERT_EQ(fake.pictures.size(), 2u);
    fake.calls.clear();
    controller.tear_down();
    // tear_down cleared the_system, so it is restored before the fixture's TearDown stops the
    // lists through it.
    the_system = &fake;
    EXPECT_TRUE(fake.pictures.empty());
    Lines calls = fake.calls_of({"unload_image", "create_file"});
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls.back(), "create_file visited.txt 7");
}

} // namespace
