// The picture side of SDLSystem, read back from the screen under SDL's dummy video driver:
// nothing shows until flip, so every check draws, flips and looks at the screen.
#include "SystemFixture.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdint>
#include <set>
#include <utility>

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// Every display in this file is opened at this size, and marked() scans exactly this area, so no
// check can see pixels beyond 64 x 48.
const int WIDTH = 64;
const int HEIGHT = 48;

using Point = std::pair<int, int>;

// The colour of a screen pixel as 0xRRGGBB.
Uint32 screenAt(int x, int y) {
    // Each row begins pitch bytes after the previous one, and pitch may exceed width times 4, so
    // the row start comes from pitch and only then is x indexed as a 32-bit pixel. This depends on
    // the 32 bits per pixel that the first test checks.
    SDL_Surface* screen = SDL_GetVideoSurface();
    const Uint32 pixel =
        reinterpret_cast<Uint32*>(static_cast<Uint8*>(screen->pixels) + y * screen->pitch)[x];
    Uint8 r, g, b;
    // SDL_GetRGB decodes through the screen's own format, so the answer does not depend on channel
    // order: a red pixel always comes back as 0xFF0000.
    SDL_GetRGB(pixel, screen->format, &r, &g, &b);
    return (Uint32(r) << 16) | (Uint32(g) << 8) | b;
}

// Every screen pixel that is not `background`.
std::set<Point> marked(Uint32 background = 0) {
    // Answering a set lets a failing EXPECT_EQ print exactly which pixels differ. The default
    // background of 0 is black, the colour the screen starts as.
    std::set<Point> points;
    for (int y = 0; y < HEIGHT; y++)
        for (int x = 0; x < WIDTH; x++)
            if (screenAt(x, y) != background) points.insert({x, y});
    return points;
}

// Gives count points running down from (x, first). For example, column(12, 10, 5) is (12,10)
// through (12,14). A count of 0 or less gives the empty set.
std::set<Point> column(int x, int first, int count) {
    std::set<Point> points;
    for (int y = first; y < first + count; y++)
        points.insert({x, y});
    return points;
}

// The x start comes first, then the row. For example, row(25, 12, 5) is (25,12) through (29,12). A
// count of 0 or less gives no points.
std::set<Point> row(int first, int y, int count) {
    std::set<Point> points;
    for (int x = first; x < first + count; x++)
        points.insert({x, y});
    return points;
}

// Gives width x height points whose top left is (x, y). A width or height of 0 or less gives the
// empty set, which the "negative width" rows rely on.
std::set<Point> block(int x, int y, int width, int height) {
    std::set<Point> points;
    for (int j = y; j < y + height; j++)
        for (int i = x; i < x + width; i++)
            points.insert({i, j});
    return points;
}

// Picture data as the core hands it over: 4 bytes a pixel, B, G, R and a byte that means
// nothing (filled with junk here, which must not matter).
std::vector<Uint8> pictureBytes(const std::vector<Uint32>& colours) {
    // Each 0xRRGGBB splits into its blue, green and red bytes, followed by the fixed 0x5A. For
    // example, 0x112233 becomes 33 22 11 5A. Any picture that shows 0x5A's influence fails its
    // colour checks.
    std::vector<Uint8> bytes;
    for (Uint32 colour : colours) {
        bytes.push_back(colour & 0xFF);
        bytes.push_back((colour >> 8) & 0xFF);
        bytes.push_back((colour >> 16) & 0xFF);
        bytes.push_back(0x5A);
    }
    return bytes;
}

ImageHandle makePicture(SDLSystem* system, int width, int height, const std::vector<Uint32>& colours,
                        const std::vector<Uint8>* mask = nullptr) {
    // bytes is local, so the pixel pointer handed over is only valid during this create_image
    // call. With no mask, a null pointer is passed.
    const std::vector<Uint8> bytes = pictureBytes(colours);
    return system->create_image(width, height, bytes.data(), mask ? mask->data() : nullptr);
}

// A page: the whole back buffer in one colour, shown.
void showPage(SDLSystem* system, Uint32 colour) {
    // ASSERT_TRUE in a void helper only returns from the helper, so a failed begin_display here
    // does not stop the calling test. The copy flip with no clear flags is what puts the colour on
    // the screen.
    ASSERT_TRUE(system->begin_display());
    system->fill_rect(0, 0, WIDTH, HEIGHT, colour);
    system->end_display();
    system->flip(FLIP_COPY, 0, 0);
}

// open() uses EXPECT_TRUE because googletest's ASSERT macros can only be used in functions that
// return void.
class DisplayTest : public SystemFixture {
protected:
    SDLSystem* open() {
        SDLSystem* system = makeSystem();
        EXPECT_TRUE(system->init_display(WIDTH, HEIGHT));
        return system;
    }
};

} // namespace

