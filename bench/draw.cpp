// Times the fade and the stretched blit on display-sized memory surfaces, beside a plain
// memcpy of the same frame: the memory-bandwidth floor that one fade pass works against.
// A fade pass must stay within FADE_BOUND times that floor, or the fade shows too few
// passes to look smooth; a full-frame stretch (a picture at its own size blended by half
// alpha, one of half the size doubled, and a 1024 x 768 picture drawn 800 x 600) within
// STRETCH_BOUND times it, or a page with a scaled picture, or a slide, stalls.
//
// Then repaints through the kept scaled pictures of the display, each against the direct
// stretch of the parts that show (stretchBlit of the same calls) on an 800 x 600 frame: one
// picture shown at two sizes (a 2048 x 1536 picture drawn 2048 x 2048, partly in view, and
// 100 x 75 beside it), and two pictures drawn at sizes that together pass the kept copies'
// budget. A repaint may cost at most KEPT_BOUND times the direct stretch. The first repaint
// is shown beside them, unbounded: it averages only what shows, as the direct stretch does,
// but also takes the memory it keeps, and fresh memory costs a page fault a page (tens of
// microseconds each on a virtual machine), which the direct stretch's reused buffer does not.
// The program exits with 1 when a bound is missed.
//
// Usage: bench_draw [repetitions]
#include "SDL_Draw.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

const double FADE_BOUND = 8.0;
const double STRETCH_BOUND = 100.0;
const double KEPT_BOUND = 1.2;
const int DEFAULT_REPETITIONS = 50;

struct Size {
    int width;
    int height;
};
const Size SIZES[] = {{800, 600}, {1024, 768}};

// Wall time of one call, in milliseconds.
double timeMs(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Median wall time of one call, in milliseconds.
double medianMs(int repetitions, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < repetitions; i++)
        times.push_back(timeMs(work));
    return median(times);
}

SDL_Surface* displaySurface(int width, int height) {
    return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
}

SDL_Surface* pictureSurface(int width, int height) {
    return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0x00FF0000, 0x0000FF00, 0x000000FF,
                                0xFF000000);
}

// Pixels that vary in every channel, so no pass meets only zero differences.
void scribble(SDL_Surface* surface, Uint32 seed, Uint32 alpha) {
    for (int y = 0; y < surface->h; y++) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < surface->w; x++) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = (seed >> 8 & 0x00FFFFFF) | alpha;
        }
    }
}

struct Drawn {
    SDL_Surface* picture;
    int x, y, width, height;
};

