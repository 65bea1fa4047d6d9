/*
 * Checks SDLFont against SDL's dummy video driver: loading and its failures, glyph metrics and
 * text widths, the per-colour glyph sets, the cap on pixels held by all tinted sets, blanking of
 * oversized glyphs, tinting, clipped and very wide drawing, 1-bit bitmap fonts, and that the face
 * is closed after loading. Tests other than the first run in a fixture that opens a 32-bit video
 * mode before loading DejaVu Sans at size 12. The fixture keeps that font's first set as `white`,
 * the reference the other sets are compared with. A font's sets live in its `sets` vector, and the
 * default set is whichever one stands at its front.
 */
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "FrontTestSupport.h"
#include "SDLFont.h"

namespace {

using fronttest::captureStderr;
using fronttest::readFile;
using fronttest::ScopedEnv;
using fronttest::TempDir;
using fronttest::writeFile;

// Every test that loads a font reads this absolute system path, so the tests need DejaVu Sans
// installed there.
const char* const SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Colours are 0xRRGGBB integers as SDLFont_getGlyphSet takes them. A set's key is compared with
// them directly.
const int RED = 0xFF0000;
const int GREEN = 0x00FF00;
const int BLUE = 0x0000FF;
const int WHITE = 0xFFFFFF;

// A bitmap-only font whose one glyph 'A' is a 1-bit 8 x 4 strike of 29 pixels, the em
// that size 36 gives at the renderer's 58 dpi.
const char* const MONO_BDF = R"(STARTFONT 2.1
FONT -lumivane-test-medium-r-normal--29-290-72-72-c-80-iso8859-1
SIZE 29 72 72
FONTBOUNDINGBOX 8 4 0 0
STARTPROPERTIES 5
PIXEL_SIZE 29
FONT_ASCENT 4
FONT_DESCENT 0
CHARSET_REGISTRY "ISO8859"
CHARSET_ENCODING "1"
ENDPROPERTIES
CHARS 1
STARTCHAR A
ENCODING 65
SWIDTH 500 0
DWIDTH 8 0
BBX 8 4 0 0
BITMAP
F0
0F
81
FF
ENDCHAR
ENDFONT
)";

// Reads one 32-bit pixel, stepping rows by the surface's pitch rather than by w * 4. It assumes a
// 32-bit surface that needs no locking.
Uint32 pixelAt(SDL_Surface* surface, int x, int y) {
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch)[x];
}

// Gathers every pixel row by row, so two surfaces of the same size and format compare equal only
// if all their pixels match.
std::vector<Uint32> pixels(SDL_Surface* surface) {
    std::vector<Uint32> all;
    for (int y = 0; y < surface->h; y++)
        for (int x = 0; x < surface->w; x++)
            all.push_back(pixelAt(surface, x, y));
    return all;
}

// Decodes the pixel through the surface's own format, so the alpha is right whatever the channel
// layout of the glyph surface.
int alphaAt(SDL_Surface* surface, int x, int y) {
    Uint8 r, g, b, a;
    SDL_GetRGBA(pixelAt(surface, x, y), surface->format, &r, &g, &b, &a);
    return a;
}

// Sets the driver but never calls SDL_SetVideoMode. The first load comes before SDL_Init and must
// fail, printing the font's path. The second comes with video on but no mode, and must fail as
// well.
TEST(SDLFontWithoutVideo, LoadFailsCleanly) {
    ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
    std::string printed = captureStderr([] { EXPECT_EQ(SDLFont_load(SANS, 12), nullptr); });
    EXPECT_NE(printed.find(SANS), std::string::npos) << printed;
    // SDL_Init goes between the two loads so that each failing state is covered. SDL_Quit at the
    // end leaves SDL down for the fixture's SetUp.
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    captureStderr([] { EXPECT_EQ(SDLFont_load(SANS, 12), nullptr) << "video on, no mode set"; });
    SDL_Quit();
}

