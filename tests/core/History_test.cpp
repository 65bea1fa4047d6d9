// The article history on a small packed magazine: opening, going back with the saved
// view, shared entries, the ring of closed articles and its overflow, missing names,
// reload, and clear. Each scenario ends with clear, after which no article may be left
// laid out: every article the history made has been destroyed exactly once.
#include "History.h"

#include "Area.h"
#include "Article.h"
#include "Controller.h"
#include "File.h"
#include "Image.h"
#include "LinkRegion.h"
#include "MagazineFixture.h"
#include "Music.h"
#include "PictureWriter.h"
#include "RarWriter.h"
#include "SoundWriter.h"
#include "containr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Steps = std::vector<std::string>;

const int ARTICLE_COUNT = 17; // a1.txt .. a17.txt: enough to overflow the ring

const char* const CONFIG = R"(<parameters width=320 height=200 main=main.txt help=help.txt>
<theme name=day image=day.bmp><page x=10 y=10 height=150><status x=0 y=180 width=320 height=20></theme>
<theme name=night image=night.bmp><page x=10 y=10 height=150><status x=0 y=180 width=320 height=20></theme>
<scheme name=s><background theme=day><background theme=night><page width=300></scheme>
)";

Members magazine_members() {
    Members members = {
        {"config.txt", CONFIG},
        {"day.bmp", solid_bmp(320, 200, 0x102030)},
        {"night.bmp", solid_bmp(320, 200, 0x000010)},
        {"busy.bmp", solid_bmp(4, 4, 0xffffff)},
        {"enter.wav", make_wav(1, 8000, 8, 2, "ab")},
        // Taller than its page, so that a saved view can lie below its top.
        {"main.txt", "<article scheme=s window=Main>The main "
                     "article<br>2<br>3<br>4<br>5<br>6<br>7<br>8<br>9<br>10<br>11<br>12<br>13<br>14<br>15<br>"
                     "16<br>17<br>18<br>19<br>20"},
        {"help.txt", "<article scheme=s window=Help>Help"},
        {"broken.txt", "<article scheme=nothing>No scheme, no layout"},
    };
    for (int n = 1; n <= ARTICLE_COUNT; n++)
        members.push_back(
            {"a" + std::to_string(n) + ".txt", "<article scheme=s>Article " + std::to_string(n)});
    // Three longer articles of the same size, each line with a link, for the total.
    for (int n = 1; n <= 3; n++) {
        std::string text = "<article scheme=s>";
        for (int line = 0; line < 30; line++)
            text += "Line " + std::to_string(line) + " of l" + std::to_string(n) + " <link article=a" +
                    std::to_string(line % 3 + 1) + ".txt>go " + std::to_string(line) + "</link><br>";
        members.push_back({"l" + std::to_string(n) + ".txt", text});
    }
    return members;
}

class HistoryTest : public ::testing::Test {
protected:
    MagazineFixture magazine{magazine_members()};
    ArticleHistory history;

    void SetUp() override {
        current_cursor = nullptr;
        current_cursor_handle = nullptr;
        ASSERT_TRUE(magazine.load());
        magazine.fake.init_display(320, 200);
        magazine.fake.calls.clear();
    }
    void TearDown() override {
        history.clear();
        EXPECT_EQ(current_article, nullptr);
        EXPECT_EQ(laid_out(), "") << "articles left after clear";
        EXPECT_TRUE(magazine.fake.protocol_errors.empty());
    }

    static File* member(const std::string& name) { return the_container.find_member(name.c_str()); }

    // The member name of an article, "?" for one the test does not know.
    static std::string name_of(const Article* article) {
        if (!article) return "-";
        return article->file && article->file->name ? article->file->name : "?";
    }

    // The members whose article is laid out now, in name order.
    static std::string laid_out() {
        std::string out;
        std::vector<std::string> names = {"main.txt", "help.txt", "broken.txt"};
        for (int n = 1; n <= ARTICLE_COUNT; n++)
            names.push_back("a" + std::to_string(n) + ".txt");
        for (int n = 1; n <= 3; n++)
            names.push_back("l" + std::to_string(n) + ".txt");
        for (const std::string& name : names) {
            File* file = member(name);
            if (file && file->article && !file->article->layout_given_up)
                out += (out.empty() ? "" : " ") + name;
        }
        return out;
    }

