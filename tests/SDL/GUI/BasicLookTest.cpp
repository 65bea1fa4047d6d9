/*
 * Checks the toolkit's shared BasicLook with the GUITest fixture's screen, font and lineHeight. It
 * covers the default font, list and scroll-bar geometry, list painting, line painters on 16-bit
 * and clipped surfaces, fonts of zero or negative height, and looks without a usable default font.
 * Lists are scrolled with real Down key events, so geometry is measured in a state a user can
 * reach.
 */
#include "GUIFixture.h"

#include "GUI/BasicLook.h"
#include "GUI/BoxLayout.h"
#include "GUI/Button.h"
#include "GUI/Checkbox.h"
#include "GUI/Label.h"
#include "GUI/List.h"
#include "GUI/OptionBox.h"
#include "GUI/Panel.h"
#include "GUI/Textfield.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using guitest::describe;
using guitest::GUITest;

// Answers the shared look as a BasicLook so tests can call its geometry and painters directly;
// every call answers the same object.
SDLGUI::BasicLook* look() {
    return static_cast<SDLGUI::BasicLook*>(SDLGUI::getLook());
}

// A list of `count` items "0", "1", ... whose texts live as long as it does.
struct ItemList {
    // Two passes are needed: push_back may reallocate texts, and short strings keep their
    // characters inside the string object, so pointers taken between pushes could dangle. The List
    // is made only once items is complete.
    explicit ItemList(int count) : items(Vector_new()) {
        for (int i = 0; i < count; i++)
            texts.push_back(std::to_string(i));
        for (std::string& text : texts)
            Vector_add(items, text.data());
        list = std::make_unique<SDLGUI::List>(items);
    }
    ~ItemList() { Vector_delete(items); }
    // texts owns the characters and items holds pointers into them in order, so item i reads as
    // the decimal text of i.
    std::vector<std::string> texts;
    Vector* items;
    std::unique_ptr<SDLGUI::List> list;
};

TEST_F(GUITest, LookIsOneBasicLookWithDejaVuAtSixteenInBlack) {
    EXPECT_EQ(SDLGUI::getLook(), SDLGUI::getLook());
    ASSERT_NE(look()->getDefaultFont(), nullptr);
    EXPECT_EQ(look()->getDefaultFont()->key, 0x000000);
    // The font at guitest::SANS, loaded at DEFAULT_FONT_SIZE, is the reference: lineHeight must be
    // its ascent plus descent, and textWidth must measure a text as the font itself does.
    SDLFont* sans = SDLFont_load(guitest::SANS, SDLGUI::BasicLook::DEFAULT_FONT_SIZE);
    ASSERT_NE(sans, nullptr);
    EXPECT_EQ(lineHeight,
              SDLFont_getDefaultGlyphSet(sans)->ascent + SDLFont_getDefaultGlyphSet(sans)->descent);
    EXPECT_EQ(SDLGUI::textWidth(font, "Verbose"),
              SDLFont_textWidth(SDLFont_getDefaultGlyphSet(sans), "Verbose"));
}

// Scrolls a list of at least `rows` + first items to `first` as a user does: Down from
// the last fully shown row moves the view one row each time.
void scrollTo(guitest::GUITest* test, SDLGUI::List* list, int first) {
    (void)test;
    // With ten items getVisibleRows is 4, so selection starts on row 2 and three Downs leave row 3
    // first visible, which the caller asserts before measuring.
    const int rows = look()->getVisibleRows(list);
    list->setSelectedIndex(rows - 2);
    for (int i = 0; i < first; i++) {
        SDL_Event down = {};
        down.type = SDL_KEYDOWN;
        down.key.keysym.sym = SDLK_DOWN;
        list->handleEvent(&down, 0, 0);
    }
}