// SDL's dummy video driver with a 32-bit mode: glyphs need a display format.
class SDLFontTest : public ::testing::Test {
protected:
    // Order matters here. The ScopedEnv member is built with the fixture, before SetUp, so the
    // dummy driver is in place when SDL_Init runs. The video mode has to exist before the load,
    // because glyphs need a display format.
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        ASSERT_NE(SDL_SetVideoMode(64, 64, 32, SDL_SWSURFACE), nullptr);
        font = SDLFont_load(SANS, 12);
        ASSERT_NE(font, nullptr);
        white = SDLFont_getDefaultGlyphSet(font);
    }
    void TearDown() override { SDL_Quit(); }

    // Declared after SetUp in the source, but as a data member it is still constructed before
    // SetUp is called.
    ScopedEnv driver{"SDL_VIDEODRIVER", "dummy"};

    // A 32-bit surface with red, green and blue masks and no alpha, filled with 0. Drawing tests
    // start from this all-black target, and each caller frees it.
    SDL_Surface* blackSurface(int w, int h) {
        SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0);
        SDL_FillRect(surface, nullptr, 0);
        return surface;
    }

    // Both are set by SetUp, and each test may reorder font->sets. `white` keeps pointing at the
    // loaded set wherever it moves in the vector.
    SDLFont* font = nullptr;
    GlyphSet* white = nullptr;
};

// Checks the exact stderr line, error code included, for a path that does not exist.
TEST_F(SDLFontTest, MissingFileIsReportedWithItsPath) {
    std::string printed = captureStderr([] { EXPECT_EQ(SDLFont_load("/no/such/font.ttf", 12), nullptr); });
    EXPECT_EQ(printed, "SDLFont: Unable to load font '/no/such/font.ttf', check your font paths. "
                       "Error code: 1\n");
}

// The expected numbers are what this font gives at this size. Each row holds a byte code, its
// advance, the glyph bitmap's width and height, and its top above the baseline. The space has an
// advance but an empty bitmap.
TEST_F(SDLFontTest, MetricsOfDejaVuSansAtSize12) {
    // Size 12 at 58 dpi: an em of 9.67 pixels.
    EXPECT_EQ(white->ascent, 8);
    EXPECT_EQ(white->descent, 3);
    struct Row {
        unsigned char code;
        int advance, width, height, top;
    } rows[] = {
        {'A', 7, 7, 7, 7}, {'M', 9, 8, 7, 7}, {'I', 3, 2, 7, 7},
        {'g', 6, 6, 7, 5}, {' ', 3, 0, 0, 0}, {0xE9, 6, 6, 8, 8},
    };
    for (const Row& row : rows) {
        Glyph* glyph = SDLFont_getGlyph(white, row.code);
        EXPECT_EQ(glyph->advance, row.advance) << row.code;
        EXPECT_EQ(glyph->surface->w, row.width) << row.code;
        EXPECT_EQ(glyph->surface->h, row.height) << row.code;
        EXPECT_EQ(glyph->top, row.top) << row.code;
    }
    // The width is the sum of the advances: A 7 + M 9 + I 3 + space 3 + g 6 = 28.
    EXPECT_EQ(SDLFont_textWidth(white, "AMI g"), 7 + 9 + 3 + 3 + 6);
    EXPECT_EQ(SDLFont_textWidth(white, "\xe9\xe9"), 12) << "bytes above 127 are not sign-extended";
    // The range is half-open, [1, 3), so it takes 'M' and 'I': 9 + 3 = 12. An empty range (2, 2)
    // or a reversed one (3, 1) both give 0.
    EXPECT_EQ(SDLFont_textWidthRange(white, "AMI", 1, 3), 9 + 3);
    EXPECT_EQ(SDLFont_textWidthRange(white, "AMI", 2, 2), 0);
    EXPECT_EQ(SDLFont_textWidthRange(white, "AMI", 3, 1), 0);

    // A second font at twice the size has wider glyphs, and loading it must not change the metrics
    // of the first.
    SDLFont* larger = SDLFont_load(SANS, 24);
    ASSERT_NE(larger, nullptr);
    EXPECT_GT(SDLFont_getGlyph(SDLFont_getDefaultGlyphSet(larger), 'M')->advance, 9);
    EXPECT_EQ(SDLFont_getGlyph(white, 'M')->advance, 9) << "the first font is unchanged";
}

