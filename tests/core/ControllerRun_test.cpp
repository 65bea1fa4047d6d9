// The controller running a small packed magazine from MSG_START to MSG_END_LOOP on the
// fake System: the main article, theme switches, help, going back, the pointer, the
// user's song as song 0, and the quit with its shut-down, also with members over their
// caps; then the page actions one by one on a shown article.
#include "Controller.h"

#include "Area.h"
#include "Article.h"
#include "File.h"
#include "History.h"
#include "Image.h"
#include "Jpeg.h"
#include "LinkRegion.h"
#include "MagazineConfig.h"
#include "MagazineFixture.h"
#include "MemberHead.h"
#include "Music.h"
#include "PictureWriter.h"
#include "RarWriter.h"
#include "SoundWriter.h"
#include "containr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

const char* const THEMES = R"(
<theme name=day image=day.bmp><page x=10 y=10 height=150><status x=0 y=180 width=320 height=20></theme>
<theme name=night image=night.bmp><page x=10 y=10 height=150><status x=0 y=180 width=320 height=20></theme>
<scheme name=s><background theme=day><background theme=night><page width=300>
<song file=tune.ogg><song file=theme.wav loop></scheme>
)";

Members magazine(const std::string& parameters) {
    return {
        {"config.txt", parameters + THEMES},
        {"day.bmp", solid_bmp(320, 200, 0x102030)},
        {"night.bmp", solid_bmp(320, 200, 0x000010)},
        {"intro.bmp", solid_bmp(32, 20, 0x405060)},
        {"outro.bmp", solid_bmp(16, 10, 0x605040)},
        {"back.bmp", solid_bmp(4, 4, 0xff0000)},
        {"busy.bmp", solid_bmp(4, 4, 0xffffff)},
        {"back.wav", make_wav(1, 8000, 8, 2, "ab")},
        {"tune.ogg", "OggS tune"},
        {"theme.wav", make_wav(1, 8000, 8, 4, "abcd")},
        {"main.txt", "<article scheme=s window=Main>The main article"},
        {"help.txt", "<article scheme=s window=Help>Help"},
        {"other.txt", "<article scheme=s window=Other>Another article"},
    };
}

const char* const PLAIN = "<parameters width=320 height=200 fading=300 main=main.txt help=help.txt>";
// Slide shows before the main article, with the scheme's song 2, and at the quit.
const char* const WITH_LISTS = "<parameters width=320 height=200 fading=300 main=main.txt help=help.txt "
                               "open=intro close=outro>"
                               "<imagelist name=intro song=2><image file=intro.bmp time=100></imagelist>"
                               "<imagelist name=outro><image file=outro.bmp time=250></imagelist>";

// A run through the magazine: the opening slide (with slide shows), the night theme, help,
// back to the main article by a right click, the day theme again, and the quit with its
// closing slide. Each show has one slide, which its timer ends.
void script_tour(FakeSystem& fake, bool lists) {
    fake.ticks_per_wait = 10;
    if (lists) fake.input(MSG_SLIDE_TIMER, 0, 500);
    fake.input(MSG_THEME, 2, 1000);
    fake.input(MSG_HELP, 0, 2000);
    fake.input(MSG_RIGHT_DOWN, pack_position(5, 6), 3000);
    fake.input(MSG_RIGHT_UP, pack_position(5, 6), 3010);
    fake.input(MSG_THEME, 1, 4000);
    fake.input(MSG_QUIT, 0, 5000);
    if (lists) fake.input(MSG_SLIDE_TIMER, 0, 5500);
}

class ControllerRunTest : public ::testing::TestWithParam<const char*> {
protected:
    // The data file comes from the packing tool, its members compressed.
    MagazineFixture fixture{Members{}};
    Controller controller;

    void SetUp() override {
        current_cursor = nullptr;
        current_cursor_handle = nullptr;
        std::string packed = pack_with_tool(magazine(GetParam()), false);
        ASSERT_FALSE(packed.empty()) << "the packing tool failed";
        fixture.fake.working["magazine.dat"] = packed;
    }
    void TearDown() override { EXPECT_TRUE(fixture.fake.protocol_errors.empty()); }

    // The slides as the fake saw them: the slide pictures made (the only ones of their
    // sizes), each stretched over the display (handle left out), and the slide timer.
    Lines slide_calls() const {
        Lines slides;
        for (const std::string& call :
             fixture.fake.calls_of({"create_image", "strech", "start_timer", "stop_timer"})) {
            if (call.rfind("strech ", 0) == 0)
                slides.push_back("strech" + call.substr(call.find(' ', 7)));
            else if (call.rfind("create_image 32 20", 0) == 0 || call.rfind("create_image 16 10", 0) == 0 ||
                     call.rfind("start_timer 40 ", 0) == 0 || call == "stop_timer 40")
                slides.push_back(call);
        }
        return slides;
    }
};