TEST_F(GUITest, ListAndScrollBarGeometry) {
    ItemList hundred(100), four(4), ten(10), empty(0);
    // The bar starts at x 200 - lineHeight and is lineHeight wide; the thumb lies one pixel inside
    // it on each side, hence x + 1 and width lineHeight - 2.
    const std::string bar = std::to_string(200 - lineHeight + 1) + ",";
    const std::string thumbWidth = "," + std::to_string(lineHeight - 2) + ",";
    // Each case gives the list, its height, the row to scroll to, the rect passed in, and the
    // expected thumb and step. Worked: 4 items on 100 pixels give 25 per row, so row 1 puts the
    // thumb at 125 and 3 rows make it 75 high. In the first case row 50 at 0.8 per row lands at
    // 100 + 40 = 140, and the thumb is raised to 10.
    struct {
        const char* name;
        SDLGUI::List* list;
        int boundsHeight, first;
        SDL_Rect area;
        std::string thumb;
        int step;
    } cases[] = {
        {"100 items, 80 pixels, row 50: raised to 10 high, 0.8 pixel per row",
         hundred.list.get(),
         2 + 3 * lineHeight,
         50,
         {0, 100, 200, 80},
         bar + "140" + thumbWidth + "10",
         0},
        {"4 items, 100 pixels, row 1, 3 rows",
         four.list.get(),
         2 + 2 * lineHeight,
         1,
         {0, 100, 200, 100},
         bar + "125" + thumbWidth + "75",
         25},
        {"10 items, 100 pixels, row 3, 4 rows",
         ten.list.get(),
         2 + 3 * lineHeight + lineHeight / 2,
         3,
         {0, 0, 200, 100},
         bar + "30" + thumbWidth + "40",
         10},
        {"no items: no thumb", empty.list.get(), 100, 0, {0, 0, 200, 100}, bar + "0,0,0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.list->setBounds(0, 0, 200, c.boundsHeight);
        press(*c.list, 5, 5); // the focus
        // Lists whose case row is 0 are measured unscrolled.
        if (c.first > 0) scrollTo(this, c.list, c.first);
        ASSERT_EQ(c.list->getFirstVisible(), c.first);
        SDL_Rect area = c.area, out;
        look()->getScrollbarRect(&out, c.list, &area);
        // The bar is the passed rect's right lineHeight-wide strip with its y and height; for
        // {0,100,200,80} that is 200 - lineHeight,100,lineHeight,80.
        EXPECT_EQ(describe(out), std::to_string(200 - lineHeight) + "," + std::to_string(area.y) + "," +
                                     std::to_string(lineHeight) + "," + std::to_string(area.h));
        EXPECT_EQ(look()->getScrollbarWidth(c.list), lineHeight);
        look()->getScrollThumbRect(&out, c.list, &area);
        EXPECT_EQ(describe(out), c.thumb);
        EXPECT_EQ(look()->getScrollStep(c.list, &area), c.step);
        // The thumb is hit inside the list's inner area, one pixel in from rect.
        SDL_Rect outer = {-1, static_cast<Sint16>(area.y - 1), 202, static_cast<Uint16>(area.h + 2)};
        // The thumb's top-left pixel hits only when the thumb has height, so the empty list misses
        // even there; the row just below the thumb and the column just left of it miss.
        EXPECT_EQ(look()->isOnScrollThumb(c.list, out.x, out.y, &outer), out.h > 0);
        EXPECT_FALSE(look()->isOnScrollThumb(c.list, out.x, out.y + out.h, &outer));
        EXPECT_FALSE(look()->isOnScrollThumb(c.list, out.x - 1, out.y, &outer));
    }
    EXPECT_EQ(look()->getVisibleRows(ten.list.get()), 4);
    // The ten-item list stays scrolled to row 3 from its case above, so y 1 to lineHeight, under
    // the one-pixel border, maps to row 3 and lineHeight + 1 to row 4.
    SDL_Rect rect = {0, 0, 200, 100};
    EXPECT_EQ(look()->getRowAt(ten.list.get(), 999, 1, &rect), 3) << "x plays no part";
    EXPECT_EQ(look()->getRowAt(ten.list.get(), 0, lineHeight, &rect), 3);
    EXPECT_EQ(look()->getRowAt(ten.list.get(), 0, lineHeight + 1, &rect), 4);
    EXPECT_EQ(look()->getRowAt(ten.list.get(), 0, 0, &rect), -1) << "on the border above the rows";
}

TEST_F(GUITest, ListPaintsRowsSelectionAndScrollBar) {
    ItemList two(2);
    SDLGUI::List* list = two.list.get();
    // The press at y 12 + lineHeight falls in row 1, which spans 11 + lineHeight to 10 + 2 *
    // lineHeight, so row 1 is selected and painted blue.
    list->setBounds(10, 10, 150, 2 + 3 * lineHeight + lineHeight / 2);
    press(*list, 20, 12 + lineHeight);
    ASSERT_EQ(list->getSelectedIndex(), 1);
    list->paint(screen, 0, 0);
    const Uint32 white = colour(255, 255, 255), blue = colour(150, 150, 255), black = colour(0, 0, 0);
    const int height = 2 + 3 * lineHeight + lineHeight / 2;
    EXPECT_EQ(pixel(10, 10), black) << "the border";
    EXPECT_EQ(pixel(10, 10 + height - 1), black);
    EXPECT_EQ(pixel(10, 10 + height), colour(1, 2, 3));
    // The inner area starts at x 11 and is 148 wide inside the border; the bar takes its right
    // lineHeight pixels.
    const int barX = 10 + 1 + 148 - lineHeight;
    EXPECT_EQ(pixel(barX, 20), black) << "the scroll bar's left border";
    EXPECT_EQ(pixel(barX + 1, 11), blue) << "the thumb at the top";
    const SDL_Rect rows = {11, 11, static_cast<Uint16>(barX - 11), static_cast<Uint16>(height - 2)};
    EXPECT_EQ(pixel(11, 11 + lineHeight), blue) << "the selected row";
    EXPECT_EQ(pixel(barX - 1, 11 + 2 * lineHeight - 1), blue);
    EXPECT_GT(others({11, 11, static_cast<Uint16>(barX - 11), static_cast<Uint16>(lineHeight)}, {white}), 5)
        << "item 0";
    EXPECT_EQ(count({11, static_cast<Sint16>(11 + 2 * lineHeight), rows.w,
                     static_cast<Uint16>(height - 2 - 2 * lineHeight)},
                    white),
              rows.w * (height - 2 - 2 * lineHeight))
        << "below the items the list stays white";
}

// The 5-6-5 mask makes pure red 0xF800. With a pitch of 16 bytes, row r starts at index 8 * r, so
// the horizontal line must fill indexes 8 to 15 only and the vertical line at x 7 must reach
// indexes 7 and 23.
TEST_F(GUITest, PaintersOnA16BitSurfaceStayInsideIt) {
    // Three rows of 8 pixels; only the middle row may be written.
    SDL_Surface* small = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 3, 16, 0xF800, 0x07E0, 0x001F, 0);
    ASSERT_NE(small, nullptr);
    ASSERT_EQ(small->pitch, 16);
    SDL_FillRect(small, nullptr, 0xFFFF);
    look()->drawHorizontalLine(small, 0, 1, 8, 0, 0, 0);
    const Uint16* pixels = static_cast<const Uint16*>(small->pixels);
    for (int x = 0; x < 8; x++) {
        EXPECT_EQ(pixels[x], 0xFFFF) << x;
        EXPECT_EQ(pixels[8 + x], 0) << x;
        EXPECT_EQ(pixels[16 + x], 0xFFFF) << x;
    }
    look()->drawVerticalLine(small, 7, 0, 3, 0xFF, 0, 0);
    EXPECT_EQ(pixels[7], 0xF800);
    EXPECT_EQ(pixels[23], 0xF800);
    SDL_FreeSurface(small);
}