TEST_F(DisplayTest, InitDisplayOpensTheWindowAndNothingShowsBeforeFlip) {
    // init_display is not called yet. begin_display must answer false, and the drawing, flip and
    // cursor calls after it must simply do nothing.
    SDLSystem* system = makeSystem();
    // Before the display exists nothing can be drawn, and nothing breaks.
    EXPECT_FALSE(system->begin_display());
    system->fill_rect(0, 0, 10, 10, 0xFFFFFF);
    system->flip(FLIP_COPY, 0, 0);
    system->move_cursor(1, 1);
    int delay = -1;
    int interval = -1;
    // A delay of 0 means key repeat is off. SDL_EnableUNICODE(-1) only queries the setting without
    // changing it.
    SDL_GetKeyRepeat(&delay, &interval);
    EXPECT_EQ(delay, 0) << "no key repeat before the display opens";
    EXPECT_EQ(SDL_EnableUNICODE(-1), 0);

    // Opening the display must give a 64 x 48, 32-bit screen with the caption set, SDL's own
    // cursor hidden, key repeat at 500 ms delay and 30 ms interval, and Unicode translation on.
    ASSERT_TRUE(system->init_display(WIDTH, HEIGHT));
    SDL_Surface* screen = SDL_GetVideoSurface();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->w, WIDTH);
    EXPECT_EQ(screen->h, HEIGHT);
    EXPECT_EQ(screen->format->BitsPerPixel, 32);
    char* title = nullptr;
    char* icon = nullptr;
    // SDL fills both pointers with strings that SDL itself owns. Nothing is freed here.
    SDL_WM_GetCaption(&title, &icon);
    EXPECT_STREQ(title, "Lumivane 2");
    EXPECT_STREQ(icon, "Lumivane 2");
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "the program draws its own cursor";
    SDL_GetKeyRepeat(&delay, &interval);
    EXPECT_EQ(delay, 500);
    EXPECT_EQ(interval, 30);
    EXPECT_EQ(SDL_EnableUNICODE(-1), 1) << "Unicode key translation is on with key repeat";

    // Only the window title is checked after the change. The icon caption is not read again.
    system->set_window_title("Issue 7");
    SDL_WM_GetCaption(&title, &icon);
    EXPECT_STREQ(title, "Issue 7");

    ASSERT_TRUE(system->begin_display());
    system->fill_rect(0, 0, WIDTH, HEIGHT, 0x336699);
    system->end_display();
    // The screen is still all black after drawing, which shows the fill went to the back buffer.
    // The flip then makes every pixel 0x336699.
    EXPECT_EQ(marked(), std::set<Point>()) << "drawing goes to the back buffer";
    system->flip(FLIP_COPY, 0, 0);
    EXPECT_EQ(marked(0x336699), std::set<Point>());
}

TEST_F(DisplayTest, TraceLines) {
    // With verbose set, each display call prints a trace line to standard output, and the expected
    // text pins both the order and the format. begin_display traces a region reset to 0, 0, 0, 0
    // before the explicit set_region. v_line is traced after clipping: rows 0..9 inside region
    // rows 2..21 leave a start of 2 and a length of 8. h_line is traced with its raw arguments.
    ConfigValues values;
    values.verbose = true;
    writeConfig(values);
    SDLSystem* system = makeSystem();
    // Capture starts before init_display, so init's own lines are caught, including the title it
    // sets. set_cursor, move_cursor and print add nothing to the expected text.
    CaptureStdout();
    ASSERT_TRUE(system->init_display(WIDTH, HEIGHT));
    ImageHandle picture = makePicture(system, 2, 1, {0x112233, 0x445566});
    system->begin_display();
    system->set_region(1, 2, 30, 20);
    system->fill_rect(1, 2, 3, 4, 0xABCDEF);
    system->v_line(5, 0, 10, 0xFFFFFF);  // clipped: starts at row 2, 8 rows
    system->v_line(50, 0, 10, 0xFFFFFF); // outside the region: no line
    system->h_line(-1, 3, 10, 0xFFFFFF); // traced before clipping, draws nothing
    system->blt(picture, 1, 2, 0, 0, 2, 1);
    system->strech(picture, 1, 2, 4, 2);
    system->end_display();
    system->flip(FLIP_FADE, FLIP_CLEAR_BUFFER, 0);
    system->clear_display();
    system->show_cursor(true);
    system->set_cursor(picture, 0, 0);
    system->move_cursor(3, 3);
    system->print("title");
    system->unload_image(picture);
    EXPECT_EQ(GetCapturedStdout(), "init_display, width: 64 height: 48\n"
                                   "set_window_title, Lumivane 2\n"
                                   "create_image, width: 2, height: 1\n"
                                   "begin_display - must lock: 0\n"
                                   "set_region, x: 0, y:0, width: 0, height:0\n"
                                   "set_region, x: 1, y:2, width: 30, height:20\n"
                                   "fill_rect - x: 1, y: 2, width: 3, height: 4, colour: abcdef\n"
                                   "v_line, x: 5 y: 2, length: 8\n"
                                   "h_line, x: -1 y: 3, length: 10\n"
                                   "blt, x: 1, y: 2, i_x:0, i_y:0, i_width: 2, i_height: 1\n"
                                   "strech - x:1, y:2, width: 4, height: 2\n"
                                   "end_display\n"
                                   "flip, effect: 1, clear_flags: 2, duration: 0\n"
                                   "clear_display\n"
                                   "show_cursor\n"
                                   "unload_image\n");
}