TEST_P(ControllerRunTest, RunsFromStartToQuit) {
    const bool lists = GetParam() == WITH_LISTS;
    FakeSystem& fake = fixture.fake;
    script_tour(fake, lists);

    controller.run(&fake);

    EXPECT_FALSE(fake.ran_dry);
    EXPECT_FALSE(fake.runaway);
    EXPECT_EQ(fake.error_message, nullptr);
    EXPECT_EQ(the_system, nullptr);
    // The main article follows the opening show, the shut-down the closing one; the loop
    // ended on the MSG_END_LOOP that the shut-down posted.
    EXPECT_EQ(fake.calls_of({"post_message"}),
              (Lines{"post_message 35 0", "post_message 36 0", "post_message 13 0", "post_message 37 0"}));
    EXPECT_EQ(fake.calls_of({"set_window_title"}),
              (Lines{"set_window_title Main", "set_window_title Main", "set_window_title Help",
                     "set_window_title Main", "set_window_title Main"}));
    EXPECT_EQ(fake.calls_of({"show_cursor"}), (Lines{"show_cursor 0", "show_cursor 1", "show_cursor 0"}));
    // Effects are on: every slide and page change fades (the two themes differ in
    // background), the loading texts are copied, and the shut-down fades to black.
    Lines flips = {"clear_display", "flip 1 0 300", // start, main article
                   "flip 0 0 0",    "flip 1 0 300", // theme 2
                   "flip 0 0 0",    "flip 1 0 300", // help
                   "flip 1 0 300",                  // back
                   "flip 0 0 0",    "flip 1 0 300", // theme 1
                   "flip 1 2 300"};                 // shut-down
    if (lists) {
        flips.insert(flips.begin() + 1, "flip 1 0 300"); // the opening slide
        flips.insert(flips.end() - 1, "flip 1 0 300");   // the closing slide
    }
    EXPECT_EQ(fake.calls_of({"flip", "clear_display"}), flips);
    EXPECT_EQ(slide_calls(), lists
                                 ? (Lines{"create_image 32 20 nomask", "strech 0 0 320 200",
                                          "start_timer 40 100", "stop_timer 40", "create_image 16 10 nomask",
                                          "strech 0 0 320 200", "start_timer 40 250", "stop_timer 40"})
                                 : Lines{});
    // The opening show starts the scheme's song 2 (which loops); the main article then
    // starts song 1, the user's start song; the shut-down stops it.
    Lines songs = {"stop_song 1", "play_song tune.ogg 0 9", "stop_song 1"};
    if (lists) songs.insert(songs.begin(), {"stop_song 1", "play_song theme.wav 1 48"});
    EXPECT_EQ(fake.calls_of({"stop_song", "play_song"}), songs);
    // Going back played the theme's back sound.
    EXPECT_EQ(fake.count("play_sound"), 1);
    EXPECT_EQ(fake.timers.size(), 0u);
    // visited.txt lists the two articles shown.
    ASSERT_EQ(fake.temp.count("visited.txt"), 1u);
    const std::string& visited = fake.temp["visited.txt"];
    EXPECT_NE(visited.find("main.txt"), std::string::npos);
    EXPECT_NE(visited.find("help.txt"), std::string::npos);
    EXPECT_EQ(visited.find("other.txt"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(SlideShows, ControllerRunTest, ::testing::Values(PLAIN, WITH_LISTS),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return info.param == PLAIN ? std::string("WithoutLists")
                                                        : std::string("WithLists");
                         });

// The song the user gave for this run (the configuration window's song field or -s) is
// song 0: the main article starts it instead of the magazine's song 1, looping, and F3
// plays it again.
TEST_P(ControllerRunTest, TheUsersSongIsSongZeroAndStartsTheRun) {
    const bool lists = GetParam() == WITH_LISTS;
    FakeSystem& fake = fixture.fake;
    fake.user_flags[USER_FLAG_START_SONG] = 0;
    fake.user_strings[USER_STRING_SONG] = "Music/Mine.ogg";
    fake.working["Music/Mine.ogg"] = "OggS mine";
    fake.ticks_per_wait = 10;
    if (lists) fake.input(MSG_SLIDE_TIMER, 0, 500);
    fake.input(MSG_SONG, 1, 1000);
    fake.input(MSG_SONG, 0, 2000);
    fake.input(MSG_QUIT, 0, 3000);
    if (lists) fake.input(MSG_SLIDE_TIMER, 0, 3500);
    controller.run(&fake);

    Lines songs = {"stop_song 1", "play_song Music/Mine.ogg 1", "stop_song 1", "play_song tune.ogg 0 9",
                   "stop_song 1", "play_song Music/Mine.ogg 1", "stop_song 1"};
    if (lists) songs.insert(songs.begin(), {"stop_song 1", "play_song theme.wav 1 48"});
    EXPECT_EQ(fake.calls_of({"stop_song", "play_song"}), songs);
}

TEST(ControllerRunWithoutMain, ShutsDownInOrderWithTheErrorText) {
    MagazineFixture fixture{magazine("<parameters width=320 height=200 main=missing.txt>")};
    FakeSystem& fake = fixture.fake;
    fake.input(MSG_SCROLL, SCROLL_PAGE_DOWN, 0); // queued before the start fails: drained away
    Controller controller;
    controller.run(&fake);

    EXPECT_STREQ(fake.error_message, "No main article");
    EXPECT_FALSE(fake.ran_dry);
    EXPECT_EQ(fake.calls_of({"post_message"}), (Lines{"post_message 35 0", "post_message 37 0"}));
    EXPECT_EQ(fake.count("set_window_title"), 0);
    EXPECT_EQ(fake.calls_of({"flip", "clear_display", "stop_song"}),
              (Lines{"clear_display", "stop_song 1", "flip 1 2 1024"}));
    EXPECT_TRUE(fake.protocol_errors.empty());
}

// A member that lists a size unpacked behind a few bytes which do not make it: packed
// data that unpacks into garbage, or stored data shorter than listed, which fails at once.
struct Listed {
    std::string name;
    uint32_t size;
    bool stored = false;
};

// The magazine with hostile members in place of or beside its own. The fonts come last
// and in name order, so the font walk meets them in this order.
std::string with_hostile_members(const std::vector<Listed>& hostile) {
    RarWriter rar;
    for (const auto& member : magazine(PLAIN)) {
        bool replaced = false;
        for (const Listed& listed : hostile)
            replaced = replaced || listed.name == member.first;
        if (!replaced) rar.stored(member.first, member.second);
    }
    for (const Listed& listed : hostile) {
        RarMember m;
        m.name = listed.name;
        m.method = listed.stored ? '0' : '5';
        m.data = "\xff\xff\xff\xff";
        m.unp_size = listed.size;
        m.crc = 0;
        rar.member(m);
    }
    rar.stored("zlate.ttf", "a font past the total");
    return rar.end().bytes;
}

TEST(ControllerRunHostile, MembersOverTheirCapsAreRefusedAndTheMainArticleStillOpens) {
    // Over the cap of one font; then four fonts at that cap, which fail but count up to
    // the total, so that the font after them is skipped; and the theme's back sound.
    MagazineFixture fixture{Members{}};
    FakeSystem& fake = fixture.fake;
    fake.working["magazine.dat"] = with_hostile_members({{"back.wav", SOUND_EFFECT_SIZE_LIMIT + 1},
                                                         {"zbomb.ttf", 200000000},
                                                         {"zfill1.ttf", FONT_SIZE_LIMIT, true},
                                                         {"zfill2.ttf", FONT_SIZE_LIMIT, true},
                                                         {"zfill3.ttf", FONT_SIZE_LIMIT, true},
                                                         {"zfill4.ttf", FONT_SIZE_LIMIT, true}});
    fake.input(MSG_QUIT, 0, 1000);
    current_cursor = nullptr;
    current_cursor_handle = nullptr;
    Controller controller;
    controller.run(&fake);

    EXPECT_EQ(fake.error_message, nullptr);
    EXPECT_EQ(fake.calls_of({"set_window_title"}), (Lines{"set_window_title Main"}));
    EXPECT_EQ(
        fake.reports,
        (Lines{"Font member 'zbomb.ttf' skipped: 200000000 bytes, more than the 67108864 a font may have",
               "Font member 'zlate.ttf' skipped: its 21 bytes would take the fonts of this start past "
               "268435456",
               "Sound member 'back.wav' not loaded: 16777217 bytes, more than the 16777216 a sound effect "
               "may have"}));
    EXPECT_EQ(fake.calls_of({"create_file"}), (Lines{"create_file visited.txt 7"}))
        << "no font reached the temporary folder";
    EXPECT_TRUE(fake.protocol_errors.empty());
}

TEST(ControllerRunHostile, AMainArticleOverItsCapIsNoMainArticle) {
    MagazineFixture fixture{Members{}};
    FakeSystem& fake = fixture.fake;
    fake.working["magazine.dat"] = with_hostile_members({{"main.txt", ARTICLE_SIZE_LIMIT + 1}});
    Controller controller;
    controller.run(&fake);

    EXPECT_STREQ(fake.error_message, "No main article");
    EXPECT_EQ(
        fake.reports,
        (Lines{"Article member 'main.txt' not laid out: 8388609 bytes, more than the 8388608 an article "
               "may have"}));
    EXPECT_EQ(fake.temp["zlate.ttf"], "a font past the total") << "the fonts are within their caps";
    EXPECT_TRUE(fake.protocol_errors.empty());
}

TEST(ControllerRunTick, AnIdleTurnTicksTheAreasAndShowsWhatTheyDrew) {
    MagazineFixture fixture{Members{
        {"config.txt", "<parameters width=320 height=200 main=main.txt>"
                       "<theme name=day image=day.bmp><page x=10 y=10 height=150>"
                       "<clock x=0 y=180 width=60 height=20></theme>"
                       "<scheme name=s><background theme=day><page width=300></scheme>"},
        {"day.bmp", solid_bmp(320, 200, 0x102030)},
        {"main.txt", "<article scheme=s window=Main>The main article"},
    }};
    FakeSystem& fake = fixture.fake;
    // A message without an action, then an idle turn more than 48 ms after the start: the
    // clock redraws itself and the tick shows it.
    fake.input(MSG_TICK_TIMER, 0, 1000);
    fake.input(MSG_QUIT, 0, 5000);
    current_cursor = nullptr;
    current_cursor_handle = nullptr;
    Controller controller;
    controller.run(&fake);

    EXPECT_FALSE(fake.ran_dry);
    EXPECT_EQ(fake.calls_of({"flip"}), (Lines{"flip 1 0 1024", "flip 0 0 0", "flip 1 2 1024"}));
    Lines clock = fake.calls_of({"out_text"});
    ASSERT_FALSE(clock.empty());
    EXPECT_EQ(clock.back().rfind("out_text  0:00", 0), 0u) << clock.back();
    EXPECT_TRUE(fake.protocol_errors.empty());
}

// An ordinary magazine under the total of the pictures held decoded: every picture it has
// is shown with the total lowered to what the magazine holds at most, so each picture must
// be counted once, however often it is shown, and given back when it goes.
struct HeldPicture {
    const char* name;
    std::string bytes;
    const char* made; // the create_image call that makes it
    uint32_t held;    // what it takes of the total
};

// Every kind of picture, each of a size of its own: slides, the themes' backgrounds, an
// overlay, a button, an animated pointer of two frames (one masked), the back and busy
// pointers, and article pictures, one of them in both articles.
std::vector<HeldPicture> held_pictures() {
    return {
        {"cover.jpg", make_jpeg(32, 20, 3, gradient_rgb(32, 20)), "create_image 32 20 nomask", 32 * 20 * 4},
        {"outro.bmp", solid_bmp(16, 10, 0x605040), "create_image 16 10 nomask", 16 * 10 * 4},
        {"day.jpg", make_jpeg(320, 200, 3, gradient_rgb(320, 200)), "create_image 320 200 nomask",
         320 * 200 * 4},
        {"night.bmp", solid_bmp(300, 200, 0x000010), "create_image 300 200 nomask", 300 * 200 * 4},
        {"lid.bmp", solid_bmp(40, 8, 0x203040), "create_image 40 8 nomask", 40 * 8 * 4},
        {"button.bmp", solid_bmp(20, 10, 0x0000ff), "create_image 20 10 nomask", 20 * 10 * 4},
        {"p1.bmp", solid_bmp(5, 5, 0x00ff00), "create_image 5 5 mask", 5 * 5 * 4 + 5 * 4},
        {"p1.msk", make_mask(5, 5, std::vector<bool>(25, false)), nullptr, 0},
        {"p2.bmp", solid_bmp(6, 6, 0x00ee00), "create_image 6 6 nomask", 6 * 6 * 4},
        {"back.bmp", solid_bmp(7, 7, 0xff0000), "create_image 7 7 nomask", 7 * 7 * 4},
        {"busy.bmp", solid_bmp(8, 8, 0xffffff), "create_image 8 8 nomask", 8 * 8 * 4},
        {"harbour.jpg", make_jpeg(24, 16, 3, gradient_rgb(24, 16)), "create_image 24 16 nomask", 24 * 16 * 4},
        {"map.bmp", solid_bmp(12, 9, 0x123456), "create_image 12 9 nomask", 12 * 9 * 4},
        {"help.bmp", solid_bmp(10, 14, 0x654321), "create_image 10 14 nomask", 10 * 14 * 4},
    };
}

TEST(ControllerRunPictures, AnOrdinaryMagazineShowsEveryPictureWithinTheTotal) {
    Members members = {
        {"config.txt",
         "<parameters width=320 height=200 fading=300 main=main.txt help=help.txt open=intro "
         "close=outro>"
         "<imagelist name=intro><image file=cover.jpg time=100></imagelist>"
         "<imagelist name=outro><image file=outro.bmp time=100></imagelist>"
         "<theme name=day image=day.jpg><page x=10 y=10 height=150><overlay image=lid.bmp>"
         "<cursors normal=pointer.ani><button x=200 y=20 width=20 height=10 normal=button.bmp>"
         "</theme><theme name=night image=night.bmp><page x=10 y=10 height=150></theme>"
         "<scheme name=s><background theme=day><background theme=night><page width=300></scheme>"},
        {"pointer.ani", "2 p1.bmp\n2 p2.bmp\n"},
        {"main.txt", "<article scheme=s window=Main><img file=harbour.jpg>Text<img file=map.bmp>"
                     "<img file=harbour.jpg>"},
        {"help.txt", "<article scheme=s window=Help><img file=harbour.jpg><img file=help.bmp>Help"},
    };
    // The most this run holds at once is every picture but the opening slide, given back
    // when its show ends: the total is set to exactly that.
    uint64_t total = 0;
    for (const HeldPicture& picture : held_pictures()) {
        members.push_back({picture.name, picture.bytes});
        if (std::string(picture.name) != "cover.jpg") total += picture.held;
    }
    MagazineFixture fixture{members};
    FakeSystem& fake = fixture.fake;
    const uint64_t outer_limit = pictures_total.limit;
    const uint64_t held_before = pictures_total.held;
    pictures_total.limit = held_before + total;
    current_cursor = nullptr;
    current_cursor_handle = nullptr;
    script_tour(fake, true);
    Controller controller;
    controller.run(&fake);
    pictures_total.limit = outer_limit;

    EXPECT_EQ(fake.error_message, nullptr);
    EXPECT_EQ(fake.reports, Lines{});
    const Lines made = fake.calls_of({"create_image"});
    for (const HeldPicture& picture : held_pictures()) {
        if (picture.made == nullptr) continue;
        EXPECT_NE(std::find(made.begin(), made.end(), picture.made), made.end()) << picture.name;
    }
    EXPECT_EQ(pictures_total.held, held_before) << "the pictures gave their bytes back as they went";
    EXPECT_TRUE(fake.protocol_errors.empty());
}

// --- Pictures arriving in slices after the key that shows them.

// A main article of the pictures named, each a member of its own, under a theme of a
// small background; help has no pictures of its own.
Members article_of_pictures(const std::vector<std::pair<std::string, std::string>>& pictures) {
    std::string text = "<article scheme=s window=Main>";
    Members members{{"config.txt", "<parameters width=320 height=200 fading=300 main=main.txt help=help.txt>"
                                   "<theme name=day image=day.bmp><page x=0 y=0 height=200></theme>"
                                   "<scheme name=s><background theme=day><page width=320></scheme>"},
                    {"day.bmp", solid_bmp(4, 4, 0x102030)},
                    {"help.txt", "<article scheme=s window=Help>Help"}};
    for (const auto& [name, bytes] : pictures) {
        text += "<img file=" + name + ">";
        members.push_back({name, bytes});
    }
    members.push_back({"main.txt", text});
    return members;
}

// The calls made while each message was handled, after the one that showed the main
// article: the key's own share, then what the loop did with no message (keyed "").
struct CallsByMessage {
    std::vector<std::pair<std::string, Lines>> turns;

    explicit CallsByMessage(const Lines& calls) {
        turns.push_back({"", {}});
        for (const std::string& call : calls) {
            if (call.rfind("get_message -> ", 0) == 0 && call != "get_message -> none")
                turns.push_back({call.substr(15), {}});
            else if (call == "get_message -> none")
                turns.push_back({"", {}});
            else
                turns.back().second.push_back(call);
        }
    }
    // How many calls the turns of that message (or of the loop alone, "") made of a kind.
    int count(const std::string& message, const std::string& call) const {
        int found = 0;
        for (const auto& [key, lines] : turns)
            if (key == message) found += int(std::count(lines.begin(), lines.end(), call));
        return found;
    }
};

const std::string SHOW_MAIN = std::to_string(MSG_SHOW_MAIN) + " 0";
const std::string COPY_FLIP = "flip " + std::to_string(FLIP_COPY) + " 0 0";

struct ArrivalCase {
    const char* name;
    int pictures;     // of 64 x 64 on the main article
    bool progressive; // decoded in buffered-image mode
    int room;         // pictures the total holds beside what is held before
    int made;         // pictures that arrive
    size_t reports;   // lines said
};

class ControllerRunArrivals : public ::testing::TestWithParam<ArrivalCase> {};

// The key that shows a page decodes no more than its slice, and every picture the page
// names then arrives with no further input, slice after slice, each drawn in place by a
// copy, not a fade; a picture past the total is said once and not tried again in every
// slice, so the loop comes to rest.
TEST_P(ControllerRunArrivals, EveryPictureOfTheScreenArrivesWithNoFurtherInput) {
    const ArrivalCase& row = GetParam();
    const std::string jpeg = make_jpeg(64, 64, 3, gradient_rgb(64, 64), 95, row.progressive);
    std::vector<std::pair<std::string, std::string>> pictures;
    for (int i = 0; i < row.pictures; ++i)
        pictures.push_back({"p" + std::to_string(i) + ".jpg", jpeg});
    MagazineFixture fixture{article_of_pictures(pictures)};
    FakeSystem& fake = fixture.fake;
    current_cursor = nullptr;
    current_cursor_handle = nullptr;
    const uint64_t outer_limit = pictures_total.limit;
    // The theme's background of 4 x 4 is held beside them.
    pictures_total.limit = pictures_total.held + 4 * 4 * 4 + uint64_t(row.room) * 64 * 64 * 4;
    // A slice has the work of about half a picture's rows.
    decode_slice.work_limit = 64 * 32;
    Controller controller;
    controller.run(&fake);
    pictures_total.limit = outer_limit;

    const CallsByMessage turns(fake.calls);
    const std::string made = "create_image 64 64 nomask";
    EXPECT_LE(turns.count(SHOW_MAIN, made), 1) << "the key decodes within its slice";
    EXPECT_EQ(turns.count(SHOW_MAIN, made) + turns.count("", made), row.made);
    EXPECT_EQ(fake.reports.size(), row.reports) << ::testing::PrintToString(fake.reports);
    // Each turn of the loop that made a picture showed it by a copy.
    for (const auto& [key, lines] : turns.turns) {
        if (!key.empty() || std::count(lines.begin(), lines.end(), made) == 0) continue;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), COPY_FLIP), 1);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& call) { return call.rfind("flip 1", 0) == 0; }),
                  0);
    }
    // Nothing was left to decode: the loop waited, and ran dry.
    EXPECT_TRUE(fake.ran_dry);
    EXPECT_FALSE(fake.runaway);
    EXPECT_TRUE(fake.protocol_errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Slices, ControllerRunArrivals,
                         ::testing::Values(ArrivalCase{"baseline", 4, false, 8, 4, 0},
                                           ArrivalCase{"progressive", 4, true, 8, 4, 0},
                                           ArrivalCase{"one_past_the_total", 3, true, 2, 2, 1}),
                         [](const ::testing::TestParamInfo<ArrivalCase>& info) {
                             return std::string(info.param.name);
                         });