// The set order after each call shows that a missing colour is appended, and that a found one
// trades places with index 0 instead of shifting the others.
TEST_F(SDLFontTest, ColourSetsAreFoundBySwappingToTheFront) {
    auto order = [&] {
        std::vector<GlyphSet*> sets;
        for (int i = 0; i < Vector_size(font->sets); i++)
            sets.push_back(static_cast<GlyphSet*>(Vector_get(font->sets, i)));
        return sets;
    };
    GlyphSet* red = SDLFont_getGlyphSet(font, RED);
    EXPECT_EQ(order(), (std::vector<GlyphSet*>{white, red})) << "a new set is appended";
    GlyphSet* green = SDLFont_getGlyphSet(font, GREEN);
    EXPECT_EQ(order(), (std::vector<GlyphSet*>{white, red, green}));
    EXPECT_EQ(SDLFont_getGlyphSet(font, RED), red);
    // Trace: [white, red, green]. Looking up red finds it at 1 and swaps it with 0, giving [red,
    // white, green]. The default set is then red.
    EXPECT_EQ(order(), (std::vector<GlyphSet*>{red, white, green})) << "swapped, not shifted";
    EXPECT_EQ(SDLFont_getDefaultGlyphSet(font), red);

    // The loaded set does not match 0xFFFFFF, so a fourth set is tinted for it, bringing the count
    // to 4. Tinting keeps the metrics of the loaded set.
    GlyphSet* tintedWhite = SDLFont_getGlyphSet(font, WHITE);
    EXPECT_NE(tintedWhite, white) << "the loaded set's key is a pixel value, not 0xFFFFFF";
    EXPECT_EQ(tintedWhite->key, WHITE);
    EXPECT_EQ(Vector_size(font->sets), 4);
    EXPECT_EQ(red->ascent, white->ascent);
    EXPECT_EQ(red->descent, white->descent);
    EXPECT_EQ(SDLFont_getGlyph(red, 'A')->advance, SDLFont_getGlyph(white, 'A')->advance);
}

TEST_F(SDLFontTest, ColoursPastTheTotalMakeWayAndEachFontKeepsOne) {
    // At size 72 a set of DejaVu Sans counts hundreds of thousands of pixels, so the real
    // total takes dozens of tinted sets to fill, slow under sanitizers; a total lowered
    // to room for three more sets shows the same with a dozen colours.
    struct RestoreLimit {
        // Captures the global limit when the test starts, and the destructor writes it back even
        // when an ASSERT leaves the test early, so later tests see the real total.
        int64_t limit = SDLFont_heldGlyphPixelsLimit;
        ~RestoreLimit() { SDLFont_heldGlyphPixelsLimit = limit; }
    } restoreLimit;
    const int64_t before = SDLFont_heldGlyphPixels();
    SDLFont* large = SDLFont_load(SANS, 72);
    ASSERT_NE(large, nullptr);
    // The pixels held by one set of this font at size 72 are measured as the growth of the global
    // count across the load.
    const int64_t setPixels = SDLFont_heldGlyphPixels() - before;
    // Leaves room for about three more sets of this size. The 12 colours 0x010203, 0x020406, ...
    // 0x0C1824 are all distinct, so each needs a set of its own.
    SDLFont_heldGlyphPixelsLimit = SDLFont_heldGlyphPixels() + 3 * setPixels;
    const int colourCount = 12;
    std::vector<int> colours;
    for (int i = 1; i <= colourCount; i++)
        colours.push_back(i * 0x010203);
    for (int colour : colours) {
        GlyphSet* set = SDLFont_getGlyphSet(large, colour);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->key, colour);
        EXPECT_GT(SDLFont_getGlyph(set, 'M')->surface->w, 0);
    }
    // Fewer than 12 sets remain, so some sets made way while every lookup still returned a set
    // keyed to its colour.
    EXPECT_LT(Vector_size(large->sets), colourCount);
    // The total may pass the limit by at most one set, the one just made.
    EXPECT_LE(SDLFont_heldGlyphPixels(), SDLFont_heldGlyphPixelsLimit + setPixels);
    // A colour that made way is tinted again; the other font kept its own set.
    EXPECT_EQ(SDLFont_getGlyphSet(large, colours[0])->key, colours[0]);
    EXPECT_EQ(SDLFont_getDefaultGlyphSet(font), white);
    EXPECT_EQ(SDLFont_getGlyphSet(font, RED)->key, RED);
}

