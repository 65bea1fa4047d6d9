// Writes the sample magazine's music and sound effects into a folder:
//   tune.mod                  a four-channel module: a melody over a bass line
//   tune.wav                  a short chime tune, 22050 Hz mono, for oggenc to turn into tune.ogg
//   enter.wav, back.wav, link.wav   the themes' effects, 11025 Hz 8-bit mono
//
//   lumivane-music FOLDER
#include "ModWriter.h"

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool save(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

modwriter::Tune melody() {
    modwriter::Tune tune;
    tune.title = "Lumivane Sampler";
    tune.samples.push_back({"lead", modwriter::sineCycle(32), 48, true});
    tune.samples.push_back({"bass", modwriter::squareCycle(64, 60), 40, true});
    // Notes from C-1 (0); -1 rests. Two bars of eight steps per pattern, each step four rows.
    const int lead[2][16] = {{24, 28, 31, 28, 26, 29, 33, 29, 24, 28, 31, 36, 35, 31, 28, 26},
                             {21, 24, 28, 24, 23, 26, 29, 26, 24, 28, 31, 28, 24, -1, 24, -1}};
    const int bass[2][4] = {{12, 17, 12, 19}, {9, 14, 12, 12}};
    for (int p = 0; p < 2; p++) {
        std::vector<modwriter::Cell> pattern = modwriter::emptyPattern(tune);
        for (int step = 0; step < 16; step++) {
            if (lead[p][step] >= 0)
                pattern[static_cast<size_t>(step * 4 * tune.channels)] = {modwriter::period(lead[p][step]), 1,
                                                                          0, 0};
        }
        for (int bar = 0; bar < 4; bar++)
            pattern[static_cast<size_t>(bar * 16 * tune.channels + 1)] = {modwriter::period(bass[p][bar]), 2,
                                                                          0, 0};
        tune.patterns.push_back(pattern);
    }
    tune.order = {0, 1, 0, 1};
    return tune;
}

// A note's sound: a sine with a quick attack and an exponential decay.
void addNote(std::vector<double>& out, int rate, double start, double frequency, double seconds,
             double level) {
    size_t first = static_cast<size_t>(start * rate);
    size_t count = static_cast<size_t>(seconds * rate);
    if (out.size() < first + count) out.resize(first + count, 0.0);
    for (size_t i = 0; i < count; i++) {
        double t = static_cast<double>(i) / rate;
        double envelope = std::min(1.0, t * 200) * std::exp(-t * 5 / seconds);
        out[first + i] += level * envelope * std::sin(2 * modwriter::PI * frequency * t);
    }
}

double noteFrequency(int note) { // 0 is C-4
    return 261.63 * std::pow(2.0, note / 12.0);
}

std::string pcm16(const std::vector<double>& samples) {
    std::string out;
    for (double value : samples) {
        long v = std::lround(std::max(-1.0, std::min(1.0, value)) * 32767);
        out += static_cast<char>(v & 0xff);
        out += static_cast<char>((v >> 8) & 0xff);
    }
    return out;
}

std::string pcm8(const std::vector<double>& samples) {
    std::string out;
    for (double value : samples)
        out += static_cast<char>(128 + std::lround(std::max(-1.0, std::min(1.0, value)) * 127));
    return out;
}

// A chime tune of about three seconds: an arpeggio that rises and settles.
std::string chimeTune() {
    const int rate = 22050;
    const int notes[] = {0, 4, 7, 12, 7, 4, 5, 9, 12, 17, 12, 9, 7, 11, 14, 19};
    std::vector<double> out;
    for (size_t i = 0; i < sizeof notes / sizeof notes[0]; i++)
        addNote(out, rate, 0.18 * static_cast<double>(i), noteFrequency(notes[i]), 0.5, 0.3);
    return modwriter::wav(1, rate, 16, pcm16(out));
}

// An effect of two or three short notes.
std::string effect(const std::vector<int>& notes) {
    const int rate = 11025;
    std::vector<double> out;
    for (size_t i = 0; i < notes.size(); i++)
        addNote(out, rate, 0.06 * static_cast<double>(i), noteFrequency(notes[i]), 0.12, 0.45);
    return modwriter::wav(1, rate, 8, pcm8(out));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: lumivane-music FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    bool written =
        save(folder + "/tune.mod", modwriter::write(melody())) && save(folder + "/tune.wav", chimeTune()) &&
        save(folder + "/enter.wav", effect({12, 19, 24})) && save(folder + "/back.wav", effect({19, 12})) &&
        save(folder + "/link.wav", effect({24, 28}));
    if (!written) {
        fprintf(stderr, "lumivane-music: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
