// Picture buttons on a small magazine: their pictures and fallbacks, the pointer states
// with cursors, sounds and songs, the command run on a completed click (an article opened
// inside the release is shown at once, and the old page draws nothing over it), and the
// frame animation on the tick.
#include "ButtonArea.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Area.h"
#include "Article.h"
#include "Controller.h"
#include "File.h"
#include "History.h"
#include "Image.h"
#include "MagazineConfig.h"
#include "MagazineFixture.h"
#include "Music.h"
#include "PictureWriter.h"
#include "Registries.h"
#include "SoundWriter.h"
#include "StringHelpers.h"
#include "Theme.h"
#include "containr.h"

namespace {

using Lines = std::vector<std::string>;

// Button 1 opens b.txt and has every picture, sound and a song; button 2 is animated and
// has no command; button 3 quits and has only its normal picture and no sounds of its own;
// button 4 replaces the article by b.txt; button 5 has no command and two animations, the
// selected one faster. The theme's button sounds are the default members buttondown.wav
// and buttonup.wav.
const char* const CONFIG = R"(<parameters width=320 height=200 fading=300 main=a.txt>
<theme name=day image=day.bmp><page x=10 y=10 height=150><status x=0 y=180 width=320 height=20>
<button x=200 y=20 width=20 height=10 normal=n.bmp selected=s.bmp pressed=p.bmp command=a param=b.txt
 desc="Open B" sounddown=down.wav soundup=up.wav song=3>
<button x=200 y=40 width=20 height=10 normal=anim.ani desc=Plain>
<button x=200 y=60 width=20 height=10 normal=n.bmp command=q>
<button x=200 y=80 width=20 height=10 normal=n.bmp command=r param=b.txt>
<button x=200 y=100 width=20 height=10 normal=anim.ani selected=fast.ani>
</theme>
<scheme name=s><background theme=day><page width=150></scheme>
)";

Members magazine() {
    return {
        {"config.txt", CONFIG},
        {"day.bmp", solid_bmp(320, 200, 0x102030)},
        {"n.bmp", solid_bmp(20, 10, 0x0000FF)},
        {"s.bmp", solid_bmp(20, 10, 0x00FF00)},
        {"p.bmp", solid_bmp(20, 10, 0xFF0000)},
        {"f1.bmp", solid_bmp(20, 10, 0x111111)},
        {"f2.bmp", solid_bmp(20, 10, 0x222222)},
        {"anim.ani", "3-3 f1.bmp\n3-3 f2.bmp\n"},
        {"g1.bmp", solid_bmp(20, 10, 0x333333)},
        {"g2.bmp", solid_bmp(20, 10, 0x444444)},
        {"fast.ani", "1-1 g1.bmp\n1-1 g2.bmp\n"},
        {"buttonup.bmp", solid_bmp(4, 4, 0xFFFFFF)},
        {"buttondown.bmp", solid_bmp(4, 4, 0x808080)},
        {"down.wav", make_wav(1, 8000, 8, 2, "dd")},
        {"up.wav", make_wav(1, 8000, 8, 2, "uu")},
        {"buttondown.wav", make_wav(1, 8000, 8, 2, "bd")},
        {"buttonup.wav", make_wav(1, 8000, 8, 2, "bu")},
        {"song3.ogg", "not really a song"},
        {"a.txt", "<article scheme=s window=A>The first article"},
        {"b.txt", "<article scheme=s window=B>The second article"},
    };
}

class ButtonAreaTest : public ::testing::Test {
protected:
    MagazineFixture fixture{magazine()};
    FakeSystem& fake = fixture.fake;
    Controller controller;

    void SetUp() override {
        current_cursor = nullptr;
        current_cursor_handle = nullptr;
        captured_area = nullptr;
        button_held = false;
        str_assign(hover_text, nullptr);
        ASSERT_TRUE(fixture.load());
        the_parameters.effects = 1; // animated pictures show all their frames
        fake.init_display(320, 200);
    }
    void TearDown() override {
        forget_shown_articles();
        str_assign(the_music.song_names[3], nullptr);
        EXPECT_TRUE(fake.protocol_errors.empty()) << fake.protocol_errors.front();
    }