TEST_F(SDLFontTest, GlyphsLargerThanFourEmsAreDrawnBlankAndSaid) {
    // DejaVu Sans with its em made 16 units instead of 2,048: every outline and advance
    // is 128 times as large for its size (an 'M' at size 12 would be 1,100 pixels wide).
    std::string bytes = readFile(SANS);
    // Reads the big-endian table count at bytes 4 and 5 of the TrueType header. The table records
    // that follow start at byte 12 and take 16 bytes each.
    const uint16_t tables =
        static_cast<uint16_t>(static_cast<uint8_t>(bytes[4]) << 8 | static_cast<uint8_t>(bytes[5]));
    for (uint16_t i = 0; i < tables; i++) {
        const size_t entry = 12 + 16 * size_t(i);
        if (bytes.compare(entry, 4, "head") != 0) continue;
        // Bytes 8 to 11 of a record hold the big-endian offset of the table in the file.
        const size_t offset = size_t(static_cast<uint8_t>(bytes[entry + 8])) << 24 |
                              size_t(static_cast<uint8_t>(bytes[entry + 9])) << 16 |
                              size_t(static_cast<uint8_t>(bytes[entry + 10])) << 8 |
                              static_cast<uint8_t>(bytes[entry + 11]);
        bytes[offset + 18] = 0; // unitsPerEm, big-endian
        bytes[offset + 19] = 16;
    }
    TempDir dir;
    const std::string path = dir / "huge.ttf";
    writeFile(path, bytes);
    SDLFont* huge = nullptr;
    const std::string printed = captureStderr([&] { huge = SDLFont_load(path.c_str(), 12); });
    ASSERT_NE(huge, nullptr);
    // MAX_GLYPH_EMS ems of 10 pixels, plus MAX_GLYPH_EMS pixels more. No glyph's bitmap width,
    // bitmap height or advance may go past this.
    const int bound = MAX_GLYPH_EMS * 10 + MAX_GLYPH_EMS; // size 12 at 58 dpi: an em of 10 pixels
    GlyphSet* set = SDLFont_getDefaultGlyphSet(huge);
    for (int code = 0; code < 256; code++) {
        Glyph* glyph = SDLFont_getGlyph(set, static_cast<unsigned char>(code));
        EXPECT_LE(glyph->surface->w, bound) << code;
        EXPECT_LE(glyph->surface->h, bound) << code;
        EXPECT_LE(glyph->advance, bound) << code;
    }
    // 'M' is one of the glyphs drawn blank: its bitmap is 0 wide and its advance is held to
    // exactly the bound.
    EXPECT_EQ(SDLFont_getGlyph(set, 'M')->surface->w, 0);
    EXPECT_EQ(SDLFont_getGlyph(set, 'M')->advance, bound);
    // rfind from position 0 only matches at the very start, so this checks that the output begins
    // with the prefix. The find below checks the summary line, which comes after a count.
    EXPECT_EQ(printed.rfind("SDLFont: ", 0), 0u) << printed;
    EXPECT_NE(printed.find(" glyphs of font '" + path + "' at size 12 span more than 4 ems: drawn blank\n"),
              std::string::npos)
        << printed;
}

// The tinted 'A' is the same size as the loaded one. Each of its pixels carries the set's colour
// with the loaded glyph's alpha, and at least one pixel has ink.
TEST_F(SDLFontTest, TintingKeepsOnlyTheCoverage) {
    Glyph* source = SDLFont_getGlyph(white, 'A');
    GlyphSet* red = SDLFont_getGlyphSet(font, RED);
    Glyph* tinted = SDLFont_getGlyph(red, 'A');
    ASSERT_EQ(tinted->surface->w, source->surface->w);
    ASSERT_EQ(tinted->surface->h, source->surface->h);
    int inked = 0;
    for (int y = 0; y < source->surface->h; y++) {
        for (int x = 0; x < source->surface->w; x++) {
            Uint8 r, g, b, a;
            SDL_GetRGBA(pixelAt(tinted->surface, x, y), tinted->surface->format, &r, &g, &b, &a);
            EXPECT_EQ(r, 255);
            EXPECT_EQ(g, 0);
            EXPECT_EQ(b, 0);
            EXPECT_EQ(a, alphaAt(source->surface, x, y));
            inked += a > 0;
        }
    }
    EXPECT_GT(inked, 0);

    // Tinting blue from a red glyph and from a white one gives identical pixels, so the result
    // depends only on the source's alpha.
    Glyph* fromRed = SDLFont_tintGlyph(tinted, BLUE);
    Glyph* fromWhite = SDLFont_tintGlyph(source, BLUE);
    EXPECT_EQ(pixels(fromRed->surface), pixels(fromWhite->surface));
}

