// Themes as config.txt declares them: defaults, sub-tags, the palette, buttons and
// inheritance; and the one colour resolver. Each theme is dumped field by field.
#include "Theme.h"

#include "MagazineConfig.h"
#include "MagazineFixture.h"
#include "Markup.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Fields = std::map<std::string, std::string>;

// Shows a null name as "(null)", so unset fields can appear in the dumps.
std::string text(const char* value) {
    return value ? value : "(null)";
}

// Upper-case hex without leading zeros, so 00ff00 dumps as "FF00" and 0000ff as "FF".
std::string hex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", value);
    return buffer;
}

// Position, size and font style as one string, for example "10,20 1x300 ?default".
std::string region(const AreaRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height) + " " + text(r.font_style);
}

// Every ButtonDef field in one string, so any single difference shows up in one comparison.
std::string button(const ButtonDef& b) {
    return std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.width) + "x" +
           std::to_string(b.height) + " " + text(b.normal) + " " + text(b.selected) + " " + text(b.pressed) +
           " cmd" + std::to_string(b.command) + " " + text(b.param) + " '" + text(b.desc) + "' effect" +
           std::to_string(b.effect) + " song" + std::to_string(b.song) + " " + text(b.sound_down) + " " +
           text(b.sound_up);
}

// Listed in the order of the cursor_names indices. dump and defaults both rely on this order, and
// each default cursor file is the field name plus ".bmp", as each default sound is its name plus
// ".wav".
const char* const CURSOR_FIELDS[THEME_CURSOR_COUNT] = {
    "normal", "scrollup", "scrolldown", "linkup", "linkdown", "buttonup", "buttondown",
    "back",   "busy",     "quit",       "up",     "down",     "left",     "right"};
const char* const SOUND_FIELDS[THEME_SOUND_COUNT] = {"enter", "back", "quit",       "link",    "save",
                                                     "line",  "page", "buttondown", "buttonup"};

// Palette entries are listed only where they differ from the default colour.
Fields dump(const Theme& t) {
    // Buttons are walked through next from the list head, so the string shows them in the order
    // the theme keeps them.
    Fields f;
    f["background"] = text(t.background);
    f["overlay"] = text(t.overlay) + " at " + std::to_string(t.overlay_x) + "," + std::to_string(t.overlay_y);
    std::string palette =
        std::to_string(t.palette.defined) + " defined, next " + std::to_string(t.palette.next);
    for (int i = 0; i < PALETTE_SIZE; i++) {
        if (t.palette.entries[i] != 0xEFEFEF)
            palette += " [" + std::to_string(i) + "]=" + hex(t.palette.entries[i]);
    }
    f["palette"] = palette;
    f["page"] = region(t.page_region);
    f["title"] = region(t.title_region);
    f["scroll"] = region(t.scroll_region);
    f["status"] = region(t.status_region);
    f["clock"] = region(t.clock_region);
    f["movie"] = region(t.movie_region);
    f["thumb"] = hex(t.thumb_colour) + " " + text(t.thumb_begin) + " " + text(t.thumb_middle) + " " +
                 text(t.thumb_end) + (t.horizontal ? " horizontal" : " vertical");
    f["find"] = hex(t.find_colour);
    std::string buttons;
    for (const ButtonDef* b = t.buttons; b; b = b->next)
        buttons += "[" + button(*b) + "]";
    f["buttons"] = buttons;
    for (int i = 0; i < THEME_CURSOR_COUNT; i++)
        f[std::string("cursor.") + CURSOR_FIELDS[i]] = text(t.cursor_names[i]);
    for (int i = 0; i < THEME_SOUND_COUNT; i++)
        f[std::string("sound.") + SOUND_FIELDS[i]] = text(t.sound_names[i]);
    return f;
}

// The fields a theme has when config.txt sets nothing. Every region is 0,0 1x1 with font style
// ?default, background.jpg is the background, and the palette and button list are empty.
Fields defaults() {
    Fields f = {
        {"background", "background.jpg"},
        {"overlay", "(null) at 0,0"},
        {"palette", "0 defined, next 0"},
        {"page", "0,0 1x1 ?default"},
        {"title", "0,0 1x1 ?default"},
        {"scroll", "0,0 1x1 ?default"},
        {"status", "0,0 1x1 ?default"},
        {"clock", "0,0 1x1 ?default"},
        {"movie", "0,0 1x1 ?default"},
        {"thumb", "EFEFEF (null) (null) (null) vertical"},
        {"find", "EF0000"},
        {"buttons", ""},
    };
    for (int i = 0; i < THEME_CURSOR_COUNT; i++)
        f[std::string("cursor.") + CURSOR_FIELDS[i]] = std::string(CURSOR_FIELDS[i]) + ".bmp";
    for (int i = 0; i < THEME_SOUND_COUNT; i++)
        f[std::string("sound.") + SOUND_FIELDS[i]] = std::string(SOUND_FIELDS[i]) + ".wav";
    return f;
}

