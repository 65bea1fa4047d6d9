// The SDL tests are linked so that every SDL_Flip, the program's own included, is
// counted on its way to SDL: a test sees how often the front end showed the screen.
#pragma once

namespace fronttest {

// The calls of SDL_Flip made so far in the run, from any thread.
int flipCalls();

} // namespace fronttest
