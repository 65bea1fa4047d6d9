// Times the fade and the stretched blit on display-sized memory surfaces, beside a plain
// memcpy of the same frame: the memory-bandwidth floor that one fade pass works against.
// A fade pass must stay within FADE_BOUND times that floor, or the fade shows too few
// passes to look smooth; the program exits with 1 when it does not.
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
    printf("%-10s %10s %10s %10s %8s %14s %14s\n", "frame", "memcpy ms", "prepare ms", "pass ms", "pass/cp",
           "stretch 1:1 ms", "stretch 2:1 ms");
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
        // The stretch is slow by design (an area average per pixel): a few runs say enough.
        const int stretchRepetitions = std::max(1, repetitions / 10);
        const double sameMs =
            medianMs(stretchRepetitions, [&] { stretchBlit(same, copy, 0, 0, size.width, size.height); });
        const double halfMs =
            medianMs(stretchRepetitions, [&] { stretchBlit(half, copy, 0, 0, size.width, size.height); });

        const double ratio = passMs / copyMs;
        char frame[32];
        snprintf(frame, sizeof frame, "%ix%i", size.width, size.height);
        printf("%-10s %10.3f %10.3f %10.3f %8.2f %14.1f %14.1f\n", frame, copyMs, prepareMs, passMs, ratio,
               sameMs, halfMs);
        if (ratio > FADE_BOUND) withinBound = false;
        SDL_FreeSurface(back);
        SDL_FreeSurface(screen);
        SDL_FreeSurface(copy);
        SDL_FreeSurface(same);
        SDL_FreeSurface(half);
    }
    printf("fade pass %s %.0fx the memcpy floor\n", withinBound ? "within" : "OVER", FADE_BOUND);
    SDL_Quit();
    return withinBound ? 0 : 1;
}
