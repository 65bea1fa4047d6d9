// Screen areas on the fake System: the pointer dispatcher and its capture, the edge
// zones, the scroll bar's thumb, the text bars and the clock. No article is shown here
// unless a test says so; the areas then draw no background and scroll nothing.
#include "Area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Article.h"
#include "File.h"
#include "Image.h"
#include "MagazineConfig.h"
#include "MagazineFixture.h"
#include "Markup.h"
#include "Palette.h"
#include "PictureWriter.h"
#include "StringHelpers.h"
#include "Theme.h"
#include "containr.h"

namespace {

// Builds a BMP image in memory whose pixels all have the value 0x336699; a 10 x 3 picture has 30
// pixels, and the product is computed in int32_t before the cast.
std::string bmp(int32_t width, int32_t height) {
    BmpSpec spec;
    spec.width = width;
    spec.height = height;
    spec.pixels.assign(static_cast<size_t>(width * height), 0x336699);
    return make_bmp(spec);
}

// Cursor and thumb pictures, and two font styles: "?default" and "head" (colour 0x123456).
const char* const CONFIG = "<fontstyle name=head face=serif color=123456>";

// The magazine's members are the config and the pictures; the thumb tests depend on the cap sizes:
// begin.bmp is 10 x 3, middle.bmp 10 x 1 and end.bmp 10 x 4.
Members magazine() {
    return {{"config.txt", CONFIG},   {"up.bmp", bmp(2, 2)},     {"down.bmp", bmp(2, 2)},
            {"left.bmp", bmp(2, 2)},  {"right.bmp", bmp(2, 2)},  {"hover.bmp", bmp(2, 2)},
            {"press.bmp", bmp(2, 2)}, {"begin.bmp", bmp(10, 3)}, {"middle.bmp", bmp(10, 1)},
            {"end.bmp", bmp(10, 4)}};
}

// A theme region made in code; it frees its text as a theme would.
struct region : AreaRect {
    // Fills the AreaRect fields directly. The font style is replaced only when one is given, and
    // the value it held before is deleted first.
    region(uint32_t left, uint32_t top, uint32_t w, uint32_t h, const char* style = nullptr) {
        x = left;
        y = top;
        width = w;
        height = h;
        if (style) {
            delete[] font_style;
            font_style = str_dup(style);
        }
    }
    // The tests pass region(...) values as temporaries, which are destroyed when the area's
    // constructor call ends, so they rely on each area keeping what it needs from them.
    ~region() { delete[] font_style; }
};

// The dispatcher's capture, the held button, the hover text and the current article are globals
// shared by every area, so SetUp and TearDown reset them to keep one test's state out of the next.
class AreaTest : public ::testing::Test {
protected:
    // fake is bound to a member of magazine_, which works only because magazine_ is declared, and
    // so constructed, before fake.
    MagazineFixture magazine_{magazine()};
    FakeSystem& fake = magazine_.fake;
    // Images handed out by picture(), released in TearDown; their order matters because
    // ThumbGeometry reads them back by index.
    std::vector<Image*> held;

    void SetUp() override {
        ASSERT_TRUE(magazine_.load());
        ASSERT_TRUE(fake.init_display(640, 480));
        // A capture or held button left over from another test would send this test's pointer
        // messages to a deleted area.
        captured_area = nullptr;
        button_held = false;
        // hover_text is a heap string, so it is deleted before it is cleared.
        delete[] hover_text;
        hover_text = nullptr;
        current_article = nullptr;
        // Loading and display setup also log calls; clearing the log keeps the counts below
        // limited to each test's own calls.
        fake.calls.clear();
    }
    void TearDown() override {
        for (Image* picture : held)
            Image::release(picture);
        delete[] hover_text;
        hover_text = nullptr;
        current_article = nullptr;
        // gtest streams the message only when the check fails, so front() is never read from an
        // empty list.
        EXPECT_TRUE(fake.protocol_errors.empty()) << fake.protocol_errors.front();
    }

