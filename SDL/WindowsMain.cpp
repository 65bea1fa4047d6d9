// The Windows program: the platform layer, the SDL front end on the stack, and the core's
// run. SDL.h renames this main: SDL's Windows start-up code enters it with the command
// line already split into arguments, and sends standard output and standard error to the
// files stdout.txt and stderr.txt beside the program.
#include "CYGWINPlatform.h"
#include "ConsoleLine.h"
#include "Controller.h"
#include "SDL_System.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Never destroyed: the configuration and the font map keep its texts until exit.
CYGWINPlatform* platform = nullptr;

void removeUnpackedModules() {
    platform->removeUnpackedModules();
}

} // namespace

int main(int argc, char** argv) {
    platform = new (std::nothrow) CYGWINPlatform();
    if (!platform) return 1;
    atexit(removeUnpackedModules);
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