    // Shows a.txt as the reader does, its pending sounds played.
    void show_first_article() {
        ASSERT_TRUE(the_history.open("a.txt"));
        the_music.pending_sound = nullptr;
        // Songs are set by the article when it is shown: song 3 now names a member.
        str_assign(the_music.song_names[3], "song3.ogg");
        controller.transition_allowed = 1;
        fake.calls.clear();
    }
    // The shown article's button whose top left corner is at (x, y).
    static ButtonArea* button_at(int32_t x, int32_t y) {
        for (Area* area = current_article->areas; area; area = area->next) {
            ButtonArea* found = dynamic_cast<ButtonArea*>(area);
            if (found && found->x1 == x && found->y1 == y) return found;
        }
        return nullptr;
    }
    static std::string handle_of(const char* member) {
        File* file = the_container.find_member(member);
        return file && file->picture ? std::to_string(reinterpret_cast<uintptr_t>(file->picture->handle))
                                     : "?";
    }
    static std::string sample_of(const char* member) {
        File* file = the_container.find_member(member);
        return file ? std::to_string(reinterpret_cast<uintptr_t>(file->sound)) : "?";
    }
    static std::string status() { return shown_status(); }
    void pointer(int32_t code, int32_t x, int32_t y) { controller.handle_message(code, pack_position(x, y)); }
    // The pictures drawn at a button's corner.
    Lines drawn_at(int32_t x, int32_t y) const {
        Lines pictures;
        const std::string at = " " + std::to_string(x) + " " + std::to_string(y) + " 0 0 ";
        for (const std::string& call : fake.calls_of({"blt"}))
            if (call.find(at) != std::string::npos) pictures.push_back(call.substr(4, call.find(' ', 4) - 4));
        return pictures;
    }
};

TEST_F(ButtonAreaTest, MissingPicturesFallBackWithReferencesOfTheirOwn) {
    std::unique_ptr<Tag> tag(tag_of("<button x=1 y=2 width=3 height=4 normal=n.bmp>"));
    ButtonDef only_normal(tag.get(), nullptr);
    File* member = the_container.find_member("n.bmp");
    {
        ButtonArea area(only_normal, nullptr, nullptr);
        EXPECT_EQ(area.x1, 1);
        EXPECT_EQ(area.y1, 2);
        EXPECT_EQ(area.x2, 3);
        EXPECT_EQ(area.y2, 5);
        ASSERT_NE(area.normal_picture, nullptr);
        EXPECT_EQ(area.selected_picture, area.normal_picture);
        EXPECT_EQ(area.pressed_picture, area.normal_picture);
        EXPECT_EQ(area.normal_picture->ref_count, 3);
        // A still picture is its own single frame, shown for 0x7FFF ticks.
        EXPECT_EQ(area.current_frame, area.normal_picture);
        EXPECT_EQ(area.frame_delay, STILL_FRAME_DELAY);
    }
    EXPECT_FALSE(member->cached) << "each reference was given back once";

    // Without any picture the button draws nothing but still takes the pointer.
    tag.reset(tag_of("<button x=0 y=0 width=5 height=5 command=q>"));
    ButtonDef bare(tag.get(), nullptr);
    ButtonArea area(bare, nullptr, nullptr);
    EXPECT_EQ(area.current_frame, nullptr);
    EXPECT_EQ(area.frame_delay, STILL_FRAME_DELAY);
    fake.calls.clear();
    EXPECT_TRUE(area.mouse_over(2, 2));
    EXPECT_TRUE(area.mouse_down());
    area.draw(false);
    EXPECT_EQ(fake.count("blt"), 0);
}

