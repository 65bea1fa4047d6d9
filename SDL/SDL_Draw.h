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
#include <cstdint>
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

// Pictures averaged at the sizes they are drawn, kept so that a repaint of a page with a
// scaled picture only blends them. A draw averages only what shows and the kept copy has not
// yet: a picture scrolled into view costs its newly shown rows. A picture is kept at every
// size it is drawn (a thumbnail beside the full picture) until it is forgotten (released)
// or its sizes make way. A kept size costs its pixels and two more per row (each row's
// record of which of its columns are averaged); together they cost at most `budget`, and
// at most MAX_SIZES sizes are kept.
//
// When a size does not fit, the least recently drawn make way, but only those not drawn
// since this size was last drawn: a size drawn for the first time, or one that would push
// out what the same page shows, is drawn as stretchBlit draws it, only where it shows,
// rather than pushing the others out to be averaged again at every repaint. So is a size
// that costs more than the whole budget.
class ScaledPictures {
public:
    // 16,777,216 pixels: 64 MiB, as much as the largest picture the reader takes.
    static const size_t DEFAULT_BUDGET = size_t(1) << 24;
    static const size_t MAX_SIZES = 1024;

    explicit ScaledPictures(size_t budget = DEFAULT_BUDGET) : _budget(budget) {}
    ScaledPictures(const ScaledPictures&) = delete;
    ScaledPictures& operator=(const ScaledPictures&) = delete;

    // Exactly what stretchBlit draws.
    void draw(SDL_Surface* picture, SDL_Surface* target, int x, int y, int width, int height);
    // Drops what is kept for the picture; call it before the picture is freed.
    void forget(SDL_Surface* picture);
    // What the kept sizes cost now, in pixels as the budget counts them.
    size_t keptPixels() const { return _kept; }

private:
    // The averaged columns [first, last) of one row of a kept size.
    struct Run {
        int first;
        int last;
    };
    struct Entry {
        SDL_Surface* picture;
        int width;
        int height;
        std::unique_ptr<Uint32[]> pixels; // width x height averages, 0xAARRGGBB, where `rows` says
        std::unique_ptr<Run[]> rows;
        unsigned long long lastDrawn;
    };
    // A size drawn without being kept, and when.
    struct Drawn {
        SDL_Surface* picture;
        int width;
        int height;
        unsigned long long when;
    };
    // The kept size, found or made room for; null when it is not kept.
    Entry* kept(SDL_Surface* picture, int width, int height);
    // Averages what the kept size lacks of target pixels [i0, i1) x [e0, e1); false when
    // averageScaled refuses. The picture must be locked.
    bool average(Entry& entry, SDL_Surface* picture, int64_t i0, int64_t i1, int64_t e0, int64_t e1);
    // Records a size not kept, in place of the oldest record when there are MAX_SIZES.
    void remember(const Drawn& refusal);
    static size_t costOf(const Entry& entry);
    void drop(size_t index);

    std::vector<Entry> _entries;
    std::vector<Drawn> _refused; // at most MAX_SIZES, the oldest giving way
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
