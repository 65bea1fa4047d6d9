// Reading config.txt: the Parameters, the font styles, slide shows and hot spots, and
// the reader's states; magazines are made in memory (MagazineFixture).
#include "MagazineConfig.h"

#include "Controller.h"
#include "File.h"
#include "MagazineFixture.h"
#include "Music.h"
#include "Scheme.h"
#include "Theme.h"
#include "containr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Maps a null string to "(null)", so the checks below can compare a missing name or a null error
// message with a plain expected string.
std::string text(const char* value) {
    return value ? value : "(null)";
}

// Writes the Parameters fields the tests check on one fixed line, in the same layout as
// DEFAULT_PARAMETERS and the rows of ParametersTag; a field longer than the 512-byte buffer would
// be cut off by snprintf.
std::string dump_parameters(const Parameters& p) {
    char line[512];
    std::snprintf(line, sizeof line, "%ux%u fading %u immsong %d main %s help %s open %s close %s", p.width,
                  p.height, p.fading, p.immsong, text(p.main).c_str(), text(p.help).c_str(),
                  text(p.open).c_str(), text(p.close).c_str());
    return line;
}

// The names of a registry in order, each followed by what dump_record says of it.
template <typename Record, typename Dump>
void walk(const Tree* node, std::string& out, Dump dump_record) {
    // A null node ends the recursion, so an empty registry gives an empty string; the left, node,
    // right order lists the names in the tree's own order.
    if (node == nullptr) return;
    walk<Record>(node->left, out, dump_record);
    // The separator goes before every entry after the first, as in "?default | inner | second".
    if (!out.empty()) out += " | ";
    // The cast takes every node of the registry that is walked to be a Record.
    out += text(node->name) + dump_record(static_cast<const Record&>(*node));
    walk<Record>(node->right, out, dump_record);
}

// Each style shows as ": face charset height spN colour" and then " b", " i", " u" for the set
// flags; %06X pads the colour to six hex digits but prints more when it needs them, as with
// "8000000C" in the inherit case.
std::string dump_styles() {
    std::string out;
    walk<FontStyle>(the_parameters.font_styles, out, [](const FontStyle& s) {
        char line[256];
        std::snprintf(line, sizeof line, ": %s %s %d sp%d %06X%s%s%s", text(s.face).c_str(),
                      text(s.charset).c_str(), s.height, s.spacing, s.colour, s.bold ? " b" : "",
                      s.italic ? " i" : "", s.underline ? " u" : "");
        return std::string(line);
    });
    return out;
}

// Each list shows as " song N:" and then one "name/time" per slide, with "/picture" added when the
// slide holds a picture; "open song 3: a.jpg/500" is one list with one slide.
std::string dump_slide_shows() {
    std::string out;
    walk<ImageList>(the_parameters.slide_shows, out, [](const ImageList& list) {
        std::string line = " song " + std::to_string(list.song) + ":";
        for (const SlideEntry* slide = list.first; slide; slide = slide->next) {
            line += " " + text(slide->name) + "/" + std::to_string(slide->time);
            if (slide->picture) line += "/picture";
        }
        return line;
    });
    return out;
}

// The walk with an empty dump, so only the names and their separators remain.
template <typename Record>
std::string names(const Record* root) {
    std::string out;
    walk<Record>(root, out, [](const Record&) { return std::string(); });
    return out;
}

// What a load leaves when config.txt sets nothing; DEFAULT_STYLE is a font registry that holds
// only ?default.
const char* const DEFAULT_PARAMETERS =
    "640x480 fading 1024 immsong 0 main main.txt help help.txt open open.jpg close close.jpg";
const char* const DEFAULT_STYLE = "?default: arial d 14 sp0 EFEFEF";