    // What a reader of the history can see: the current article with its scroll
    // position, the back list from the head down (shared entries marked *), the ring
    // from its oldest slot ('-' for a slot emptied by a reopening) and the articles laid
    // out.
    std::string state() const {
        std::string out = "current " + name_of(current_article);
        if (current_article) out += "@" + std::to_string(current_article->scroll_y);
        out += " | list";
        for (const HistoryEntry* entry = history.back_list; entry; entry = entry->next)
            out += " " + name_of(entry->article) + (entry->shared ? "*" : "");
        out += " | ring";
        for (int32_t slot = history.ring_first; slot != history.ring_end; slot = (slot + 1) % RING_SLOTS)
            out += " " + name_of(history.ring[slot]);
        out += " | laid out " + laid_out();
        return out;
    }

    // Runs the steps: "open NAME", "back", "reload", "scroll Y" (the reader scrolled the
    // current article to Y), "fail next read" (the next read of the data file fails).
    // Answers the answers of the history's operations, e.g. "1 1 0".
    std::string run(const Steps& steps) {
        std::string answers;
        for (const std::string& step : steps) {
            bool answer;
            if (step.rfind("open ", 0) == 0)
                answer = history.open(step.substr(5).c_str());
            else if (step == "back")
                answer = history.back();
            else if (step == "reload")
                answer = history.reload();
            else if (step.rfind("scroll ", 0) == 0) {
                current_article->scroll_y = std::stoi(step.substr(7));
                continue;
            } else if (step == "fail next read") {
                magazine.fake.fail_read_number = magazine.fake.read_calls + 1;
                continue;
            } else {
                ADD_FAILURE() << "unknown step " << step;
                continue;
            }
            answers += (answers.empty() ? "" : " ") + std::string(answer ? "1" : "0");
        }
        return answers;
    }
};

TEST_F(HistoryTest, Scenarios) {
    Steps overflow = {"open main.txt"};
    for (int n = 1; n <= ARTICLE_COUNT; n++) {
        overflow.push_back("open a" + std::to_string(n) + ".txt");
        overflow.push_back("back");
    }
    std::string overflow_answers = "1";
    for (int n = 1; n <= ARTICLE_COUNT; n++)
        overflow_answers += " 1 1";
    // a1 and a2, the two closed first, have gone when a16 and a17 came.
    std::string survivors;
    for (int n = 3; n <= ARTICLE_COUNT; n++)
        survivors += " a" + std::to_string(n) + ".txt";

    struct Row {
        const char* name;
        Steps steps;
        std::string answers;
        std::string state;
    };
    const Row rows[] = {
        {"open the first article",
         {"open main.txt"},
         "1",
         "current main.txt@0 | list main.txt | ring | laid out main.txt"},
        {"back restores the saved view and rings the article left",
         {"open main.txt", "scroll 40", "open a1.txt", "scroll 7", "back"},
         "1 1 1",
         "current main.txt@40 | list main.txt | ring a1.txt | laid out main.txt a1.txt"},
        {"an article reopened from the ring leaves it and starts at its top",
         {"open main.txt", "open a1.txt", "back", "open a2.txt", "scroll 7", "back", "open a2.txt"},
         "1 1 1 1 1 1",
         "current a2.txt@0 | list a2.txt main.txt | ring a1.txt - | laid out main.txt a1.txt a2.txt"},
        {"reopening the oldest closed article moves the ring's start",
         {"open main.txt", "open a1.txt", "back", "open a2.txt", "back", "open a1.txt"},
         "1 1 1 1 1 1",
         "current a1.txt@0 | list a1.txt main.txt | ring a2.txt | laid out main.txt a1.txt a2.txt"},
        {"the same article twice is shared and not ringed when left",
         {"open main.txt", "open a1.txt", "open main.txt", "back"},
         "1 1 1 1",
         "current a1.txt@0 | list a1.txt main.txt | ring | laid out main.txt a1.txt"},
        {"the shared mark",
         {"open main.txt", "open a1.txt", "open main.txt"},
         "1 1 1",
         "current main.txt@0 | list main.txt* a1.txt main.txt | ring | laid out main.txt a1.txt"},
        {"back from the only article rings it and keeps it current",
         {"open main.txt", "back", "back"},
         "1 0 0",
         "current main.txt@0 | list | ring main.txt | laid out main.txt"},
        {"the ring keeps the 15 most recently closed", overflow, overflow_answers,
         "current main.txt@0 | list main.txt | ring" + survivors + " | laid out main.txt" + survivors},
        {"a missing name changes nothing",
         {"open main.txt", "scroll 5", "open nothing.txt"},
         "1 0",
         "current main.txt@5 | list main.txt | ring | laid out main.txt"},
        {"an article that does not lay out changes nothing",
         {"open main.txt", "open broken.txt"},
         "1 0",
         "current main.txt@0 | list main.txt | ring | laid out main.txt"},
        {"reload lays the article out anew at its top",
         {"open main.txt", "scroll 30", "open a1.txt", "scroll 9", "reload"},
         "1 1 1",
         "current a1.txt@0 | list a1.txt main.txt | ring | laid out main.txt a1.txt"},
        {"reload of the only article",
         {"open main.txt", "reload"},
         "1 1",
         "current main.txt@0 | list main.txt | ring | laid out main.txt"},
        {"reload of a shared entry keeps the one article",
         {"open main.txt", "open a1.txt", "open main.txt", "reload"},
         "1 1 1 1",
         "current main.txt@0 | list main.txt* a1.txt main.txt | ring | laid out main.txt a1.txt"},
        {"reload that cannot lay out keeps the article on screen",
         {"open main.txt", "open a1.txt", "scroll 9", "fail next read", "reload"},
         "1 1 0",
         "current a1.txt@9 | list a1.txt main.txt | ring | laid out main.txt a1.txt"},
        {"back and reload of an empty history",
         {"back", "reload"},
         "0 0",
         "current - | list | ring | laid out "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run(row.steps), row.answers);
        EXPECT_EQ(state(), row.state);
        history.clear();
        EXPECT_EQ(current_article, nullptr);
        EXPECT_EQ(laid_out(), "");
        magazine.fake.fail_read_number = 0;
    }
}

