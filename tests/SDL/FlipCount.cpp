#include "FlipCount.h"

#include <SDL.h>

#include <atomic>

namespace {

std::atomic<int> flips{0};

} // namespace

namespace fronttest {

int flipCalls() {
    return flips;
}

} // namespace fronttest

// The linker sends every call of SDL_Flip in the SDL tests here (--wrap).
extern "C" int __real_SDL_Flip(SDL_Surface* screen);

extern "C" int __wrap_SDL_Flip(SDL_Surface* screen) {
    ++flips;
    return __real_SDL_Flip(screen);
}