TEST_F(DisplayTest, LinesAreClippedToTheRegion) {
    struct Region {
        int x, y, width, height;
    };
    struct Row {
        const char* name;
        Region region;
        bool vertical;
        int x, y, length;
        std::set<Point> expected;
    };
    // A region of 0, 0, 0, 0 means no region, so only the screen edges clip.
    const Region none = {0, 0, 0, 0};
    const Region box = {10, 10, 20, 15}; // columns 10..29, rows 10..24
    // Worked examples against box: a v_line at rows 5..14 keeps rows 10..14, and a v_line at rows
    // 20..49 keeps 20..24. An h_line at columns 0..11 keeps 10..11. Without a region, a line
    // starting at row or column -1 draws nothing at all, while rows 40..139 are cut to the
    // screen's 40..47.
    const Row rows[] = {
        {"v_line", none, true, 5, 2, 4, column(5, 2, 4)},
        {"v_line of length 0 at row 0", none, true, 5, 0, 0, {}},
        {"v_line of negative length", none, true, 5, 20, -3, {}},
        {"v_line starting above the region", box, true, 12, 5, 10, column(12, 10, 5)},
        {"v_line running past the region", box, true, 12, 20, 30, column(12, 20, 5)},
        {"v_line over the whole region", box, true, 29, 0, 100, column(29, 10, 15)},
        {"v_line left of the region", box, true, 9, 12, 5, {}},
        {"v_line right of the region", box, true, 30, 12, 5, {}},
        {"v_line below the region", box, true, 12, 25, 5, {}},
        {"v_line starting above the screen", none, true, 5, -1, 10, {}},
        {"v_line past the bottom of the screen", none, true, 5, 40, 100, column(5, 40, 8)},
        {"h_line", none, false, 3, 7, 5, row(3, 7, 5)},
        {"h_line starting at x = -1", none, false, -1, 7, 5, {}},
        {"h_line running past the region", box, false, 25, 12, 10, row(25, 12, 5)},
        {"h_line starting left of the region", box, false, 0, 24, 12, row(10, 24, 2)},
        {"h_line above the region", box, false, 12, 9, 5, {}},
        {"h_line of negative length", none, false, 30, 7, -10, {}},
        // A region wholly off the buffer clips everything away, whatever the line.
        {"v_line in a region off the screen", {100, 100, 10, 10}, true, 5, 2, 4, {}},
        {"h_line in a region off the screen", {-50, 2, 10, 10}, false, 3, 7, 5, {}},
    };
    // One system serves every row. begin_display drops the previous row's region, so the black
    // fill covers the whole screen before this row's region is set, and no row's pixels survive
    // into the next one.
    SDLSystem* system = open();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(system->begin_display());
        system->fill_rect(0, 0, WIDTH, HEIGHT, 0);
        system->set_region(r.region.x, r.region.y, r.region.width, r.region.height);
        if (r.vertical)
            system->v_line(r.x, r.y, r.length, 0x00FF00);
        else
            system->h_line(r.x, r.y, r.length, 0x00FF00);
        system->end_display();
        system->flip(FLIP_COPY, 0, 0);
        // marked() checks the shape, and the loop then checks that each expected pixel is exactly
        // green, not just non-black.
        EXPECT_EQ(marked(), r.expected);
        for (const Point& p : r.expected)
            EXPECT_EQ(screenAt(p.first, p.second), 0x00FF00u);
    }
}

TEST_F(DisplayTest, RegionsFillsAndFarOffCoordinates) {
    struct Row {
        const char* name;
        int x, y, width, height;
        std::set<Point> expected;
    };
    // Clipping to the screen: the corner fill from -10..2 by -10..1 keeps columns 0..2 and rows
    // 0..1, and the one from 60, 45 keeps 4 x 3. Truncated to 16 bits, 65536 + 3 would be 3. The
    // fill from -65536 with width 65538 ends at column 2, so only columns 0..1 of row 0 are
    // filled.
    const Row rows[] = {
        {"inside", 2, 3, 4, 2, block(2, 3, 4, 2)},
        {"over the top left corner", -10, -10, 13, 12, block(0, 0, 3, 2)},
        {"over the bottom right corner", 60, 45, 100, 100, block(60, 45, 4, 3)},
        {"negative width", 5, 5, -3, 4, {}},
        // 16-bit SDL rectangles would wrap these round onto the screen.
        {"x beyond 16 bits", 65536 + 3, 0, 5, 5, {}},
        {"y beyond 16 bits", 0, 65536 + 3, 5, 5, {}},
        {"wider than 16 bits", -65536, 0, 65536 + 2, 1, block(0, 0, 2, 1)},
    };
    SDLSystem* system = open();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(system->begin_display());
        system->fill_rect(0, 0, WIDTH, HEIGHT, 0);
        system->fill_rect(r.x, r.y, r.width, r.height, 0xFFFF00);
        system->end_display();
        system->flip(FLIP_COPY, 0, 0);
        EXPECT_EQ(marked(), r.expected);
    }

    // A region limits fills; begin_display and set_region (0, 0, 0, 0) lift it.
    ASSERT_TRUE(system->begin_display());
    system->fill_rect(0, 0, WIDTH, HEIGHT, 0);
    // The region is set after the black fill, so only the full-screen fill that follows is limited
    // to the 3 x 2 box at (4, 4).
    system->set_region(4, 4, 3, 2);
    system->fill_rect(0, 0, WIDTH, HEIGHT, 0x7FFFFFFF); // the marker colour: its low 24 bits
    system->end_display();
    system->flip(FLIP_COPY, 0, 0);
    EXPECT_EQ(marked(), block(4, 4, 3, 2));
    // The top byte of 0x7FFFFFFF is dropped, so the box shows as white.
    EXPECT_EQ(screenAt(4, 4), 0xFFFFFFu);
    ASSERT_TRUE(system->begin_display());
    system->fill_rect(0, 0, WIDTH, HEIGHT, 0x0000FF);
    system->set_region(4, 4, 3, 2);
    // A region of 0, 0, 0, 0 lifts the box set just before, so the red fill must leave no blue
    // pixel anywhere.
    system->set_region(0, 0, 0, 0);
    system->fill_rect(0, 0, WIDTH, HEIGHT, 0xFF0000);
    system->end_display();
    system->flip(FLIP_COPY, 0, 0);
    EXPECT_EQ(marked(0xFF0000), std::set<Point>());
}