TEST_F(HistoryTest, ReloadReplacesTheLayoutAndFailedReloadKeepsIt) {
    ASSERT_TRUE(history.open("main.txt"));
    Article* first = current_article;

    ASSERT_TRUE(history.reload());
    Article* second = current_article;
    EXPECT_NE(second, first);
    EXPECT_EQ(member("main.txt")->article, second);
    EXPECT_EQ(history.back_list->article, second);

    magazine.fake.fail_read_number = magazine.fake.read_calls + 1;
    EXPECT_FALSE(history.reload());
    EXPECT_EQ(current_article, second);
    EXPECT_EQ(member("main.txt")->article, second);
    EXPECT_EQ(history.back_list->article, second);
    EXPECT_EQ(history.back_list->next, nullptr);
}

TEST_F(HistoryTest, OpenShowsTheArticleWithTheEnterSoundAndThePreviousTheme) {
    ASSERT_TRUE(history.open("main.txt"));
    EXPECT_EQ(current_article->current_theme, 1u);
    EXPECT_EQ(magazine.fake.calls_of({"set_window_title"}),
              (std::vector<std::string>{"set_window_title Main"}));
    EXPECT_NE(the_music.pending_sound, nullptr);
    EXPECT_EQ(the_music.pending_sound, the_music.theme_sounds[SOUND_ENTER]);

    // The next article takes the theme the reader chose; going back hands it on.
    ASSERT_TRUE(current_article->switch_theme(2));
    the_music.pending_sound = nullptr;
    magazine.fake.calls.clear();
    ASSERT_TRUE(history.open("help.txt"));
    EXPECT_EQ(current_article->current_theme, 2u);
    // The busy cursor and the loading text reach the screen before the layout.
    std::vector<std::string> shown = magazine.fake.calls_of({"set_cursor", "flip", "set_window_title"});
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0].rfind("set_cursor", 0), 0u);
    EXPECT_EQ(shown[1], "flip 0 0 0");
    EXPECT_EQ(shown.back(), "set_window_title Help");

    ASSERT_TRUE(current_article->switch_theme(1));
    ASSERT_TRUE(history.back());
    EXPECT_EQ(current_article->current_theme, 1u);
}

