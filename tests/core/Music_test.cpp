// Songs and slide shows: song requests by number, next, previous and random on the fake
// System's song calls; the slide-show list record and its slides shown one at a time.
#include "Music.h"

#include "File.h"
#include "Image.h"
#include "MagazineConfig.h"
#include "MagazineFixture.h"
#include "PictureMembers.h"
#include "PictureWriter.h"
#include "StringHelpers.h"
#include "containr.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

TEST(ImageList, AppendsInOrderAndReleasesAPreloadedPictureWhenDestroyed) {
    FakeSystem fake;
    PictureMembers members(fake);
    File* member = members.add("slide.bmp", make_bmp(BmpSpec{1, 1, 24, {}, {0x123456}}));

    char* name = str_dup("show");
    ImageList* list = new ImageList(name, 4);
    EXPECT_EQ(name, nullptr);
    const char* slides[] = {"a.jpg", "slide.bmp", "c.jpg"};
    for (const char* slide : slides) {
        char* slide_name = str_dup(slide);
        list->append(slide_name, 100);
    }
    std::string order;
    for (const SlideEntry* slide = list->first; slide; slide = slide->next)
        order += std::string(slide->name) + " ";
    EXPECT_EQ(order, "a.jpg slide.bmp c.jpg ");
    EXPECT_EQ(list->last->name, std::string("c.jpg"));
    EXPECT_EQ(list->song, 4);

    list->first->next->picture = member->get_image();
    ASSERT_NE(list->first->next->picture, nullptr);
    EXPECT_EQ(fake.pictures.size(), 1u);
    delete list;
    // The slide held the only reference: the picture is gone, and the member's cache with it.
    EXPECT_TRUE(fake.pictures.empty());
    EXPECT_FALSE(member->cached);
}

// --- Songs. Each song n that a row lists is a loose member "songN.ogg"; every song
// number has a name, so existence is decided by the members alone unless a row says so.

struct SongRow {
    const char* name;
    std::vector<int32_t> present; // songs whose member exists
    int32_t current;              // the song last started before the request
    bool playing;
    int32_t mode;
    int32_t request;
    int32_t played; // the song started, or SONG_NONE: nothing played and the answer false
};

class SongTest : public ::testing::Test {
protected:
    FakeSystem fake;
    PictureMembers members{fake}; // visual effects on: song changes fade

    void SetUp() override { reset_music(); }
    void TearDown() override {
        reset_music();
        EXPECT_TRUE(fake.protocol_errors.empty());
    }

    void name_every_song() {
        for (int32_t n = 1; n < SONG_COUNT; n++)
            str_assign(the_music.song_names[n], song_name(n).c_str());
    }
    static std::string song_name(int32_t n) { return "song" + std::to_string(n) + ".ogg"; }
    Lines song_calls() const { return fake.calls_of({"stop_song", "play_song", "find_one_file"}); }
};