TEST_F(GUITest, LinePaintersClipLikeTheSurface) {
    SDL_Rect clip = {10, 10, 20, 20};
    const Uint32 red = colour(255, 0, 0);
    struct {
        const char* name;
        bool horizontal;
        int x, y, length;
        SDL_Rect inked; // where the line must land; w 0 for nowhere
    } cases[] = {
        {"inside", true, 12, 15, 5, {12, 15, 5, 1}},
        {"cut at both ends", true, 5, 15, 40, {10, 15, 20, 1}},
        {"row above the clip", true, 12, 9, 5, {0, 0, 0, 0}},
        {"row below the clip", true, 12, 30, 5, {0, 0, 0, 0}},
        {"ends before the clip", true, 0, 15, 10, {0, 0, 0, 0}},
        {"negative start lies outside", true, -5, 15, 40, {0, 0, 0, 0}},
        {"vertical, cut", false, 29, 0, 100, {29, 10, 1, 20}},
        {"vertical, column right of the clip", false, 30, 12, 5, {0, 0, 0, 0}},
        {"vertical, negative row", false, 15, -1, 20, {0, 0, 0, 0}},
        {"length 0", false, 15, 15, 0, {0, 0, 0, 0}},
    };
    // Each case clears the whole screen unclipped, draws under the clip, then counts red over 60 x
    // 60. Worked: x 5 with length 40 covers 5 to 44 and is cut to 10 to 29. A negative start draws
    // nothing, even though part of that line crosses the clip.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_SetClipRect(screen, nullptr);
        SDL_FillRect(screen, nullptr, 0);
        SDL_SetClipRect(screen, &clip);
        if (c.horizontal)
            look()->drawHorizontalLine(screen, c.x, c.y, c.length, 255, 0, 0);
        else
            look()->drawVerticalLine(screen, c.x, c.y, c.length, 255, 0, 0);
        SDL_SetClipRect(screen, nullptr);
        EXPECT_EQ(count({0, 0, 60, 60}, red), c.inked.w * c.inked.h);
        EXPECT_EQ(count(c.inked, red), c.inked.w * c.inked.h);
    }
}