TEST_F(HistoryTest, AMissingNameClearsTheLoadingText) {
    ASSERT_TRUE(history.open("main.txt"));
    ASSERT_NE(current_article->statusbar_area, nullptr);
    magazine.fake.calls.clear();

    EXPECT_FALSE(history.open("nothing.txt"));
    const char* text = current_article->statusbar_area->left_text;
    EXPECT_TRUE(text == nullptr || *text == '\0');
    // "Loading. Please wait..." was drawn and shown, then taken away and shown again.
    EXPECT_EQ(magazine.fake.calls_of({"flip"}), (std::vector<std::string>{"flip 0 0 0", "flip 0 0 0"}));
    EXPECT_FALSE(current_article->needs_flip);
}

// What a repaint of the whole screen sends to the System, with the handles of pictures,
// fonts and movies numbered in the order they first appear: the layout made again opens
// its fonts anew, and a movie is opened anew whenever its article is shown.
std::vector<std::string> repaint(FakeSystem& fake) {
    fake.calls.clear();
    current_article->activate();
    std::map<std::string, std::string> numbered;
    auto number = [&numbered](const std::string& handle) {
        auto found = numbered.find(handle);
        if (found != numbered.end()) return found->second;
        return numbered[handle] = "#" + std::to_string(numbered.size());
    };
    std::vector<std::string> calls;
    for (std::string call : fake.calls) {
        const size_t first = call.find(' ');
        const std::string name = call.substr(0, first);
        if (name == "blt" || name == "strech" || name == "draw_movie" || name == "set_cursor") {
            const size_t end = call.find(' ', first + 1);
            call = name + " " + number(call.substr(first + 1, end - first - 1)) + call.substr(end);
        } else if (name == "out_text" || name == "get_text_width") {
            const size_t last = call.rfind(' ');
            call = call.substr(0, last) + " " + number(call.substr(last + 1));
        }
        calls.push_back(call);
    }
    return calls;
}

TEST_F(HistoryTest, ArticlesLeftBehindGiveTheirLayoutUpAndShowAgainAsTheyWereLeft) {
    // l1 is left scrolled with a link chosen for l2 and then l3, and shown again by going
    // back twice: first within the total, where l1 stays laid out and comes back at once,
    // then with room for two and a half of the three (which hold the same), where it
    // makes way while l3 is laid out and is laid out again when shown.
    const uint64_t saved_limit = layouts_total.limit;
    std::vector<std::string> shown[2];
    for (int lowered = 0; lowered < 2; lowered++) {
        SCOPED_TRACE(lowered ? "lowered" : "within");
        ASSERT_TRUE(history.open("l1.txt"));
        if (lowered) layouts_total.limit = current_article->layout_bytes * 5 / 2;
        current_article->scroll_to(40, false);
        ASSERT_NE(current_article->last_visible_link, current_article->first_visible_link);
        ASSERT_TRUE(current_article->select_link(current_article->last_visible_link, false));
        const std::string chosen = current_article->selected_link->target;

        ASSERT_TRUE(history.open("l2.txt"));
        ASSERT_TRUE(history.open("l3.txt"));
        EXPECT_LE(layouts_total.held, layouts_total.limit);
        EXPECT_EQ(laid_out(), lowered ? "l2.txt l3.txt" : "l1.txt l2.txt l3.txt");

        ASSERT_TRUE(history.back());
        const int reads = magazine.fake.read_calls;
        ASSERT_TRUE(history.back());
        EXPECT_EQ(magazine.fake.read_calls > reads, lowered != 0) << "l1 is laid out again from its member";
        // l3, in the ring, made way for it.
        EXPECT_EQ(laid_out(), lowered ? "l1.txt l2.txt" : "l1.txt l2.txt l3.txt");
        EXPECT_LE(layouts_total.held, layouts_total.limit);
        EXPECT_EQ(current_article->scroll_y, 40);
        ASSERT_NE(current_article->selected_link, nullptr);
        EXPECT_STREQ(current_article->selected_link->target, chosen.c_str());
        shown[lowered] = repaint(magazine.fake);
        history.clear();
    }
    layouts_total.limit = saved_limit;
    EXPECT_EQ(shown[1], shown[0]);
}