TEST_F(SongTest, RequestsChooseTheSongToPlay) {
    const int32_t NONE = SONG_NONE;
    const int32_t CYCLIC = PLAY_CYCLIC;
    const SongRow rows[] = {
        {"next steps over 9", {1, 2, 9, 10}, 2, true, CYCLIC, SONG_NEXT, 10},
        {"previous steps over 9", {1, 2, 9, 10}, 10, true, CYCLIC, SONG_PREVIOUS, 2},
        {"next from no song starts at 1", {1, 2}, NONE, false, CYCLIC, SONG_NEXT, 1},
        {"previous from no song starts at 31", {1, 31}, NONE, false, CYCLIC, SONG_PREVIOUS, 31},
        {"next wraps from 31 to 1", {1, 31}, 31, true, CYCLIC, SONG_NEXT, 1},
        {"previous wraps from 1 to 31", {1, 30}, 1, true, CYCLIC, SONG_PREVIOUS, 30},
        {"previous from the start-up song wraps to 31", {30, 31}, 0, true, CYCLIC, SONG_PREVIOUS, 31},
        {"next from the start-up song is 1", {1, 2}, 0, true, CYCLIC, SONG_NEXT, 1},
        {"next after a stop restarts the stopped song", {1, 2}, 2, false, CYCLIC, SONG_NEXT, 2},
        {"previous after a stop restarts it too", {1, 2}, 2, false, CYCLIC, SONG_PREVIOUS, 2},
        {"next after stopping 9 moves on", {9, 10}, 9, false, CYCLIC, SONG_NEXT, 10},
        {"next with only the current song replays it", {4}, 4, true, CYCLIC, SONG_NEXT, 4},
        {"next with only song 9 plays nothing", {9}, NONE, false, CYCLIC, SONG_NEXT, NONE},
        {"next without songs plays nothing", {}, 3, true, CYCLIC, SONG_NEXT, NONE},
        {"a song by number", {5}, NONE, false, CYCLIC, 5, 5},
        {"song 9 plays when asked for", {9}, NONE, false, CYCLIC, 9, 9},
        {"a missing song restarts the current one", {3}, 3, true, CYCLIC, 5, 3},
        {"a missing song with none played before", {3}, NONE, false, CYCLIC, 5, NONE},
        {"random in cyclic playback is next", {1, 2}, 1, true, CYCLIC, SONG_RANDOM, 2},
        {"random in looping playback is next", {1, 2}, 2, true, PLAY_LOOPING, SONG_RANDOM, 1},
        {"random with one song finds it", {17}, NONE, false, PLAY_RANDOM, SONG_RANDOM, 17},
        {"random with only song 9 ends", {9}, 9, true, PLAY_RANDOM, SONG_RANDOM, NONE},
        {"random without songs ends", {}, NONE, false, PLAY_RANDOM, SONG_RANDOM, NONE},
        {"SONG_NONE is no request", {1}, 1, true, CYCLIC, SONG_NONE, NONE},
        {"a negative number is no request", {1}, 1, true, CYCLIC, -1, NONE},
        {"past SONG_RANDOM is no request", {1}, 1, true, CYCLIC, SONG_RANDOM + 1, NONE},
    };
    for (const SongRow& row : rows) {
        SCOPED_TRACE(row.name);
        reset_music();
        delete the_container.members;
        the_container.members = nullptr;
        for (int32_t n : row.present)
            members.add(song_name(n), "music");
        name_every_song();
        the_music.current_song = row.current;
        the_music.playing = row.playing ? 1 : 0;
        the_music.playback_mode = row.mode;
        fake.calls.clear();
        EXPECT_EQ(the_music.select_song(row.request), row.played != NONE);

        // Random stops the song at once, without a fade; a song that starts first fades
        // the one playing out (effects are on), and loops only in looping playback here.
        Lines calls;
        if (row.request == SONG_RANDOM) calls.push_back("stop_song 0");
        if (row.played != NONE) {
            calls.push_back("stop_song 1");
            calls.push_back("play_song " + song_name(row.played) + (row.mode == PLAY_LOOPING ? " 1" : " 0"));
        }
        EXPECT_EQ(song_calls(), calls);
        EXPECT_EQ(the_music.current_song, row.played != NONE ? row.played : row.current);
    }
}

TEST_F(SongTest, ASongWithoutANameDoesNotExistAndARefusedSongChangesNothing) {
    members.add("song1.ogg", "music");
    members.add("song2.ogg", "music");
    str_assign(the_music.song_names[1], "song1.ogg");
    the_music.current_song = 1;
    the_music.playing = 1;
    // Song 2's member is there but the article names no song 2: next comes back to 1.
    EXPECT_TRUE(the_music.select_song(SONG_NEXT));
    EXPECT_EQ(song_calls(), (Lines{"stop_song 1", "play_song song1.ogg 0"}));

    fake.calls.clear();
    str_assign(the_music.song_names[2], "song2.ogg");
    fake.fail_play_song = true;
    EXPECT_FALSE(the_music.select_song(2));
    EXPECT_EQ(song_calls(), (Lines{"stop_song 1", "play_song song2.ogg 0"}));
    EXPECT_EQ(the_music.current_song, 1);
    EXPECT_EQ(the_music.playing, 0);
}