// For each colour, 'M' is drawn at (10, 2) on black. The return value is the glyph's advance.
// Pixels outside the glyph's box must stay black, and inked pixels inside may carry no bit outside
// the colour.
TEST_F(SDLFontTest, DrawTextBlendsInsideTheGlyphBoxOnly) {
    struct Row {
        const char* name;
        int colour;
    } rows[] = {{"white", WHITE}, {"red", RED}, {"blue", BLUE}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SDL_Surface* target = blackSurface(40, 20);
        GlyphSet* set = SDLFont_getGlyphSet(font, row.colour);
        Glyph* glyph = SDLFont_getGlyph(set, 'M');
        EXPECT_EQ(SDLFont_drawText(set, "M", 1, target, 10, 2), glyph->advance);

        // The box's left edge is the pen x plus the glyph's left bearing. Its top is the pen y
        // plus the set's ascent minus the glyph's top, so glyphs share a baseline ascent pixels
        // below y.
        int left = 10 + glyph->left, top = 2 + set->ascent - glyph->top;
        // The target has no alpha channel: what its fourth byte holds after a blit is
        // SDL's own business (SDL 2 fills it), so only the colour bits are compared.
        const Uint32 rgb = target->format->Rmask | target->format->Gmask | target->format->Bmask;
        int inked = 0;
        for (int y = 0; y < target->h; y++) {
            for (int x = 0; x < target->w; x++) {
                bool inside =
                    x >= left && x < left + glyph->surface->w && y >= top && y < top + glyph->surface->h;
                Uint32 pixel = pixelAt(target, x, y) & rgb;
                if (!inside) {
                    ASSERT_EQ(pixel, 0u) << x << "," << y;
                } else if (pixel != 0) {
                    // Counted only to prove something was drawn. A fully black pixel inside the
                    // box is allowed, since the bitmap has uncovered corners.
                    inked++;
                    // Blended onto black, every channel is the colour's scaled by coverage.
                    ASSERT_EQ(pixel & ~static_cast<Uint32>(row.colour), 0u) << x << "," << y;
                }
            }
        }
        EXPECT_GT(inked, 0);
        std::vector<Uint32> all = pixels(target);
        // At least one pixel must equal the full colour, which shows coverage 255 maps to the
        // unscaled colour.
        EXPECT_NE(
            std::find_if(all.begin(), all.end(),
                         [&](Uint32 pixel) { return (pixel & rgb) == static_cast<Uint32>(row.colour); }),
            all.end())
            << "the stems of the M are fully covered";
        SDL_FreeSurface(target);
    }
}

// Each row draws at (10, 2) with a clip rectangle and expects an all-black target. The expected
// return is the advance: two spaces give 3 + 3 = 6; length 0 gives 0; "AMI" gives 7 + 9 + 3 = 19
// even though the 5-pixel clip hides everything from x = 10 on.
TEST_F(SDLFontTest, DrawingThatLeavesNoInk) {
    GlyphSet* set = SDLFont_getGlyphSet(font, WHITE);
    struct Row {
        const char* name;
        const char* text;
        unsigned length;
        int advance;
        SDL_Rect clip;
    } rows[] = {
        {"blank glyph moves the pen", "  ", 2, 6, {0, 0, 40, 20}},
        {"length 0", "A", 0, 0, {0, 0, 40, 20}},
        {"clipped away", "AMI", 3, 19, {0, 0, 5, 20}},
    };
    for (const Row& row : rows) {
        SDL_Surface* target = blackSurface(40, 20);
        SDL_Rect clip = row.clip;
        SDL_SetClipRect(target, &clip);
        // The advance is counted whether or not anything lands inside the clip.
        EXPECT_EQ(SDLFont_drawText(set, row.text, row.length, target, 10, 2), row.advance) << row.name;
        for (Uint32 pixel : pixels(target))
            ASSERT_EQ(pixel, 0u) << row.name;
        SDL_FreeSurface(target);
    }
}