TEST_F(HistoryTest, ReloadKeepsTheViewOfTheEntryBelowWhoseLayoutMadeWay) {
    // Room for one and a half: l2, left for l3 with a link chosen, makes way while F12
    // lays l3 out anew, and comes back at its view, its link chosen again; l1 made way
    // when l3 was laid out.
    const uint64_t saved_limit = layouts_total.limit;
    ASSERT_TRUE(history.open("l1.txt"));
    layouts_total.limit = current_article->layout_bytes * 3 / 2;
    ASSERT_TRUE(history.open("l2.txt"));
    current_article->scroll_to(40, false);
    ASSERT_TRUE(current_article->select_link(current_article->last_visible_link, false));
    const std::string chosen = current_article->selected_link->target;
    ASSERT_TRUE(history.open("l3.txt"));
    ASSERT_TRUE(history.reload());
    EXPECT_EQ(laid_out(), "l3.txt");

    ASSERT_TRUE(history.back());
    EXPECT_EQ(name_of(current_article), "l2.txt");
    EXPECT_EQ(current_article->scroll_y, 40);
    ASSERT_NE(current_article->selected_link, nullptr);
    EXPECT_STREQ(current_article->selected_link->target, chosen.c_str());

    // l1, below, has no layout either: closing the history lays nothing out again.
    const int reads = magazine.fake.read_calls;
    history.clear();
    EXPECT_EQ(magazine.fake.read_calls, reads);
    layouts_total.limit = saved_limit;
}

TEST(HistoryTextCap, AnArticlePastTheTextCapIsRefusedAsBeforeAndHoldsNothing) {
    // The magazine with one more member, listed one byte past the cap.
    MagazineFixture magazine{Members{}};
    RarWriter writer;
    for (const auto& member : magazine_members())
        writer.stored(member.first, member.second);
    writer.listed("big.txt", ARTICLE_SIZE_LIMIT + 1).end();
    magazine.fake.add_file("magazine.dat", writer.bytes);
    ASSERT_TRUE(magazine.load());
    magazine.fake.init_display(320, 200);
    ArticleHistory history;
    ASSERT_TRUE(history.open("main.txt"));
    const uint64_t held = layouts_total.held;
    EXPECT_FALSE(history.open("big.txt"));
    EXPECT_FALSE(history.open("big.txt"));
    const std::string big_seek =
        "seek_file " + std::to_string(the_container.find_member("big.txt")->data_offset);
    EXPECT_EQ(std::count(magazine.fake.calls.begin(), magazine.fake.calls.end(), big_seek), 0)
        << "refused from its listed size";
    EXPECT_STREQ(current_article->file->name, "main.txt");
    EXPECT_EQ(layouts_total.held, held);
    EXPECT_EQ(magazine.fake.reports,
              (std::vector<std::string>{"Article member 'big.txt' not laid out: 8388609 "
                                        "bytes, more than the 8388608 an article may have"}));
    history.clear();
}

// --- Pictures within their total as the reader goes on and back: backgrounds of 320 x
// 200 (256,000 bytes) and articles of two pictures of 20 x 10 (800 bytes each), with the
// total lowered to what a screen or two hold.

const uint32_t BACKGROUND_BYTES = 320 * 200 * 4;
const uint32_t PICTURE_BYTES = 20 * 10 * 4;
const uint32_t KNOB_BYTES = 20 * 10 * 4;
const uint32_t TALL_BYTES = 20 * 60 * 4;
const int PICTURED_ARTICLES = 6;