TEST_F(SongTest, LoopFlagsAndThePlaybackMode) {
    struct Row {
        const char* name;
        int32_t mode;
        bool loop_flag;
        bool noloop_flag;
        const char* play;
    };
    const Row rows[] = {
        {"looping", PLAY_LOOPING, false, false, "play_song song6.ogg 1"},
        {"looping, noloop set: once", PLAY_LOOPING, false, true, "play_song song6.ogg 0"},
        {"looping, both set: the loop flag wins", PLAY_LOOPING, true, true, "play_song song6.ogg 1"},
        {"cyclic", PLAY_CYCLIC, false, false, "play_song song6.ogg 0"},
        {"cyclic, loop set", PLAY_CYCLIC, true, false, "play_song song6.ogg 1"},
        {"random, loop set", PLAY_RANDOM, true, false, "play_song song6.ogg 1"},
        {"random", PLAY_RANDOM, false, false, "play_song song6.ogg 0"},
    };
    members.add("song6.ogg", "music");
    name_every_song();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        the_music.playback_mode = row.mode;
        the_music.loop_flags[6] = row.loop_flag;
        the_music.noloop_flags[6] = row.noloop_flag;
        fake.calls.clear();
        EXPECT_TRUE(the_music.select_song(6));
        EXPECT_EQ(fake.calls_of({"play_song"}), (Lines{row.play}));
    }
}

TEST_F(SongTest, RandomDrawsOnlyTheSongsThatExistButNine) {
    for (int32_t n : {3, 9, 12, 30})
        members.add(song_name(n), "music");
    name_every_song();
    str_assign(the_music.song_names[30], nullptr); // a member no song names
    the_music.playback_mode = PLAY_RANDOM;
    std::set<int32_t> drawn;
    for (uint32_t now = 0; now < 64; now++) {
        fake.now = now * 977;
        ASSERT_TRUE(the_music.select_song(SONG_RANDOM));
        drawn.insert(the_music.current_song);
    }
    EXPECT_EQ(drawn, (std::set<int32_t>{3, 12}));
}

TEST_F(SongTest, TheStartUpSongFile) {
    // Without a file there is nothing to do, and that is no failure.
    EXPECT_TRUE(the_music.select_song(0));
    str_assign(the_music.song_names[0], "");
    EXPECT_TRUE(the_music.select_song(0));
    EXPECT_TRUE(fake.calls.empty());

    // A file that is not there is not played.
    str_assign(the_music.song_names[0], "/music/tune.ogg");
    EXPECT_FALSE(the_music.select_song(0));
    EXPECT_EQ(song_calls(), (Lines{"find_one_file /music/tune.ogg"}));
    EXPECT_EQ(the_music.current_song, SONG_NONE);

    fake.calls.clear();
    fake.working["/music/tune.ogg"] = "music";
    EXPECT_TRUE(the_music.select_song(0));
    EXPECT_EQ(song_calls(),
              (Lines{"find_one_file /music/tune.ogg", "stop_song 1", "play_song /music/tune.ogg 1"}));
    EXPECT_EQ(the_music.current_song, 0);
    EXPECT_EQ(the_music.playing, 1);
}

// --- Slides. Pictures are loose BMP members; the display is 320 x 200.

class SlideTest : public ::testing::Test {
protected:
    FakeSystem fake;
    PictureMembers members{fake};
    ImageList* list = nullptr;

    void SetUp() override {
        reset_music();
        the_parameters.width = 320;
        the_parameters.height = 200;
        the_parameters.fading = 250;
        fake.init_display(320, 200);
        char* name = str_dup("show");
        list = new ImageList(name, -1);
    }
    void TearDown() override {
        delete list;
        reset_music();
        the_parameters.width = the_parameters.height = the_parameters.fading = 0;
        EXPECT_TRUE(fake.protocol_errors.empty());
    }

    void add_slide(const char* name, int32_t time) {
        char* holder = str_dup(name);
        list->append(holder, time);
    }
    Lines slide_calls() const {
        return fake.calls_of({"create_image", "unload_image", "strech", "play_sound", "flip", "start_timer",
                              "post_message", "play_song"});
    }
};