// A picture whose decode takes many slices, with an input coming while it decodes: the
// input is answered before the picture is made, and the decode then goes on to its end;
// or, when the input leaves the screen, the decode is dropped and nothing is made of it.
// So for a BMP, uncompressed or of a few bytes of runs, as for a JPEG.
TEST(ControllerRunSlices, AnInputIsAnsweredMidDecodeAndLeavingTheScreenDropsIt) {
    BmpSpec spec;
    spec.width = 512;
    spec.height = 512;
    spec.pixels.assign(512 * 512, 0x336699);
    const struct {
        const char* name;
        std::string bytes;
        uint64_t look_work; // the clock moves a millisecond at each look
    } pictures[] = {
        {"big.jpg", make_jpeg(512, 512, 3, gradient_rgb(512, 512), 95, true), 512 * 8}, // each iMCU row
        {"big.bmp", make_bmp(spec), 512},                                               // each row
        {"runs.bmp", make_rle_bmp(512, 512, 8, {0x336699}, std::string("\0\1", 2)), 512},
    };
    for (const auto& picture : pictures)
        for (const int32_t input : {MSG_TOGGLE_EFFECTS, MSG_HELP}) {
            SCOPED_TRACE(picture.name);
            MagazineFixture fixture{article_of_pictures({{picture.name, picture.bytes}})};
            FakeSystem& fake = fixture.fake;
            current_cursor = nullptr;
            current_cursor_handle = nullptr;
            fake.ticks_per_call = 1;
            decode_slice.look_work = picture.look_work;
            fake.input(input, 0, 200);
            Controller controller;
            controller.run(&fake);

            const std::string key = std::to_string(input) + " 0";
            const auto taken = std::find(fake.calls.begin(), fake.calls.end(), "get_message -> " + key);
            const auto made = std::find(fake.calls.begin(), fake.calls.end(), "create_image 512 512 nomask");
            ASSERT_NE(taken, fake.calls.end()) << key;
            if (input == MSG_HELP) {
                EXPECT_EQ(made, fake.calls.end()) << "the page left drops its picture";
            } else {
                ASSERT_NE(made, fake.calls.end());
                EXPECT_LT(taken, made) << "the input is answered first";
                EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "create_image 512 512 nomask"), 1);
            }
            // A decode was under way when the input came: the screen's first slice ended on it.
            const auto shown = std::find(fake.calls.begin(), fake.calls.end(), "get_message -> " + SHOW_MAIN);
            EXPECT_GT(std::count(shown, taken, "get_message -> none"), 0) << key;
            EXPECT_TRUE(fake.ran_dry);
            EXPECT_FALSE(fake.runaway);
            EXPECT_TRUE(fake.protocol_errors.empty());
        }
}