Members pictured_members() {
    Members members = {
        {"config.txt", R"(<parameters width=320 height=200 main=p1.txt>
<theme name=day image=day.bmp><page x=10 y=10 height=150></theme>
<theme name=night image=night.bmp><page x=10 y=10 height=150></theme>
<theme name=dusk image=dusk.bmp><page x=10 y=10 height=150></theme>
<theme name=knobbed image=day.bmp><page x=10 y=10 height=150><button x=200 y=170 width=20 height=10 normal=knob.bmp></theme>
<theme name=gallery image=knob.bmp><page x=10 y=10 height=150></theme>
<scheme name=s><background theme=day><background theme=night><page width=300></scheme>
<scheme name=d><background theme=dusk><page width=300></scheme>
<scheme name=k><background theme=knobbed><page width=300></scheme>
<scheme name=g><background theme=gallery><page width=300></scheme>
)"},
        {"day.bmp", solid_bmp(320, 200, 0x102030)},
        {"night.bmp", solid_bmp(320, 200, 0x000010)},
        {"dusk.bmp", solid_bmp(320, 200, 0x301000)},
        {"knob.bmp", solid_bmp(20, 10, 0x00ff00)},
        {"dusk.txt", "<article scheme=d>An article in a theme of its own"},
        {"big1.bmp", solid_bmp(100, 100, 0x400000)},
        {"big2.bmp", solid_bmp(100, 100, 0x500000)},
        {"big3.bmp", solid_bmp(100, 100, 0x600000)},
        {"big.txt", "<article scheme=k>Three large pictures<img file=big1.bmp><img file=big2.bmp>"
                    "<img file=big3.bmp>"},
        {"gallery.txt", "<article scheme=g><img file=big1.bmp><img file=big2.bmp><img file=big3.bmp>"},
    };
    // The gallery's pictures again, as thumbnails far below the first page of the day theme.
    std::string thumbs = "<article scheme=s>";
    for (int line = 1; line <= 30; line++)
        thumbs += "Line " + std::to_string(line) + "<br>";
    for (int n = 1; n <= 3; n++)
        thumbs += "<img file=big" + std::to_string(n) + ".bmp width=30 height=20>";
    members.push_back({"thumbs.txt", thumbs});
    // Six pictures 60 high, one under the other: a page of 150 shows three at most.
    std::string tall = "<article scheme=k>";
    for (int n = 1; n <= 6; n++) {
        const std::string name = "tall" + std::to_string(n) + ".bmp";
        members.push_back({name, solid_bmp(20, 60, 0x000001u * uint32_t(n))});
        tall += "<img file=" + name + "><br>";
    }
    members.push_back({"tall.txt", tall});
    for (int n = 1; n <= PICTURED_ARTICLES; n++) {
        const std::string number = std::to_string(n);
        members.push_back({"p" + number + ".txt", "<article scheme=s>Article " + number + "<img file=p" +
                                                      number + "a.bmp> and <img file=p" + number + "b.bmp>"});
        members.push_back({"p" + number + "a.bmp", solid_bmp(20, 10, 0x000100u * uint32_t(n))});
        members.push_back({"p" + number + "b.bmp", solid_bmp(20, 10, 0x010000u * uint32_t(n))});
    }
    return members;
}

class HistoryPicturesTest : public ::testing::Test {
protected:
    MagazineFixture magazine{pictured_members()};
    FakeSystem& fake = magazine.fake;
    ArticleHistory history;
    const uint64_t outer_limit = pictures_total.limit;

    void SetUp() override {
        current_cursor = nullptr;
        current_cursor_handle = nullptr;
        ASSERT_EQ(pictures_total.held, 0u) << "a picture of another test is still held";
        ASSERT_TRUE(magazine.load());
        fake.init_display(320, 200);
    }
    void TearDown() override {
        history.clear();
        pictures_total.limit = outer_limit;
        EXPECT_EQ(pictures_total.held, 0u);
        EXPECT_EQ(fake.count("unload_image"), fake.count("create_image"));
        EXPECT_TRUE(fake.protocol_errors.empty()) << fake.protocol_errors.front();
    }