TEST_F(DisplayTest, BltCopiesPartOfAPictureClipped) {
    SDLSystem* system = open();
    // 3 x 2: top row red green blue, bottom row white grey black.
    ImageHandle picture =
        makePicture(system, 3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080, 0x010101});
    ASSERT_NE(picture, nullptr);
    struct Row {
        const char* name;
        int x, y, sx, sy, sw, sh;
        std::set<Point> expected;
    };
    // A source starting at column -1 loses that column, and the destination moves right by the
    // same amount, giving 2 pixels at (6, 6). Drawn at x -2, only the picture's third column
    // reaches screen column 0. A source of 65536 would wrap to 0 if truncated to 16 bits.
    const Row rows[] = {
        {"the whole picture", 5, 6, 0, 0, 3, 2, block(5, 6, 3, 2)},
        {"its bottom right part", 5, 6, 1, 1, 2, 1, block(5, 6, 2, 1)},
        {"a source larger than the picture", 5, 6, 0, 0, 50, 50, block(5, 6, 3, 2)},
        {"a source starting left of the picture", 5, 6, -1, 0, 3, 1, block(6, 6, 2, 1)},
        {"partly off the left of the screen", -2, 0, 0, 0, 3, 2, block(0, 0, 1, 2)},
        {"x beyond 16 bits", 65536 + 5, 6, 0, 0, 3, 2, {}},
        {"a source beyond 16 bits", 5, 6, 65536, 0, 3, 2, {}},
        {"a negative source width", 5, 6, 0, 0, -3, 2, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(system->begin_display());
        // Magenta is a colour no picture pixel has, so every pixel the blt writes shows up in
        // marked(0xFF00FF).
        system->fill_rect(0, 0, WIDTH, HEIGHT, 0xFF00FF);
        system->blt(picture, r.x, r.y, r.sx, r.sy, r.sw, r.sh);
        system->end_display();
        system->flip(FLIP_COPY, 0, 0);
        EXPECT_EQ(marked(0xFF00FF), r.expected);
    }
    // The bottom right part: grey then the almost-black pixel.
    ASSERT_TRUE(system->begin_display());
    // There is no fill this time, so the back buffer still holds the last row's plain magenta. The
    // second blt puts picture column 1, the green one, at (20, 20), which is the only pixel the 1
    // x 1 region lets through.
    system->blt(picture, 5, 6, 1, 1, 2, 1);
    system->set_region(20, 20, 1, 1);
    system->blt(picture, 19, 20, 0, 0, 3, 2); // only the green pixel lies in the region
    system->end_display();
    system->flip(FLIP_COPY, 0, 0);
    EXPECT_EQ(screenAt(5, 6), 0x808080u);
    EXPECT_EQ(screenAt(6, 6), 0x010101u);
    EXPECT_EQ(screenAt(20, 20), 0x00FF00u);
    EXPECT_EQ(screenAt(19, 20), 0xFF00FFu);
    EXPECT_EQ(screenAt(21, 20), 0xFF00FFu);
    system->unload_image(picture);
}

TEST_F(DisplayTest, MasksMakePixelsTransparent) {
    struct Row {
        const char* name;
        int width;
        std::vector<Uint8> mask; // two rows
        std::set<Point> transparent;
    };
    // A set bit is transparent, and the first pixel of a row is the top bit of its first byte.
    // Width 9: 0x80 in bytes 0 and 1 gives x 0 and 8, and 0x01 in byte 0 of row two gives x 7.
    // Width 33: 0x40 gives x 1, byte 4's 0x80 gives x 32, and byte 3's 0x01 gives 3*8+7 = 31.
    const Row rows[] = {
        // Width 9: 2 bytes of bits, rows padded to 4 bytes.
        {"width 9", 9, {0x80, 0x80, 0, 0, /**/ 0x01, 0x00, 0, 0}, {{0, 0}, {8, 0}, {7, 1}}},
        // Width 33: 5 bytes of bits, rows padded to 8 bytes.
        {"width 33",
         33,
         {0x40, 0, 0, 0, 0x80, 0, 0, 0, /**/ 0, 0, 0, 0x01, 0, 0, 0, 0},
         {{1, 0}, {32, 0}, {31, 1}}},
    };
    SDLSystem* system = open();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A white picture of the same size given up just before: the masked one takes its
        // memory again, and none of it may show through.
        system->unload_image(makePicture(system, r.width, 2, std::vector<Uint32>(r.width * 2, 0xFFFFFF)));
        ImageHandle picture =
            makePicture(system, r.width, 2, std::vector<Uint32>(r.width * 2, 0x204080), &r.mask);
        ASSERT_NE(picture, nullptr);
        ASSERT_TRUE(system->begin_display());
        system->fill_rect(0, 0, WIDTH, HEIGHT, 0xFF0000);
        system->blt(picture, 0, 0, 0, 0, r.width, 2);
        system->end_display();
        system->flip(FLIP_COPY, 0, 0);
        // Every pixel of both rows is checked, not just the marked ones. Any white left by the
        // freed picture, or any red where a bit is clear, fails at its own coordinates.
        for (int y = 0; y < 2; y++) {
            for (int x = 0; x < r.width; x++) {
                const bool clear = r.transparent.count({x, y}) > 0;
                EXPECT_EQ(screenAt(x, y), clear ? 0xFF0000u : 0x204080u) << x << "," << y;
            }
        }
        system->unload_image(picture);
    }
}