    // Fetches a member's picture and keeps it for release. The pointer is recorded even when the
    // EXPECT fails, and the name is reported on that failure.
    Image* picture(const char* name) {
        Image* image = the_container.find_member(name)->get_image();
        EXPECT_NE(image, nullptr) << name;
        held.push_back(image);
        return image;
    }
    // The handle is printed as an integer, which is the form the fake's log uses for pictures.
    static std::string handle(const Image* image) {
        return std::to_string(reinterpret_cast<uintptr_t>(image->handle));
    }
    // The calls made by fn, the log cleared first.
    template <typename Fn>
    std::vector<std::string> calls(Fn fn) {
        // The log is cleared first, so the result holds only fn's calls; the returned vector is a
        // copy.
        fake.calls.clear();
        fn();
        return fake.calls;
    }
};

// Records what the dispatcher asks of it.
struct Probe : Area {
    std::vector<std::string>* log;
    const char* label;
    // The value mouse_over returns, that is, whether this probe takes the pointer.
    bool takes_pointer;
    // The value mouse_down returns, that is, whether this probe takes a press.
    bool takes_press;

    // The 9 x 9 rectangle plays no part, because the probe answers from its flags and not from its
    // bounds.
    Probe(std::vector<std::string>* out, const char* name, bool over, bool press)
        : Area(0, 0, 9, 9), log(out), label(name), takes_pointer(over), takes_press(press) {}
    bool mouse_over(int32_t x, int32_t y) override {
        log->push_back(std::string(label) + " over " + std::to_string(x) + "," + std::to_string(y));
        return takes_pointer;
    }
    void mouse_drag(int32_t x, int32_t y) override {
        log->push_back(std::string(label) + " drag " + std::to_string(x) + "," + std::to_string(y));
    }
    bool mouse_down() override {
        log->push_back(std::string(label) + " down");
        return takes_press;
    }
    void mouse_up() override { log->push_back(std::string(label) + " up"); }
};

// A chain of three probes: a ignores the pointer, b and c take it; b takes presses.
struct ProbeChain {
    std::vector<std::string> log;
    Area* head;
    Probe* b;
    ProbeChain(bool b_takes_press = true) {
        head = new Probe(&log, "a", false, false);
        b = new Probe(&log, "b", true, b_takes_press);
        Area::append(head, b);
        Area::append(head, new Probe(&log, "c", true, true));
        Area::append(head, nullptr); // changes nothing
    }
    // Deleting the head frees the whole chain; the tests below show that deleting an area also
    // deletes the areas after it.
    ~ProbeChain() { delete head; }
};

using Log = std::vector<std::string>;

// Every area is asked, even after b has taken the pointer, but the capture goes to the first area
// that took it (b) and not to the last (c).
TEST_F(AreaTest, AMoveAsksEveryAreaAndCapturesTheFirstThatTakesThePointer) {
    ProbeChain chain;
    EXPECT_TRUE(dispatch_mouse(chain.head, MSG_MOUSE_MOVE, 3, 4));
    EXPECT_EQ(chain.log, (Log{"a over 3,4", "b over 3,4", "c over 3,4"}));
    EXPECT_EQ(captured_area, chain.b);
}

// Without a taker the dispatcher returns false, frees the hover text and leaves nothing captured.
TEST_F(AreaTest, AMoveThatNoAreaTakesForgetsTheHoverText) {
    std::vector<std::string> log;
    Area* only = new Probe(&log, "a", false, false);
    hover_text = str_dup("a link");
    EXPECT_FALSE(dispatch_mouse(only, MSG_MOUSE_MOVE, 1, 1));
    EXPECT_EQ(hover_text, nullptr);
    EXPECT_EQ(captured_area, nullptr);
    delete only;
}

// The move captures b, and the log is then cleared, so only the press sequence is checked. The
// drag and the release go to b alone, with the drag's coordinates, and the release clears
// button_held.
TEST_F(AreaTest, APressTakenByTheCapturedAreaHoldsDragsAndTheReleaseForIt) {
    ProbeChain chain;
    dispatch_mouse(chain.head, MSG_MOUSE_MOVE, 1, 1);
    chain.log.clear();
    EXPECT_TRUE(dispatch_mouse(chain.head, MSG_MOUSE_DOWN, 1, 1));
    EXPECT_TRUE(button_held);
    EXPECT_TRUE(dispatch_mouse(chain.head, MSG_MOUSE_DRAG, 7, 8));
    EXPECT_TRUE(dispatch_mouse(chain.head, MSG_MOUSE_UP, 7, 8));
    EXPECT_FALSE(button_held);
    EXPECT_EQ(chain.log, (Log{"b down", "b drag 7,8", "b up"}));
}

// Because b refuses the press, no button is held. The drag then asks all three areas like a move,
// while the release and the wheel return false and reach no area.
TEST_F(AreaTest, WithoutAHeldButtonADragIsAMoveAndAReleaseReachesNobody) {
    ProbeChain chain(false); // b refuses presses
    dispatch_mouse(chain.head, MSG_MOUSE_MOVE, 1, 1);
    EXPECT_FALSE(dispatch_mouse(chain.head, MSG_MOUSE_DOWN, 1, 1));
    chain.log.clear();
    EXPECT_TRUE(dispatch_mouse(chain.head, MSG_MOUSE_DRAG, 5, 6));
    EXPECT_EQ(chain.log, (Log{"a over 5,6", "b over 5,6", "c over 5,6"}));
    chain.log.clear();
    EXPECT_FALSE(dispatch_mouse(chain.head, MSG_MOUSE_UP, 5, 6));
    EXPECT_FALSE(dispatch_mouse(chain.head, MSG_WHEEL, 5, 6));
    EXPECT_TRUE(chain.log.empty());
}

// The chain is deleted while b is captured and the button is down. Afterwards the capture and the
// held button are both cleared, so later messages with an empty chain return false instead of
// reaching a freed area.
TEST_F(AreaTest, DeletingTheCapturedAreaDropsTheCapture) {
    auto* chain = new ProbeChain;
    dispatch_mouse(chain->head, MSG_MOUSE_MOVE, 1, 1);
    dispatch_mouse(chain->head, MSG_MOUSE_DOWN, 1, 1);
    delete chain; // a theme switch replaces the chain while the button is down
    EXPECT_EQ(captured_area, nullptr);
    EXPECT_FALSE(button_held);
    EXPECT_FALSE(dispatch_mouse(nullptr, MSG_MOUSE_UP, 1, 1));
    EXPECT_FALSE(dispatch_mouse(nullptr, MSG_MOUSE_DOWN, 1, 1));
}

// 200000 areas linked through next; the delete must free them one after another rather than by
// nested destructor calls.
TEST_F(AreaTest, AVeryLongChainIsDeletedWithoutDeepRecursion) {
    Area* head = new Area(0, 0, 0, 0);
    Area* tail = head;
    for (int i = 0; i < 200000; i++) {
        tail->next = new Area(0, 0, 0, 0);
        tail = tail->next;
    }
    delete head; // would overflow the stack if each area deleted the next from its destructor
}

TEST_F(AreaTest, EdgeZonesShowTheirCursorAndCornersGoToTheSides) {
    // The edge zones are measured against these screen sizes, so they are set before any zone is
    // tested.
    the_parameters.width = 640;
    the_parameters.height = 480;
    Image* up = picture("up.bmp");
    Image* down = picture("down.bmp");
    Image* left = picture("left.bmp");
    Image* right = picture("right.bmp");
    // The zones are 5 pixels wide: x 0..4 is the left zone and 635..639 the right, and the top and
    // bottom zones match. Hover scrolling is off.
    AutoscrollArea edges(up, down, left, right, 5, false);
    const struct {
        const char* name;
        int32_t x, y;
        int32_t direction;
        Image* cursor;
    } rows[] = {
        {"left edge", 4, 200, AUTOSCROLL_BACK, left},
        {"right edge", 635, 200, AUTOSCROLL_FORWARD, right},
        {"top edge", 300, 4, AUTOSCROLL_TOP_BACK, up},
        {"bottom edge", 300, 475, AUTOSCROLL_BOTTOM_FORWARD, down},
        {"top left corner", 0, 0, AUTOSCROLL_BACK, left},
        {"top right corner", 639, 0, AUTOSCROLL_FORWARD, right},
        {"bottom left corner", 0, 479, AUTOSCROLL_BACK, left},
        {"bottom right corner", 639, 479, AUTOSCROLL_FORWARD, right},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fake.calls.clear();
        EXPECT_TRUE(edges.mouse_over(row.x, row.y));
        EXPECT_EQ(edges.direction, row.direction);
        // Each zone sets only its own cursor, with its hotspot at 0, 0. Corners lie in two zones,
        // and the rows show that the side zone wins: (0, 0) gives AUTOSCROLL_BACK and the left
        // cursor, not the up one.
        EXPECT_EQ(fake.calls_of({"set_cursor"}), (Log{"set_cursor " + handle(row.cursor) + " 0 0"}));
    }
    fake.calls.clear();
    // (5, 5) and (634, 474) lie one pixel inside every zone, so no zone takes them and no call is
    // made.
    EXPECT_FALSE(edges.mouse_over(5, 5)) << "just inside every zone";
    EXPECT_FALSE(edges.mouse_over(634, 474));
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(AreaTest, EdgePressesAreTakenOnlyWithoutHoverScrollingAndWithAnArticle) {
    the_parameters.width = 640;
    the_parameters.height = 480;
    // Null cursors: the zones still take the pointer, but set_cursor is never called, as the final
    // count confirms.
    AutoscrollArea pressing(nullptr, nullptr, nullptr, nullptr, 5, false);
    AutoscrollArea hovering(nullptr, nullptr, nullptr, nullptr, 5, true);
    EXPECT_TRUE(pressing.mouse_over(0, 100)) << "a missing cursor leaves the cursor alone";
    EXPECT_TRUE(hovering.mouse_over(0, 100));
    // Without a current article there is nothing to scroll, so the press is refused.
    EXPECT_FALSE(pressing.mouse_down()) << "no article to scroll";
    // Any member serves as the article's source here; only its presence as current_article
    // matters.
    Article article(the_container.find_member("config.txt"));
    current_article = &article;
    EXPECT_TRUE(pressing.mouse_down());
    // An area that scrolls on hover does not take presses.
    EXPECT_FALSE(hovering.mouse_down());
    EXPECT_EQ(fake.count("set_cursor"), 0);
}

// The thumb of a vertical bar at (600, 100), 10 wide, `track` high; what draw(false) does.
struct ThumbRow {
    const char* name;
    // The bar's height in pixels; the track starts at y 100.
    uint32_t track;
    // Passed to ScrollbarArea unchanged. The rows fit a thumb length of track * visible / (visible
    // + range) and a top of position * travel / range, where travel is the track minus the thumb.
    uint32_t visible, range;
    int32_t position;
    // Whether the begin, middle and end cap pictures are given; the others are passed as null.
    bool begin, middle, end;
    Log drawn;
};

// Worked row "half the document at its end": the thumb is 200 * 100 / 200 = 100 high, the travel
// is 100, and a position of 100 puts it at 100 + 100 = 200. In the 64-bit row, 2147483647 * 200
// does not fit in 32 bits; the quotient by 3000000000 is 143, which gives y 243.
TEST_F(AreaTest, ThumbGeometry) {
    std::string begin = handle(picture("begin.bmp")); // 10 x 3
    std::string middle = handle(picture("middle.bmp"));
    std::string end = handle(picture("end.bmp")); // 10 x 4
    const ThumbRow rows[] = {
        {"everything visible fills the track",
         200,
         400,
         0,
         0,
         false,
         false,
         false,
         {"fill_rect 600 100 10 200 0x00abcd"}},
        {"half the document at its start",
         200,
         100,
         100,
         0,
         false,
         false,
         false,
         {"fill_rect 600 100 10 100 0x00abcd"}},
        {"half the document at its end",
         200,
         100,
         100,
         100,
         false,
         false,
         false,
         {"fill_rect 600 200 10 100 0x00abcd"}},
        {"a position past the range stays at the end",
         200,
         100,
         100,
         5000,
         false,
         false,
         false,
         {"fill_rect 600 200 10 100 0x00abcd"}},
        {"a negative position stays at the start",
         200,
         100,
         100,
         -50,
         false,
         false,
         false,
         {"fill_rect 600 100 10 100 0x00abcd"}},
        {"tall articles use 64-bit products",
         200,
         400,
         3000000000u,
         2147483647,
         false,
         false,
         false,
         {"fill_rect 600 243 10 0 0x00abcd"}},
        {"caps without a middle are the whole thumb",
         200,
         100,
         100,
         100,
         true,
         false,
         true,
         {"blt " + begin + " 600 293 0 0 10 3", "blt " + end + " 600 296 0 0 10 4"}},
        {"with a middle the thumb is its share",
         200,
         100,
         100,
         0,
         true,
         true,
         true,
         {"blt " + begin + " 600 100 0 0 10 3", "strech " + middle + " 600 103 10 93",
          "blt " + end + " 600 196 0 0 10 4"}},
        {"with a middle never shorter than the caps",
         200,
         1,
         10000,
         0,
         true,
         true,
         true,
         {"blt " + begin + " 600 100 0 0 10 3", "blt " + end + " 600 103 0 0 10 4"}},
        {"caps longer than the track are cut to it",
         5,
         100,
         100,
         0,
         true,
         false,
         true,
         {"blt " + begin + " 600 100 0 0 10 3", "blt " + end + " 600 103 0 0 10 4"}},
    };
    for (const ThumbRow& row : rows) {
        SCOPED_TRACE(row.name);
        // held[0], held[1] and held[2] are begin, middle and end, because picture() was called in
        // that order. Caps without a middle make a 7-pixel thumb with a travel of 193, so the end
        // row draws it at 293 and 296.
        ScrollbarArea bar(region(600, 100, 10, row.track), nullptr, nullptr, row.begin ? held[0] : nullptr,
                          row.middle ? held[1] : nullptr, row.end ? held[2] : nullptr, 0x00ABCD, row.visible,
                          row.range, row.position, false);
        // draw(false) does not bracket itself, so the test opens and closes the display around it.
        fake.begin_display();
        EXPECT_EQ(calls([&] { bar.draw(false); }), row.drawn);
        fake.end_display();
    }
}

TEST_F(AreaTest, AHorizontalThumbRunsAlongTheBar) {
    // Track 300, visible 100, range 200: the thumb is 300 * 100 / 300 = 100 wide, the travel is
    // 200, and position 200 places it at x 100 + 200 = 300.
    ScrollbarArea bar(region(100, 400, 300, 8), nullptr, nullptr, nullptr, nullptr, nullptr, 0x00ABCD, 100,
                      200, 200, true);
    fake.begin_display();
    EXPECT_EQ(calls([&] { bar.draw(false); }), (Log{"fill_rect 300 400 100 8 0x00abcd"}));
    fake.end_display();
}

TEST_F(AreaTest, ThumbColoursResolveThroughThePalette) {
    // the_palette is global, so it is saved and restored to keep the entry change out of other
    // tests.
    Palette saved = the_palette;
    the_palette.entries[7] = 0x070707;
    const struct {
        const char* name;
        uint32_t colour;
        Log drawn;
    } rows[] = {
        {"entry 7", COLOUR_PALETTE | 7, {"fill_rect 0 0 4 10 0x070707"}},
        {"entry 300 is beyond the palette: nothing", COLOUR_PALETTE | 300, {}},
        {"none", COLOUR_NONE, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // With a range of 0 the thumb fills the whole 4 x 10 track, so only the colour decides
        // what is drawn.
        ScrollbarArea bar(region(0, 0, 4, 10), nullptr, nullptr, nullptr, nullptr, nullptr, row.colour, 10, 0,
                          0, false);
        fake.begin_display();
        EXPECT_EQ(calls([&] { bar.draw(false); }), row.drawn);
        fake.end_display();
    }
    the_palette = saved;
}

TEST_F(AreaTest, SetPositionRedrawsTheThumbOnlyWhenItMoves) {
    // Track 100, visible 100, range 100: the thumb is 50 high with a travel of 50. Position 60
    // gives 60 * 50 / 100 = 30, so the thumb moves; position 61 gives 30.5, which truncates to 30,
    // so it does not.
    ScrollbarArea bar(region(0, 0, 4, 100), nullptr, nullptr, nullptr, nullptr, nullptr, 0x111111, 100, 100,
                      0, false);
    EXPECT_TRUE(calls([&] { bar.set_position(1); }).empty()) << "half a pixel: the thumb stays";
    EXPECT_EQ(calls([&] { bar.set_position(60); }),
              (Log{"begin_display", "fill_rect 0 30 4 50 0x111111", "end_display"}));
    EXPECT_TRUE(calls([&] { bar.set_position(61); }).empty());
}

TEST_F(AreaTest, ThumbPressesPageOnTheTrackAndGrabTheThumb) {
    Image* hover = picture("hover.bmp");
    Image* press = picture("press.bmp");
    // Track 0..99, thumb 30..79.
    ScrollbarArea bar(region(0, 0, 4, 100), hover, press, nullptr, nullptr, nullptr, 0x111111, 100, 100, 60,
                      false);
    // x 5 is past the 4-pixel-wide bar, so the bar does not take the pointer.
    EXPECT_FALSE(bar.mouse_over(5, 50)) << "beside the bar";
    EXPECT_EQ(calls([&] { EXPECT_TRUE(bar.mouse_over(2, 10)); }),
              (Log{"set_cursor " + handle(hover) + " 0 0"}));
    EXPECT_EQ(calls([&] { EXPECT_TRUE(bar.mouse_down()); }), (Log{"set_cursor " + handle(press) + " 0 0"}));
    // y 10 lies above the thumb's rows 30..79, so the press pages; it returned true even though no
    // article is current.
    EXPECT_FALSE(bar.dragging) << "a press before the thumb pages";
    bar.mouse_over(2, 80);
    bar.mouse_down();
    EXPECT_FALSE(bar.dragging) << "a press after the thumb pages";
    bar.mouse_up();
    bar.mouse_over(2, 35);
    bar.mouse_down();
    EXPECT_TRUE(bar.dragging);
    // The grab offset is the press point less the thumb top: 35 - 30 = 5.
    EXPECT_EQ(bar.grab_offset, 5);
    bar.mouse_up();
    EXPECT_FALSE(bar.dragging);
}

TEST_F(AreaTest, AThumbThatFillsItsTrackCannotBeDragged) {
    // A range of 0 makes the thumb fill the track and leaves a travel of 0. A press on it still
    // starts a drag, but the drag draws nothing and the thumb stays at 0.
    ScrollbarArea bar(region(0, 0, 4, 100), nullptr, nullptr, nullptr, nullptr, nullptr, 0x111111, 100, 0, 0,
                      false);
    Article article(the_container.find_member("config.txt"));
    current_article = &article;
    bar.mouse_over(2, 50);
    bar.mouse_down();
    ASSERT_TRUE(bar.dragging);
    EXPECT_TRUE(calls([&] { bar.mouse_drag(2, 90); }).empty());
    EXPECT_EQ(bar.thumb_position, 0);
}

TEST_F(AreaTest, TitleBarTexts) {
    // The bar spans x 100..299 at y 10; the fake's characters are 8 pixels wide.
    const struct {
        const char* name;
        const char* left;
        const char* right;
        int32_t width;
        Log drawn;
    } rows[] = {
        {"both texts at the two ends",
         "Title",
         "Author",
         200,
         {"set_region 100 10 200 16", "out_text Title 100 10 0x123456 FONT", "get_text_width Author FONT",
          "out_text Author 251 10 0x123456 FONT", "set_region 0 0 0 0"}},
        {"only a left text is centred",
         "Title",
         "",
         200,
         {"get_text_width Title FONT", "set_region 100 10 200 16", "out_text Title 179 10 0x123456 FONT",
          "set_region 0 0 0 0"}},
        {"only a right text is centred",
         nullptr,
         "Author",
         200,
         {"get_text_width Author FONT", "set_region 100 10 200 16", "out_text Author 175 10 0x123456 FONT",
          "set_region 0 0 0 0"}},
        {"a text wider than the bar starts left of it and is clipped",
         "A title far too long for its bar",
         nullptr,
         20,
         {"get_text_width A title far too long for its bar FONT", "set_region 100 10 20 16",
          "out_text A title far too long for its bar -18 10 0x123456 FONT", "set_region 0 0 0 0"}},
        {"no text draws nothing", "", nullptr, 200, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fake.calls.clear();
        // A fresh bar for each row, so its only call so far is creating the "head" style's font:
        // serif, 14. Colour 0x123456 also comes from that style.
        TitlebarArea bar(region(100, 10, static_cast<uint32_t>(row.width), 16, "head"), row.left, row.right);
        ASSERT_EQ(fake.calls.size(), 1u);
        EXPECT_EQ(fake.calls[0], "create_font serif 14 0 0");
        // The font handle becomes known only after construction, so the expected lines hold the
        // placeholder FONT, which is replaced here; each line holds it at most once.
        const std::string font = std::to_string(reinterpret_cast<uintptr_t>(bar.font));
        Log expected;
        for (std::string line : row.drawn) {
            size_t at = line.find("FONT");
            if (at != std::string::npos) line.replace(at, 4, font);
            expected.push_back(line);
        }
        fake.begin_display();
        // When both texts are given, only the right one is measured, to align it to the bar's
        // right end; the left one starts at the bar's left edge. A text alone is measured and
        // centred. Every drawing is clipped to the bar, and the clip is reset to 0 0 0 0
        // afterwards. An empty or null pair makes no call at all.
        EXPECT_EQ(calls([&] { bar.draw(false); }), expected);
        fake.end_display();
    }
}

TEST_F(AreaTest, TextBarsFallBackToTheDefaultStyleAndResolvePaletteColours) {
    Palette saved = the_palette;
    the_palette.entries[3] = 0x030303;
    // An unknown style falls back to the default one, whose font is created as arial 14.
    TitlebarArea plain(region(0, 0, 100, 16, "nosuchstyle"), "x", nullptr);
    EXPECT_EQ(fake.calls_of({"create_font"}), (Log{"create_font arial 14 0 0"}));
    plain.colour = COLOUR_PALETTE | 3;
    fake.begin_display();
    // The third call is out_text, after get_text_width and set_region. Only its first 24
    // characters are compared, because the font handle follows them.
    EXPECT_EQ(calls([&] { plain.draw(false); })[2].substr(0, 24), "out_text x 45 0 0x030303");
    plain.colour = COLOUR_PALETTE | 999;
    // An unresolved palette entry stops the drawing before any call, the measurement included.
    EXPECT_EQ(calls([&] { plain.draw(false); }), Log{}) << "an entry beyond the palette draws no text";
    fake.end_display();
    the_palette = saved;
}

TEST_F(AreaTest, DrawingAloneBracketsItselfAndSkipsAllWhenTheDisplayIsRefused) {
    TitlebarArea bar(region(0, 0, 100, 16), "x", nullptr);
    // draw(true) opens and closes the display itself.
    Log drawn = calls([&] { bar.draw(true); });
    ASSERT_GE(drawn.size(), 2u);
    EXPECT_EQ(drawn.front(), "begin_display");
    EXPECT_EQ(drawn.back(), "end_display");
    fake.fail_begin_display = true;
    // When begin_display fails, nothing is drawn and end_display is not called.
    EXPECT_EQ(calls([&] { bar.draw(true); }), (Log{"begin_display"}));
}

TEST_F(AreaTest, StatusTextRedrawsOnlyWhenItChanges) {
    StatusbarArea status(region(0, 460, 640, 20));
    // The status bar creates its font once, at construction.
    EXPECT_EQ(fake.count("create_font"), 1);
    EXPECT_EQ(calls([&] { status.set_text("Article saved"); }).front(), "begin_display");
    EXPECT_TRUE(calls([&] { status.set_text("Article saved"); }).empty());
    hover_text = str_dup("a link");
    // An empty text still redraws, with begin_display and end_display only, because the old text
    // differed.
    EXPECT_EQ(calls([&] { status.set_text(""); }), (Log{"begin_display", "end_display"}));
    ASSERT_NE(hover_text, nullptr);
    EXPECT_STREQ(hover_text, "") << "an emptied status line forgets the hover text";
    // The text is already empty, so null makes no call, yet it frees the hover text and leaves it
    // null.
    EXPECT_TRUE(calls([&] { status.set_text(nullptr); }).empty()) << "null and empty count as equal";
    EXPECT_EQ(hover_text, nullptr);
    // The pointer hand-off gives the status bar the hover text itself.
    hover_text = str_dup("");
    // The bar is handed the global hover text itself; afterwards that string must still read "",
    // so it must not be freed before it is compared or copied.
    status.set_text(hover_text);
    EXPECT_STREQ(hover_text, "");
    // The test still owns hover_text, so it frees it before replacing it.
    delete[] hover_text;
    hover_text = str_dup("Next page");
    status.set_text(hover_text);
    EXPECT_STREQ(status.left_text, "Next page");
}

TEST_F(AreaTest, TheClockShowsHoursAndMinutesUnwrapped) {
    const struct {
        uint32_t ticks;
        const char* shown;
    } rows[] = {
        {0, " 0:00"},       {59999, " 0:00"},    {60000, " 0:01"},      {3599999, " 0:59"},
        {3600000, " 1:00"}, {36000000, "10:00"}, {360000000, "100:00"}, {4294967295u, "1193:02"},
    };
    // The clock takes its text from the fake's millisecond count at construction: the hours are
    // padded to two places with a space, the minutes take two digits and round down, and the hours
    // never wrap. For 4294967295 ms that is 1193 hours and 167295 ms, that is, 2 minutes.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        fake.now = row.ticks;
        ClockArea clock(region(0, 0, 640, 16));
        EXPECT_STREQ(clock.left_text, row.shown);
    }
}

TEST_F(AreaTest, TheClockRedrawsOnEveryTick) {
    // 60000 ms reads " 0:01".
    fake.now = 60000;
    ClockArea clock(region(0, 0, 80, 16));
    for (int i = 0; i < 2; i++) {
        // Unlike the status bar, the clock redraws on each tick even when its text is unchanged:
        // exactly one display bracket per tick, and it contains " 0:01". calls_of reads the log
        // that calls() left holding that tick's calls.
        Log drawn = calls([&] { clock.tick(); });
        EXPECT_EQ(fake.calls_of({"begin_display"}).size(), 1u);
        EXPECT_NE(std::find_if(drawn.begin(), drawn.end(),
                               [](const std::string& c) { return c.rfind("out_text  0:01 ", 0) == 0; }),
                  drawn.end());
    }
}

} // namespace
