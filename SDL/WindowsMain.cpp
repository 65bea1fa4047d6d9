// The Windows program: the platform layer, the SDL front end on the stack, and the core's
// run. SDL.h renames this main: SDL's Windows start-up code enters it with the command
// line already split into arguments, and sends standard output and standard error to the
// files stdout.txt and stderr.txt beside the program.
#include "CYGWINPlatform.h"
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
    {
        SDLSystem system(platform, argc, argv);
        atexit(SDL_Quit);
        if (system.is_ready()) the_controller.run(&system);
        if (const char* error = system.getErrorMessage()) fprintf(stderr, "%s\n", error);
    }
    return 0;
}