// The core's pixels taken over are the picture itself, not copied, and draw as a copy of
// them does (their fourth byte, junk here, becomes the surface's opaque alpha); refused
// sizes free them.
TEST_F(DisplayTest, AnAdoptedPictureKeepsItsPixelsAndDrawsAsACopy) {
    SDLSystem* system = open();
    const std::vector<Uint32> colours = {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x010203};
    const std::vector<Uint8> bytes = pictureBytes(colours);
    ImageHandle copied = system->create_image(3, 2, bytes.data(), nullptr);
    // The buffer is made with new[] and handed to adopt_image. The test never deletes it.
    uint8_t* pixels = new uint8_t[bytes.size()];
    std::copy(bytes.begin(), bytes.end(), pixels);
    ImageHandle adopted = system->adopt_image(3, 2, pixels);
    ASSERT_NE(copied, nullptr);
    ASSERT_NE(adopted, nullptr);
    // The handles are read as SDL surfaces here, so the adopted surface's pixel pointer, its alpha
    // mask and its bytes can be compared with the copied one's.
    const SDL_Surface* copy = static_cast<SDL_Surface*>(copied);
    const SDL_Surface* own = static_cast<SDL_Surface*>(adopted);
    EXPECT_EQ(own->pixels, static_cast<void*>(pixels));
    EXPECT_EQ(own->format->Amask, copy->format->Amask);
    EXPECT_EQ(std::memcmp(own->pixels, copy->pixels, bytes.size()), 0);
    system->unload_image(copied);
    system->unload_image(adopted);
    // Both a width of 0 and the width of 16384 that create_image also refuses must answer null.
    // The buffers passed in are not deleted by the test.
    EXPECT_EQ(system->adopt_image(0, 2, new uint8_t[4]), nullptr);
    EXPECT_EQ(system->adopt_image(16384, 1, new uint8_t[16384 * 4]), nullptr);
}

TEST_F(DisplayTest, CreateImageRefusesAbsurdSizes) {
    struct Row {
        const char* name;
        int width, height;
        bool made;
    };
    // 16383 x 4 = 65532 bytes fits in SDL's 16-bit pitch, while 16384 x 4 = 65536 does not. Height
    // is limited to 16383 as well.
    const Row rows[] = {
        {"1 x 1", 1, 1, true},
        {"the widest row SDL can hold", 16383, 1, true},
        {"the tallest picture", 1, 16383, true},
        {"width 0", 0, 5, false},
        {"height 0", 5, 0, false},
        {"negative width", -1, 5, false},
        {"negative height", 5, -4, false},
        {"a row too wide for SDL's pitch", 16384, 1, false},
        {"too tall", 1, 16384, false},
        // width x height x 4 is 2^34 here: in 32 bits it would wrap to 0.
        {"65536 x 65536", 65536, 65536, false},
        {"INT_MAX x INT_MAX", INT_MAX, INT_MAX, false},
    };
    SDLSystem* system = open();
    // A single buffer of 16383 x 4 bytes covers the largest accepted picture, since both 16383 x 1
    // and 1 x 16383 need exactly 65532 bytes.
    const std::vector<Uint8> pixels(16383 * 4, 0x7F);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ImageHandle picture = system->create_image(r.width, r.height, pixels.data(), nullptr);
        EXPECT_EQ(picture != nullptr, r.made);
        // Refused rows pass a null handle to unload_image, which must do no harm.
        system->unload_image(picture);
    }
    // Null pixel data is refused even for a valid 2 x 2 size.
    EXPECT_EQ(system->create_image(2, 2, nullptr, nullptr), nullptr);
}

TEST_F(DisplayTest, StrechScalesAPictureIntoTheBackBuffer) {
    SDLSystem* system = open();
    ImageHandle picture = makePicture(system, 2, 1, {0x0000FF, 0x00FF00});
    ASSERT_TRUE(system->begin_display());
    system->fill_rect(0, 0, WIDTH, HEIGHT, 0);
    // The 2 x 1 picture scaled to 4 x 2 doubles each pixel both ways: columns 10..11 are blue and
    // 12..13 are green. A width or height of 0 draws nothing.
    system->strech(picture, 10, 10, 4, 2);
    system->strech(picture, 30, 30, 0, 5);
    system->strech(picture, 30, 30, 5, 0);
    system->end_display();
    system->flip(FLIP_COPY, 0, 0);
    EXPECT_EQ(marked(), block(10, 10, 4, 2));
    for (int y = 10; y < 12; y++) {
        EXPECT_EQ(screenAt(10, y), 0x0000FFu);
        EXPECT_EQ(screenAt(11, y), 0x0000FFu);
        EXPECT_EQ(screenAt(12, y), 0x00FF00u);
        EXPECT_EQ(screenAt(13, y), 0x00FF00u);
    }
    system->unload_image(picture);
}

TEST_F(DisplayTest, FlipEffectsAndClearFlags) {
    struct Row {
        const char* name;
        int effect, clear, duration;
        Uint32 screen; // every pixel afterwards
    };
    // The screen shows blue, the back buffer holds yellow.
    const Row rows[] = {
        {"copy", FLIP_COPY, 0, 0, 0xFFFF00},
        {"copy after blacking the back buffer", FLIP_COPY, FLIP_CLEAR_BUFFER, 0, 0},
        {"copy after blacking the screen", FLIP_COPY, FLIP_CLEAR_SCREEN, 0, 0xFFFF00},
        {"fade of duration 0", FLIP_FADE, 0, 0, 0xFFFF00},
        {"fade from black", FLIP_FADE, FLIP_CLEAR_SCREEN, 30, 0xFFFF00},
        {"fade to black", FLIP_FADE, FLIP_CLEAR_BUFFER, 30, 0},
        {"negative duration", FLIP_FADE, 0, -5, 0xFFFF00},
        {"effect 2 shows nothing", 2, 0, 0, 0x0000FF},
    };
    SDLSystem* system = open();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts from the same state: blue on the screen and yellow drawn into the back
        // buffer.
        showPage(system, 0x0000FF);
        ASSERT_TRUE(system->begin_display());
        system->fill_rect(0, 0, WIDTH, HEIGHT, 0xFFFF00);
        system->end_display();
        const Uint32 start = SDL_GetTicks();
        system->flip(r.effect, r.clear, r.duration);
        // flip must take at least the duration in milliseconds, with a negative duration counted
        // as 0. Unsigned tick subtraction stays correct even if the counter wraps.
        EXPECT_GE(SDL_GetTicks() - start, static_cast<Uint32>(std::max(r.duration, 0)));
        EXPECT_EQ(marked(r.screen), std::set<Point>());
    }

    showPage(system, 0x00FF00);
    // clear_display blacks only the screen. The green that follows after the next flip proves the
    // back buffer survived.
    system->clear_display();
    EXPECT_EQ(marked(), std::set<Point>()) << "clear_display blacks the screen";
    system->flip(FLIP_COPY, 0, 0);
    EXPECT_EQ(marked(0x00FF00), std::set<Point>()) << "and leaves the back buffer alone";
}

