// The Linux program: the platform layer, the SDL front end on the stack, and the core's
// run. Standard output and standard error stay where the program was started with them.
#include "Controller.h"
#include "LinuxPlatform.h"
#include "SDL_System.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Never destroyed: the configuration and the font map keep its texts until exit.
LinuxPlatform* platform = nullptr;

void removeUnpackedModules() {
    platform->removeUnpackedModules();
}

} // namespace

int main(int argc, char** argv) {
    platform = new (std::nothrow) LinuxPlatform();
    if (!platform) return 1;
    atexit(removeUnpackedModules);
    // Before SDL starts: it leaves alone signals that have a handler already.
    installShutdownSignals();
    {
        SDLSystem system(platform, argc, argv);
        atexit(SDL_Quit);
        if (system.is_ready()) the_controller.run(&system);
        if (const char* error = system.getErrorMessage()) fprintf(stderr, "%s\n", error);
    }
    return 0;
}