TEST_F(ButtonAreaTest, PointerStatesCursorsAndSoundsAndAReleaseAfterDraggingOff) {
    show_first_article();
    pointer(MSG_MOUSE_MOVE, 205, 25);
    EXPECT_EQ(drawn_at(200, 20), (Lines{handle_of("s.bmp")}));
    EXPECT_EQ(fake.calls_of({"set_cursor"}).back().rfind("set_cursor " + handle_of("buttonup.bmp"), 0), 0u);
    EXPECT_EQ(status(), "Open B");

    fake.calls.clear();
    pointer(MSG_MOUSE_DOWN, 205, 25);
    EXPECT_EQ(drawn_at(200, 20), (Lines{handle_of("p.bmp")}));
    EXPECT_EQ(fake.calls_of({"set_cursor"}).back().rfind("set_cursor " + handle_of("buttondown.bmp"), 0), 0u);
    EXPECT_EQ(fake.calls_of({"play_sound"}), (Lines{"play_sound " + sample_of("down.wav")}));

    // Dragging off shows the selected picture again and gives up the click.
    fake.calls.clear();
    pointer(MSG_MOUSE_DRAG, 100, 100);
    EXPECT_EQ(drawn_at(200, 20), (Lines{handle_of("s.bmp")}));
    EXPECT_FALSE(button_at(200, 20)->pressed);

    // The release still sounds and starts the song, but opens nothing.
    fake.calls.clear();
    pointer(MSG_MOUSE_UP, 100, 100);
    EXPECT_EQ(fake.calls_of({"play_sound"}), (Lines{"play_sound " + sample_of("up.wav")}));
    EXPECT_EQ(fake.count("play_song"), 1);
    EXPECT_STREQ(current_article->window_title, "A");

    // Dragging back onto the button presses it again.
    pointer(MSG_MOUSE_MOVE, 205, 25);
    pointer(MSG_MOUSE_DOWN, 205, 25);
    pointer(MSG_MOUSE_DRAG, 100, 100);
    fake.calls.clear();
    pointer(MSG_MOUSE_DRAG, 206, 26);
    EXPECT_EQ(drawn_at(200, 20), (Lines{handle_of("p.bmp")}));
    EXPECT_TRUE(button_at(200, 20)->pressed);
}

TEST_F(ButtonAreaTest, AButtonWithoutSoundsOfItsOwnMakesTheThemesButtonSounds) {
    show_first_article();
    pointer(MSG_MOUSE_MOVE, 205, 65);
    fake.calls.clear();
    pointer(MSG_MOUSE_DOWN, 205, 65);
    EXPECT_EQ(fake.calls_of({"play_sound"}), (Lines{"play_sound " + sample_of("buttondown.wav")}));
    // Released off the button, so that it does not quit.
    pointer(MSG_MOUSE_DRAG, 100, 100);
    fake.calls.clear();
    pointer(MSG_MOUSE_UP, 100, 100);
    EXPECT_EQ(fake.calls_of({"play_sound"}), (Lines{"play_sound " + sample_of("buttonup.wav")}));
}

TEST_F(ButtonAreaTest, AButtonWithoutACommandHighlightsButTakesNoPress) {
    show_first_article();
    pointer(MSG_MOUSE_MOVE, 205, 45);
    EXPECT_EQ(status(), "Plain");
    EXPECT_EQ(fake.count("set_cursor"), 0) << "the cursor stays";
    fake.calls.clear();
    pointer(MSG_MOUSE_DOWN, 205, 45);
    pointer(MSG_MOUSE_UP, 205, 45);
    EXPECT_EQ(fake.count("play_sound"), 0);
    EXPECT_EQ(fake.count("post_message"), 1) << "only the pointer move after the release";
}