// A picture scrolled into view is wanted as the page's others are: the scroll's own slice
// does not make it, and it arrives with no further input.
TEST(ControllerRunSlices, APictureScrolledIntoViewArrivesAfterTheScroll) {
    Members members = article_of_pictures({{"tall.jpg", make_jpeg(16, 400, 3, gradient_rgb(16, 400))}});
    members.back().second += "<br><img file=low.jpg>";
    members.push_back({"low.jpg", make_jpeg(64, 64, 3, gradient_rgb(64, 64))});
    MagazineFixture fixture{members};
    FakeSystem& fake = fixture.fake;
    current_cursor = nullptr;
    current_cursor_handle = nullptr;
    decode_slice.work_limit = 64 * 32;
    fake.input(MSG_SCROLL, SCROLL_END, 1000);
    Controller controller;
    controller.run(&fake);

    const CallsByMessage turns(fake.calls);
    const std::string scroll = std::to_string(MSG_SCROLL) + " " + std::to_string(SCROLL_END);
    const std::string low = "create_image 64 64 nomask";
    EXPECT_EQ(turns.count(SHOW_MAIN, low), 0) << "below the view, it is not decoded";
    EXPECT_EQ(turns.count(scroll, low), 0) << "the scroll's slice is spent on it, not whole";
    EXPECT_EQ(turns.count("", low), 1);
    EXPECT_EQ(fake.count("create_image"), 3);
    EXPECT_TRUE(fake.ran_dry);
    EXPECT_FALSE(fake.runaway);
}