TEST(MagazineConfig, WithoutConfigMemberTheDefaultsStandAndTheLoadFails) {
    struct Row {
        const char* name;
        Members members;
        const char* loose_config; // a config.txt in the working folder, or null
        bool loaded;
    };
    const Row rows[] = {
        {"no config.txt", {{"main.txt", "x"}}, nullptr, false},
        {"empty member, no file on disk", {{"config.txt", ""}}, nullptr, false},
        {"empty member read from disk", {{"config.txt", ""}}, "<parameters width=800>", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MagazineFixture magazine(row.members);
        // The working-folder entry stands for config.txt on disk; the third row shows that an
        // empty member makes the load read that file instead.
        if (row.loose_config) magazine.fake.working["config.txt"] = row.loose_config;
        // Setting width to 1 first makes the width check prove the load wrote 640 or 800, whether
        // it failed or not.
        the_parameters.width = 1;
        EXPECT_EQ(magazine.load(), row.loaded);
        EXPECT_EQ(text(magazine.fake.error_message), row.loaded ? "(null)" : "Cannot load configuration");
        EXPECT_EQ(the_parameters.width, row.loaded ? 800u : 640u);
        // The default style is there even after a failed load.
        EXPECT_EQ(dump_styles(), DEFAULT_STYLE);
    }
}

TEST(MagazineConfig, AConfigurationPastItsCapFailsTheLoadNamingTheMember) {
    const std::string tag = "<parameters width=800>";
    // Pads the tag with spaces to exactly CONFIG_SIZE_LIMIT bytes; the failing rows add one byte,
    // which the expected report gives as 4194305 against 4194304.
    const std::string at_cap = tag + std::string(CONFIG_SIZE_LIMIT - tag.size(), ' ');
    const std::vector<std::string> refused = {
        "Configuration member 'config.txt' not read: 4194305 bytes, more "
        "than the 4194304 a configuration may have"};
    struct Row {
        const char* name;
        std::string member;
        std::string loose; // config.txt in the working folder, read for an empty member
        bool loaded;
    };
    const Row rows[] = {
        {"at the cap", at_cap, "", true},
        {"a byte past it", at_cap + " ", "", false},
        {"a byte past it on disk", "", at_cap + " ", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MagazineFixture magazine(Members{{"config.txt", row.member}});
        // With an empty member the disk file is read, so the third row checks that the cap holds
        // there too.
        if (!row.loose.empty()) magazine.fake.working["config.txt"] = row.loose;
        EXPECT_EQ(magazine.load(), row.loaded);
        EXPECT_EQ(text(magazine.fake.error_message), row.loaded ? "(null)" : "Cannot load configuration");
        EXPECT_EQ(the_parameters.width, row.loaded ? 800u : 640u);
        // The report is made only when the configuration is refused; a load at the cap reports
        // nothing.
        EXPECT_EQ(magazine.fake.reports, row.loaded ? std::vector<std::string>() : refused);
    }
}

TEST(MagazineConfig, AConfigWithoutTagsGivesTheDefaults) {
    MagazineFixture magazine("Just text, no tags.\r\n");
    // The user flag and the song string come from the fake system, standing in for what the user
    // set outside the magazine.
    magazine.fake.user_flags[USER_FLAG_SWAP_COLOURS] = 1;
    magazine.fake.user_strings[USER_STRING_SONG] = "Music/Start.OGG";
    ASSERT_TRUE(magazine.load());
    EXPECT_EQ(dump_parameters(the_parameters), DEFAULT_PARAMETERS);
    EXPECT_EQ(dump_styles(), DEFAULT_STYLE);
    EXPECT_EQ(the_parameters.slide_shows, nullptr);
    EXPECT_EQ(the_parameters.themes, nullptr);
    EXPECT_EQ(the_parameters.schemes, nullptr);
    // The user flags are asked once each, in order, into the fields that follow dpi.
    EXPECT_EQ(magazine.fake.calls_of({"get_user_flag"}),
              (std::vector<std::string>{"get_user_flag 4", "get_user_flag 5", "get_user_flag 6",
                                        "get_user_flag 7", "get_user_flag 8", "get_user_flag 9",
                                        "get_user_flag 10", "get_user_flag 11"}));
    // 96 dpi is the default the point sizes of FontStyles are scaled by.
    EXPECT_EQ(the_parameters.dpi, 96);
    EXPECT_EQ(the_parameters.swap_colours, 1);
    EXPECT_EQ(the_parameters.fast_dct, 0);
    // The start-up song becomes song 0, always looping; its path keeps its case.
    EXPECT_EQ(text(the_parameters.song_path), "Music/Start.OGG");
    EXPECT_EQ(text(the_music.song_names[0]), "Music/Start.OGG");
    EXPECT_EQ(the_music.loop_flags[0], 1);
    EXPECT_EQ(the_music.noloop_flags[0], 0);
    EXPECT_EQ(the_parameters.article_path, nullptr);
    // the_parameters is global and outlives this test, so the swapped colours are put back for the
    // tests that follow.
    the_parameters.swap_colours = 0;
}

TEST(MagazineConfig, ParametersTag) {
    struct Row {
        const char* name;
        const char* config;
        const char* expected;
    };
    const Row rows[] = {
        {"clamped up", "<parameters width=100 height=10 fading=20000>",
         "320x200 fading 10000 immsong 0 main main.txt help help.txt open open.jpg close close.jpg"},
        {"clamped down, names lower-cased",
         "<PARAMETERS WIDTH=5000 HEIGHT=4096 MAIN=Cover.TXT help=\"Help Me.txt\" open=Intro close=BYE>",
         "2048x2048 fading 1024 immsong 0 main cover.txt help help me.txt open intro close bye"},
        {"unreadable numbers keep the default", "<parameters width=wide fading=-->", DEFAULT_PARAMETERS},
        {"immsong is set by each parameters tag", "<parameters immsong><parameters width=800>",
         "800x480 fading 1024 immsong 0 main main.txt help help.txt open open.jpg close close.jpg"},
        {"immsong", "<parameters width=800 immsong>",
         "800x480 fading 1024 immsong 1 main main.txt help help.txt open open.jpg close close.jpg"},
        {"a negative size clamps to the top", "<parameters width=-1 fading=0>",
         "2048x480 fading 0 immsong 0 main main.txt help help.txt open open.jpg close close.jpg"},
    };
    // The row of unreadable numbers expects the defaults after rows that changed them, so each
    // load has to start again from the defaults; widths clamp to 320..2048, heights to 200..2048
    // and fading to at most 10000.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MagazineFixture magazine(row.config);
        ASSERT_TRUE(magazine.load());
        EXPECT_EQ(dump_parameters(the_parameters), row.expected);
    }
}

// Sizes in points become pixels at 96 dpi: 12 points give 12 * 96 / 72 = 16, 36 give 48 and 24
// give 32; points stop at 72 (96 pixels) and height in pixels stops at the dpi, 96.
TEST(MagazineConfig, FontStyles) {
    struct Row {
        const char* name;
        const char* config;
        const char* expected;
    };
    const Row rows[] = {
        {"points at 96 dpi",
         "<fontstyle name=Body size=12 face=Times charset=Russian color=ff0000 b i u spacing=3>",
         "?default: arial d 14 sp0 EFEFEF | body: times russian 16 sp3 FF0000 b i u"},
        {"points clamped to 72", "<fontstyle name=big size=100>",
         "?default: arial d 14 sp0 EFEFEF | big: arial d 96 sp0 EFEFEF"},
        {"pixels clamped to dpi", "<fontstyle name=px height=200>",
         "?default: arial d 14 sp0 EFEFEF | px: arial d 96 sp0 EFEFEF"},
        {"size wins over height", "<fontstyle name=s height=20 size=36>",
         "?default: arial d 14 sp0 EFEFEF | s: arial d 48 sp0 EFEFEF"},
        {"unreadable size falls back to height", "<fontstyle name=s size=huge height=20>",
         "?default: arial d 14 sp0 EFEFEF | s: arial d 20 sp0 EFEFEF"},
        {"spacing clamped", "<fontstyle name=s spacing=500>",
         "?default: arial d 14 sp0 EFEFEF | s: arial d 14 sp128 EFEFEF"},
        {"inherit copies all but the flags",
         "<fontstyle name=bold face=verdana size=24 color=12 b spacing=2><fontstyle name=plain inherit=BOLD "
         "i>",
         "?default: arial d 14 sp0 EFEFEF | bold: verdana d 32 sp2 8000000C b | plain: verdana d 32 sp2 "
         "8000000C i"},
        {"inherit from a later style does nothing",
         "<fontstyle name=early inherit=late><fontstyle name=late face=x b>",
         "?default: arial d 14 sp0 EFEFEF | early: arial d 14 sp0 EFEFEF | late: x d 14 sp0 EFEFEF b"},
        {"no name, no style", "<fontstyle face=x><fontstyle name>", DEFAULT_STYLE},
        // A keyword after an attribute without value becomes that value: the style is named "face".
        {"empty quotes take the next word", "<fontstyle name=\"\" face=y>",
         "?default: arial d 14 sp0 EFEFEF | face: y d 14 sp0 EFEFEF"},
        {"a second ?default stands beside the first", "<fontstyle name=?default face=courier>",
         "?default: arial d 14 sp0 EFEFEF | ?default: courier d 14 sp0 EFEFEF"},
    };
    // Names, faces and charsets are lower-cased on reading, so "Body" and "Times" show as "body"
    // and "times".
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MagazineFixture magazine(row.config);
        ASSERT_TRUE(magazine.load());
        EXPECT_EQ(dump_styles(), row.expected);
    }
}