TEST_F(DisplayTest, TheCursorIsDrawnOverTheScreenOnly) {
    SDLSystem* system = open();
    // 3 x 2 cursor, hot spot (1, 1); its top middle pixel is masked out.
    const std::vector<Uint8> mask = {0x40, 0, 0, 0, /**/ 0, 0, 0, 0};
    ImageHandle cursor = makePicture(system, 3, 2, std::vector<Uint32>(6, 0xFFFFFF), &mask);
    std::set<Point> shape = block(0, 0, 3, 2);
    shape.erase({1, 0});
    auto cursorAt = [&](int x, int y) {
        std::set<Point> points;
        for (const Point& p : shape)
            points.insert({p.first + x - 1, p.second + y - 1});
        return points;
    };
    showPage(system, 0x000080);

    // Nothing is drawn before show_cursor, nor without a picture.
    system->move_cursor(10, 10);
    // The cursor starts hidden, and even once shown nothing is drawn while it has no picture.
    EXPECT_EQ(marked(0x000080), std::set<Point>());
    system->show_cursor(true);
    system->move_cursor(10, 10);
    EXPECT_EQ(marked(0x000080), std::set<Point>());

    system->set_cursor(cursor, 1, 1);
    system->move_cursor(10, 10);
    // move_cursor draws straight onto the screen, with no flip needed.
    EXPECT_EQ(marked(0x000080), cursorAt(10, 10));
    system->move_cursor(20, 30);
    EXPECT_EQ(marked(0x000080), cursorAt(20, 30)) << "the old place is restored from the back buffer";

    // A new page: flip erases the cursor and draws it again where the pointer is.
    ASSERT_TRUE(system->begin_display());
    system->fill_rect(0, 0, WIDTH, HEIGHT, 0x800000);
    system->end_display();
    system->flip(FLIP_COPY, 0, 0);
    // After each flip, whether copy or fade, the cursor is drawn again over the new page at its
    // last position.
    EXPECT_EQ(marked(0x800000), cursorAt(20, 30));
    ASSERT_TRUE(system->begin_display());
    system->fill_rect(0, 0, WIDTH, HEIGHT, 0x008000);
    system->end_display();
    system->flip(FLIP_FADE, 0, 10);
    EXPECT_EQ(marked(0x008000), cursorAt(20, 30));

    // Switched off, the cursor stays until the next flip.
    system->show_cursor(false);
    EXPECT_EQ(marked(0x008000), cursorAt(20, 30));
    // While hidden, moves neither erase nor move the drawn cursor. The flip erases it, and showing
    // it again draws it at (20, 30), not (5, 5), so the move to (5, 5) made while hidden was not
    // kept.
    system->move_cursor(5, 5);
    EXPECT_EQ(marked(0x008000), cursorAt(20, 30));
    system->flip(FLIP_COPY, 0, 0);
    EXPECT_EQ(marked(0x008000), std::set<Point>());
    system->show_cursor(true);
    system->flip(FLIP_COPY, 0, 0);
    EXPECT_EQ(marked(0x008000), cursorAt(20, 30));
}

TEST_F(DisplayTest, UnloadingTheCursorPictureLeavesNoDanglingCursor) {
    SDLSystem* system = open();
    ImageHandle cursor = makePicture(system, 2, 2, std::vector<Uint32>(4, 0xFFFFFF));
    showPage(system, 0x000080);
    system->show_cursor(true);
    system->set_cursor(cursor, 0, 0);
    system->move_cursor(10, 10);
    EXPECT_EQ(marked(0x000080), block(10, 10, 2, 2));

    // After unload_image, the next move must erase the old cursor and draw none, and the flips
    // after it must not draw one either.
    system->unload_image(cursor);
    // A picture made now may well reuse the freed memory; the cursor must not show it.
    ImageHandle other = makePicture(system, 2, 2, std::vector<Uint32>(4, 0xFF0000));
    system->move_cursor(30, 30);
    EXPECT_EQ(marked(0x000080), std::set<Point>()) << "the old cursor is erased and none drawn";
    system->flip(FLIP_COPY, 0, 0);
    EXPECT_EQ(marked(0x000080), std::set<Point>());
    system->flip(FLIP_FADE, 0, 0);
    EXPECT_EQ(marked(0x000080), std::set<Point>());

    // A new cursor picture takes over at the pointer.
    system->set_cursor(other, 0, 0);
    EXPECT_EQ(marked(0x000080), block(30, 30, 2, 2));
    EXPECT_EQ(screenAt(30, 30), 0xFF0000u);
    system->unload_image(other);
}

