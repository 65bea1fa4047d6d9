// Commands: the message each command code posts, external links, slide shows, and the
// two codes that open an article (with the history, status texts, sound and fade).
#include "Article.h"

#include "Area.h"
#include "Controller.h"
#include "FakeSystem.h"
#include "File.h"
#include "History.h"
#include "MagazineFixture.h"
#include "Music.h"
#include "PictureWriter.h"
#include "SoundWriter.h"
#include "StringHelpers.h"
#include "containr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Every command word goes through command_code and run_command on an article that has no file; a
// word that posts nothing must make no call at all.
TEST(Commands, EachCodePostsItsMessage) {
    struct Row {
        const char* word;
        const char* posted; // "" for nothing
    } rows[] = {
        {" ", ""},
        {"b", "post_message 11 0"},
        {"f", "post_message 29 0"},
        {"h", "post_message 28 0"},
        {"linedown", "post_message 4 2"},
        {"lineup", "post_message 4 1"},
        {"n", "post_message 33 0"},
        {"pagedown", "post_message 4 7"},
        {"pageup", "post_message 4 6"},
        {"pn", "post_message 22 33"},
        {"pp", "post_message 22 34"},
        {"ps", "post_message 23 0"},
        {"q", "post_message 12 0"},
        {"s", "post_message 30 0"},
        {"s1", "post_message 27 1"},
        {"s9", "post_message 27 9"},
        {"vd", "post_message 24 -1"},
        {"vu", "post_message 24 1"},
        {"p0", "post_message 22 0"},
        {"p31", "post_message 22 31"},
        {"unknown", ""},
    };
    // Posts are recorded only while the_system points at this local fake, so it is set back to
    // null at the end, before the fake goes away.
    FakeSystem fake;
    the_system = &fake;
    Article article(nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word);
        fake.calls.clear();
        // None of these codes opens an article, so run_command answers false whatever it posts.
        EXPECT_FALSE(article.run_command(command_code(row.word), "param", 1));
        // An empty expected text means the list of calls must stay empty.
        EXPECT_EQ(fake.calls, row.posted[0] ? Lines{row.posted} : Lines{});
    }
    // Codes beyond the songs do nothing.
    fake.calls.clear();
    EXPECT_FALSE(article.run_command(61, "param", 1));
    // A negative code is outside the table too and posts nothing.
    EXPECT_FALSE(article.run_command(-1, "param", 1));
    EXPECT_TRUE(fake.calls.empty());
    the_system = nullptr;
}

TEST(Commands, ExternalLinksAndSlideShows) {
    FakeSystem fake;
    the_system = &fake;
    Article article(nullptr);
    // The parameter reaches open_link exactly as given, its space included; a null or empty
    // parameter (the next two lines) opens nothing.
    EXPECT_FALSE(article.run_command(command_code("e"), "http://example.org/a b", 1));
    EXPECT_FALSE(article.run_command(command_code("e"), nullptr, 1));
    EXPECT_FALSE(article.run_command(command_code("e"), "", 1));
    // A slide show that does not exist gives the view back at once.
    EXPECT_FALSE(article.run_command(command_code("i"), "nosuchshow", 1));
    // One open_link for the three link commands, then the missing show's cursor going back on and
    // its message 41 to give the view back.
    EXPECT_EQ(fake.calls, (Lines{"open_link http://example.org/a b", "show_cursor 0", "post_message 41 0"}));
    the_system = nullptr;
}

// The theme's enter sound is what an opened article leaves pending for the music.
const char* const CONFIG = R"(<parameters width=320 height=240 main=main.txt>
<theme name=day image=day.bmp><page x=0 y=0 height=200><status x=0 y=220 width=320 height=20>
<sounds enter=enter.wav></theme>
<scheme name=s><background theme=day><page width=300></scheme>
)";

class OpeningCommands : public ::testing::Test {
protected:
    // broken.txt names a scheme the configuration does not define, so it cannot be shown.
    MagazineFixture magazine{Members{
        {"config.txt", CONFIG},
        {"day.bmp", solid_bmp(320, 240, 0x102030)},
        {"enter.wav", make_wav(1, 8000, 8, 2, "en")},
        {"main.txt", "<article scheme=s>Main"},
        {"a.txt", "<article scheme=s>A"},
        {"b.txt", "<article scheme=s>B"},
        {"broken.txt", "<article scheme=nothing>No scheme"},
    }};

    // Starts each test from main.txt alone in the history, with no pending sound and transitions
    // allowed, so that any change a command makes shows.
    void SetUp() override {
        ASSERT_TRUE(magazine.load());
        magazine.fake.init_display(320, 240);
        ASSERT_TRUE(the_history.open("main.txt"));
        the_music.pending_sound = nullptr;
        the_controller.transition_allowed = 1;
    }
    void TearDown() override {
        forget_shown_articles();
        EXPECT_TRUE(magazine.fake.protocol_errors.empty());
    }
    // "-" stands for no article shown.
    static std::string shown() { return current_article ? current_article->file->name : "-"; }
    static std::string status() { return shown_status(); }
    // The names of the back list, the article shown first.
    static std::string back_list() {
        // Joins the names from the head of the list, the newest first, for example "a.txt
        // main.txt".
        std::string out;
        for (HistoryEntry* entry = the_history.back_list; entry; entry = entry->next)
            out += (out.empty() ? "" : " ") + std::string(entry->article->file->name);
        return out;
    }
};

TEST_F(OpeningCommands, AnArticleOpensWithItsEnterSoundAndTheCommandsEffect) {
    // The parameter is a copy the command may outlive.
    char* name = str_dup("a.txt");
    // The last argument 0 comes back as transition_allowed 0 below; with 1 on the "r" call it is 1
    // again.
    EXPECT_TRUE(current_article->run_command(command_code("a"), name, 0));
    delete[] name;
    EXPECT_EQ(back_list(), "a.txt main.txt");
    EXPECT_EQ(the_music.pending_sound, the_music.theme_sounds[SOUND_ENTER]);
    EXPECT_NE(the_music.pending_sound, nullptr);
    EXPECT_EQ(the_controller.transition_allowed, 0);

    // "r" replaces the article shown: going back skips it.
    the_music.pending_sound = nullptr;
    EXPECT_TRUE(current_article->run_command(command_code("r"), "b.txt", 1));
    // b.txt took a.txt's place above main.txt: the list still has two entries.
    EXPECT_EQ(back_list(), "b.txt main.txt");
    EXPECT_EQ(the_music.pending_sound, the_music.theme_sounds[SOUND_ENTER]);
    EXPECT_EQ(the_controller.transition_allowed, 1);
}

// Null parameters and an article whose scheme is missing fail the same way as a name that is not
// there, for both the adding and the replacing command.
TEST_F(OpeningCommands, AMissingArticleIsNotFoundAndLeavesTheHistoryAlone) {
    struct Row {
        const char* word;
        const char* parameter;
    } rows[] = {
        {"a", "nothere.txt"}, {"a", nullptr}, {"r", "nothere.txt"}, {"r", nullptr}, {"r", "broken.txt"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.word) + " " + (row.parameter ? row.parameter : "(null)"));
        // Cleared before each row, so the text checked below comes from this row's failure alone.
        current_article->show_status("");
        EXPECT_FALSE(current_article->run_command(command_code(row.word), row.parameter, 1));
        EXPECT_EQ(back_list(), "main.txt");
        EXPECT_EQ(shown(), "main.txt");
        EXPECT_EQ(status(), "Article not found");
        // A failed open leaves no enter sound waiting.
        EXPECT_EQ(the_music.pending_sound, nullptr);
    }
}

} // namespace
