// Mixing speed: the sound system's callback fed 4096-frame buffers at 44100 Hz for a
// 32-channel module with an effect over it, an Ogg song at 44100 Hz stereo and an Ogg
// song at 22050 Hz mono through the converter. Side by side with the buffer's duration
// (92.9 ms), DUMB's bare duh_render of the same module and `oggdec -Q -o /dev/null` of
// the same Ogg file (package vorbis-tools).
//
// Run by hand: build/<x>/bench/bench_sound [seconds of music, default 30].
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dumb.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ModWriter.h"
#include "Sound.h"
#include "SoundWriter.h"
#include "System.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const int RATE = 44100;
const int FRAMES = 4096;
const int BUFFER_BYTES = FRAMES * 4;
const double BUFFER_MS = 1000.0 * FRAMES / RATE;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Every channel plays: four instruments, a new note each beat, 16 patterns.
std::string busyModule() {
    modwriter::Tune tune;
    tune.title = "bench";
    tune.channels = 32;
    tune.samples.push_back({"sine", modwriter::sineCycle(64), 40, true});
    tune.samples.push_back({"square", modwriter::squareCycle(32), 30, true});
    tune.samples.push_back({"saw", std::vector<int8_t>(128), 30, true});
    for (int i = 0; i < 128; i++)
        tune.samples[2].data[static_cast<size_t>(i)] = static_cast<int8_t>(i * 2 - 128);
    tune.samples.push_back({"noise", std::vector<int8_t>(2048), 20, false});
    uint32_t seed = 1;
    for (int8_t& value : tune.samples[3].data) {
        seed = seed * 1103515245u + 12345u;
        value = static_cast<int8_t>(seed >> 24);
    }
    for (int p = 0; p < 16; p++) {
        std::vector<modwriter::Cell> pattern = modwriter::emptyPattern(tune);
        for (int row = 0; row < modwriter::ROWS_PER_PATTERN; row += 4) {
            for (int c = 0; c < tune.channels; c++) {
                int note = (row / 4 + c * 5 + p * 3) % 36;
                pattern[static_cast<size_t>(row * tune.channels + c)] = {
                    modwriter::period(note), static_cast<uint8_t>(1 + (c + row / 4) % 4), 0, 0};
            }
        }
        tune.patterns.push_back(pattern);
        tune.order.push_back(static_cast<uint8_t>(p));
    }
    return modwriter::write(tune);
}

struct Timing {
    double mean = 0;
    double worst = 0;
    double total = 0;
};

// Runs the callback for the given number of buffers.
Timing drive(DumbAndOgg& sound, int buffers, SoundSample* effect) {
    std::vector<Uint8> stream(BUFFER_BYTES);
    Timing timing;
    for (int i = 0; i < buffers; i++) {
        if (effect && i % 8 == 0) sound.playSound(effect);
        std::fill(stream.begin(), stream.end(), 0);
        Clock::time_point start = Clock::now();
        DumbAndOgg::audioCallback(&sound, stream.data(), BUFFER_BYTES);
        double ms = msSince(start);
        timing.total += ms;
        timing.worst = std::max(timing.worst, ms);
    }
    timing.mean = timing.total / buffers;
    return timing;
}

double bareDumb(const std::string& module, int buffers) {
    DUMBFILE* file = dumbfile_open_memory(module.data(), static_cast<long>(module.size()));
    DUH* duh = dumb_read_mod_quick(file);
    dumbfile_close(file);
    DUH_SIGRENDERER* renderer = duh_start_sigrenderer(duh, 0, 2, 0);
    std::vector<Uint8> stream(BUFFER_BYTES);
    Clock::time_point start = Clock::now();
    for (int i = 0; i < buffers; i++)
        duh_render(renderer, 16, 0, 1.0f, 65536.0f / RATE, FRAMES, stream.data());
    double ms = msSince(start);
    duh_end_sigrenderer(renderer);
    unload_duh(duh);
    return ms;
}