TEST_F(DisplayTest, FontsComeThroughTheFontMapAndTheCache) {
    ConfigValues values;
    values.verbose = true;
    writeConfig(values);
    // verbose is on so that unmapped-font warnings are printed. Standard output is captured only
    // to keep the trace off the console.
    SDLSystem* system = makeSystem();
    CaptureStdout();
    ASSERT_TRUE(system->init_display(WIDTH, HEIGHT));

    int ascent = 0;
    int descent = 0;
    CaptureStderr();
    FontHandle fallback = system->create_font("default", 20, 0, 0, &ascent, &descent);
    EXPECT_EQ(GetCapturedStderr(), "");
    ASSERT_NE(fallback, nullptr);
    EXPECT_GT(ascent, 0);
    EXPECT_GT(descent, 0);

    struct Row {
        const char* name;
        const char* face;
        int height;
        int style;
        const char* message; // on standard error, with verbose on
        bool same;           // answers the fallback font made above
    };
    // A message shows the key as face:style with the style as a number. An unmapped key answers
    // the fallback handle itself. A different height or style gives a separate handle, and a
    // repeated call gives the same handle as the first.
    const Row rows[] = {
        {"the same key and height", "default", 20, 0, "", true},
        {"an unmapped face", "Garamond", 20, 0,
         "Loading of unmapped font, 'Garamond:0' requested. Falling back to default.\n", true},
        {"underline is never mapped", "default", 20, FONT_UNDERLINE,
         "Loading of unmapped font, 'default:4' requested. Falling back to default.\n", true},
        {"another height", "default", 21, 0, "", false},
        {"bold of the fallback", "default", 20, FONT_BOLD, "", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        int a = 0;
        int d = 0;
        CaptureStderr();
        FontHandle font = system->create_font(r.face, r.height, r.style, 0, &a, &d);
        EXPECT_EQ(GetCapturedStderr(), r.message);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font == fallback, r.same);
        EXPECT_EQ(font == system->create_font(r.face, r.height, r.style, 0, &a, &d), true)
            << "a second call answers the cached font";
        // Ascent and descent are compared only when the fallback handle is answered, since other
        // sizes and styles have their own metrics.
        if (r.same) {
            EXPECT_EQ(a, ascent);
            EXPECT_EQ(d, descent);
        }
    }
    // Reading the capture ends the standard output capture started before init_display. Its text
    // is thrown away.
    GetCapturedStdout();
}

TEST_F(DisplayTest, InstallFontAddsTheMagazinesFontsFromTemp) {
    const fs::path bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    const fs::path serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    if (!fs::exists(bold) || !fs::exists(serif)) GTEST_SKIP() << "needs the DejaVu fonts";
    ConfigValues values;
    values.verbose = true;
    writeConfig(values);
    SDLSystem* system = makeSystem();
    CaptureStdout();
    ASSERT_TRUE(system->init_display(WIDTH, HEIGHT));
    // Only names starting with "mag-" are installed, so other.ttf stays out. mag-notes.ttf matches
    // the pattern but holds no font, and it must not stop the real one from being installed.
    fs::copy_file(bold, work / "temp" / "mag-heavy.ttf");
    fs::copy_file(serif, work / "temp" / "other.ttf");
    writeFile(work / "temp" / "mag-notes.ttf", "not a font");
    system->install_font("mag-", 2);
    GetCapturedStdout();

    int ascent = 0;
    int descent = 0;
    CaptureStderr();
    FontHandle heavy = system->create_font("dejavu sans", 20, FONT_BOLD, 0, &ascent, &descent);
    EXPECT_EQ(GetCapturedStderr(), "") << "the installed bold face is mapped";
    CaptureStderr();
    FontHandle serifFont = system->create_font("dejavu serif", 20, 0, 0, &ascent, &descent);
    EXPECT_NE(GetCapturedStderr(), "") << "a font whose name lacks the pattern is not installed";
    FontHandle regular = system->create_font("default", 20, 0, 0, &ascent, &descent);
    // The serif face was not installed, so it falls back and answers the same handle as "default"
    // at the same size and style.
    EXPECT_EQ(serifFont, regular);
    // The bold face is wider than the regular fallback.
    EXPECT_GT(system->get_text_width("Wide words", heavy), system->get_text_width("Wide words", regular));
}

// The core writes each font member into temp and installs it before writing the next:
// temp is listed once, not once per font, and every font written since is still taken.
TEST_F(DisplayTest, InstallFontListsTempOnceAndTakesEveryFontWrittenSince) {
    const fs::path bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    const fs::path serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    if (!fs::exists(bold) || !fs::exists(serif)) GTEST_SKIP() << "needs the DejaVu fonts";
    // Every listing of a folder whose path ends in "temp/" is counted. The size check keeps
    // compare from starting before the beginning of a shorter path.
    struct CountingPlatform : LinuxPlatform {
        int tempListings = 0;
        int listDirectory(const char* folder, Vector* out) override {
            const std::string path = folder;
            if (path.size() >= 5 && path.compare(path.size() - 5, 5, "temp/") == 0) ++tempListings;
            return LinuxPlatform::listDirectory(folder, out);
        }
    };
    ConfigValues values;
    values.verbose = true;
    writeConfig(values);
    CountingPlatform* platform = new CountingPlatform;
    SDLSystem* system = makeSystem({}, platform);
    CaptureStdout();
    ASSERT_TRUE(system->init_display(WIDTH, HEIGHT));
    writeFile(work / "temp" / "notes.ttf", "not a font");
    // Files appear in temp between calls: first a file that is not a font, then two real fonts,
    // then a name that does not exist. Only one listing of temp may happen, yet both real fonts
    // must map without a warning.
    system->install_font("notes.ttf", 2);
    fs::copy_file(bold, work / "temp" / "heavy.ttf");
    system->install_font("heavy.ttf", 2);
    fs::copy_file(serif, work / "temp" / "serif.ttf");
    system->install_font("serif.ttf", 2);
    system->install_font("missing.ttf", 2);
    GetCapturedStdout();
    EXPECT_EQ(platform->tempListings, 1);

    int ascent = 0;
    int descent = 0;
    const std::pair<const char*, int> faces[] = {{"dejavu sans", FONT_BOLD}, {"dejavu serif", 0}};
    for (const auto& face : faces) {
        CaptureStderr();
        system->create_font(face.first, 20, face.second, 0, &ascent, &descent);
        EXPECT_EQ(GetCapturedStderr(), "") << face.first << " is mapped";
    }
}