// A still pointer that the screen's slice had no time for (the page's heads took it) is
// made the pointer when it arrives, with no pointer move; before, it waited for one.
TEST(ControllerRunSlices, APointerThatArrivesLaterIsMadeThePointer) {
    Members members = article_of_pictures({{"a.jpg", make_jpeg(64, 64, 3, gradient_rgb(64, 64))}});
    std::string& config = members.front().second;
    const std::string page = "<page x=0 y=0 height=200>";
    config.replace(config.find(page), page.size(), page + "<cursors normal=pointer.bmp>");
    members.push_back({"pointer.bmp", solid_bmp(8, 8, 0xFF00FF)});
    MagazineFixture fixture{members};
    FakeSystem& fake = fixture.fake;
    current_cursor = nullptr;
    current_cursor_handle = nullptr;
    // The page's one head ends the slice of the key that shows it.
    decode_slice.work_limit = 1;
    Controller controller;
    controller.run(&fake);

    const CallsByMessage turns(fake.calls);
    const std::string made = "create_image 8 8 nomask";
    EXPECT_EQ(turns.count(SHOW_MAIN, made), 0) << "the key's slice was over";
    EXPECT_EQ(turns.count("", made), 1);
    // Made the pointer in the loop's own turn that made it.
    for (const auto& [key, lines] : turns.turns) {
        const auto at = std::find(lines.begin(), lines.end(), made);
        if (key != "" || at == lines.end()) continue;
        EXPECT_NE(std::find_if(at, lines.end(),
                               [](const std::string& call) { return call.rfind("set_cursor ", 0) == 0; }),
                  lines.end());
    }
    EXPECT_TRUE(fake.ran_dry);
    EXPECT_FALSE(fake.runaway);
}

// A slide whose picture its first slice does not decode is shown when it arrives, and its
// time runs from then: the show does not fail on it, and goes on to the main article.
TEST(ControllerRunSlices, ASlideArrivesAndTheShowGoesOn) {
    Members members = article_of_pictures({});
    members[0].second +=
        "<parameters open=intro><imagelist name=intro><image file=slide.jpg time=100></imagelist>";
    members.push_back({"slide.jpg", make_jpeg(256, 256, 3, gradient_rgb(256, 256), 95, true)});
    MagazineFixture fixture{members};
    FakeSystem& fake = fixture.fake;
    current_cursor = nullptr;
    current_cursor_handle = nullptr;
    decode_slice.work_limit = 256 * 16;
    // The slide's time ends long after its picture arrived.
    fake.input(MSG_SLIDE_TIMER, 0, 1000);
    Controller controller;
    controller.run(&fake);

    const auto made = std::find(fake.calls.begin(), fake.calls.end(), "create_image 256 256 nomask");
    ASSERT_NE(made, fake.calls.end());
    const Lines posted = fake.calls_of({"post_message"});
    EXPECT_EQ(
        std::count(posted.begin(), posted.end(), "post_message " + std::to_string(MSG_SLIDE_FAILED) + " 0"),
        0);
    // Drawn once it arrived, by a copy, before the slide's time ended.
    const auto timer =
        std::find(made, fake.calls.end(), "get_message -> " + std::to_string(MSG_SLIDE_TIMER) + " 0");
    const auto drawn =
        std::find_if(made, timer, [](const std::string& call) { return call.rfind("strech ", 0) == 0; });
    ASSERT_NE(drawn, timer);
    EXPECT_NE(std::find(drawn, timer, COPY_FLIP), timer);
    // Its time runs from then, not while it was decoded.
    const std::string started = "start_timer " + std::to_string(MSG_SLIDE_TIMER) + " 100";
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), started), 1);
    EXPECT_NE(std::find(drawn, timer, started), timer);
    EXPECT_NE(std::find(made, fake.calls.end(), "get_message -> " + SHOW_MAIN), fake.calls.end());
    EXPECT_TRUE(fake.protocol_errors.empty());
}

// --- Pictures whose heads lie far into their members.

// Six JPEGs of 16 x 8 whose frame headers lie behind a megabyte of metadata each, one to a
// line of the main article, with the reading of heads bounded: a slice reads about one and
// a half of them, and what a screen may walk whole is two and a half.
class ControllerRunHeads : public ::testing::Test {
protected:
    static constexpr int PICTURES = 6;
    static constexpr size_t METADATA = 1u << 20;

    void SetUp() override {
        current_cursor = nullptr;
        current_cursor_handle = nullptr;
        outer_heads_limit_ = picture_heads_limit;
        picture_heads_limit = METADATA * 5 / 2;
    }
    void TearDown() override { picture_heads_limit = outer_heads_limit_; }

    // The main article's pictures, each on a line of its own, then `tail` (text, links).
    static Members members(const std::string& tail) {
        const std::string far = jpeg_behind_metadata(make_jpeg(16, 8, 3, gradient_rgb(16, 8)), METADATA);
        std::vector<std::pair<std::string, std::string>> pictures;
        for (int i = 0; i < PICTURES; ++i)
            pictures.push_back({"p" + std::to_string(i) + ".jpg", far});
        Members members = article_of_pictures(pictures);
        std::string& text = members.back().second;
        text = "<article scheme=s window=Main>";
        for (const auto& picture : pictures)
            text += "<img file=" + picture.first + "><br>";
        text += tail;
        return members;
    }
    static void bound_the_slice() { decode_slice.work_limit = METADATA * 3 / 2; }

    // The bytes read from the data file in those calls.
    static uint64_t bytes_read(const Lines& calls) {
        uint64_t total = 0;
        for (const std::string& call : calls)
            if (call.rfind("read_file ", 0) == 0) total += std::stoull(call.substr(10));
        return total;
    }
    // The pictures of 16 x 8 copied onto the screen in those calls.
    static int pictures_drawn(const Lines& calls) {
        return int(std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
            return call.rfind("blt ", 0) == 0 && call.size() > 9 &&
                   call.compare(call.size() - 9, 9, " 0 0 16 8") == 0;
        }));
    }

private:
    uint64_t outer_heads_limit_ = 0;
};

// The key that opens the page reads the heads its slice has time for; the others are read
// slice after slice with no further input, the page laid out again each time, and every
// picture arrives. Going to another article and back shows them all at once. Each head and
// each member is read once for its head and once for its picture, however often the page
// is laid out again.
TEST_F(ControllerRunHeads, EveryPictureArrivesWithNoFurtherInputAndShowsAgainAfterGoingBack) {
    MagazineFixture fixture{members("The end")};
    FakeSystem& fake = fixture.fake;
    bound_the_slice();
    fake.input(MSG_HELP, 0, 1000);
    fake.input(MSG_BACK, 0, 2000);
    Controller controller;
    controller.run(&fake);

    const CallsByMessage turns(fake.calls);
    const std::string made = "create_image 16 8 nomask";
    const std::string away = std::to_string(MSG_HELP) + " 0";
    const std::string back = std::to_string(MSG_BACK) + " 0";
    // The main article is laid out by the start, and shown by the next message.
    const std::string start = std::to_string(MSG_START) + " 0";
    EXPECT_LE(turns.count(start, made) + turns.count(SHOW_MAIN, made), 2) << "the keys read two heads";
    for (const auto& [key, lines] : turns.turns) {
        if (key == start) {
            EXPECT_LT(bytes_read(lines), 2 * METADATA + METADATA / 2) << "the start read two heads";
        }
    }
    EXPECT_EQ(turns.count("", made), PICTURES - turns.count(start, made) - turns.count(SHOW_MAIN, made));
    const auto left = std::find(fake.calls.begin(), fake.calls.end(), "get_message -> " + away);
    EXPECT_EQ(std::count(fake.calls.begin(), left, made), PICTURES)
        << "every picture arrived with no further key";
    // Shown again, every picture is drawn at once, none read or made again.
    for (const auto& [key, lines] : turns.turns) {
        if (key != back) continue;
        EXPECT_EQ(pictures_drawn(lines), PICTURES);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), made), 0);
    }
    const uint64_t members_size = PICTURES * (METADATA + 1024);
    EXPECT_LT(bytes_read(fake.calls), 2 * members_size) << "a head read once, a picture decoded once";
    EXPECT_TRUE(fake.ran_dry);
    EXPECT_FALSE(fake.runaway);
    EXPECT_EQ(fake.reports, Lines{});
    EXPECT_TRUE(fake.protocol_errors.empty());
}

