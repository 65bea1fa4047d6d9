// Pixel work that SDL 1.2 does not do for us: a picture scaled by area averaging and
// blended by its alpha, and the timed cross-fade between the screen and the back buffer.
// Plain functions over surfaces the caller owns; main thread only.
//
// Every function works on 32-bit surfaces (the back buffer, the screen and the pictures of
// create_image all are); given anything else it leaves the surfaces as they are, and
// fade shows the final picture at once.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <memory>
#include <vector>

// The average colour of the picture's source rectangle [left, right) x [top, bottom),
// whose edges may be fractional: every pixel counts by the part of it that the rectangle
// covers. Answered as a pixel value in the picture's format (alpha averaged too); 0 when
// the rectangle covers no pixel of the picture.
Uint32 averageArea(SDL_Surface* picture, long double left, long double top, long double right,
                   long double bottom);

// Draws the whole picture scaled into (x, y, width, height) of target, each target pixel
// the area average of the source it covers (as averageArea defines it, but on exact
// numbers), blended over target by that average's alpha (and the picture's surface alpha),
// every channel truncated. Target pixels outside target's clip rectangle are skipped.
// Nothing for a width or height below 1.
void stretchBlit(SDL_Surface* picture, SDL_Surface* target, int x, int y, int width, int height);

// Pictures averaged at the size they are drawn, kept so that a repaint of a page with a
// scaled picture only blends them. One size is kept per picture, until the picture is
// forgotten (released) or drawn at another size; together the kept pictures hold at most
// `budget` pixels, the least recently drawn giving way. A drawn size larger than the whole
// budget is not kept: such a picture is averaged anew at every draw, where it shows.
class ScaledPictures {
public:
    // 16,777,216 pixels: 64 MiB, as much as the largest picture the reader takes.
    static const size_t DEFAULT_BUDGET = size_t(1) << 24;

    explicit ScaledPictures(size_t budget = DEFAULT_BUDGET) : _budget(budget) {}
    ScaledPictures(const ScaledPictures&) = delete;
    ScaledPictures& operator=(const ScaledPictures&) = delete;

    // Exactly what stretchBlit draws.
    void draw(SDL_Surface* picture, SDL_Surface* target, int x, int y, int width, int height);
    // Drops what is kept for the picture; call it before the picture is freed.
    void forget(SDL_Surface* picture);
    // Pixels kept now, over all pictures.
    size_t keptPixels() const { return _kept; }

private:
    struct Entry {
        SDL_Surface* picture;
        int width;
        int height;
        std::unique_ptr<Uint32[]> pixels; // width x height averages, 0xAARRGGBB
        unsigned long long lastDrawn;
    };
    void drop(size_t index);

    std::vector<Entry> _entries;
    size_t _kept = 0;
    size_t _budget;
    unsigned long long _clock = 0;
};

// Cross-fades `from` (the screen) into `to` (the back buffer) over duration milliseconds,
// writing `from`'s pixels directly and updating it after every pass when it is the video
// surface; blocks until the last pass, which leaves `from` showing exactly `to`. Nothing
// when a surface is null or the two differ in size.
void fade(SDL_Surface* to, SDL_Surface* from, Uint32 duration);

// The two halves of fade, for callers that drive the passes themselves (benchmarks and
// tests). fadePrepare stores from - to per pixel and channel in the fade buffer, which is
// kept for later fades of the same size; false, with nothing stored, when the surfaces
// cannot be faded (see fade) or memory runs out.
bool fadePrepare(SDL_Surface* to, SDL_Surface* from);
// One pass over the prepared pair: from = to + (difference x weight) / 256 per channel,
// weight 256 showing the old `from`, 0 exactly `to`. Does not update the screen.
void fadeStep(SDL_Surface* to, SDL_Surface* from, int weight);
