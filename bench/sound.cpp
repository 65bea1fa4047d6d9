// Mixing speed: the sound system's callback fed 4096-frame buffers at 44100 Hz for a
// 32-channel module with an effect over it, an Ogg song at 44100 Hz stereo, one at 22050 Hz
// mono and one at 48000 Hz stereo through the converter. Side by side with the buffer's
// duration (92.9 ms), DUMB's bare duh_render of the same module and `oggdec -Q -o
// /dev/null` of the same Ogg file (package vorbis-tools).
//
// The rate step (SoundConversion, soxr): a 1 kHz tone taken from 48000 to 44100 Hz, and
// tones at other rates, in the reads the Ogg player makes, keep their frequency within
// 0.1% and their length within one buffer; the strongest spur of the 1 kHz tone (a
// Blackman-Harris window over 65,536 output frames, any bin outside the tone's main lobe)
// lies at least 60 dB below it; and taking the 48000 Hz song's decoded frames through the
// rate step costs less time than oggdec's decoding of the same file.
//
// Run by hand: build/<x>/bench/bench_sound [seconds of music, default 30].
#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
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
#include "SoundConversion.h"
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

// --- The rate step

// Frequency of a tone in 16-bit samples (every channels-th) at rate: rising zero
// crossings placed between samples, over the time from the first to the last.
double toneFrequency(const std::vector<int16_t>& samples, int channels, int rate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = static_cast<size_t>(channels); i < samples.size(); i += static_cast<size_t>(channels)) {
        int a = samples[i - static_cast<size_t>(channels)], b = samples[i];
        if (a < 0 && b >= 0) {
            double at =
                static_cast<double>(i / static_cast<size_t>(channels)) - 1 + -a / static_cast<double>(b - a);
            if (first < 0) first = at;
            last = at;
            crossings++;
        }
    }
    return crossings < 2 ? 0 : (crossings - 1) * static_cast<double>(rate) / (last - first);
}

// The whole of frames (16-bit stereo at rate) through the rate step to target in the
// Ogg player's reads of 4096 frames, finished at the end.
std::vector<int16_t> throughRateStep(const std::vector<int16_t>& frames, int channels, int rate, int target) {
    SoundConversion conversion;
    std::vector<int16_t> out;
    if (!conversion.begin(AUDIO_S16LSB, channels, rate, 2, target)) return out;
    std::vector<Uint8> buffer(64 * 1024);
    const Uint8* in = reinterpret_cast<const Uint8*>(frames.data());
    const int bytes = static_cast<int>(frames.size() * 2);
    const int read = 4096 * channels * 2;
    auto keep = [&](int n) {
        const int16_t* made = reinterpret_cast<const int16_t*>(buffer.data());
        out.insert(out.end(), made, made + n / 2);
    };
    for (int at = 0; at < bytes; at += read) {
        keep(conversion.convert(in + at, std::min(read, bytes - at), buffer.data(),
                                static_cast<int>(buffer.size())));
        for (int n; (n = conversion.drain(buffer.data(), static_cast<int>(buffer.size()))) > 0;)
            keep(n);
    }
    for (int n; (n = conversion.finish(buffer.data(), static_cast<int>(buffer.size()))) > 0;)
        keep(n);
    return out;
}

void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * M_PI / static_cast<double>(length));
        for (size_t i = 0; i < n; i += length) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < length / 2; k++, w *= step) {
                std::complex<double> u = a[i + k], v = a[i + k + length / 2] * w;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
            }
        }
    }
}

// The strongest spur of the left channel's spectrum below its tone, in dB: a 4-term
// Blackman-Harris window (side lobes at -92 dB) over 65,536 frames from the middle, the
// tone's main lobe (its peak bin +-8) and DC (+-8 bins) left out.
double strongestSpur(const std::vector<int16_t>& stereo) {
    const size_t n = 65536;
    const size_t frames = stereo.size() / 2;
    if (frames < n) return 0;
    const size_t from = (frames - n) / 2;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; i++) {
        const double x = 2 * M_PI * static_cast<double>(i) / static_cast<double>(n - 1);
        const double window = 0.35875 - 0.48829 * cos(x) + 0.14128 * cos(2 * x) - 0.01168 * cos(3 * x);
        a[i] = stereo[(from + i) * 2] * window;
    }
    fft(a);
    size_t top = 9;
    for (size_t i = 9; i < n / 2; i++)
        if (std::abs(a[i]) > std::abs(a[top])) top = i;
    double spur = 0;
    for (size_t i = 9; i < n / 2; i++)
        if (i + 8 < top || i > top + 8) spur = std::max(spur, std::abs(a[i]));
    return 20 * log10(spur / std::abs(a[top]));
}