// One repaint's scaled pictures through the kept copies beside the same pictures stretched
// directly, interleaved so that the machine's other work weighs on both alike: the kept
// copies' first repaint (what was kept forgotten before each), a later one, and the direct
// stretch. False when a later repaint passes KEPT_BOUND.
bool keptAgainstDirect(const char* name, const std::vector<Drawn>& page, SDL_Surface* frame,
                       int repetitions) {
    ScaledPictures kept;
    auto repaint = [&] {
        for (const Drawn& d : page)
            kept.draw(d.picture, frame, d.x, d.y, d.width, d.height);
    };
    auto forget = [&] {
        for (const Drawn& d : page)
            kept.forget(d.picture);
    };
    std::vector<double> first, later, direct;
    for (int r = 0; r < repetitions; r++) {
        forget();
        first.push_back(timeMs(repaint));
        later.push_back(timeMs(repaint));
        direct.push_back(timeMs([&] {
            for (const Drawn& d : page)
                stretchBlit(d.picture, frame, d.x, d.y, d.width, d.height);
        }));
    }
    const double directMs = median(direct);
    const double firstRatio = median(first) / directMs;
    const double laterRatio = median(later) / directMs;
    printf("%-34s %9.2f %9.2f %9.2f %7.2f %7.2f\n", name, directMs, median(first), median(later), firstRatio,
           laterRatio);
    return laterRatio <= KEPT_BOUND;
}

} // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : DEFAULT_REPETITIONS;
    if (SDL_Init(SDL_INIT_TIMER) < 0) {
        fprintf(stderr, "Unable to init SDL: %s\n", SDL_GetError());
        return 2;
    }
    bool withinBound = true;
    double worstStretch = 0;
    printf("%-10s %10s %10s %10s %8s %14s %14s %8s\n", "frame", "memcpy ms", "prepare ms", "pass ms",
           "pass/cp", "stretch 1:1 ms", "stretch 2:1 ms", "worst/cp");
    for (const Size& size : SIZES) {
        SDL_Surface* back = displaySurface(size.width, size.height);
        SDL_Surface* screen = displaySurface(size.width, size.height);
        SDL_Surface* copy = displaySurface(size.width, size.height);
        SDL_Surface* same = pictureSurface(size.width, size.height);
        SDL_Surface* half = pictureSurface(size.width / 2, size.height / 2);
        if (!back || !screen || !copy || !same || !half) {
            fprintf(stderr, "No memory for %ix%i surfaces\n", size.width, size.height);
            return 2;
        }
        scribble(back, 1, 0);
        scribble(screen, 2, 0);
        scribble(same, 3, 0x80000000);
        scribble(half, 4, 0xFF000000);

        const size_t frameBytes = static_cast<size_t>(back->pitch) * back->h;
        const double copyMs = medianMs(repetitions, [&] { memcpy(copy->pixels, back->pixels, frameBytes); });
        const double prepareMs = medianMs(repetitions, [&] { fadePrepare(back, screen); });
        int weight = 256;
        const double passMs = medianMs(repetitions, [&] {
            fadeStep(back, screen, weight);
            weight = weight > 0 ? weight - 1 : 256;
        });
        const double sameMs =
            medianMs(repetitions, [&] { stretchBlit(same, copy, 0, 0, size.width, size.height); });
        const double halfMs =
            medianMs(repetitions, [&] { stretchBlit(half, copy, 0, 0, size.width, size.height); });

        const double ratio = passMs / copyMs;
        const double stretchRatio = std::max(sameMs, halfMs) / copyMs;
        worstStretch = std::max(worstStretch, stretchRatio);
        char frame[32];
        snprintf(frame, sizeof frame, "%ix%i", size.width, size.height);
        printf("%-10s %10.3f %10.3f %10.3f %8.2f %14.2f %14.2f %8.1f\n", frame, copyMs, prepareMs, passMs,
               ratio, sameMs, halfMs, stretchRatio);
        if (ratio > FADE_BOUND) withinBound = false;
        SDL_FreeSurface(back);
        SDL_FreeSurface(screen);
        SDL_FreeSurface(copy);
        SDL_FreeSurface(same);
        SDL_FreeSurface(half);
    }
    // A 1024 x 768 picture (a typical photograph) drawn into an 800 x 600 frame.
    SDL_Surface* photo = pictureSurface(1024, 768);
    SDL_Surface* frame = displaySurface(800, 600);
    SDL_Surface* copy = displaySurface(800, 600);
    if (!photo || !frame || !copy) {
        fprintf(stderr, "No memory for the 1024x768 picture\n");
        return 2;
    }
    scribble(photo, 5, 0xFF000000);
    scribble(frame, 6, 0);
    const size_t frameBytes = static_cast<size_t>(frame->pitch) * frame->h;
    const double copyMs = medianMs(repetitions, [&] { memcpy(copy->pixels, frame->pixels, frameBytes); });
    const double shrinkMs = medianMs(repetitions, [&] { stretchBlit(photo, frame, 0, 0, 800, 600); });
    const double shrinkRatio = shrinkMs / copyMs;
    worstStretch = std::max(worstStretch, shrinkRatio);
    printf("1024x768 picture drawn 800x600: %.2f ms, memcpy of the frame %.3f ms, %.1fx\n", shrinkMs, copyMs,
           shrinkRatio);
    SDL_FreeSurface(photo);
    SDL_FreeSurface(copy);

    // The kept copies on an 800 x 600 frame. A 2048 x 1536 picture is 3 million pixels; drawn
    // 3000 x 3000, twice, it is 18 million, past the budget of 16,777,216.
    SDL_Surface* large = pictureSurface(2048, 1536);
    SDL_Surface* other = pictureSurface(2048, 1536);
    if (!large || !other) {
        fprintf(stderr, "No memory for the 2048x1536 pictures\n");
        return 2;
    }
    scribble(large, 7, 0xFF000000);
    scribble(other, 8, 0xFF000000);
    printf("\n%-34s %9s %9s %9s %7s %7s\n", "800x600 repaint", "direct ms", "first ms", "later ms", "first/d",
           "later/d");
    const std::vector<Drawn> twoSizes = {{large, -600, -700, 2048, 2048}, {large, 650, 480, 100, 75}};
    const std::vector<Drawn> overBudget = {{large, -1000, -1200, 3000, 3000},
                                           {other, 400, -1200, 3000, 3000}};
    // Kept copies are big: a few repetitions say enough.
    const int keptRepetitions = std::max(3, repetitions / 5);
    const bool keptWithin =
        keptAgainstDirect("one picture at two sizes", twoSizes, frame, keptRepetitions) &
        keptAgainstDirect("two pictures past the budget", overBudget, frame, keptRepetitions);
    printf("kept scaled pictures %s %.1fx the direct stretch of what shows\n\n",
           keptWithin ? "within" : "OVER", KEPT_BOUND);
    SDL_FreeSurface(large);
    SDL_FreeSurface(other);
    SDL_FreeSurface(frame);

    printf("fade pass %s %.0fx the memcpy floor\n", withinBound ? "within" : "OVER", FADE_BOUND);
    const bool stretchWithin = worstStretch <= STRETCH_BOUND;
    printf("full-frame stretch %s %.0fx the memcpy floor (worst %.1fx)\n", stretchWithin ? "within" : "OVER",
           STRETCH_BOUND, worstStretch);
    withinBound = withinBound && stretchWithin && keptWithin;
    SDL_Quit();
    return withinBound ? 0 : 1;
}