TEST(MagazineConfig, FontStyleMakesItsFontThroughTheSystem) {
    MagazineFixture magazine("<fontstyle name=t face=Georgia height=18 charset=greek b u>");
    ASSERT_TRUE(magazine.load());
    // The style is looked up by its lower-cased name in the font registry.
    const FontStyle* style = static_cast<const FontStyle*>(Tree::find(the_parameters.font_styles, "t"));
    ASSERT_NE(style, nullptr);
    style->create_font();
    // The face reaches the system lower-cased and the height in pixels as written, since height=
    // is taken without scaling.
    EXPECT_EQ(magazine.fake.calls_of({"create_font"}),
              (std::vector<std::string>{"create_font georgia 18 5 5"}));
}

// A slide without time takes 7000 and longer times stop at 60000; an image without file makes no
// slide; a list without song shows -1 and a song above 9 is clamped to 9.
TEST(MagazineConfig, SlideShows) {
    struct Row {
        const char* name;
        const char* config;
        const char* expected;
    };
    const Row rows[] = {
        {"slides with times",
         "<imagelist name=Open song=3><image file=A.JPG time=500><image file=b.jpg><image time=9>"
         "<image file=c.jpg time=70000></imagelist>",
         "open song 3: a.jpg/500 b.jpg/7000 c.jpg/60000"},
        {"no song, song clamped",
         "<imagelist name=x><image file=1.jpg></imagelist><imagelist name=y song=12></imagelist>",
         "x song -1: 1.jpg/7000 | y song 9:"},
        {"image outside a list is ignored",
         "<image file=a.jpg><imagelist name=x></imagelist><image file=b.jpg>", "x song -1:"},
        {"a list without name is not made", "<imagelist song=1><image file=a.jpg></imagelist>", ""},
        {"other tags inside a list are ignored", "<imagelist name=x><fontstyle name=f><image file=a.jpg>",
         "x song -1: a.jpg/7000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MagazineFixture magazine(row.config);
        ASSERT_TRUE(magazine.load());
        EXPECT_EQ(dump_slide_shows(), row.expected);
    }
    // The unclosed list is loaded once more to check that its inner fontstyle tag did not reach
    // the font registry.
    MagazineFixture magazine("<imagelist name=x><fontstyle name=f><image file=a.jpg>");
    ASSERT_TRUE(magazine.load());
    EXPECT_EQ(dump_styles(), DEFAULT_STYLE);
}

// Cursor names are lower-cased and a backslash becomes a slash, so "Pics\\Arrow.BMP" reaches
// pics/arrow.bmp.
TEST(MagazineConfig, HotSpotsOfCursorMembers) {
    MagazineFixture magazine(
        {{"config.txt", "<hotspot cursor=Pics\\Arrow.BMP x=3 y=2000><hotspot cursor=hand.bmp y=7>"
                        "<hotspot cursor=missing.bmp x=1 y=1><hotspot x=9 y=9>"},
         {"pics/arrow.bmp", "BM"},
         {"hand.bmp", "BM"},
         {"other.bmp", "BM"}});
    ASSERT_TRUE(magazine.load());
    struct Row {
        const char* member;
        int32_t x;
        int32_t y;
    };
    // y=2000 stops at 1024; an omitted x stays 0; the hot spots naming missing.bmp or no cursor
    // set nothing, and other.bmp, named by no hot spot, keeps 0, 0.
    const Row rows[] = {{"pics/arrow.bmp", 3, 1024}, {"hand.bmp", 0, 7}, {"other.bmp", 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.member);
        const File* member = the_container.find_member(row.member);
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->hot_spot_x, row.x);
        EXPECT_EQ(member->hot_spot_y, row.y);
    }
}