TEST_F(ButtonAreaTest, AnArticleOpenedDuringTheReleaseIsShownAtOnceAndTheOldPageDrawsNothing) {
    show_first_article();
    pointer(MSG_MOUSE_MOVE, 205, 25);
    pointer(MSG_MOUSE_DOWN, 205, 25);
    Article* old = current_article;
    fake.calls.clear();
    pointer(MSG_MOUSE_UP, 205, 25);

    ASSERT_NE(current_article, old);
    EXPECT_STREQ(current_article->window_title, "B");
    // The loading text on the old page, then the new page fading in with its enter sound,
    // inside the release; nothing is drawn or flipped after it.
    EXPECT_EQ(fake.calls_of({"flip"}), (Lines{"flip 0 0 0", "flip 1 0 300"}));
    const Lines& calls = fake.calls;
    size_t last_flip = 0;
    for (size_t i = 0; i < calls.size(); i++)
        if (calls[i].rfind("flip ", 0) == 0) last_flip = i;
    for (size_t i = last_flip; i < calls.size(); i++)
        EXPECT_NE(calls[i], "begin_display") << "drawn after the new page was shown";
    EXPECT_EQ(fake.posted.back(), (FakeSystem::Message{MSG_MOUSE_MOVE, pack_position(205, 25)}));
}

TEST_F(ButtonAreaTest, AButtonThatReplacesTheArticleShowsTheNewOneInItsPlace) {
    show_first_article();
    ASSERT_TRUE(the_history.open("a.txt")); // a second entry, so the replaced one is not the last
    fake.calls.clear();
    pointer(MSG_MOUSE_MOVE, 205, 85);
    pointer(MSG_MOUSE_DOWN, 205, 85);
    pointer(MSG_MOUSE_UP, 205, 85);
    EXPECT_STREQ(current_article->window_title, "B");
    EXPECT_EQ(fake.calls_of({"flip"}).back(), "flip 1 0 300");
    // The back list did not grow: going back leaves b.txt for the first a.txt entry.
    ASSERT_TRUE(the_history.back());
    EXPECT_STREQ(current_article->window_title, "A");
    EXPECT_FALSE(the_history.can_go_back());
}

TEST_F(ButtonAreaTest, AnAnimatedButtonStepsThroughItsFramesAndAStillOneNeverRedraws) {
    show_first_article();
    ButtonArea* animated = button_at(200, 40);
    ASSERT_NE(animated, nullptr);
    EXPECT_EQ(animated->frame_delay, 3u);
    Lines frames;
    for (int tick = 0; tick < 9; tick++) {
        fake.calls.clear();
        animated->tick();
        Lines drawn = drawn_at(200, 40);
        frames.push_back(drawn.empty() ? "-" : drawn[0]);
    }
    const std::string f1 = handle_of("f1.bmp");
    const std::string f2 = handle_of("f2.bmp");
    EXPECT_EQ(frames, (Lines{"-", "-", f2, "-", "-", f1, "-", "-", f2}));

    // The animation carries over to another picture: its frame at the same index shows at
    // once, and a tick count already past the new picture's shorter delay starts again,
    // or the count would never meet the delay and the animation would stand still.
    ButtonArea* two = button_at(200, 100);
    ASSERT_NE(two, nullptr);
    for (int tick = 0; tick < 5; tick++)
        two->tick(); // anim.ani's second frame shown, two of its three ticks gone
    ASSERT_EQ(two->frame_index, 1);
    fake.calls.clear();
    pointer(MSG_MOUSE_MOVE, 205, 105);
    EXPECT_EQ(drawn_at(200, 100), (Lines{handle_of("g2.bmp")}));
    EXPECT_EQ(two->tick_counter, 0u);
    fake.calls.clear();
    two->tick();
    EXPECT_EQ(drawn_at(200, 100), (Lines{handle_of("g1.bmp")}));

    ButtonArea* still = button_at(200, 60);
    ASSERT_NE(still, nullptr);
    fake.calls.clear();
    for (uint32_t tick = 0; tick <= STILL_FRAME_DELAY; tick++)
        still->tick();
    EXPECT_EQ(fake.count("blt"), 0);
}

} // namespace