// The defaults with only the named fields replaced, so a row lists just what it changes.
Fields with(const Fields& changes) {
    Fields f = defaults();
    for (const auto& change : changes)
        f[change.first] = change.second;
    return f;
}

// Joins the map one field per line, in key order, so a failing EXPECT_EQ prints both themes whole.
std::string show(const Fields& fields) {
    std::string out;
    for (const auto& field : fields)
        out += field.first + "=" + field.second + "\n";
    return out;
}

// Finds a theme by name in the loaded parameters' tree. The SubTags row declared as name=T is
// still found as "t".
const Theme* theme(const char* name) {
    return static_cast<const Theme*>(Tree::find(the_parameters.themes, name));
}

// Each row is a whole config.txt; changes names only the fields of theme t that differ from
// defaults().
struct Row {
    const char* name;
    const char* config;
    Fields changes; // of the theme named t
};

// A pal without index fills slot next and advances it; index=10 moves there, so defined and next
// become 11. With 256 entries, 222222 is dropped, but the colour after index=400 lands in slot
// 255. Pal colours keep 24 bits, so none dumps as FFFFFF, while thumb=255 keeps high bits as
// 800000FF. In one scroll tag, horizontal wins over vertical, but a later vertical-only scroll
// switches back.
TEST(Theme, SubTags) {
    // File names are lower-cased, except the movie file. A background is set only when the image
    // names a member of the magazine, and the stored name keeps its backslash. Coordinates above
    // 2048, and a negative y, read as 2048, and a size of 0 becomes 1. The page region takes no
    // width or font.
    const Row rows[] = {
        {"no sub-tags", "<theme name=T></theme>", {}},
        {"image names a member",
         "<theme name=t image=Pics\\Back.JPG findcolor=00ff00>",
         {{"background", "pics\\back.jpg"}, {"find", "FF00"}}},
        {"image names no member", "<theme name=t image=nothing.jpg>", {}},
        {"regions clamped",
         "<theme name=t><title x=3000 y=2 width=0 height=9999 font=Head><status x=1 y=2 width=3 "
         "height=4 font=s><clock x=5 y=6 width=7 height=8>",
         {{"title", "2048,2 1x2048 head"}, {"status", "1,2 3x4 s"}, {"clock", "5,6 7x8 ?default"}}},
        {"page sets no width",
         "<theme name=t><page x=10 y=20 width=500 height=300 font=f>",
         {{"page", "10,20 1x300 ?default"}}},
        {"movie keeps its file name's case",
         "<theme name=t><movie x=1 y=2 width=3 height=4 file=Intro.AVI>",
         {{"movie", "1,2 3x4 Intro.AVI"}}},
        {"overlay", "<theme name=t><overlay image=Top.BMP x=7 y=-1>", {{"overlay", "top.bmp at 7,2048"}}},
        {"scroll bar",
         "<theme name=t><scroll x=1 y=2 width=3 height=4 font=f thumb=255 begin=B.bmp middle=m end=e "
         "horizontal>",
         {{"scroll", "1,2 3x4 f"}, {"thumb", "800000FF b.bmp m e horizontal"}}},
        {"vertical and horizontal make it horizontal",
         "<theme name=t><scroll vertical horizontal>",
         {{"thumb", "EFEFEF (null) (null) (null) horizontal"}}},
        {"vertical clears an earlier horizontal", "<theme name=t><scroll horizontal><scroll vertical>", {}},
        {"cursors and sounds",
         "<theme name=t><cursors normal=N.ani busy=wait.ani right=r><sounds enter=in.wav "
         "buttonup=UP.wav>",
         {{"cursor.normal", "n.ani"},
          {"cursor.busy", "wait.ani"},
          {"cursor.right", "r"},
          {"sound.enter", "in.wav"},
          {"sound.buttonup", "up.wav"}}},
        {"three palette colours",
         "<theme name=t><pal color=ff0000><pal color=00ff00><pal color=0000ff>",
         {{"palette", "3 defined, next 3 [0]=FF0000 [1]=FF00 [2]=FF"}}},
        {"palette index",
         "<theme name=t><pal index=10 color=123456>",
         {{"palette", "11 defined, next 11 [10]=123456"}}},
        {"a full palette ignores colours",
         "<theme name=t><pal index=255 color=111111><pal color=222222><pal index=400><pal color=333333>",
         {{"palette", "256 defined, next 256 [255]=333333"}}},
        {"palette references and none are stored as 24 bits",
         "<theme name=t><pal color=12><pal color=none>",
         {{"palette", "2 defined, next 2 [0]=C [1]=FFFFFF"}}},
        {"unknown sub-tags", "<theme name=t><font size=3><button2>", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh magazine, so no theme carries over between rows. pics/back.jpg is
        // the only member an image can name.
        MagazineFixture magazine({{"config.txt", row.config}, {"pics/back.jpg", "x"}});
        ASSERT_TRUE(magazine.load());
        ASSERT_NE(theme("t"), nullptr);
        EXPECT_EQ(show(dump(*theme("t"))), show(with(row.changes)));
    }
}

// Unset button fields dump as null names, command 0, effect 1 and song -1. File names and a plain
// param such as Cover.TXT are lower-cased. An x of -5 reads as 2048, and a width of 0 becomes 1,
// as in the regions.
TEST(Theme, Buttons) {
    MagazineFixture magazine("<theme name=t>"
                             "<button x=1 y=2 width=3 height=4 normal=N.BMP selected=S pressed=P command=E "
                             "param=\"http://Example.org/A\" "
                             "desc=\"Go Out\" effect=0 song=12 sounddown=D.WAV soundup=U.wav>"
                             "<button command=A param=Cover.TXT>"
                             "<button x=-5 width=0>"
                             "</theme>");
    ASSERT_TRUE(magazine.load());
    // The last declared comes first; the external link keeps the case of its address.
    EXPECT_EQ(dump(*theme("t"))["buttons"],
              "[2048,0 1x1 (null) (null) (null) cmd0 (null) '(null)' effect1 song-1 (null) (null)]"
              "[0,0 1x1 (null) (null) (null) cmd1 cover.txt '(null)' effect1 song-1 (null) (null)]"
              "[1,2 3x4 n.bmp s p cmd3 http://Example.org/A 'Go Out' effect0 song9 d.wav u.wav]");
}

// inherit names an earlier theme without regard to case, and the child's own sub-tags then apply
// on top of the copy. plain adds its pal after the inherited entry, and its scroll vertical clears
// the inherited horizontal.
TEST(Theme, Inheritance) {
    MagazineFixture magazine(
        {{"config.txt", "<theme name=base image=b.jpg findcolor=1><overlay image=o x=1 y=2><pal color=abcdef>"
                        "<title x=1 width=9 font=tf><scroll thumb=3 begin=tb horizontal><cursors busy=w>"
                        "<sounds quit=q><button desc=first><button desc=second></theme>"
                        "<theme name=child inherit=BASE image=missing.jpg><button desc=own></theme>"
                        "<theme name=plain inherit=base><pal color=1><scroll vertical></theme>"
                        "<theme name=orphan inherit=later></theme><theme name=later image=b.jpg></theme>"},
         {"b.jpg", "x"}});
    ASSERT_TRUE(magazine.load());
    // base is the reference every derived expectation starts from.
    Fields base = dump(*theme("base"));
    EXPECT_EQ(base["background"], "b.jpg");
    EXPECT_EQ(base["thumb"], "80000003 tb (null) (null) horizontal");

    // Everything is copied; a missing image keeps the inherited background, and the
    // theme's own buttons come before the inherited ones.
    Fields child = base;
    child["buttons"] =
        "[0,0 1x1 (null) (null) (null) cmd0 (null) 'own' effect1 song-1 (null) (null)]" + base["buttons"];
    EXPECT_EQ(show(dump(*theme("child"))), show(child));

    Fields plain = base;
    plain["palette"] = "2 defined, next 2 [0]=ABCDEF [1]=1";
    plain["thumb"] = "80000003 tb (null) (null) vertical";
    EXPECT_EQ(show(dump(*theme("plain"))), show(plain));
    // later is declared after orphan, so inherit=later finds nothing at that point, and orphan
    // keeps every default.
    EXPECT_EQ(show(dump(*theme("orphan"))), show(defaults()));
}

// Only indexes 0 to 255 are read. A reference past the end, like the all-ones value, resolves to
// COLOUR_NONE, while plain colours and COLOUR_NONE pass through unchanged.
TEST(Theme, ResolveColourNeverReadsBeyondThePalette) {
    Palette palette;
    init_palette(&palette);
    // Distinct values at both edges of the table make an index that is off by one show up.
    palette.entries[0] = 0x123456;
    palette.entries[255] = 0x654321;
    struct ColourRow {
        const char* name;
        uint32_t colour;
        uint32_t expected;
    };
    const ColourRow rows[] = {
        {"plain colour", 0xFF8000, 0xFF8000},
        {"none", COLOUR_NONE, COLOUR_NONE},
        {"entry 0", COLOUR_PALETTE | 0, 0x123456},
        {"entry 255", COLOUR_PALETTE | 255, 0x654321},
        {"entry 256", COLOUR_PALETTE | 256, COLOUR_NONE},
        {"entry 999", COLOUR_PALETTE | 999, COLOUR_NONE},
        {"all bits", 0xFFFFFFFF, COLOUR_NONE},
    };
    for (const ColourRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(resolve_colour(&palette, row.colour), row.expected);
    }
}

} // namespace