    // The pictures drawn by the calls from number `from` on, each named by what the front
    // end holds for it (its size and first pixel) instead of its handle, which a picture
    // decoded again does not keep.
    std::vector<std::string> drawn_since(size_t from) const {
        std::vector<std::string> drawn;
        for (size_t i = from; i < fake.calls.size(); ++i) {
            std::istringstream words(fake.calls[i]);
            std::string operation;
            uintptr_t handle = 0;
            words >> operation >> handle;
            if (operation != "blt" && operation != "strech") continue;
            std::string rest;
            std::getline(words, rest);
            const FakeSystem::Picture& picture = fake.pictures.at(handle);
            std::ostringstream name;
            name << operation << " " << picture.width << "x" << picture.height << "#" << std::hex
                 << (uint32_t(uint8_t(picture.pixels[2])) << 16 | uint32_t(uint8_t(picture.pixels[1])) << 8 |
                     uint8_t(picture.pixels[0]))
                 << rest;
            drawn.push_back(name.str());
        }
        return drawn;
    }
    // Runs a step of the history and answers the pictures it drew.
    template <typename Step>
    std::vector<std::string> drawn_by(Step step) {
        const size_t from = fake.calls.size();
        step();
        EXPECT_LE(pictures_total.held, pictures_total.limit);
        return drawn_since(from);
    }
};

TEST_F(HistoryPicturesTest, PicturesOfArticlesLeftBehindMakeWayAndShowAsBeforeWhenGoneBackTo) {
    // The background and the pictures of two articles.
    pictures_total.limit = BACKGROUND_BYTES + 4 * PICTURE_BYTES;
    std::vector<std::vector<std::string>> opened;
    for (int n = 1; n <= PICTURED_ARTICLES; n++) {
        const std::string name = "p" + std::to_string(n) + ".txt";
        opened.push_back(drawn_by([&] { ASSERT_TRUE(history.open(name.c_str())); }));
        ASSERT_EQ(opened.back().size(), 3u) << name << ": the background and its two pictures";
    }
    EXPECT_GT(fake.count("unload_image"), 0) << "the pictures of the articles left made way";
    for (int n = PICTURED_ARTICLES - 1; n >= 1; n--) {
        SCOPED_TRACE("back to article " + std::to_string(n));
        EXPECT_EQ(drawn_by([&] {
                      ASSERT_TRUE(history.back());
                      current_article->activate();
                  }),
                  opened[n - 1]);
    }
    // Gone back to from an article of another theme, it shows its own background again.
    ASSERT_TRUE(history.open("dusk.txt"));
    EXPECT_EQ(drawn_by([&] {
                  ASSERT_TRUE(history.back());
                  current_article->activate();
              }),
              opened[0]);
    EXPECT_EQ(fake.reports, std::vector<std::string>{});

    // Repainted, the page shown decodes nothing again.
    const int made = fake.count("create_image");
    for (int repaint = 0; repaint < 3; repaint++)
        EXPECT_EQ(drawn_by([] { current_article->redraw(); }), opened[0]);
    EXPECT_EQ(fake.count("create_image"), made);
}

TEST_F(HistoryPicturesTest, PicturesOnlyLaidOutMakeWayForThePicturesDrawn) {
    // Room for the day background and little more: the gallery's three large pictures on
    // their small background fit, and make way for the day background of an article that
    // names them far below its first page, opened or gone back to and laid out again.
    pictures_total.limit = BACKGROUND_BYTES + KNOB_BYTES;
    for (bool back : {false, true}) {
        SCOPED_TRACE(back ? "gone back to" : "opened");
        if (back) {
            ASSERT_TRUE(history.open("thumbs.txt"));
        }
        const std::vector<std::string> gallery = drawn_by([&] { ASSERT_TRUE(history.open("gallery.txt")); });
        ASSERT_EQ(std::count_if(gallery.begin(), gallery.end(),
                                [](const std::string& call) { return call.rfind("blt 100x100#", 0) == 0; }),
                  3);
        const std::vector<std::string> shown = drawn_by([&] {
            if (!back) {
                ASSERT_TRUE(history.open("thumbs.txt"));
                return;
            }
            // As for a layout of the whole total: every one not shown makes way.
            make_layout_room(layouts_total.limit);
            ASSERT_TRUE(the_container.find_member("thumbs.txt")->article->layout_given_up);
            ASSERT_TRUE(history.back());
            current_article->activate();
        });
        EXPECT_EQ(shown, std::vector<std::string>{"blt 320x200#102030 0 0 0 0 320 200"});
        EXPECT_EQ(fake.reports, std::vector<std::string>{});
        history.clear();
    }
}