// The length, not a NUL, ends the text. Byte 0 and byte 0xE9 are looked up as glyphs 0 and 233 and
// add their advances.
TEST_F(SDLFontTest, DrawTextTakesNulAndHighBytesInsideTheLength) {
    SDL_Surface* target = blackSurface(60, 20);
    int expected =
        SDLFont_getGlyph(white, 'A')->advance * 2 + white->glyphs[0]->advance + white->glyphs[0xE9]->advance;
    EXPECT_EQ(SDLFont_drawText(white, "A\0A\xe9", 4, target, 0, 0), expected);
    SDL_FreeSurface(target);
}

// SDL rectangles hold 16-bit coordinates: the glyphs of a text wider than 65,535 pixels
// must not come round again over its start (the search dialog lists words of any length).
TEST_F(SDLFontTest, AVeryWideTextShowsOnlyItsStart) {
    // With an advance of 9, the string is 73200 / 9 + 1 = 8134 'M's, 73,206 pixels wide, past what
    // a 16-bit coordinate holds.
    const int advance = SDLFont_getGlyph(white, 'M')->advance;
    const std::string wide(73200 / advance + 1, 'M');
    SDL_Surface* whole = blackSurface(640, 20);
    SDL_Surface* start = blackSurface(640, 20);
    EXPECT_EQ(SDLFont_drawText(white, wide.data(), static_cast<unsigned>(wide.size()), whole, 0, 2),
              advance * static_cast<int>(wide.size()));
    // 80 glyphs of 9 pixels reach 720, past the 640-pixel target, so this draws everything that
    // fits. Any glyph from beyond 65,535 landing back on the target would make the two surfaces
    // differ.
    SDLFont_drawText(white, wide.data(), 80, start, 0, 2);
    EXPECT_EQ(pixels(whole), pixels(start));
    SDL_FreeSurface(whole);
    SDL_FreeSurface(start);
}

// The font is written to a temporary BDF file. A set bit in a 1-bit strike must become alpha 255
// and a clear bit alpha 0; each row string lists the expected pixels of one BITMAP line.
TEST_F(SDLFontTest, OneBitBitmapsBecomeFullCoverage) {
    TempDir dir;
    std::string path = dir / "mono.bdf";
    writeFile(path, MONO_BDF);
    SDLFont* mono = SDLFont_load(path.c_str(), 36);
    ASSERT_NE(mono, nullptr);
    Glyph* glyph = SDLFont_getGlyph(SDLFont_getDefaultGlyphSet(mono), 'A');
    ASSERT_EQ(glyph->surface->w, 8);
    ASSERT_EQ(glyph->surface->h, 4);
    const char* rows[] = {"11110000", "00001111", "10000001", "11111111"};
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(alphaAt(glyph->surface, x, y), rows[y][x] == '1' ? 255 : 0) << x << "," << y;
    // Every slot of the 256-entry glyph table is filled, even for codes this one-glyph font lacks.
    for (Glyph* any : SDLFont_getDefaultGlyphSet(mono)->glyphs)
        ASSERT_NE(any, nullptr);
}

// Copies the font to a fresh path, so the check of /proc/self/maps cannot match a mapping of the
// shared system copy made by other tests.
TEST_F(SDLFontTest, TheFaceIsClosedAfterLoading) {
    // FreeType maps a font file while its face is open.
    TempDir dir;
    std::string path = dir / "closed-after-load.ttf";
    std::filesystem::copy_file(SANS, path);
    ASSERT_NE(SDLFont_load(path.c_str(), 10), nullptr);
    // Once the load has returned, no mapping of the copied file may remain.
    EXPECT_EQ(readFile("/proc/self/maps").find(path), std::string::npos);
}

} // namespace
