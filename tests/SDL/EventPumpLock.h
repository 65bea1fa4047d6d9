// SDL 1.2 over SDL 2 (sdl12-compat) takes its two event locks in one order when
// SDL_WarpMouse runs and in the other when SDL_PollEvent pumps: a test that moves the
// pointer from a second thread while a modal loop polls on the first can deadlock both
// (SDL never promised that warping off the polling thread is safe). Such a test holds
// this lock around its warps, and the SDL tests are linked so that every SDL_PollEvent,
// the program's own included, holds it too.
#pragma once

#include <mutex>

namespace fronttest {

std::mutex& eventPumpLock();
// The calls of SDL_PollEvent made so far in the run, from any thread.
int pollCalls();

} // namespace fronttest