TEST_F(GUITest, AFontOfNoHeightDividesNothingByZero) {
    // Widgets in 150 x 50 cells first get a font of height 0, then one whose ascent plus descent
    // is -7. They take presses, a key and a drag, and must paint nothing below the panel. Rows
    // count as 1 pixel, so a 50-high list shows 50 - 2 + 1 = 49, and the button prefers height 6,
    // its padding alone.
    GlyphSet flat = *font;
    flat.ascent = 0;
    flat.descent = 0;
    GlyphSet inverted = *font;
    inverted.ascent = 2;
    inverted.descent = -9;
    ItemList three(3);
    SDLGUI::Checkbox box(true, "Music");
    Vector* options = Vector_new();
    Vector_add(options, const_cast<char*>("44100"));
    SDLGUI::OptionBox rates(options, "44100");
    SDLGUI::Textfield field("abc");
    SDLGUI::Label label("x", SDLGUI::Label::CENTRE);
    SDLGUI::Button button("Ok");
    SDLGUI::Component* widgets[] = {three.list.get(), &box, &rates, &field, &label, &button};
    for (GlyphSet* odd : {&flat, &inverted}) {
        SDLGUI::Panel panel;
        SDLGUI::BoxLayout layout(3, 2);
        panel.setLayout(&layout);
        for (SDLGUI::Component* widget : widgets) {
            widget->setFont(odd);
            panel.add(widget);
        }
        panel.setBounds(0, 0, 300, 150);
        SDL_FillRect(screen, nullptr, colour(1, 2, 3));
        press(panel, 10, 10);
        key(panel, SDLK_DOWN);
        press(panel, 290, 10);
        move(panel, 290, 40);
        release(panel, 290, 40);
        panel.paint(screen, 0, 0);
        EXPECT_EQ(count({0, 150, 400, 150}, colour(1, 2, 3)), 400 * 150) << "nothing painted below the panel";
        EXPECT_EQ(look()->getVisibleRows(three.list.get()), 50 / 1 - 2 + 1) << "rows of 1 pixel";
        SDL_Rect size;
        EXPECT_EQ(button.getPreferredSize(&size)->h, 6);
    }
    Vector_delete(options);
}

TEST_F(GUITest, ALookWithoutTheDefaultFontSaysSoOnceAndHasNoFont) {
    // The three maps lack a usable default: one has another key only, one names a default file
    // that does not exist, and one is null. Construction happens before capture, so the single
    // expected line on standard output appears while getDefaultFont runs, once for two calls;
    // standard error is captured and ignored.
    MapArray* other = MapArray_new(2);
    MapArray_put(other, const_cast<char*>("sans:0"), const_cast<char*>(guitest::SANS));
    MapArray* broken = MapArray_new(2);
    MapArray_put(broken, const_cast<char*>("default:0"), const_cast<char*>("/no/such/font.ttf"));
    for (MapArray* map : {other, broken, static_cast<MapArray*>(nullptr)}) {
        SDLGUI::BasicLook lookWithout(map);
        std::string printed = fronttest::captureStdout([&] {
            fronttest::captureStderr([&] {
                EXPECT_EQ(lookWithout.getDefaultFont(), nullptr);
                EXPECT_EQ(lookWithout.getDefaultFont(), nullptr);
            });
        });
        EXPECT_EQ(printed, "Fatal problem! Default font not available\n");
    }
    MapArray_delete(other);
    MapArray_delete(broken);
}

// The toolkit's one look is made once per program, so this runs in a program of its own.
TEST(GUIWithoutDefaultFont, WidgetsAreDrawnWithoutText) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process; exit codes 2 to 5 name the failing step and only 0
    // passes. With an empty font map the button prefers 10 x 6, padding alone. The label's cell, x
    // 100 to 199 and y 0 to 49, must hold only the background grey.
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            if (SDL_Init(SDL_INIT_VIDEO) != 0) exit(2);
            SDL_Surface* screen = SDL_SetVideoMode(200, 100, 32, SDL_SWSURFACE);
            if (!screen) exit(3);
            SDLGUI::setFontMap(MapArray_new(2));
            SDLGUI::Panel panel;
            SDLGUI::BoxLayout layout(2, 2);
            panel.setLayout(&layout);
            SDLGUI::Button button("Start");
            SDLGUI::Label label("Module:", SDLGUI::Label::LEFT);
            SDLGUI::Checkbox box(true, "Music");
            SDLGUI::Textfield field("song");
            for (SDLGUI::Component* widget :
                 std::initializer_list<SDLGUI::Component*>{&button, &label, &box, &field})
                panel.add(widget);
            panel.setBounds(0, 0, 200, 100);
            SDL_Rect size;
            if (button.getPreferredSize(&size)->w != 10 || size.h != 6) exit(4);
            panel.paint(screen, 0, 0);
            // The label's half holds nothing but its background: no text was drawn.
            const Uint32 background = SDL_MapRGB(screen->format, 180, 180, 180);
            for (int y = 0; y < 50; y++)
                for (int x = 100; x < 200; x++)
                    if (reinterpret_cast<Uint32*>(static_cast<Uint8*>(screen->pixels) +
                                                  y * screen->pitch)[x] != background)
                        exit(5);
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