TEST(MagazineConfig, ReaderStatesAndRegistries) {
    // A theme without name is not made: its sub-tags are read at the top level, where
    // only the fontstyle means something.
    MagazineFixture nameless("<theme image=x.jpg><page x=5><fontstyle name=inner></theme>"
                             "<scheme><fontstyle name=second></scheme>");
    ASSERT_TRUE(nameless.load());
    EXPECT_EQ(the_parameters.themes, nullptr);
    EXPECT_EQ(the_parameters.schemes, nullptr);
    // The fontstyle tags inside the nameless blocks were read at the top level, so both names join
    // the registry.
    EXPECT_EQ(names(the_parameters.font_styles), "?default | inner | second");
}

TEST(MagazineConfig, AnUnclosedBlockTakesEveryLaterTag) {
    // The theme is never closed, so the fontstyle, the scheme and the page tag after it are all
    // read as part of the theme.
    MagazineFixture magazine("<theme name=t><fontstyle name=lost><scheme name=s><page x=7>");
    ASSERT_TRUE(magazine.load());
    EXPECT_EQ(names(the_parameters.font_styles), "?default");
    EXPECT_EQ(the_parameters.schemes, nullptr);
    ASSERT_NE(the_parameters.themes, nullptr);
    // The page tag after the scheme still sets the theme's page region.
    EXPECT_EQ(the_parameters.themes->page_region.x, 7u);
}