// Milliseconds of `oggdec -Q -o /dev/null path`, or -1 when it cannot run.
double oggdec(const std::string& path) {
    const char* argv[] = {"oggdec", "-Q", "-o", "/dev/null", path.c_str(), nullptr};
    Clock::time_point start = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, "oggdec", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    double ms = msSince(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

void report(const char* name, const Timing& timing, const char* reference, double referenceMs) {
    printf("%-34s mean %6.3f ms (%5.2f%% of %.1f ms)  worst %6.3f ms (%5.2f%%)", name, timing.mean,
           100 * timing.mean / BUFFER_MS, BUFFER_MS, timing.worst, 100 * timing.worst / BUFFER_MS);
    if (reference && referenceMs > 0)
        printf("  total %8.1f ms vs %s %8.1f ms: %.2fx", timing.total, reference, referenceMs,
               timing.total / referenceMs);
    else if (reference)
        printf("  (%s not available)", reference);
    printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? atof(argv[1]) : 30;
    if (seconds < 1) seconds = 1;
    int buffers = static_cast<int>(seconds * RATE / FRAMES);
    // The device is opened and paused: the benchmark runs the callback itself.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    DumbAndOgg sound(RATE);
    if (!sound.hasPlayers()) {
        fprintf(stderr, "bench_sound: no audio output\n");
        return 1;
    }
    SDL_PauseAudio(1);

    std::string module = busyModule();
    std::vector<int16_t> chime = make_tone(880, 22050, 1, 0.5, 12000);
    SoundSample* effect =
        makeSoundSample(chime.data(), static_cast<int32_t>(chime.size() * 2), 22050, SAMPLE_16BIT, RATE);
    sound.playSongMemory("bench.mod", module.data(), static_cast<int32_t>(module.size()), true);
    Timing moduleTiming = drive(sound, buffers, effect);
    double bare = bareDumb(module, buffers);

    std::string folder = "/tmp/lumivane-bench-XXXXXX";
    if (!mkdtemp(folder.data())) return 1;
    struct OggCase {
        const char* name;
        int rate;
        int channels;
    } oggs[] = {{"Ogg 44100 Hz stereo", 44100, 2}, {"Ogg 22050 Hz mono, converted", 22050, 1}};
    Timing oggTimings[2];
    double oggdecMs[2];
    for (int i = 0; i < 2; i++) {
        // A chord, so the encoder has something to work on.
        std::vector<int16_t> frames = make_tone(440, oggs[i].rate, oggs[i].channels, seconds, 6000);
        std::vector<int16_t> fifth = make_tone(660, oggs[i].rate, oggs[i].channels, seconds, 5000);
        for (size_t j = 0; j < frames.size(); j++)
            frames[j] = static_cast<int16_t>(frames[j] + fifth[j]);
        std::string ogg = make_ogg(oggs[i].channels, oggs[i].rate, frames, 0.4f);
        std::string path = folder + "/song" + std::to_string(i) + ".ogg";
        FILE* out = fopen(path.c_str(), "wb");
        fwrite(ogg.data(), 1, ogg.size(), out);
        fclose(out);
        sound.playSongFile(path.c_str(), false);
        oggTimings[i] = drive(sound, buffers, nullptr);
        oggdecMs[i] = oggdec(path);
        remove(path.c_str());
    }
    rmdir(folder.c_str());

    printf("%d buffers of %d frames at %d Hz (%.0f s of music)\n", buffers, FRAMES, RATE, seconds);
    report("32-channel MOD + effect", moduleTiming, "bare duh_render", bare);
    report(oggs[0].name, oggTimings[0], "oggdec", oggdecMs[0]);
    report(oggs[1].name, oggTimings[1], "oggdec", oggdecMs[1]);
    printf("targets: mean <= 5%%, worst <= 15%%, <= 1.1x duh_render, unconverted Ogg <= 1.2x oggdec\n");
    freeSoundSample(effect);
    return 0;
}
