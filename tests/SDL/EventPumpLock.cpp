#include "EventPumpLock.h"

#include <SDL.h>

#include <atomic>

namespace {

std::atomic<int> polls{0};

} // namespace

namespace fronttest {

std::mutex& eventPumpLock() {
    static std::mutex lock;
    return lock;
}

int pollCalls() {
    return polls;
}

} // namespace fronttest

// The linker sends every call of SDL_PollEvent in the SDL tests here (--wrap).
extern "C" int __real_SDL_PollEvent(SDL_Event* event);

extern "C" int __wrap_SDL_PollEvent(SDL_Event* event) {
    std::lock_guard<std::mutex> hold(fronttest::eventPumpLock());
    ++polls;
    return __real_SDL_PollEvent(event);
}