// The user scrolls and chooses a link before the heads its first slice left are read:
// the page laid out again slice after slice keeps the view as the user left it, and ends
// as tall as a layout that read every head at once.
TEST_F(ControllerRunHeads, ThePageLaidOutAgainKeepsTheViewTheUserChose) {
    std::string tail;
    for (int line = 0; line < 30; ++line)
        tail +=
            "Line " + std::to_string(line) + " <link article=a" + std::to_string(line) + ".txt>go</link><br>";
    MagazineFixture fixture{members(tail)};
    FakeSystem& fake = fixture.fake;
    ASSERT_TRUE(fixture.load());
    fake.init_display(320, 200);
    bound_the_slice();
    DecodeSlice_begin(&decode_slice, FIRST_SLICE_MS);
    ASSERT_TRUE(the_history.open("main.txt"));
    DecodeSlice_end(&decode_slice);
    current_article->scroll_to(40, false);
    ASSERT_TRUE(current_article->select_link(current_article->last_visible_link, false));
    const std::string chosen = current_article->selected_link->target;

    Controller controller;
    for (int slice = 0; slice < 50; ++slice)
        controller.decode_slice_in_background();
    DecodeSlice_stop(&decode_slice);
    EXPECT_EQ(current_article->scroll_y, 40);
    ASSERT_NE(current_article->selected_link, nullptr);
    EXPECT_EQ(current_article->selected_link->target, chosen);
    const uint32_t height = current_article->document_height;
    // Laid out anew with no slice running, every head is read at once.
    ASSERT_TRUE(the_history.reload());
    EXPECT_EQ(height, current_article->document_height) << "every picture has its place";
    EXPECT_EQ(fake.reports, Lines{});
    the_history.clear();
    EXPECT_TRUE(fake.protocol_errors.empty());
}

// --- The page laid out again once its pictures' heads are in.

// A page with a scroll bar whose main article starts with a link, then has `pictures`
// JPEGs of 16 x 8 whose frame headers lie behind `metadata` bytes each, one to a line,
// then `words` words; the scheme's page tag is `page`.
Members far_heads_page(int pictures, size_t metadata, int words,
                       const std::string& page = "<page width=300>") {
    const std::string far = jpeg_behind_metadata(make_jpeg(16, 8, 3, gradient_rgb(16, 8)), metadata);
    Members members{{"config.txt", "<parameters width=320 height=200 main=main.txt help=help.txt>"
                                   "<theme name=day image=day.bmp><page x=0 y=0 height=200>"
                                   "<scroll x=310 y=0 width=10 height=200></theme>"
                                   "<scheme name=s><background theme=day>" +
                                       page + "<scroll tolerance=1 speed=0></scheme>"},
                    {"day.bmp", solid_bmp(4, 4, 0x102030)},
                    {"help.txt", "<article scheme=s window=Help>Help"}};
    std::string text = "<article scheme=s window=Main><link article=help.txt>help</link><br>";
    for (int i = 0; i < pictures; ++i) {
        const std::string name = "p" + std::to_string(i) + ".jpg";
        text += "<img file=" + name + "><br>";
        members.push_back({name, far});
    }
    for (int i = 0; i < words; ++i)
        text += "word" + std::to_string(i % 10) + " ";
    members.push_back({"main.txt", text});
    return members;
}

class ShownLayoutTest : public ::testing::Test {
protected:
    static constexpr size_t METADATA = 64u << 10;

    void SetUp() override {
        current_cursor = nullptr;
        current_cursor_handle = nullptr;
    }
    void TearDown() override { DecodeSlice_stop(&decode_slice); }

    // Opens the main article as a key does, in a slice of that much work, leaving heads
    // to later slices.
    static void open_main(FakeSystem& fake, uint64_t work) {
        fake.init_display(320, 200);
        decode_slice.work_limit = work;
        DecodeSlice_begin(&decode_slice, FIRST_SLICE_MS);
        ASSERT_TRUE(the_history.open("main.txt"));
        DecodeSlice_end(&decode_slice);
        ASSERT_TRUE(current_article->heads_deferred);
    }
    // One of the main loop's slices for the page's heads alone; true when the page was
    // laid out again.
    static bool heads_slice() {
        DecodeSlice_begin(&decode_slice, LATER_SLICE_MS);
        const bool taken = the_history.lay_out_shown();
        DecodeSlice_end(&decode_slice);
        return taken;
    }
};

// Thirty heads that arrive over many slices cost the page about one layout more, not one a
// slice: the words are measured at most three times as often as a fresh layout measures
// them, and the page ends as that layout has it.
TEST_F(ShownLayoutTest, ThirtyFarHeadsCostAtMostThreeLayouts) {
    MagazineFixture fixture{far_heads_page(30, METADATA, 400)};
    FakeSystem& fake = fixture.fake;
    ASSERT_TRUE(fixture.load());
    fake.calls.clear();
    open_main(fake, METADATA * 3 / 2);
    Controller controller;
    int slices = 0;
    for (; slices < 200 && current_article->heads_deferred; ++slices)
        controller.decode_slice_in_background();
    EXPECT_GT(slices, 10) << "the heads took many slices";
    ASSERT_FALSE(current_article->heads_deferred);
    DecodeSlice_stop(&decode_slice);
    const int measured = fake.count("get_text_width");
    const uint32_t height = current_article->document_height;

    fake.calls.clear();
    ASSERT_TRUE(the_history.reload());
    const int fresh = fake.count("get_text_width");
    EXPECT_EQ(height, current_article->document_height);
    EXPECT_GT(fresh, 400);
    EXPECT_LE(measured, 3 * fresh);
    EXPECT_EQ(fake.reports, Lines{});
    EXPECT_TRUE(fake.protocol_errors.empty());
}

