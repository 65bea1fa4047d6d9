// The control of bench/rest_cpu.sh: an SDL 1.2 program that opens a window of the
// reader's size and only waits for events, as SDL_WaitEvent waits, until it is closed
// or ended. What it costs at rest is what the SDL library itself costs a waiting program.
#include <SDL.h>

int main(int, char**) {
    if (SDL_Init(SDL_INIT_VIDEO) < 0) return 1;
    if (!SDL_SetVideoMode(640, 480, 0, SDL_SWSURFACE)) {
        SDL_Quit();
        return 1;
    }
    SDL_WM_SetCaption("rest control", nullptr);
    SDL_Event event;
    while (SDL_WaitEvent(&event) && event.type != SDL_QUIT) {
    }
    SDL_Quit();
    return 0;
}
