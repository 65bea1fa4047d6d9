#include "EventPumpLock.h"

#include <SDL.h>

namespace fronttest {

std::mutex& eventPumpLock() {
    static std::mutex lock;
    return lock;
}

} // namespace fronttest

// The linker sends every call of SDL_PollEvent in the SDL tests here (--wrap).
extern "C" int __real_SDL_PollEvent(SDL_Event* event);

extern "C" int __wrap_SDL_PollEvent(SDL_Event* event) {
    std::lock_guard<std::mutex> hold(fronttest::eventPumpLock());
    return __real_SDL_PollEvent(event);
}