TEST_F(HistoryPicturesTest, AThemeSwitchAtAFullTotalShowsTheNewTheme) {
    // One background and the pictures of the page: nothing to spare.
    pictures_total.limit = BACKGROUND_BYTES + 2 * PICTURE_BYTES;
    // The article below keeps the old theme's background: the switch alone does not free it.
    ASSERT_TRUE(history.open("p1.txt"));
    ASSERT_TRUE(history.open("p2.txt"));
    const std::vector<std::string> day = drawn_by([] { current_article->redraw(); });
    for (int switches = 0; switches < 4; switches++) {
        for (uint32_t theme : {2u, 1u}) {
            SCOPED_TRACE("to theme " + std::to_string(theme));
            const std::vector<std::string> drawn =
                drawn_by([&] { the_controller.handle_message(MSG_THEME, theme); });
            ASSERT_EQ(drawn.size(), 3u);
            EXPECT_EQ(drawn[0], theme == 1 ? day[0] : "blt 320x200#10 0 0 0 0 320 200");
            EXPECT_EQ(std::vector<std::string>(drawn.begin() + 1, drawn.end()),
                      std::vector<std::string>(day.begin() + 1, day.end()));
        }
    }
    EXPECT_EQ(fake.reports, std::vector<std::string>{});
}

TEST_F(HistoryPicturesTest, APageWhosePicturesPassTheTotalByThemselvesLeavesOneOutWithItsLine) {
    // The background, the button and two of the three large pictures.
    pictures_total.limit = BACKGROUND_BYTES + KNOB_BYTES + 2 * 100 * 100 * 4;
    ASSERT_TRUE(history.open("p1.txt"));
    const std::vector<std::string> shown = drawn_by([&] { ASSERT_TRUE(history.open("big.txt")); });
    ASSERT_EQ(shown.size(), 4u) << "the background, two pictures and the button";
    EXPECT_EQ(shown[1].substr(0, 15), "blt 100x100#400");
    EXPECT_EQ(shown[2].substr(0, 15), "blt 100x100#500");
    EXPECT_EQ(shown[3], "blt 20x10#ff00 200 170 0 0 20 10");
    // The screen's own pictures stay (drawn_by names them by what the front end still holds);
    // only the article left made way.
    EXPECT_EQ(fake.calls_of({"unload_image"}).size(), 2u);
    const std::vector<std::string> line = {
        "Picture member 'big3.bmp' not shown: its 40000 bytes would take the "
        "pictures of the screen past " +
        std::to_string(pictures_total.limit)};
    EXPECT_EQ(fake.reports, line);

    // Repainted, it is neither read nor said again; gone back to, the same holds.
    const int reads = fake.read_calls;
    for (int repaint = 0; repaint < 3; repaint++)
        EXPECT_EQ(drawn_by([] { current_article->redraw(); }), shown);
    EXPECT_EQ(fake.read_calls, reads);
    ASSERT_TRUE(history.back());
    ASSERT_TRUE(history.open("big.txt"));
    EXPECT_EQ(fake.reports, line);
}

TEST_F(HistoryPicturesTest, AnArticleWhosePicturesPassTheTotalShowsEachAsItIsScrolledTo) {
    // The theme's and the three pictures a page shows at most, of the article's six.
    pictures_total.limit = BACKGROUND_BYTES + KNOB_BYTES + 3 * TALL_BYTES;
    ASSERT_TRUE(history.open("tall.txt"));
    // Down to the end and back, each view meeting three of the pictures.
    for (int32_t y : {30, 90, 150, 210, 150, 90, 30, 0}) {
        SCOPED_TRACE("scrolled to " + std::to_string(y));
        const std::vector<std::string> drawn = drawn_by([&] { current_article->scroll_to(y, false); });
        std::vector<std::string> expected = {"blt 320x200#102030 10 10 10 10 300 150"};
        for (int32_t n = 1; n <= 6; n++) {
            const int32_t top = (n - 1) * 60;
            if (top < y + 150 && top + 60 > y)
                expected.push_back("blt 20x60#" + std::to_string(n) + " 10 " + std::to_string(10 + top - y) +
                                   " 0 0 20 60");
        }
        EXPECT_EQ(drawn, expected);
    }
    EXPECT_EQ(fake.reports, std::vector<std::string>{});
}

} // namespace
