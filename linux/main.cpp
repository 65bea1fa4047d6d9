// The Linux program: the platform layer, the SDL front end on the stack, and the core's
// run. Standard output and standard error stay where the program was started with them.
#include "ConsoleLine.h"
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
    keepFreedMemoryForReuse();
    platform = new (std::nothrow) LinuxPlatform();
    if (!platform) return 1;
    atexit(removeUnpackedModules);
    // Before SDL starts: it leaves alone signals that have a handler already.
    installShutdownSignals();
    // A script or launcher learns from the exit status whether the magazine ran: 1 after
    // a failed start or an error text, 0 after a normal end, "-h" or Abort.
    int status = EXIT_SUCCESS;
    {
        SDLSystem system(platform, argc, argv);
        atexit(SDL_Quit);
        if (system.is_ready()) the_controller.run(&system);
        if (const char* error = system.getErrorMessage()) consoleLine(stderr, "%s\n", error);
        if (system.failed()) status = EXIT_FAILURE;
    }
    return status;
}