// The layout made again is work of the slice: with an input waiting, a slice lays out
// no more than it may spend between two looks at the input, and the page stays as it was;
// once the input is answered the layout goes on where it stopped, and ends as a fresh one.
TEST_F(ShownLayoutTest, AnInputWaitingStopsTheLayoutWhichGoesOnLater) {
    MagazineFixture fixture{far_heads_page(2, 1024, 3000)};
    FakeSystem& fake = fixture.fake;
    ASSERT_TRUE(fixture.load());
    open_main(fake, 1);
    const uint32_t before = current_article->document_height;
    // The heads, and a little of the text: the article is about 20 KB.
    decode_slice.work_limit = 16 * 1024;
    EXPECT_FALSE(heads_slice());
    const int begun = fake.count("get_text_width");

    decode_slice.work_limit = UINT64_MAX;
    decode_slice.look_work = 64 * LAYOUT_WORK_PER_BYTE;
    fake.posted.push_back({MSG_REDRAW, 0});
    for (int slice = 0; slice < 5; ++slice) {
        const int measured = fake.count("get_text_width");
        EXPECT_FALSE(heads_slice());
        EXPECT_LE(fake.count("get_text_width") - measured, 20) << "slice " << slice;
        EXPECT_EQ(current_article->document_height, before);
    }
    EXPECT_GT(fake.count("get_text_width"), begun) << "each slice did some";
    fake.posted.clear();
    EXPECT_TRUE(heads_slice());
    EXPECT_FALSE(current_article->heads_deferred);
    DecodeSlice_stop(&decode_slice);
    const int measured = fake.count("get_text_width");
    const uint32_t height = current_article->document_height;
    EXPECT_EQ(height, before + 8) << "the picture the key had no time for has its place";

    fake.calls.clear();
    ASSERT_TRUE(the_history.reload());
    EXPECT_EQ(height, current_article->document_height);
    EXPECT_LE(measured, 3 * fake.count("get_text_width"));
    EXPECT_TRUE(fake.protocol_errors.empty());
}

// Once the page is laid out again, its areas are as a fresh layout's: the scroll bar's
// thumb is as long and its track reaches the new end (dragged to the end it shows what End
// shows), the search marks stay, and the link pressed and hovered before the pictures
// arrived is followed on its release.
TEST_F(ShownLayoutTest, TheAreasFollowTheNewLayout) {
    MagazineFixture fixture{far_heads_page(6, METADATA, 300)};
    FakeSystem& fake = fixture.fake;
    ASSERT_TRUE(fixture.load());
    open_main(fake, METADATA * 3 / 2);
    Controller controller;
    controller.handle_message(MSG_MOUSE_MOVE, pack_position(10, 6));
    controller.handle_message(MSG_MOUSE_DOWN, pack_position(10, 6));
    ASSERT_TRUE(current_article->page_area->pressed_on_link);
    const uint32_t first_range = current_article->scrollbar_area->range;
    current_article->highlight_matches("help");
    const auto marks = [] {
        int count = 0;
        for (uint32_t i = 0; i < current_article->line_count; ++i)
            for (const Token* token = current_article->lines[i].tokens; token; token = token->next)
                count += token->kind == TOKEN_HIGHLIGHT;
        return count;
    };
    ASSERT_EQ(marks(), 1);
    while (current_article->heads_deferred)
        controller.decode_slice_in_background();
    DecodeSlice_stop(&decode_slice);

    EXPECT_EQ(marks(), 1) << "the search marks stay";
    ASSERT_NE(current_article->page_area->link, nullptr);
    EXPECT_STREQ(current_article->page_area->link->target, "help.txt");
    fake.posted.clear();
    controller.handle_message(MSG_MOUSE_UP, pack_position(10, 6));
    EXPECT_NE(std::find(fake.posted.begin(), fake.posted.end(), FakeSystem::Message{MSG_FOLLOW_LINK, 0}),
              fake.posted.end())
        << "the press is followed";
    ASSERT_NE(current_article->selected_link, nullptr);
    EXPECT_STREQ(current_article->selected_link->target, "help.txt");
    fake.posted.clear();

    const ScrollbarArea& bar = *current_article->scrollbar_area;
    EXPECT_GT(bar.range, first_range);
    struct Thumb {
        uint32_t range, visible, length, travel;
        int32_t position;
        bool operator==(const Thumb& other) const {
            return range == other.range && visible == other.visible && length == other.length &&
                   travel == other.travel && position == other.position;
        }
    };
    const Thumb arrived{bar.range, bar.visible, bar.thumb_length, bar.travel, bar.thumb_position};
    // The thumb dragged to the end of its track shows what End shows.
    controller.handle_message(MSG_MOUSE_MOVE, pack_position(315, 1));
    controller.handle_message(MSG_MOUSE_DOWN, pack_position(315, 1));
    controller.handle_message(MSG_MOUSE_DRAG, pack_position(315, 199));
    controller.handle_message(MSG_MOUSE_UP, pack_position(315, 199));
    const int32_t dragged = current_article->scroll_y;
    controller.handle_message(MSG_SCROLL, SCROLL_HOME);
    controller.handle_message(MSG_SCROLL, SCROLL_END);
    EXPECT_EQ(dragged, current_article->scroll_y);

    ASSERT_TRUE(the_history.reload());
    const ScrollbarArea& fresh = *current_article->scrollbar_area;
    EXPECT_TRUE((arrived ==
                 Thumb{fresh.range, fresh.visible, fresh.thumb_length, fresh.travel, fresh.thumb_position}));
    EXPECT_TRUE(fake.protocol_errors.empty());
}

// In newspaper columns the column the user moved to stays shown, cut from the new layout.
TEST_F(ShownLayoutTest, TheColumnShownStays) {
    MagazineFixture fixture{far_heads_page(6, METADATA, 1500, "<page width=300 columns=2 colspacing=10>")};
    FakeSystem& fake = fixture.fake;
    ASSERT_TRUE(fixture.load());
    open_main(fake, METADATA * 3 / 2);
    Controller controller;
    controller.handle_message(MSG_SCROLL, SCROLL_PAGE_DOWN);
    controller.handle_message(MSG_SCROLL, SCROLL_PAGE_DOWN);
    const uint32_t column = current_article->first_column;
    ASSERT_GT(column, 0u);
    while (current_article->heads_deferred)
        controller.decode_slice_in_background();
    DecodeSlice_stop(&decode_slice);

    Article& article = *current_article;
    EXPECT_EQ(article.first_column, column);
    ASSERT_GT(article.column_count, column);
    EXPECT_EQ(article.first_line, article.column_first_line[column]);
    EXPECT_EQ(article.scroll_y, article.column_top[column]);
    const uint32_t count = article.column_count;
    const uint32_t height = article.document_height;
    ASSERT_TRUE(the_history.reload());
    EXPECT_EQ(current_article->column_count, count);
    EXPECT_EQ(current_article->document_height, height);
    EXPECT_TRUE(fake.protocol_errors.empty());
}

// The page actions one at a time, with the main article shown through the history.
class PageActionTest : public ::testing::Test {
protected:
    explicit PageActionTest(const Members& members = magazine(PLAIN)) : fixture{members} {}

    MagazineFixture fixture;
    FakeSystem& fake = fixture.fake;
    Controller controller;

    void SetUp() override {
        current_cursor = nullptr;
        current_cursor_handle = nullptr;
        ASSERT_TRUE(fixture.load());
        fake.init_display(320, 200);
        controller.transition_allowed = 1;
        ASSERT_TRUE(the_history.open("main.txt"));
        the_music.pending_sound = nullptr;
        fake.calls.clear();
    }
    void TearDown() override {
        the_history.clear();
        EXPECT_TRUE(fake.protocol_errors.empty());
    }

    static std::string status() {
        if (!current_article || !current_article->statusbar_area) return "(no status bar)";
        return shown_status();
    }
};