TEST_F(SlideTest, ASlideFillsTheDisplayStartsItsTimerPreloadsTheNextAndLetsItsOwnGo) {
    File* first = members.add("a.bmp", solid_bmp(4, 3, 0x112233));
    File* second = members.add("b.bmp", solid_bmp(2, 2, 0x445566));
    add_slide("a.bmp", 1500);
    add_slide("b.bmp", 0);
    the_music.pending_sound = fake.load_sound("x", 1, 8000, 0);
    fake.calls.clear();

    ASSERT_TRUE(list->next_slide());
    // Handles count from 1: the sound is 1, the first picture 2, the preloaded second 3.
    // The first picture is made when it is shown and given back once it is on screen.
    EXPECT_EQ(slide_calls(),
              (Lines{"create_image 4 3 nomask", "strech 2 0 0 320 200", "play_sound 1", "flip 1 0 250",
                     "start_timer 40 1500", "create_image 2 2 nomask", "unload_image 2"}));
    EXPECT_FALSE(first->cached);
    EXPECT_TRUE(second->cached);
    EXPECT_EQ(the_music.pending_sound, nullptr);
    EXPECT_EQ(list->current, list->first);
    EXPECT_EQ(list->next, list->last);

    // The preloaded slide is shown as it is; a display time of 0 still starts the timer,
    // which fires at once. Without effects the slide is copied.
    the_parameters.effects = 0;
    fake.calls.clear();
    ASSERT_TRUE(list->next_slide());
    EXPECT_EQ(slide_calls(),
              (Lines{"strech 3 0 0 320 200", "flip 0 0 0", "start_timer 40 0", "unload_image 3"}));
    EXPECT_TRUE(fake.pictures.empty());

    // Past the last slide the show is over; the next call starts it anew.
    fake.calls.clear();
    EXPECT_FALSE(list->next_slide());
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(list->current, nullptr);
    ASSERT_TRUE(list->next_slide());
    EXPECT_EQ(list->current, list->first);
    EXPECT_EQ(fake.calls_of({"strech"}).size(), 1u);
}

TEST_F(SlideTest, TheListsSongStartsWithTheFirstSlideOnly) {
    members.add("a.bmp", solid_bmp(2, 2, 0x112233));
    members.add("song3.ogg", "music");
    str_assign(the_music.song_names[3], "song3.ogg");
    list->song = 3;
    add_slide("a.bmp", 100);
    add_slide("a.bmp", 100);
    ASSERT_TRUE(list->next_slide());
    ASSERT_TRUE(list->next_slide());
    EXPECT_EQ(fake.calls_of({"play_song", "strech"}).front(), "play_song song3.ogg 0");
    EXPECT_EQ(fake.count("play_song"), 1);
    EXPECT_EQ(fake.count("strech"), 2);
}

TEST_F(SlideTest, AMissingOrUndrawableSlidePostsFailureAndStillPreloads) {
    members.add("a.bmp", solid_bmp(2, 2, 0x112233));
    members.add("broken.bmp", "BM not a picture");
    add_slide("missing.jpg", 100);
    add_slide("broken.bmp", 100);
    add_slide("a.bmp", 100);
    add_slide("a.bmp", 100);
    fake.calls.clear();

    // The first slide has no member: the failure is posted, the (broken) second slide
    // is tried for the preload and gives nothing.
    ASSERT_TRUE(list->next_slide());
    EXPECT_EQ(slide_calls(), (Lines{"post_message 34 0"}));
    EXPECT_EQ(list->next->picture, nullptr);

    // The second is looked up again when its turn comes.
    fake.calls.clear();
    ASSERT_TRUE(list->next_slide());
    Lines calls = slide_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "post_message 34 0");
    EXPECT_EQ(calls[1].rfind("create_image 2 2", 0), 0u) << calls[1];

    // A display that cannot be drawn on fails the slide as well; the preload of the
    // same member shares its picture, so nothing is unloaded.
    fake.fail_begin_display = true;
    fake.calls.clear();
    ASSERT_TRUE(list->next_slide());
    EXPECT_EQ(slide_calls(), (Lines{"post_message 34 0"}));
    EXPECT_EQ(fake.pictures.size(), 1u);
    list->stop();
    EXPECT_TRUE(fake.pictures.empty());
    EXPECT_EQ(list->current, nullptr);
    EXPECT_EQ(list->next, nullptr);
}

} // namespace
