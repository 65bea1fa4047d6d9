// averageArea, stretchBlit and the fade, read back from small memory surfaces.
#include "SDL_Draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

// The layouts the front end meets: pictures (0xAARRGGBB), the display (0x00RRGGBB) and a
// display whose red and blue bytes are the other way round.
enum Layout { PICTURE, DISPLAY, DISPLAY_BGR };

SDL_Surface* makeSurface(int width, int height, Layout layout) {
    switch (layout) {
    case PICTURE:
        return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0x00FF0000, 0x0000FF00, 0x000000FF,
                                    0xFF000000);
    case DISPLAY:
        return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
    case DISPLAY_BGR:
        return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0);
    }
    return nullptr;
}

Uint32 raw(SDL_Surface* surface, int x, int y) {
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch)[x];
}

void setRaw(SDL_Surface* surface, int x, int y, Uint32 value) {
    reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch)[x] = value;
}

// The colour of a pixel as 0xRRGGBB, whatever the surface's layout.
Uint32 rgb(SDL_Surface* surface, int x, int y) {
    Uint8 r, g, b;
    SDL_GetRGB(raw(surface, x, y), surface->format, &r, &g, &b);
    return (Uint32(r) << 16) | (Uint32(g) << 8) | b;
}

void fillRgb(SDL_Surface* surface, Uint32 colour) {
    SDL_FillRect(surface, nullptr,
                 SDL_MapRGB(surface->format, colour >> 16, (colour >> 8) & 255, colour & 255));
}

// Every pixel's raw value, row by row.
std::vector<Uint32> pixels(SDL_Surface* surface) {
    std::vector<Uint32> all;
    for (int y = 0; y < surface->h; y++)
        for (int x = 0; x < surface->w; x++)
            all.push_back(raw(surface, x, y));
    return all;
}

// A picture from rows of 0xAARRGGBB values.
SDL_Surface* makePicture(const std::vector<std::vector<Uint32>>& rows) {
    SDL_Surface* picture =
        makeSurface(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), PICTURE);
    for (size_t y = 0; y < rows.size(); y++)
        for (size_t x = 0; x < rows[y].size(); x++)
            setRaw(picture, static_cast<int>(x), static_cast<int>(y), rows[y][x]);
    return picture;
}

class SDLDrawTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_TIMER), 0); }
    void TearDown() override {
        for (SDL_Surface* surface : _surfaces)
            SDL_FreeSurface(surface);
        SDL_Quit();
    }
    SDL_Surface* keep(SDL_Surface* surface) {
        _surfaces.push_back(surface);
        return surface;
    }

private:
    std::vector<SDL_Surface*> _surfaces;
};

} // namespace

