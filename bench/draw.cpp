// Times the fade and the stretched blit on display-sized memory surfaces, beside a plain
// memcpy of the same frame: the memory-bandwidth floor that one fade pass works against.
// A fade pass must stay within FADE_BOUND times that floor, or the fade shows too few
// passes to look smooth; a full-frame stretch (a picture at its own size blended by half
// alpha, one of half the size doubled, and a 1024 x 768 picture drawn 800 x 600) within
// STRETCH_BOUND times it, or a page with a scaled picture, or a slide, stalls. The program
// exits with 1 when a bound is missed.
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
const int DEFAULT_REPETITIONS = 50;

struct Size {
    int width;
    int height;
};
const Size SIZES[] = {{800, 600}, {1024, 768}};

// Median wall time of one call, in milliseconds.
double medianMs(int repetitions, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < repetitions; i++) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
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
    SDL_FreeSurface(frame);
    SDL_FreeSurface(copy);

    printf("fade pass %s %.0fx the memcpy floor\n", withinBound ? "within" : "OVER", FADE_BOUND);
    const bool stretchWithin = worstStretch <= STRETCH_BOUND;
    printf("full-frame stretch %s %.0fx the memcpy floor (worst %.1fx)\n", stretchWithin ? "within" : "OVER",
           STRETCH_BOUND, worstStretch);
    withinBound = withinBound && stretchWithin;
    SDL_Quit();
    return withinBound ? 0 : 1;
}
