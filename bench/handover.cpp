// A decoded picture handed to the SDL front end: copied into memory of the front end's own
// (create_image, as a masked picture still is) beside taken over where it lies
// (adopt_image, as every unmasked picture is), for a 4096 x 4096 picture, the largest a
// magazine shows. The copy's cost is mostly the fresh pages it writes into, a page fault a
// page (tens of microseconds each on a virtual machine); the hand-over only sets each
// pixel's alpha in memory the decoder has just written. Both run in the main loop between
// slices, so what they take is what an input may wait for when a large picture arrives.
// The program exits with 1 when the hand-over costs more than HANDOVER_BOUND times the
// copy.
//
// Usage: bench_handover [repetitions]
#include "LinuxPlatform.h"
#include "SDL_System.h"
#include "System.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const int EDGE = 4096;
const size_t BYTES = size_t(EDGE) * EDGE * 4;
const double HANDOVER_BOUND = 0.25;

// Pixels as a decoder leaves them: written once, outside the time measured.
uint8_t* decodedPixels() {
    uint8_t* pixels = new uint8_t[BYTES];
    for (size_t i = 0; i < BYTES; i++)
        pixels[i] = static_cast<uint8_t>(i * 7);
    return pixels;
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

template <typename Hand>
double timeMs(Hand hand) {
    const auto start = std::chrono::steady_clock::now();
    hand();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    char program[] = "bench_handover";
    char* args[] = {program, nullptr};
    SDLSystem* system = new SDLSystem(new LinuxPlatform, 1, args);
    the_system = system;
    if (!system->is_ready() || !system->init_display(800, 600)) {
        std::fprintf(stderr, "the display does not open\n");
        return 1;
    }
    std::vector<double> copied;
    std::vector<double> adopted;
    for (int r = 0; r < repetitions; r++) {
        uint8_t* pixels = decodedPixels();
        ImageHandle image = nullptr;
        copied.push_back(timeMs([&] {
            image = system->create_image(EDGE, EDGE, pixels, nullptr);
            delete[] pixels;
        }));
        system->unload_image(image);
        pixels = decodedPixels();
        adopted.push_back(timeMs([&] { image = system->adopt_image(EDGE, EDGE, pixels); }));
        system->unload_image(image);
    }
    const double copy = median(copied);
    const double adopt = median(adopted);
    std::printf("4096 x 4096 picture to the front end     median ms of %d\n", repetitions);
    std::printf("copied (create_image)                    %8.1f\n", copy);
    std::printf("taken over (adopt_image)                 %8.1f\n", adopt);
    std::printf("taken over / copied: %.3f (within %.2f)\n", adopt / copy, HANDOVER_BOUND);
    delete system;
    return adopt <= HANDOVER_BOUND * copy ? 0 : 1;
}