TEST_F(SDLDrawTest, AverageAreaWeighsEachPixelByTheCoveredPart) {
    // Red 0, 96, 192 across, blue 48 and 96 down; alpha 0xFF except one transparent pixel.
    // Values that divide evenly, so the truncation of each sum is exact.
    SDL_Surface* picture = keep(makePicture({
        {0xFF000030, 0xFF600030, 0xFFC00030},
        {0xFF000060, 0xFF600060, 0x00C00060},
    }));
    struct Row {
        const char* name;
        long double left, top, right, bottom;
        Uint32 expected;
    };
    const Row rows[] = {
        {"one whole pixel", 1, 0, 2, 1, 0xFF600030},
        {"half of two neighbours", 0.5L, 0, 1.5L, 1, 0xFF300030},
        {"half of the first and the whole second", 0.5L, 0, 2, 1, 0xFF400030},
        {"two rows", 0, 0, 1, 2, 0xFF000048},
        {"alpha is averaged too", 2, 0, 3, 2, 0x7FC00048},
        {"the whole picture", 0, 0, 3, 2, 0xD4600048},
        {"right of the picture", 3, 0, 4, 1, 0},
        {"above the picture", 0, -2, 1, -1, 0},
        {"an empty rectangle", 1.5L, 0, 1.5L, 1, 0},
        {"a reversed rectangle", 2, 1, 1, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(averageArea(picture, row.left, row.top, row.right, row.bottom), row.expected);
    }
}

TEST_F(SDLDrawTest, StretchToOwnSizeBlendsEachPixelByItsAlpha) {
    SDL_Surface* picture = keep(makePicture({{0xFFFF0000, 0x00FF0000, 0x80FFFFFF, 0xFF0000FF}}));
    SDL_Surface* target = keep(makeSurface(6, 3, DISPLAY));
    fillRgb(target, 0x204060);
    stretchBlit(picture, target, 1, 1, 4, 1);
    // weight 128/255 over 0x20, 0x40, 0x60: trunc(w * 255 + (1 - w) * b).
    const Uint32 half = (Uint32(0x20 + (0xFF - 0x20) * 128 / 255) << 16) |
                        (Uint32(0x40 + (0xFF - 0x40) * 128 / 255) << 8) |
                        Uint32(0x60 + (0xFF - 0x60) * 128 / 255);
    EXPECT_EQ(rgb(target, 1, 1), 0xFF0000u);
    EXPECT_EQ(rgb(target, 2, 1), 0x204060u) << "a transparent pixel leaves the target";
    EXPECT_EQ(rgb(target, 3, 1), half);
    EXPECT_EQ(rgb(target, 4, 1), 0x0000FFu);
    for (int x = 0; x < 6; x++) {
        EXPECT_EQ(rgb(target, x, 0), 0x204060u);
        EXPECT_EQ(rgb(target, x, 2), 0x204060u);
    }
    EXPECT_EQ(rgb(target, 0, 1), 0x204060u);
    EXPECT_EQ(rgb(target, 5, 1), 0x204060u);
    EXPECT_EQ(raw(target, 1, 1) & 0xFF000000u, 0u) << "no alpha bits in the target";
}

TEST_F(SDLDrawTest, StretchScalesUpAndDown) {
    SDL_Surface* picture = keep(makePicture({
        {0xFF000000, 0xFF400000, 0xFF000010, 0xFF000030},
        {0xFF800000, 0xFFC00000, 0xFF000050, 0xFF000070},
    }));
    SDL_Surface* big = keep(makeSurface(8, 4, DISPLAY));
    stretchBlit(picture, big, 0, 0, 8, 4);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(rgb(big, x, y), raw(picture, x / 2, y / 2) & 0xFFFFFF) << x << "," << y;

    // Halving averages each 2 x 2 block: red (0 + 0x40 + 0x80 + 0xC0) / 4, blue (0x10 + 0x30 + 0x50 + 0x70)
    // / 4.
    SDL_Surface* small = keep(makeSurface(2, 1, DISPLAY));
    stretchBlit(picture, small, 0, 0, 2, 1);
    EXPECT_EQ(rgb(small, 0, 0), 0x600000u);
    EXPECT_EQ(rgb(small, 1, 0), 0x000040u);
}

TEST_F(SDLDrawTest, StretchSkipsWhatLiesOffTheTarget) {
    SDL_Surface* picture = keep(makePicture({{0xFF110000, 0xFF220000, 0xFF330000}}));
    struct Row {
        const char* name;
        int x, y, width, height;
        std::vector<Uint32> expected; // the target's one row of 3 pixels afterwards
    };
    const Row rows[] = {
        {"width 0", 0, 0, 0, 1, {0, 0, 0}},
        {"height 0", 0, 0, 3, 0, {0, 0, 0}},
        {"negative width", 0, 0, -3, 1, {0, 0, 0}},
        {"one column off the left", -1, 0, 3, 1, {0x220000, 0x330000, 0}},
        {"one column off the right", 1, 0, 3, 1, {0, 0x110000, 0x220000}},
        {"below the target", 0, 1, 3, 1, {0, 0, 0}},
        {"entirely to the right", 3, 0, 3, 1, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SDL_Surface* target = keep(makeSurface(3, 1, DISPLAY));
        stretchBlit(picture, target, row.x, row.y, row.width, row.height);
        EXPECT_EQ(pixels(target), row.expected);
    }

    // A rectangle of 10^10 pixels costs only the ones that land on the target.
    SDL_Surface* target = keep(makeSurface(3, 1, DISPLAY));
    stretchBlit(picture, target, -99998, -99999, 100000, 100000);
    EXPECT_EQ(pixels(target), (std::vector<Uint32>{0x330000, 0x330000, 0}));
}

TEST_F(SDLDrawTest, StretchStaysInsideTheClipRectangle) {
    // The article page sets a clip region: a scaled picture taller than the page must not
    // paint the rows above and below it.
    SDL_Surface* picture = keep(makePicture({{0xFF110000}}));
    SDL_Surface* target = keep(makeSurface(3, 4, DISPLAY));
    SDL_Rect page = {1, 1, 1, 2};
    SDL_SetClipRect(target, &page);
    stretchBlit(picture, target, 0, 0, 3, 4);
    EXPECT_EQ(pixels(target), (std::vector<Uint32>{0, 0, 0, 0, 0x110000, 0, 0, 0x110000, 0, 0, 0, 0}));
}

namespace {

// An exact fraction, for the reference below: the sizes there keep every numerator and
// denominator far inside 64 bits.
struct Fraction {
    int64_t num;
    int64_t den;
    Fraction(int64_t n = 0, int64_t d = 1) : num(n), den(d) {
        if (den < 0) {
            num = -num;
            den = -den;
        }
        const int64_t g = std::gcd(num < 0 ? -num : num, den);
        if (g > 1) {
            num /= g;
            den /= g;
        }
    }
    Fraction operator+(const Fraction& o) const { return Fraction(num * o.den + o.num * den, den * o.den); }
    Fraction operator-(const Fraction& o) const { return Fraction(num * o.den - o.num * den, den * o.den); }
    Fraction operator*(const Fraction& o) const { return Fraction(num * o.num, den * o.den); }
    Fraction operator/(const Fraction& o) const { return Fraction(num * o.den, den * o.num); }
    bool operator<(const Fraction& o) const { return num * o.den < o.num * den; }
    int64_t floor() const { return num >= 0 ? num / den : -((-num + den - 1) / den); }
    int64_t ceil() const { return -Fraction(-num, den).floor(); }
};

// averageArea word for word, on exact numbers.
Uint32 referenceAverage(SDL_Surface* picture, Fraction left, Fraction top, Fraction right, Fraction bottom) {
    const int64_t c0 = std::max<int64_t>(left.floor(), 0);
    const int64_t c1 = std::min<int64_t>((right - 1).ceil(), picture->w - 1);
    const int64_t r0 = std::max<int64_t>(top.floor(), 0);
    const int64_t r1 = std::min<int64_t>((bottom - 1).ceil(), picture->h - 1);
    if (c0 > c1 || r0 > r1) return 0;
    const Fraction area = (right - left) * (bottom - top);
    Fraction sums[4];
    for (int64_t r = r0; r <= r1; r++) {
        for (int64_t c = c0; c <= c1; c++) {
            const Fraction horizontal = (c == c1 ? right - c : 1) - (c == c0 ? left - c : 0);
            const Fraction vertical = (r == r1 ? bottom - r : 1) - (r == r0 ? top - r : 0);
            const Uint32 pixel = raw(picture, static_cast<int>(c), static_cast<int>(r));
            for (int k = 0; k < 4; k++)
                sums[k] = sums[k] + horizontal * vertical * Fraction(pixel >> (8 * k) & 0xFF) / area;
        }
    }
    Uint32 answer = 0;
    for (int k = 0; k < 4; k++)
        answer |= static_cast<Uint32>(sums[k].floor()) << (8 * k);
    return answer;
}

// stretchBlit word for word, on exact numbers, for a 0xAARRGGBB picture over a 0x00RRGGBB
// target; like every drawing it stays inside the target's clip rectangle.
void referenceStretch(SDL_Surface* picture, SDL_Surface* target, int x, int y, int width, int height) {
    if (width < 1 || height < 1) return;
    const Fraction sx(picture->w, width);
    const Fraction sy(picture->h, height);
    const SDL_Rect& clip = target->clip_rect;
    for (int i = 0; i < width; i++) {
        for (int e = 0; e < height; e++) {
            const int tx = x + i;
            const int ty = y + e;
            if (tx < clip.x || tx >= clip.x + clip.w || ty < clip.y || ty >= clip.y + clip.h) continue;
            const Uint32 average = referenceAverage(picture, sx * i, sy * e, sx * (i + 1), sy * (e + 1));
            const Fraction weight = Fraction(average >> 24, 255) * Fraction(picture->format->alpha, 255);
            const Uint32 back = raw(target, tx, ty);
            Uint32 pixel = 0;
            for (int k = 0; k < 3; k++) {
                const Fraction blended = weight * Fraction(average >> (8 * k) & 0xFF) +
                                         (Fraction(1) - weight) * Fraction(back >> (8 * k) & 0xFF);
                pixel |= (static_cast<Uint32>(blended.floor()) & 0xFF) << (8 * k);
            }
            setRaw(target, tx, ty, pixel);
        }
    }
}

} // namespace

TEST_F(SDLDrawTest, StretchGivesExactlyTheAreaAverageBlendedByAlpha) {
    // Random pictures and rectangles, each drawn by stretchBlit and by the exact reference
    // over the same random target. Some pictures are of few colours, so that many averages
    // fall exactly on a whole number, where any rounding error would truncate one lower.
    uint32_t seed = 2026;
    auto next = [&seed](uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % below);
    };
    const int targetWidth = 23, targetHeight = 17;
    enum Shape { SMALLER, LARGER, ONE_ROW, ONE_COLUMN, SAME, ANY };
    for (int round = 0; round < 240; round++) {
        SCOPED_TRACE(round);
        const int pw = 1 + next(19), ph = 1 + next(19);
        const bool fewColours = round % 3 == 0;
        const Uint32 palette[3] = {0xFF000000u | static_cast<Uint32>(next(1 << 24)),
                                   static_cast<Uint32>(next(256)) << 24 | static_cast<Uint32>(next(1 << 24)),
                                   0xFFFFFFFFu};
        SDL_Surface* picture = keep(makeSurface(pw, ph, PICTURE));
        for (int py = 0; py < ph; py++)
            for (int px = 0; px < pw; px++)
                setRaw(picture, px, py,
                       fewColours
                           ? palette[next(3)]
                           : static_cast<Uint32>(next(1 << 16)) << 16 | static_cast<Uint32>(next(1 << 16)));
        // A surface alpha below opaque weighs every average's alpha down further.
        if (round % 4 == 1) SDL_SetAlpha(picture, SDL_SRCALPHA, static_cast<Uint8>(next(255)));
        int width = 0, height = 0;
        switch (static_cast<Shape>(round % 6)) {
        case SMALLER:
            width = 1 + next(static_cast<uint32_t>(pw));
            height = 1 + next(static_cast<uint32_t>(ph));
            break;
        case LARGER:
            width = pw + next(30);
            height = ph + next(30);
            break;
        case ONE_ROW:
            width = 1 + next(40);
            height = 1;
            break;
        case ONE_COLUMN:
            width = 1;
            height = 1 + next(40);
            break;
        case SAME:
            width = pw;
            height = ph;
            break;
        case ANY:
            width = 1 + next(40);
            height = 1 + next(40);
            break;
        }
        // Often partly off the target on one side or another.
        const int x = next(targetWidth + width) - width / 2 - 2;
        const int y = next(targetHeight + height) - height / 2 - 2;
        SDL_Surface* got = keep(makeSurface(targetWidth, targetHeight, DISPLAY));
        SDL_Surface* expected = keep(makeSurface(targetWidth, targetHeight, DISPLAY));
        for (int ty = 0; ty < targetHeight; ty++)
            for (int tx = 0; tx < targetWidth; tx++) {
                const Uint32 back =
                    fewColours ? palette[next(3)] & 0xFFFFFF : static_cast<Uint32>(next(1 << 24));
                setRaw(got, tx, ty, back);
                setRaw(expected, tx, ty, back);
            }
        stretchBlit(picture, got, x, y, width, height);
        referenceStretch(picture, expected, x, y, width, height);
        ASSERT_EQ(pixels(got), pixels(expected))
            << pw << "x" << ph << " drawn " << width << "x" << height << " at " << x << "," << y;
    }
}

TEST_F(SDLDrawTest, KeptScaledPicturesDrawWhatStretchDraws) {
    // Drawn again at other places and under other clip rectangles, the kept average gives
    // stretchBlit's pixels every time.
    SDL_Surface* picture = keep(makePicture({
        {0xFF102030, 0x80405060, 0xFF708090, 0x00A0B0C0, 0xFFFFFFFF},
        {0xFF000000, 0xFF123456, 0x40FEDCBA, 0xFF0F0F0F, 0xC0808080},
        {0xFFF0E0D0, 0xFF010203, 0xFF203040, 0x80506070, 0xFF0000FF},
    }));
    ScaledPictures kept;
    struct Row {
        const char* name;
        int x, y;
        SDL_Rect clip;
    };
    const Row rows[] = {
        {"inside", 2, 1, {0, 0, 0, 0}},
        {"off the top left", -3, -2, {0, 0, 0, 0}},
        {"off the bottom right", 9, 7, {0, 0, 0, 0}},
        {"clipped to a page", 1, 0, {3, 2, 6, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SDL_Surface* got = keep(makeSurface(13, 11, DISPLAY));
        SDL_Surface* expected = keep(makeSurface(13, 11, DISPLAY));
        for (int y = 0; y < 11; y++)
            for (int x = 0; x < 13; x++) {
                setRaw(got, x, y, 0x0A0B0Cu * Uint32(x + 2 * y));
                setRaw(expected, x, y, 0x0A0B0Cu * Uint32(x + 2 * y));
            }
        if (row.clip.w) {
            SDL_Rect clip = row.clip;
            SDL_SetClipRect(got, &clip);
            SDL_SetClipRect(expected, &clip);
        }
        kept.draw(picture, got, row.x, row.y, 7, 6);
        stretchBlit(picture, expected, row.x, row.y, 7, 6);
        EXPECT_EQ(pixels(got), pixels(expected));
    }
    EXPECT_EQ(kept.keptPixels(), (7u + 2) * 6);
}

// Pictures never change after they are made; changing one between draws shows which draws
// averaged it anew. A kept size costs its pixels and two for each row.
TEST_F(SDLDrawTest, ScaledPictureIsAveragedOnceForEachSize) {
    SDL_Surface* picture = keep(makePicture({{0xFF204060, 0xFF204060}}));
    SDL_Surface* target = keep(makeSurface(4, 2, DISPLAY));
    ScaledPictures kept;
    kept.draw(picture, target, 0, 0, 4, 2);
    fillRgb(picture, 0x804020);
    kept.draw(picture, target, 0, 0, 4, 2);
    EXPECT_EQ(rgb(target, 3, 1), 0x204060u) << "the same size: only blended";

    kept.draw(picture, target, 0, 0, 3, 2);
    EXPECT_EQ(rgb(target, 2, 1), 0x804020u) << "another size: averaged for it";
    kept.draw(picture, target, 0, 0, 4, 2);
    EXPECT_EQ(rgb(target, 3, 1), 0x204060u) << "the first size is still kept beside it";
    EXPECT_EQ(kept.keptPixels(), (4u + 2) * 2 + (3u + 2) * 2);

    fillRgb(picture, 0x102030);
    kept.forget(picture);
    EXPECT_EQ(kept.keptPixels(), 0u);
    kept.draw(picture, target, 0, 0, 3, 2);
    EXPECT_EQ(rgb(target, 2, 1), 0x102030u) << "forgotten: averaged anew";
}

TEST_F(SDLDrawTest, ScaledPictureIsAveragedOnlyWhereItShows) {
    // A one-colour picture drawn 6 x 3 under the clip rectangles of a row in turn, its colour
    // changed before each draw (A, B, C, ...), and last drawn whole in a colour of its own
    // (Z): each pixel shows the colour of the draw that first averaged it.
    const Uint32 colours[] = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
    const Uint32 last = 0xF0E0D0;
    struct Row {
        const char* name;
        std::vector<SDL_Rect> clips;
        const char* expected[3];
    };
    const Row rows[] = {
        {"the top row first", {{0, 0, 6, 1}}, {"AAAAAA", "ZZZZZZ", "ZZZZZZ"}},
        {"the left columns first", {{0, 0, 2, 3}}, {"AAZZZZ", "AAZZZZ", "AAZZZZ"}},
        {"a middle block, then both its sides", {{2, 1, 2, 1}}, {"ZZZZZZ", "ZZAAZZ", "ZZZZZZ"}},
        {"columns that adjoin join", {{0, 0, 2, 3}, {2, 0, 2, 3}}, {"AABBZZ", "AABBZZ", "AABBZZ"}},
        {"columns that overlap join", {{1, 0, 2, 2}, {0, 1, 4, 2}}, {"ZAAZZZ", "BAABZZ", "BBBBZZ"}},
        {"columns apart replace those held", {{0, 0, 2, 3}, {4, 0, 2, 3}}, {"ZZZZBB", "ZZZZBB", "ZZZZBB"}},
        {"nothing shown", {{6, 0, 0, 0}}, {"ZZZZZZ", "ZZZZZZ", "ZZZZZZ"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SDL_Surface* picture = keep(makeSurface(2, 2, PICTURE));
        SDL_Surface* target = keep(makeSurface(6, 3, DISPLAY));
        ScaledPictures kept;
        for (size_t k = 0; k < row.clips.size(); k++) {
            SDL_FillRect(picture, nullptr, 0xFF000000 | colours[k]);
            SDL_Rect clip = row.clips[k];
            SDL_SetClipRect(target, &clip);
            kept.draw(picture, target, 0, 0, 6, 3);
        }
        SDL_FillRect(picture, nullptr, 0xFF000000 | last);
        SDL_SetClipRect(target, nullptr);
        kept.draw(picture, target, 0, 0, 6, 3);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 6; x++) {
                const char letter = row.expected[y][x];
                EXPECT_EQ(rgb(target, x, y), letter == 'Z' ? last : colours[letter - 'A'])
                    << "at " << x << "," << y;
            }
    }
}

TEST_F(SDLDrawTest, KeptScaledPicturesStayWithinTheirBudget) {
    SDL_Surface* a = keep(makePicture({{0xFF110000}}));
    SDL_Surface* b = keep(makePicture({{0xFF220000}}));
    SDL_Surface* c = keep(makePicture({{0xFF330000}}));
    SDL_Surface* target = keep(makeSurface(12, 12, DISPLAY));
    const size_t costA = (8 + 2) * 8, costB = (6 + 2) * 6, costC = (5 + 2) * 5;
    ScaledPictures kept(costA + costB);
    kept.draw(a, target, 0, 0, 8, 8);
    kept.draw(b, target, 0, 0, 6, 6);
    EXPECT_EQ(kept.keptPixels(), costA + costB);
    kept.draw(b, target, 0, 0, 6, 6);
    kept.draw(a, target, 0, 0, 8, 8);
    kept.draw(c, target, 0, 0, 5, 5);
    EXPECT_EQ(rgb(target, 4, 4), 0x330000u);
    EXPECT_EQ(kept.keptPixels(), costA + costB) << "drawn for the first time, c pushed nothing out";
    kept.draw(a, target, 0, 0, 8, 8);
    kept.draw(c, target, 0, 0, 5, 5);
    EXPECT_EQ(kept.keptPixels(), costA + costC) << "b, not drawn since c was, made way";

    // Costing more than the whole budget: drawn, never kept.
    kept.draw(c, target, 0, 0, 11, 10);
    EXPECT_EQ(rgb(target, 10, 9), 0x330000u);
    EXPECT_EQ(kept.keptPixels(), costA + costC);

    // No more sizes than MAX_SIZES, however small.
    ScaledPictures many;
    size_t cost = 0;
    for (int width = 1; width <= static_cast<int>(ScaledPictures::MAX_SIZES) + 1; width++) {
        many.draw(a, target, 0, 0, width, 1);
        if (width <= static_cast<int>(ScaledPictures::MAX_SIZES)) cost += static_cast<size_t>(width) + 2;
    }
    EXPECT_EQ(many.keptPixels(), cost);
}

TEST_F(SDLDrawTest, ScaledPicturesTooLargeToKeepTogetherDoNotPushEachOtherOut) {
    // A page showing a and b at sizes the budget cannot hold together, repainted: what was
    // kept stays kept and the other is drawn directly, rather than each pushing the other out
    // to be averaged again in full at every repaint.
    SDL_Surface* a = keep(makePicture({{0xFF110000}}));
    SDL_Surface* b = keep(makePicture({{0xFF220000}}));
    SDL_Surface* target = keep(makeSurface(8, 8, DISPLAY));
    ScaledPictures kept((8 + 2) * 8);
    for (int repaint = 0; repaint < 3; repaint++) {
        kept.draw(a, target, 0, 0, 8, 8);
        kept.draw(b, target, 0, 0, 6, 6);
    }
    fillRgb(a, 0x000011);
    fillRgb(b, 0x000022);
    kept.draw(a, target, 0, 0, 8, 8);
    EXPECT_EQ(rgb(target, 7, 7), 0x110000u) << "a is only blended";
    kept.draw(b, target, 0, 0, 6, 6);
    EXPECT_EQ(rgb(target, 5, 5), 0x000022u) << "b is averaged where it shows";
    EXPECT_EQ(kept.keptPixels(), (8u + 2) * 8);
}

TEST_F(SDLDrawTest, FadeStepsBlendFromTheOldScreenToTheBackBuffer) {
    // Five pixels: passes go several pixels at a time, and the last one is left over.
    const int count = 5;
    SDL_Surface* back = keep(makeSurface(count, 1, DISPLAY));
    SDL_Surface* screen = keep(makeSurface(count, 1, DISPLAY));
    const Uint32 backColours[count] = {0x000000, 0xFFFFFF, 0x10C080, 0x808080, 0xFFFFFF};
    const Uint32 screenColours[count] = {0xFFFFFF, 0x000000, 0x904020, 0x808080, 0x000000};
    for (int i = 0; i < count; i++) {
        setRaw(back, i, 0, backColours[i]);
        // The fourth byte of a screen pixel belongs to nobody; the fade must not write it.
        setRaw(screen, i, 0, 0xAB000000 | screenColours[i]);
    }
    ASSERT_TRUE(fadePrepare(back, screen));

    fadeStep(back, screen, 256);
    for (int i = 0; i < count; i++)
        EXPECT_EQ(raw(screen, i, 0), 0xAB000000 | screenColours[i])
            << "weight 256 keeps the old screen, " << i;

    // Half way: back + ((screen - back) * 128 >> 8), the shift rounding down.
    fadeStep(back, screen, 128);
    const Uint32 halfWay[count] = {0x7F7F7F, 0x7F7F7F, 0x508050, 0x808080, 0x7F7F7F};
    for (int i = 0; i < count; i++)
        EXPECT_EQ(raw(screen, i, 0), 0xAB000000 | halfWay[i]) << i;

    fadeStep(back, screen, 0);
    for (int i = 0; i < count; i++)
        EXPECT_EQ(raw(screen, i, 0), 0xAB000000 | backColours[i]) << "weight 0 shows the back buffer, " << i;
}

TEST_F(SDLDrawTest, FadeEndsExactlyOnTheBackBuffer) {
    struct Row {
        const char* name;
        Layout screenLayout;
        Uint32 duration;
    };
    const Row rows[] = {
        {"duration 0: one pass", DISPLAY, 0},
        {"a timed fade", DISPLAY, 40},
        {"screen bytes in another order", DISPLAY_BGR, 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SDL_Surface* back = keep(makeSurface(5, 3, DISPLAY));
        SDL_Surface* screen = keep(makeSurface(5, 3, row.screenLayout));
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 5; x++)
                setRaw(back, x, y, 0x010203u * Uint32(x * 3 + y));
        fillRgb(screen, 0xF0E0D0);
        const Uint32 start = SDL_GetTicks();
        fade(back, screen, row.duration);
        EXPECT_GE(SDL_GetTicks() - start, row.duration);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 5; x++)
                EXPECT_EQ(rgb(screen, x, y), rgb(back, x, y)) << x << "," << y;
    }
}

TEST_F(SDLDrawTest, FadeBufferFollowsTheSize) {
    // Prepared once at 4 x 4, then at 8 x 2 (the same number of pixels, another shape):
    // the differences must be those of the second pair.
    SDL_Surface* back = keep(makeSurface(4, 4, DISPLAY));
    SDL_Surface* screen = keep(makeSurface(4, 4, DISPLAY));
    fillRgb(screen, 0x112233);
    ASSERT_TRUE(fadePrepare(back, screen));

    SDL_Surface* wideBack = keep(makeSurface(8, 2, DISPLAY));
    SDL_Surface* wideScreen = keep(makeSurface(8, 2, DISPLAY));
    for (int x = 0; x < 8; x++) {
        setRaw(wideScreen, x, 0, 0x100000u * Uint32(x));
        setRaw(wideScreen, x, 1, 0x000010u * Uint32(x));
    }
    const std::vector<Uint32> before = pixels(wideScreen);
    ASSERT_TRUE(fadePrepare(wideBack, wideScreen));
    fadeStep(wideBack, wideScreen, 0);
    EXPECT_EQ(rgb(wideScreen, 7, 0), 0u);
    fadeStep(wideBack, wideScreen, 256);
    EXPECT_EQ(pixels(wideScreen), before);

    // A step on a pair whose size the buffer does not hold touches nothing.
    fillRgb(screen, 0x445566);
    fadeStep(back, screen, 0);
    EXPECT_EQ(rgb(screen, 0, 0), 0x445566u);
}

TEST_F(SDLDrawTest, FadeOfMismatchedSurfacesDoesNothing) {
    SDL_Surface* back = keep(makeSurface(4, 3, DISPLAY));
    SDL_Surface* screen = keep(makeSurface(3, 4, DISPLAY));
    fillRgb(screen, 0x123456);
    EXPECT_FALSE(fadePrepare(back, screen));
    fade(back, screen, 0);
    fade(nullptr, screen, 0);
    fade(back, nullptr, 0);
    for (Uint32 pixel : pixels(screen))
        EXPECT_EQ(pixel, 0x123456u);
}