TEST_F(DisplayTest, OutTextDrawsInTheBackBufferAndAnswersItsWidth) {
    SDLSystem* system = open();
    int ascent = 0;
    int descent = 0;
    FontHandle font = system->create_font("default", 24, 0, 0, &ascent, &descent);
    ASSERT_NE(font, nullptr);
    const char* text = "Hello";
    // The empty string measures 0. Standard error is not captured here, so no warning text is
    // checked.
    const int width = system->get_text_width(text, font);
    EXPECT_GT(width, 0);
    EXPECT_EQ(system->get_text_width("", font), 0);

    ASSERT_TRUE(system->begin_display());
    system->fill_rect(0, 0, WIDTH, HEIGHT, 0);
    // The arguments are text, byte count, x, y, colour and font, and the answer is the width of
    // the bytes drawn. Five bytes must measure the same as get_text_width on the whole string.
    EXPECT_EQ(system->out_text(text, 5, 2, 4, 0xFF0000, font), width);
    EXPECT_EQ(system->out_text(text, 0, 2, 30, 0xFF0000, font), 0) << "length 0 draws nothing";
    system->end_display();
    system->flip(FLIP_COPY, 0, 0);
    const std::set<Point> ink = marked();
    ASSERT_FALSE(ink.empty());
    // All ink must lie in the box from (2, 4), width wide and ascent + descent tall. Smoothing
    // only blends red over black, so green and blue stay 0.
    for (const Point& p : ink) {
        EXPECT_GE(p.first, 2);
        EXPECT_LT(p.first, 2 + width);
        EXPECT_GE(p.second, 4);
        EXPECT_LT(p.second, 4 + ascent + descent);
        Uint32 colour = screenAt(p.first, p.second);
        EXPECT_EQ(colour & 0x00FFFF, 0u) << "only red, blended by coverage";
    }

    // The first three bytes measure less than all five; text outside the region or far
    // off is not drawn, but its width is still answered.
    ASSERT_TRUE(system->begin_display());
    system->fill_rect(0, 0, WIDTH, HEIGHT, 0);
    EXPECT_LT(system->out_text(text, 3, 2, 4, 0xFF0000, font), width);
    system->fill_rect(0, 0, WIDTH, HEIGHT, 0);
    // The 1 x 1 region at the origin hides text drawn at (10, 10), yet its width is still
    // answered.
    system->set_region(0, 0, 1, 1);
    EXPECT_EQ(system->out_text(text, 5, 10, 10, 0xFFFFFF, font), width);
    system->set_region(0, 0, 0, 0);
    // Truncated to 16 bits, y 65540 and x 65538 would land at 4 and 2. Neither call may draw
    // anything.
    EXPECT_EQ(system->out_text(text, 5, 2, 65536 + 4, 0xFFFFFF, font), width);
    EXPECT_EQ(system->out_text(text, 5, 65536 + 2, 4, 0xFFFFFF, font), width);
    system->end_display();
    system->flip(FLIP_COPY, 0, 0);
    EXPECT_EQ(marked(), std::set<Point>());

    // A null font (what create_font answers when not even the fallback loads) draws nothing.
    EXPECT_EQ(system->get_text_width(text, nullptr), 0);
    EXPECT_EQ(system->out_text(text, 5, 2, 4, 0xFFFFFF, nullptr), 0);
}

// A blank-free run in an article may be wider than SDL's 16-bit rectangles reach: what
// lies in view is drawn as if the text began there, and nothing comes round again.
TEST_F(DisplayTest, OutTextOfAVeryWideTextDrawsWhatFallsInView) {
    SDLSystem* system = open();
    int ascent = 0;
    int descent = 0;
    FontHandle font = system->create_font("default", 24, 0, 0, &ascent, &descent);
    ASSERT_NE(font, nullptr);
    const int advance = system->get_text_width("M", font);
    ASSERT_GT(advance, 0);
    // One more M than 73200 / advance makes the text wider than 73200 pixels, beyond the 65535
    // that 16-bit rectangles reach. With an advance of 20, for example, that is 3661 glyphs, 73220
    // pixels wide.
    const std::string text(73200 / advance + 1, 'M');
    const int length = static_cast<int>(text.size());
    auto shown = [&](int count, int x) {
        EXPECT_TRUE(system->begin_display());
        system->fill_rect(0, 0, WIDTH, HEIGHT, 0);
        // The expected width count * advance holds only if every M advances by exactly the width
        // measured alone.
        EXPECT_EQ(system->out_text(text.c_str(), count, x, 4, 0xFFFFFF, font), count * advance);
        system->end_display();
        system->flip(FLIP_COPY, 0, 0);
        return marked();
    };
    // Eighty M's from x 2 already run past the 64-pixel screen, so the full text drawn at x 2 must
    // look the same.
    const std::set<Point> start = shown(80, 2);
    ASSERT_FALSE(start.empty());
    EXPECT_EQ(shown(length, 2), start) << "running far to the right";
    // The glyph before the first one in view still shows its right edge.
    EXPECT_EQ(shown(length, 2 - (length - 80) * advance), shown(81, 2 - advance))
        << "starting far to the left";
}