TEST_F(PageActionTest, PlayModeSelectsAndSays) {
    struct Row {
        const char* name;
        int32_t parameter;
        int32_t mode;
        const char* text;
    };
    const Row rows[] = {
        {"looping", 0, PLAY_LOOPING, "Looping playback selected"},
        {"cyclic", 1, PLAY_CYCLIC, "Cyclic playback selected"},
        {"random", 2, PLAY_RANDOM, "Random playback selected"},
        {"out of range", 7, PLAY_CYCLIC, "Cyclic playback selected"},
        {"negative", -1, PLAY_CYCLIC, "Cyclic playback selected"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        the_music.playback_mode = PLAY_LOOPING;
        controller.handle_message(MSG_PLAY_MODE, row.parameter);
        EXPECT_EQ(the_music.playback_mode, row.mode);
        EXPECT_EQ(status(), row.text);
    }
    the_music.playback_mode = PLAY_CYCLIC;
}

TEST_F(PageActionTest, EffectsToggleAndSay) {
    controller.handle_message(MSG_TOGGLE_EFFECTS, 0);
    EXPECT_EQ(the_parameters.effects, 0);
    EXPECT_EQ(status(), "Visual effects disabled");
    controller.handle_message(MSG_TOGGLE_EFFECTS, 0);
    EXPECT_NE(the_parameters.effects, 0);
    EXPECT_EQ(status(), "Visual effects enabled");
}

TEST_F(PageActionTest, PrintSaysWhatThePrinterAnswered) {
    struct Row {
        const char* name;
        bool answer;
        const char* text;
    } rows[] = {
        {"a printer", true, "Article sent to printer"},
        {"no printer", false, "Printing is not available"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fake.print_answer = row.answer;
        fake.calls.clear();
        controller.handle_message(MSG_PRINT, 0);
        // The first text shows before the print, the answer's after it.
        Lines calls = fake.calls_of({"print", "flip"});
        EXPECT_EQ(calls, (Lines{"flip 0 0 0", "print (null)", "flip 0 0 0"}));
        EXPECT_EQ(status(), row.text);
        EXPECT_FALSE(current_article->needs_flip);
    }
}

TEST_F(PageActionTest, ThemeSwitchAndAThemeThatCannotBeUsed) {
    controller.handle_message(MSG_THEME, 2);
    EXPECT_EQ(current_article->current_theme, 2u);
    EXPECT_EQ(fake.calls_of({"flip", "set_window_title"}),
              (Lines{"flip 0 0 0", "set_window_title Main", "flip 1 0 300"}));

    // Theme 3 does not exist: the loading text goes away again and nothing else changes.
    fake.calls.clear();
    controller.handle_message(MSG_THEME, 3);
    EXPECT_EQ(current_article->current_theme, 2u);
    EXPECT_EQ(fake.calls_of({"flip", "set_window_title"}), (Lines{"flip 0 0 0", "flip 0 0 0"}));
    EXPECT_EQ(status(), "");
}

TEST_F(PageActionTest, BackWithNothingBelow) {
    // A right click (MSG_BACK 0) on the first article goes nowhere: the pointer moves to
    // where it was released, and no other article is shown.
    Article* shown = current_article;
    controller.handle_message(MSG_RIGHT_UP, pack_position(1, 2));
    EXPECT_EQ(fake.calls_of({"move_cursor", "set_window_title", "show_cursor", "post_message"}),
              Lines{"move_cursor 1 2"});
    EXPECT_EQ(current_article, shown);
    fake.calls.clear();
    EXPECT_NE(the_history.back_list, nullptr);

    // Escape (MSG_BACK 1) quits: the article is left (its movie area closes its movie and
    // timer), the cursor goes off and the shut-down is posted.
    ASSERT_EQ(fake.movies.size(), 1u);
    const std::string movie = std::to_string(*fake.movies.begin());
    controller.handle_message(MSG_BACK, 1);
    EXPECT_EQ(fake.calls,
              (Lines{"close_movie " + movie, "stop_timer 42", "show_cursor 0", "post_message 13 0"}));
}

// The page of this magazine has a cursor of its own, which the back pointer replaces
// while the right button is held.
class RightClickTest : public PageActionTest {
protected:
    RightClickTest() : PageActionTest(with_page_cursor()) {}
    static Members with_page_cursor() {
        Members members = magazine(PLAIN);
        members.push_back({"normal.bmp", solid_bmp(4, 4, 0x00ff00)});
        return members;
    }
};

// A right click on the first article goes nowhere, and the pointer does not keep the back
// picture its press showed: the release brings back the cursor of the page under it.
TEST_F(RightClickTest, WithNothingToGoBackToTheBackPointerGoesAtTheRelease) {
    ASSERT_NE(current_article, nullptr);
    const ImageHandle page_cursor = current_article->cursors[CURSOR_NORMAL]->handle;
    controller.handle_message(MSG_MOUSE_MOVE, pack_position(20, 20));
    controller.handle_message(MSG_RIGHT_DOWN, pack_position(20, 20));
    // Decoded when first shown.
    const ImageHandle back_cursor = current_article->cursors[CURSOR_BACK]->handle;
    ASSERT_NE(page_cursor, back_cursor);
    ASSERT_EQ(current_cursor_handle, back_cursor) << "the press shows the back pointer";

    fake.calls.clear();
    Article* shown = current_article;
    controller.handle_message(MSG_RIGHT_UP, pack_position(20, 20));
    EXPECT_EQ(current_cursor_handle, page_cursor);
    EXPECT_EQ(fake.calls_of({"set_cursor"}).size(), 1u);
    EXPECT_EQ(fake.calls_of({"flip", "set_window_title", "post_message"}), Lines{});
    EXPECT_EQ(current_article, shown);
}

TEST_F(PageActionTest, ReloadShowsTheNewLayout) {
    Article* before = current_article;
    controller.handle_message(MSG_RELOAD, 0);
    EXPECT_NE(current_article, before);
    EXPECT_EQ(fake.calls_of({"flip", "set_window_title"}), (Lines{"set_window_title Main", "flip 0 0 0"}));
    EXPECT_FALSE(current_article->needs_flip);
}

TEST_F(PageActionTest, PointerMovesTheCursorAndRedrawsFlipOnlyWhenDrawn) {
    controller.handle_message(MSG_MOUSE_MOVE, pack_position(-3, 40));
    EXPECT_EQ(controller.pointer_x, -3);
    EXPECT_EQ(controller.pointer_y, 40);
    EXPECT_EQ(fake.calls_of({"move_cursor"}), (Lines{"move_cursor -3 40"}));

    fake.calls.clear();
    controller.handle_message(MSG_REDRAW, 0);
    EXPECT_EQ(fake.calls_of({"begin_display", "end_display", "flip"}),
              (Lines{"begin_display", "end_display", "flip 0 0 0"}));

    // The view after a slide show of the "i" command: the cursor, off during the show,
    // is drawn at the pointer at once, not at the next motion.
    fake.calls.clear();
    controller.handle_message(MSG_RESTORE_VIEW, 0);
    EXPECT_EQ(fake.calls_of({"flip", "show_cursor", "move_cursor"}),
              (Lines{"flip 1 0 300", "show_cursor 1", "move_cursor -3 40"}));
}

TEST_F(PageActionTest, WithoutAnArticleThePageActionsDoNothing) {
    the_history.clear();
    fake.calls.clear();
    const int32_t codes[] = {MSG_MOUSE_DOWN, MSG_MOUSE_UP, MSG_RIGHT_DOWN,  MSG_THEME,  MSG_PRINT,
                             MSG_PLAY_MODE,  MSG_REDRAW,   MSG_MOVIE_TIMER, MSG_RELOAD, MSG_TOGGLE_EFFECTS};
    for (int32_t code : codes)
        controller.handle_message(code, 1);
    EXPECT_TRUE(fake.calls.empty());
}

} // namespace