TEST(MagazineConfig, RegistriesAreRebalancedAfterReading) {
    // Names in sorted order would make a chain; after reading, the middle name is the root.
    std::string config;
    // Seven names, a to g, are added to each of three registries in sorted order, the case that
    // would chain without the rebuild.
    for (char c = 'a'; c <= 'g'; c++) {
        config += std::string("<theme name=") + c + "></theme><scheme name=" + c +
                  "></scheme><imagelist name=" + c + "></imagelist>";
    }
    MagazineFixture magazine(config);
    ASSERT_TRUE(magazine.load());
    // d is the middle one of the seven names, so it becomes the root.
    EXPECT_EQ(text(the_parameters.themes->name), "d");
    EXPECT_EQ(text(the_parameters.schemes->name), "d");
    EXPECT_EQ(text(the_parameters.slide_shows->name), "d");
    EXPECT_EQ(names(the_parameters.themes), "a | b | c | d | e | f | g");
    // "?default" and one more: too few to rebuild.
    EXPECT_EQ(text(the_parameters.font_styles->name), "?default");
}

TEST(MagazineConfig, TheCommandLineArticleBecomesMain) {
    MagazineFixture magazine("<parameters main=cover.txt>");
    // The article named on the command line replaces main and keeps its case, unlike main= in the
    // parameters tag, which is lower-cased.
    magazine.fake.user_strings[USER_STRING_ARTICLE] = "Drafts/New.TXT";
    ASSERT_TRUE(magazine.load());
    EXPECT_EQ(text(the_parameters.main), "Drafts/New.TXT");
    EXPECT_EQ(text(the_parameters.article_path), "Drafts/New.TXT");
    const File* article = the_container.find_member("Drafts/New.TXT");
    ASSERT_NE(article, nullptr);
    // The article is also added to the container as a text member, so it can be opened like any
    // other.
    EXPECT_EQ(article->type, FILE_TEXT);
}

} // namespace

namespace {

TEST(MagazineConfig, TheControllerStartsOnlyWithALoadedConfiguration) {
    {
        // The block ends this magazine and its controller before the second pair is made.
        MagazineFixture magazine(Members{{"main.txt", "no configuration here"}});
        Controller controller;
        controller.run(&magazine.fake);
        EXPECT_STREQ(magazine.fake.error_message, "Cannot load configuration");
        // A failed load stops the run before any display is made.
        EXPECT_EQ(magazine.fake.count("init_display"), 0);
    }
    MagazineFixture magazine("<parameters width=800 height=600>");
    Controller controller;
    controller.run(&magazine.fake);
    // The display is made once, at the configured size.
    EXPECT_EQ(magazine.fake.calls_of({"init_display"}), (std::vector<std::string>{"init_display 800 600"}));
    // The run's tear-down destroyed the registries.
    EXPECT_EQ(the_parameters.font_styles, nullptr);
}

} // namespace
