// Writes ProTracker MOD modules (and plain PCM WAV files) from a few notes, for the
// sample magazine's music, the sound tests and the mixing benchmark. Header only: the
// music tool, the tests and the benchmark each include it.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace modwriter {

const int ROWS_PER_PATTERN = 64;
const int MAX_SAMPLES = 31;
const double PI = 3.14159265358979323846;

struct Sample {
    std::string name;
    std::vector<int8_t> data; // signed 8-bit; an even length
    uint8_t volume = 64;      // 0 to 64
    bool loop = true;         // the whole sample repeats
};

struct Cell {
    uint16_t period = 0; // 0: no note (modwriter::period gives one)
    uint8_t sample = 0;  // 1 to 31; 0: none
    uint8_t effect = 0;
    uint8_t parameter = 0;
};

struct Tune {
    std::string title;
    int channels = 4; // 4, 6, 8, or 10 to 32
    std::vector<Sample> samples;
    std::vector<std::vector<Cell>> patterns; // each ROWS_PER_PATTERN x channels, row by row
    std::vector<uint8_t> order;              // pattern numbers to play
};

// The Amiga period of a note: 0 is C-1, 12 is C-2, up to 35 (B-3).
inline uint16_t period(int note) {
    return static_cast<uint16_t>(std::lround(856.0 / std::pow(2.0, note / 12.0)));
}

// One cycle of a wave of the given length, for a looped sample.
inline std::vector<int8_t> sineCycle(int length, int amplitude = 100) {
    std::vector<int8_t> data(static_cast<size_t>(length));
    for (int i = 0; i < length; i++)
        data[static_cast<size_t>(i)] =
            static_cast<int8_t>(std::lround(amplitude * std::sin(2 * PI * i / length)));
    return data;
}
inline std::vector<int8_t> squareCycle(int length, int amplitude = 80) {
    std::vector<int8_t> data(static_cast<size_t>(length));
    for (int i = 0; i < length; i++)
        data[static_cast<size_t>(i)] = static_cast<int8_t>(i < length / 2 ? amplitude : -amplitude);
    return data;
}

// An empty pattern for the tune's channel count.
inline std::vector<Cell> emptyPattern(const Tune& tune) {
    return std::vector<Cell>(static_cast<size_t>(ROWS_PER_PATTERN * tune.channels));
}

inline std::string signature(int channels) {
    if (channels == 4) return "M.K.";
    std::string digits = std::to_string(channels);
    return channels < 10 ? digits + "CHN" : digits + "CH";
}

inline void putBig16(std::string& out, unsigned value) {
    out += static_cast<char>((value >> 8) & 0xff);
    out += static_cast<char>(value & 0xff);
}

inline void putText(std::string& out, const std::string& text, size_t size) {
    std::string field = text.substr(0, size);
    field.resize(size, '\0');
    out += field;
}

inline std::string write(const Tune& tune) {
    std::string out;
    putText(out, tune.title, 20);
    for (int i = 0; i < MAX_SAMPLES; i++) {
        if (i < static_cast<int>(tune.samples.size())) {
            const Sample& sample = tune.samples[static_cast<size_t>(i)];
            unsigned words = static_cast<unsigned>(sample.data.size() / 2);
            putText(out, sample.name, 22);
            putBig16(out, words);
            out += '\0'; // finetune
            out += static_cast<char>(sample.volume);
            putBig16(out, 0);                       // loop start
            putBig16(out, sample.loop ? words : 1); // loop length; 1 means none
        } else {
            putText(out, "", 22);
            putBig16(out, 0);
            out += '\0';
            out += '\0';
            putBig16(out, 0);
            putBig16(out, 1);
        }
    }
    out += static_cast<char>(tune.order.size());
    out += static_cast<char>(127); // restart byte, as ProTracker writes it
    std::string order(128, '\0');
    for (size_t i = 0; i < tune.order.size() && i < 128; i++)
        order[i] = static_cast<char>(tune.order[i]);
    out += order;
    out += signature(tune.channels);
    for (const std::vector<Cell>& pattern : tune.patterns) {
        for (const Cell& cell : pattern) {
            out += static_cast<char>((cell.sample & 0xf0) | ((cell.period >> 8) & 0x0f));
            out += static_cast<char>(cell.period & 0xff);
            out += static_cast<char>(((cell.sample & 0x0f) << 4) | (cell.effect & 0x0f));
            out += static_cast<char>(cell.parameter);
        }
    }
    for (const Sample& sample : tune.samples)
        out.append(reinterpret_cast<const char*>(sample.data.data()), sample.data.size() & ~size_t(1));
    return out;
}

inline void putLittle(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// A PCM WAV file: 44-byte header, then the sample bytes as given (8-bit unsigned or
// 16-bit signed little-endian, channels interleaved).
inline std::string wav(int channels, uint32_t rate, int bits, const std::string& samples) {
    uint32_t frame = static_cast<uint32_t>(channels * bits / 8);
    std::string out = "RIFF";
    putLittle(out, static_cast<uint32_t>(36 + samples.size()), 4);
    out += "WAVEfmt ";
    putLittle(out, 16, 4);
    putLittle(out, 1, 2);
    putLittle(out, static_cast<uint32_t>(channels), 2);
    putLittle(out, rate, 4);
    putLittle(out, rate * frame, 4);
    putLittle(out, frame, 2);
    putLittle(out, static_cast<uint32_t>(bits), 2);
    out += "data";
    putLittle(out, static_cast<uint32_t>(samples.size()), 4);
    return out + samples;
}

} // namespace modwriter