// Tones through the rate step: frequency and length, and for 48000 to 44100 Hz the spur.
void reportRateStep() {
    struct Tone {
        int rate;
        int channels;
        int target;
        double frequency;
    } tones[] = {{48000, 2, 44100, 1000}, {32000, 2, 44100, 1000}, {8000, 1, 22050, 1000},
                 {96000, 2, 11025, 1000}, {1000, 1, 44100, 200},   {192000, 2, 44100, 1000}};
    printf("rate step (soxr), tones of 2 s in reads of 4096 frames; targets: frequency within 0.1%%, length "
           "within one buffer (4096 frames), spur >= 60 dB below\n");
    for (const Tone& tone : tones) {
        std::vector<int16_t> source = make_tone(tone.frequency, tone.rate, tone.channels, 2.0, 16000);
        std::vector<int16_t> out = throughRateStep(source, tone.channels, tone.rate, tone.target);
        const int64_t expected =
            convertedFrames(static_cast<int64_t>(source.size()) / tone.channels, tone.rate, tone.target);
        const double measured = toneFrequency(out, 2, tone.target);
        printf("  %6d Hz %s -> %6d Hz: %7.2f Hz (%+.4f%% of %.0f), %zu frames (%+lld of %lld)", tone.rate,
               tone.channels == 2 ? "stereo" : "mono  ", tone.target, measured,
               100 * (measured - tone.frequency) / tone.frequency, tone.frequency, out.size() / 2,
               static_cast<long long>(static_cast<int64_t>(out.size() / 2) - expected),
               static_cast<long long>(expected));
        if (tone.rate == 48000 && tone.target == 44100)
            printf(", strongest spur %.1f dB", strongestSpur(out));
        printf("\n");
    }
}

// Milliseconds the rate step takes over the decoded frames of the stereo song at path, to
// 44100 Hz; -1 when it cannot be read.
double rateStepOf(const std::string& path) {
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) return -1;
    const int rate = static_cast<int>(ov_info(&file, -1)->rate);
    std::vector<int16_t> frames;
    std::vector<char> read(16384);
    for (long n; (n = ov_read(&file, read.data(), static_cast<int>(read.size()), 0, 2, 1, nullptr)) > 0;) {
        const int16_t* samples = reinterpret_cast<const int16_t*>(read.data());
        frames.insert(frames.end(), samples, samples + n / 2);
    }
    ov_clear(&file);
    Clock::time_point start = Clock::now();
    throughRateStep(frames, 2, rate, RATE);
    return msSince(start);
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
    } oggs[] = {{"Ogg 44100 Hz stereo", 44100, 2},
                {"Ogg 22050 Hz mono, converted", 22050, 1},
                {"Ogg 48000 Hz stereo, converted", 48000, 2}};
    const int oggCount = static_cast<int>(std::size(oggs));
    Timing oggTimings[3];
    double oggdecMs[3];
    double rateStepMs = -1;
    for (int i = 0; i < oggCount; i++) {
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
        if (oggs[i].rate == 48000) rateStepMs = rateStepOf(path);
        remove(path.c_str());
    }
    rmdir(folder.c_str());

    printf("%d buffers of %d frames at %d Hz (%.0f s of music)\n", buffers, FRAMES, RATE, seconds);
    report("32-channel MOD + effect", moduleTiming, "bare duh_render", bare);
    report(oggs[0].name, oggTimings[0], "oggdec", oggdecMs[0]);
    report(oggs[1].name, oggTimings[1], "oggdec", oggdecMs[1]);
    report(oggs[2].name, oggTimings[2], "oggdec", oggdecMs[2]);
    printf("targets: mean <= 5%%, worst <= 15%%, <= 1.1x duh_render, unconverted Ogg <= 1.2x oggdec\n");
    if (rateStepMs >= 0 && oggdecMs[2] > 0)
        printf("rate step alone, the 48000 Hz song's decoded frames to 44100 Hz: %.1f ms vs oggdec %.1f ms: "
               "%.2fx "
               "(target < 1x)\n",
               rateStepMs, oggdecMs[2], rateStepMs / oggdecMs[2]);
    reportRateStep();
    freeSoundSample(effect);
    return 0;
}
