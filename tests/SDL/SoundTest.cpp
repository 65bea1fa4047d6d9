// The sound system: effects converted into the output format, the three players mixing
// into plain buffers, DumbAndOgg's song and volume handling on SDL's dummy device, and
// the device's real output through SDL's disk driver.
#include <gtest/gtest.h>

#include "FrontTestSupport.h"
#include "Sound.h"
#include "SoundWriter.h"
#include "System.h"

#include <dumb.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace fronttest;

namespace {

const int OUTPUT_RATE = 44100;
const int BUFFER_BYTES = 4096 * 4; // one callback: 4096 frames of 16-bit stereo

std::string toneOgg(int rate, int channels, double seconds, double frequency = 1000) {
    return make_ogg(channels, rate, make_tone(frequency, rate, channels, seconds));
}

// Peak of the 16-bit samples in a buffer.
int peak(const std::vector<Uint8>& buffer, size_t from = 0, size_t to = std::string::npos) {
    to = std::min(to, buffer.size());
    int most = 0;
    for (size_t i = from; i + 1 < to; i += 2) {
        int value = static_cast<int16_t>(buffer[i] | (buffer[i + 1] << 8));
        most = std::max(most, std::abs(value));
    }
    return most;
}

AudioFormat outputFormat() {
    AudioFormat format;
    format.frequency = OUTPUT_RATE;
    return format;
}

// One callback's worth from a player, into a buffer of fill bytes (SDL's is silence).
std::vector<Uint8> mixOnce(Player& player, AudioFormat& format, int bytes = BUFFER_BYTES, Uint8 fill = 0) {
    std::vector<Uint8> buffer(static_cast<size_t>(bytes), fill);
    player.mix(buffer.data(), bytes, &format);
    return buffer;
}

// The samples as an 8-bit WAV holds them: unsigned, silence at 128.
std::vector<Uint8> eightBit(const std::vector<int16_t>& samples) {
    std::vector<Uint8> out(samples.size());
    for (size_t i = 0; i < samples.size(); i++)
        out[i] = static_cast<Uint8>((samples[i] >> 8) + 128);
    return out;
}

// The left channel of 16-bit stereo bytes.
std::vector<int16_t> leftChannel(const Uint8* bytes, size_t size) {
    std::vector<int16_t> left(size / 4);
    for (size_t i = 0; i < left.size(); i++)
        left[i] = static_cast<int16_t>(bytes[i * 4] | bytes[i * 4 + 1] << 8);
    return left;
}

// A tone's frequency in samples [from, to) at rate: the rising zero crossings, each placed
// between its two samples, over the time from the first to the last. 0 without two.
double toneFrequency(const std::vector<int16_t>& samples, size_t from, size_t to, int rate) {
    to = std::min(to, samples.size());
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < to; i++) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            double at = static_cast<double>(i - 1) + static_cast<double>(-samples[i - 1]) /
                                                         static_cast<double>(samples[i] - samples[i - 1]);
            if (first < 0) first = at;
            last = at;
            crossings++;
        }
    }
    return crossings < 2 ? 0 : (crossings - 1) * static_cast<double>(rate) / (last - first);
}

// The largest step between neighbouring samples in [from, to). A tone of amplitude a at f
// steps at most 2 pi f a / rate; a click, a gap or a jump where two pieces meet steps far
// more.
int largestStep(const std::vector<int16_t>& samples, size_t from, size_t to) {
    to = std::min(to, samples.size());
    int most = 0;
    for (size_t i = from + 1; i < to; i++)
        most = std::max(most, std::abs(samples[i] - samples[i - 1]));
    return most;
}

// The longest run of silent output frames, every sample exactly 0, in 16-bit stereo bytes.
size_t longestSilence(const std::vector<Uint8>& bytes) {
    size_t longest = 0;
    size_t run = 0;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        run = (bytes[i] | bytes[i + 1] | bytes[i + 2] | bytes[i + 3]) == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

int toneStep(double frequency, double amplitude, int rate) {
    return static_cast<int>(2 * M_PI * frequency * amplitude / rate);
}

} // namespace

// --- Effects

struct ConversionCase {
    const char* name;
    int rate;
    int flags;
    int32_t size;
    int32_t convertedSize; // -1: not possible
};

TEST(SoundSample, ConvertsIntoTheOutputFormatOrSaysItCannot) {
    const ConversionCase cases[] = {
        {"8-bit mono 11025 Hz grows 16 times", 11025, 0, 1000, 16000},
        {"16-bit stereo at the output rate stays", 44100, SAMPLE_16BIT | SAMPLE_STEREO, 1000, 1000},
        {"16-bit mono 22050 Hz grows 4 times", 22050, SAMPLE_16BIT, 1000, 4000},
        {"16-bit stereo 88200 Hz halves", 88200, SAMPLE_16BIT | SAMPLE_STEREO, 1000, 500},
        {"a partial last frame is dropped", 44100, SAMPLE_16BIT | SAMPLE_STEREO, 1003, 1000},
        {"an empty sample", 22050, 0, 0, 0},
        {"rate 0", 0, 0, 100, -1},
        {"rate below 1000 Hz", 999, 0, 100, -1},
        {"rate above 192000 Hz", 192001, SAMPLE_16BIT, 100, -1},
        {"negative rate", -44100, 0, 100, -1},
        {"22 times the rate", 2000, 0, 100, 8820},
        {"48000 Hz 16-bit stereo at 44100 Hz", 48000, SAMPLE_16BIT | SAMPLE_STEREO, 4800, 4412},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Uint8> data(static_cast<size_t>(c.size), 0x80);
        SoundSample* sample = nullptr;
        std::string out = captureStdout(
            [&] { sample = makeSoundSample(data.data(), c.size, c.rate, c.flags, OUTPUT_RATE); });
        if (c.convertedSize < 0) {
            EXPECT_EQ(sample, nullptr);
            EXPECT_EQ(out, "Sample conversion not possible\n");
        } else {
            ASSERT_NE(sample, nullptr);
            EXPECT_EQ(out, "");
            EXPECT_EQ(sample->size, c.convertedSize);
        }
        freeSoundSample(sample);
    }
}

TEST(SoundSample, EightBitSilenceAndPeaksBecomeSignedSixteenBit) {
    std::string bytes = "\x80\x80\xff\xff\x00\x00";
    SoundSample* sample = makeSoundSample(bytes.data(), 6, OUTPUT_RATE, 0, OUTPUT_RATE);
    ASSERT_NE(sample, nullptr);
    ASSERT_EQ(sample->size, 24); // 6 frames, 16-bit stereo
    std::vector<Uint8> data(sample->data, sample->data + sample->size);
    EXPECT_EQ(peak(data, 0, 8), 0);
    EXPECT_GT(static_cast<int16_t>(data[8] | data[9] << 8), 30000);
    EXPECT_LT(static_cast<int16_t>(data[16] | data[17] << 8), -30000);
    freeSoundSample(sample);
}

// A tone keeps its pitch and length whatever the effect's rate and the mixing rate: rates
// two (or sixteen) times apart as well as any other ratio, every rate an effect may
// have, each mixing rate of the configuration window and the ends of the device's range.
// What the conversion makes is what the effect holds.
TEST(SoundSample, ATonePlaysAtItsOwnPitchAndLengthAtAnyRate) {
    struct Row {
        const char* name;
        int rate;
        int flags;
        int frequency; // mixing
        double tone;
    } rows[] = {
        {"48000 Hz 16-bit stereo at 44100 Hz", 48000, SAMPLE_16BIT | SAMPLE_STEREO, 44100, 1500},
        {"32000 Hz 16-bit mono at 44100 Hz", 32000, SAMPLE_16BIT, 44100, 1000},
        {"8000 Hz 8-bit stereo at 22050 Hz", 8000, SAMPLE_STEREO, 22050, 1000},
        {"96000 Hz 16-bit mono at 11025 Hz", 96000, SAMPLE_16BIT, 11025, 1000},
        {"11025 Hz 8-bit mono at 44100 Hz, four times", 11025, 0, 44100, 1000},
        {"44100 Hz 16-bit stereo at 22050 Hz, half", 44100, SAMPLE_16BIT | SAMPLE_STEREO, 22050, 1000},
        {"1000 Hz 8-bit mono at 44100 Hz", 1000, 0, 44100, 200},
        {"1000 Hz 16-bit mono at 192000 Hz", 1000, SAMPLE_16BIT, 192000, 200},
        {"192000 Hz 16-bit stereo at 11025 Hz", 192000, SAMPLE_16BIT | SAMPLE_STEREO, 11025, 1000},
        {"192000 Hz 8-bit mono at 8000 Hz", 192000, 0, 8000, 1000},
    };
    const double seconds = 0.5;
    const double amplitude = 12000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int channels = (row.flags & SAMPLE_STEREO) ? 2 : 1;
        const std::vector<int16_t> tone = make_tone(row.tone, row.rate, channels, seconds, amplitude);
        const std::vector<Uint8> bytes = eightBit(tone);
        const bool sixteen = (row.flags & SAMPLE_16BIT) != 0;
        const void* data = sixteen ? static_cast<const void*>(tone.data()) : bytes.data();
        const int32_t size = static_cast<int32_t>(sixteen ? tone.size() * 2 : bytes.size());
        SoundSample* sample = makeSoundSample(data, size, row.rate, row.flags, row.frequency);
        ASSERT_NE(sample, nullptr);
        const int64_t frames = static_cast<int64_t>(tone.size()) / channels;
        const int64_t expected = (frames * row.frequency * 2 + row.rate) / (2 * row.rate);
        EXPECT_EQ(sample->size, expected * 4) << "its length at the mixing rate, to the nearest frame";
        EXPECT_EQ(sample->held, sample->size) << "the effect holds what the conversion made";
        const std::vector<int16_t> left = leftChannel(sample->data, static_cast<size_t>(sample->size));
        const size_t edge = left.size() / 20;
        EXPECT_NEAR(toneFrequency(left, edge, left.size() - edge, row.frequency), row.tone, row.tone * 0.002);
        std::vector<Uint8> middle(sample->data + edge * 4, sample->data + (left.size() - edge) * 4);
        EXPECT_NEAR(peak(middle), amplitude, amplitude * 0.05);
        // 8-bit samples step by 256 at least.
        EXPECT_LE(largestStep(left, edge, left.size() - edge),
                  toneStep(row.tone, amplitude, row.frequency) * 11 / 10 + (sixteen ? 16 : 512));
        freeSoundSample(sample);
    }
}

TEST(SoundSample, AClaimedSizeTooLargeToConvertIsRefused) {
    // 8-bit mono at 11025 Hz needs 16 bytes per byte: 32 MiB claimed would be 512 MiB.
    std::vector<Uint8> data(16);
    SoundSample* sample = nullptr;
    std::string out =
        captureStdout([&] { sample = makeSoundSample(data.data(), 32 << 20, 11025, 0, OUTPUT_RATE); });
    EXPECT_EQ(sample, nullptr);
    EXPECT_EQ(out, "Sample conversion not possible\n");
}

TEST(SoundSample, AnEffectTheCoreLoadsIsHeldConvertedInAtMost64MiB) {
    // An effect at the core's 16 MiB cap, 8-bit mono at 11025 Hz, would take 256 MiB converted;
    // the same as 16-bit stereo at the output rate stays as it is.
    std::vector<Uint8> data(16 << 20, 0x80);
    struct Row {
        int rate;
        int flags;
        bool converts;
    };
    for (const Row& row : {Row{11025, 0, false}, Row{OUTPUT_RATE, SAMPLE_16BIT | SAMPLE_STEREO, true}}) {
        SoundSample* sample = nullptr;
        std::string out = captureStdout([&] {
            sample = makeSoundSample(data.data(), static_cast<int32_t>(data.size()), row.rate, row.flags,
                                     OUTPUT_RATE);
        });
        EXPECT_EQ(sample != nullptr, row.converts) << row.rate;
        EXPECT_EQ(out, row.converts ? "" : "Sample conversion not possible\n") << row.rate;
        if (sample) {
            EXPECT_LE(sample->size, 64 << 20);
        }
        freeSoundSample(sample);
    }
}

TEST(HeldEffects, TogetherStayWithinTheirBudgetAndTheFirstRefusalIsSaid) {
    // What an effect holds converted is its size times the converter's growth, which
    // differs between SDL 1.2 (sixteen times for 8-bit mono at 11025 Hz) and SDL 1.2 over
    // SDL 2: the cost of one click is measured first, and the budget is two and a half.
    std::vector<Uint8> click(1000, 0x80);
    int64_t cost = 0;
    {
        HeldEffects probe;
        SoundSample* sample = probe.make(click.data(), 1000, 11025, 0, OUTPUT_RATE);
        ASSERT_NE(sample, nullptr);
        cost = sample->held;
        probe.release(sample);
    }
    ASSERT_EQ(cost % 2, 0);
    const int64_t budget = 2 * cost + cost / 2;
    const std::string refused =
        "Sound effect not loaded: the effects held would pass " + std::to_string(budget) + " bytes\n";
    HeldEffects held(budget);
    auto make = [&](int32_t size, int rate = 11025) {
        return held.make(click.data(), size, rate, 0, OUTPUT_RATE);
    };
    SoundSample* first = nullptr;
    SoundSample* second = nullptr;
    EXPECT_EQ(captureStderr([&] {
                  first = make(1000);
                  second = make(1000);
              }),
              "");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(held.heldBytes(), 2 * cost);

    // Past the budget: refused before its buffer is taken, the first time with one line.
    SoundSample* past = nullptr;
    EXPECT_EQ(captureStderr([&] { past = make(1000); }), refused);
    EXPECT_EQ(past, nullptr);
    EXPECT_EQ(captureStderr([&] { past = make(1000); }), "");
    EXPECT_EQ(past, nullptr);
    // The claimed size counts, not the bytes at hand: a claim past the budget reads nothing.
    EXPECT_EQ(make(100000), nullptr);
    EXPECT_EQ(held.heldBytes(), 2 * cost);

    // What still fits, up to the budget exactly, is made; an effect that cannot be
    // converted takes nothing.
    SoundSample* last = make(500);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(held.heldBytes(), budget);
    // An empty effect still holds a byte: with the budget full it is not made either.
    EXPECT_EQ(make(0), nullptr);
    EXPECT_EQ(held.heldBytes(), budget);
    std::string out;
    EXPECT_EQ(captureStderr([&] { out = captureStdout([&] { past = make(10, 500); }); }), "");
    EXPECT_EQ(out, "Sample conversion not possible\n");
    EXPECT_EQ(past, nullptr);

    // A released effect gives its bytes back.
    held.release(first);
    EXPECT_EQ(held.heldBytes(), cost + cost / 2);
    SoundSample* again = make(1000);
    EXPECT_NE(again, nullptr);
    for (SoundSample* sample : {second, last, again})
        held.release(sample);
    held.release(nullptr);
    EXPECT_EQ(held.heldBytes(), 0);
}

TEST(HeldEffects, FitsSaysWhatMakeWouldDoWithoutConverting) {
    // The core asks before it unpacks an effect: the answer must be make's, from the same
    // sizing, at the edge of the room and for conversions that cannot be made, and say
    // the same lines.
    std::vector<Uint8> data(4000, 0x80);
    struct Row {
        const char* label;
        int32_t size;
        int rate;
        int flags;
    };
    const Row rows[] = {
        {"8-bit mono at a quarter of the rate grows", 1000, 11025, 0},
        {"16-bit stereo at the output rate stays", 4000, OUTPUT_RATE, SAMPLE_16BIT | SAMPLE_STEREO},
        {"a partial last frame is dropped", 1001, 22050, SAMPLE_16BIT},
        {"a rate the converter cannot take", 1000, 500, 0},
        {"past what one effect may hold converted", 32 << 20, 11025, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        int64_t cost = 0;
        {
            HeldEffects probe(INT64_MAX);
            SoundSample* sample = nullptr;
            captureStdout(
                [&] { sample = probe.make(data.data(), row.size, row.rate, row.flags, OUTPUT_RATE); });
            cost = sample ? sample->held : 0;
            probe.release(sample);
        }
        // No room for it, exactly its room, and a budget of which one byte is taken.
        for (int64_t budget : {cost - 1, cost, cost + 1}) {
            HeldEffects told(budget);
            HeldEffects made(budget);
            SoundSample* taken = nullptr;
            if (budget > cost) taken = made.make(data.data(), 0, OUTPUT_RATE, 0, OUTPUT_RATE);
            if (budget > cost) told.make(data.data(), 0, OUTPUT_RATE, 0, OUTPUT_RATE);
            bool fits = false;
            SoundSample* sample = nullptr;
            std::string toldOut, toldErr, madeOut, madeErr;
            toldErr = captureStderr([&] {
                toldOut =
                    captureStdout([&] { fits = told.fits(row.size, row.rate, row.flags, OUTPUT_RATE); });
            });
            madeErr = captureStderr([&] {
                madeOut = captureStdout(
                    [&] { sample = made.make(data.data(), row.size, row.rate, row.flags, OUTPUT_RATE); });
            });
            EXPECT_EQ(fits, sample != nullptr) << "budget " << budget;
            EXPECT_EQ(toldOut, madeOut) << "budget " << budget;
            EXPECT_EQ(toldErr, madeErr) << "budget " << budget;
            EXPECT_EQ(told.heldBytes(), budget > cost ? 1 : 0) << "fits takes nothing";
            made.release(sample);
            made.release(taken);
        }
    }
    // An empty effect needs no conversion: it asks whether any effect is taken.
    HeldEffects full(0);
    EXPECT_EQ(captureStderr([&] { EXPECT_FALSE(full.fits(0, 0, 0, OUTPUT_RATE)); }),
              "Sound effect not loaded: the effects held would pass 0 bytes\n");
    HeldEffects room(1);
    EXPECT_TRUE(room.fits(0, 0, 0, OUTPUT_RATE));
}

TEST(SamplePlayer, MixesTheEffectOverTheSongAndForgetsItAtItsEnd) {
    std::vector<int16_t> tone = make_tone(1000, OUTPUT_RATE, 2, 0.05); // 2205 frames
    SoundSample* sample = makeSoundSample(tone.data(), static_cast<int32_t>(tone.size() * 2), OUTPUT_RATE,
                                          SAMPLE_16BIT | SAMPLE_STEREO, OUTPUT_RATE);
    ASSERT_NE(sample, nullptr);
    SamplePlayer player;
    AudioFormat format = outputFormat();
    player.setSample(sample);
    std::vector<Uint8> first = mixOnce(player, format, 4096);
    EXPECT_GT(peak(first), 10000);
    EXPECT_EQ(player.getSample(), sample);
    for (int i = 0; i < 3; i++)
        mixOnce(player, format, 4096);
    EXPECT_EQ(player.getSample(), nullptr) << "8820 bytes are over after three buffers of 4096";
    EXPECT_EQ(peak(mixOnce(player, format, 4096)), 0);
    freeSoundSample(sample);
}

TEST(SamplePlayer, ASecondEffectReplacesTheFirstAtOnce) {
    std::vector<int16_t> loud = make_tone(1000, OUTPUT_RATE, 2, 0.5, 20000);
    std::vector<int16_t> soft = make_tone(1000, OUTPUT_RATE, 2, 0.5, 2000);
    SoundSample* a =
        makeSoundSample(loud.data(), static_cast<int32_t>(loud.size() * 2), OUTPUT_RATE, 3, OUTPUT_RATE);
    SoundSample* b =
        makeSoundSample(soft.data(), static_cast<int32_t>(soft.size() * 2), OUTPUT_RATE, 3, OUTPUT_RATE);
    SamplePlayer player;
    AudioFormat format = outputFormat();
    player.setSample(a);
    mixOnce(player, format);
    player.setSample(b);
    int level = peak(mixOnce(player, format));
    EXPECT_GT(level, 1500);
    EXPECT_LT(level, 2500);
    freeSoundSample(a);
    freeSoundSample(b);
}

TEST(SamplePlayer, RefusesToLoadSongs) {
    SamplePlayer player;
    AudioFormat format = outputFormat();
    bool file = true, memory = true;
    std::string err = captureStderr([&] {
        file = player.loadFile("song.mod", true, &format);
        memory = player.loadMemory("song.mod", "x", 1, true, &format);
        player.stop(true);
    });
    EXPECT_FALSE(file);
    EXPECT_FALSE(memory);
    const std::string line = "Sample player does not support loading.\n";
    EXPECT_EQ(err, line + line + line);
}

// --- Names and types

TEST(Player, HasExtension) {
    struct {
        const char* path;
        const char* extension;
        bool expected;
    } cases[] = {
        {"song.ogg", "ogg", true},      {"SONG.OGG", "ogg", true}, {"a.b/song.Mod", "mod", true},
        {"song.ogg.mod", "ogg", false}, {"song", "ogg", false},    {"song.", "ogg", false},
        {"songogg", "ogg", false},      {"", "ogg", false},        {nullptr, "ogg", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Player::hasExtension(c.path, c.extension), c.expected) << (c.path ? c.path : "(null)");
}

TEST(ModuleExtension, ComesFromTheModulesSignature) {
    std::string s3m(48, '\0');
    s3m.replace(44, 4, "SCRM");
    struct {
        const char* name;
        std::string head;
        const char* expected;
    } cases[] = {
        {"IT", "IMPMsong", "it"},
        {"XM", "Extended Module: song", "xm"},
        {"S3M", s3m, "s3m"},
        {"S3M signature cut short", s3m.substr(0, 46), "mod"},
        {"MOD", make_tiny_mod(), "mod"},
        {"empty", "", "mod"},
        {"IT signature not at 0", " IMPM", "mod"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(moduleExtension(reinterpret_cast<const Uint8*>(c.head.data()),
                                     static_cast<int32_t>(c.head.size())),
                     c.expected)
            << c.name;
}

// --- The memory stream vorbisfile reads members from

TEST(MemoryStream, ReadsSeeksAndTellsWithinItsData) {
    MemoryStream* stream = new MemoryStream{new Uint8[10], 0, 10};
    for (int i = 0; i < 10; i++)
        stream->data[i] = static_cast<Uint8>(i);
    char buffer[16];
    EXPECT_EQ(MemoryStream_read(buffer, 1, 4, stream), 4u);
    EXPECT_EQ(buffer[3], 3);
    EXPECT_EQ(MemoryStream_tell(stream), 4);
    EXPECT_EQ(MemoryStream_read(buffer, 1, 16, stream), 6u) << "only what is left";
    EXPECT_EQ(MemoryStream_read(buffer, 1, 16, stream), 0u);

    struct {
        const char* name;
        long offset;
        int whence;
        int answer;
        long position;
    } seeks[] = {
        {"from the start", 3, SEEK_SET, 0, 3},
        {"from here", 2, SEEK_CUR, 0, 5},
        {"from the end, back", -4, SEEK_END, 0, 6},
        {"to the very end", 0, SEEK_END, 0, 10},
        {"past the end", 1, SEEK_END, -1, 10},
        {"before the start", -1, SEEK_SET, -1, 10},
        {"back past the start", -11, SEEK_CUR, -1, 10},
        {"far past the end", 1L << 40, SEEK_SET, -1, 10},
        {"unknown whence", 0, 7, -1, 10},
    };
    for (const auto& s : seeks) {
        EXPECT_EQ(MemoryStream_seek(stream, s.offset, s.whence), s.answer) << s.name;
        EXPECT_EQ(MemoryStream_tell(stream), s.position) << s.name;
    }
    MemoryStream_seek(stream, -4, SEEK_END);
    EXPECT_EQ(MemoryStream_read(buffer, 1, 2, stream), 2u);
    EXPECT_EQ(buffer[0], 6);
    EXPECT_EQ(MemoryStream_close(stream), 0);
}

// --- Modules

TEST(DumbPlayer, PlaysAModuleFromMemoryAndFromAFile) {
    std::string mod = make_tiny_mod();
    TempDir dir;
    writeFile(dir / "tiny.mod", mod);
    DumbPlayer player;
    AudioFormat format = outputFormat();
    EXPECT_TRUE(player.loadMemory("tiny.MOD", mod.data(), static_cast<int32_t>(mod.size()), true, &format));
    EXPECT_GT(peak(mixOnce(player, format)), 1000);
    EXPECT_TRUE(player.loadFile((dir / "tiny.mod").c_str(), true, &format));
    EXPECT_GT(peak(mixOnce(player, format)), 1000);

    struct {
        const char* name;
        bool memory;
    } refused[] = {
        {"tiny.ogg", true}, {"tiny", true}, {"tiny.xm.", true}, {"missing.mod", false}, {"tiny", false}};
    for (const auto& r : refused) {
        bool taken =
            r.memory ? player.loadMemory(r.name, mod.data(), static_cast<int32_t>(mod.size()), true, &format)
                     : player.loadFile((dir / r.name).c_str(), true, &format);
        EXPECT_FALSE(taken) << r.name;
    }
}

TEST(DumbPlayer, FadesOutOverAboutTwentyBuffersThenFallsSilent) {
    std::string mod = make_tiny_mod();
    DumbPlayer player;
    AudioFormat format = outputFormat();
    ASSERT_TRUE(player.loadMemory("tiny.mod", mod.data(), static_cast<int32_t>(mod.size()), true, &format));
    mixOnce(player, format); // the note's onset
    int full = peak(mixOnce(player, format));
    player.stop(true);
    int buffers = 0;
    // DUMB ramps a volume change over the buffer that follows it.
    for (int i = 0; i < 10; i++)
        mixOnce(player, format);
    int halfway = peak(mixOnce(player, format));
    EXPECT_LT(halfway, full * 6 / 10);
    EXPECT_GT(halfway, full * 3 / 10);
    for (buffers = 11; buffers < 40 && player.getState() != DumbPlayer::STOPPED; buffers++)
        mixOnce(player, format);
    EXPECT_GE(buffers, 19);
    EXPECT_LE(buffers, 21);
    EXPECT_FLOAT_EQ(format.volume, 1.0f) << "the volume is back at full for the next song";
    EXPECT_EQ(peak(mixOnce(player, format)), 0);
}

TEST(DumbPlayer, StopsAtOnceWithoutFade) {
    std::string mod = make_tiny_mod();
    DumbPlayer player;
    AudioFormat format = outputFormat();
    ASSERT_TRUE(player.loadMemory("tiny.mod", mod.data(), static_cast<int32_t>(mod.size()), true, &format));
    player.stop(false);
    EXPECT_EQ(peak(mixOnce(player, format)), 0);
}

// A module renders on without end, from its restart position where it ends: the tiny
// module's one pattern of 64 rows (7.68 s) starts again within a buffer and its note sounds
// on, with no more silence there than the module holds before.
TEST(DumbPlayer, AModuleStartsAgainWithoutAPause) {
    std::string mod = make_tiny_mod();
    DumbPlayer player;
    AudioFormat format = outputFormat();
    ASSERT_TRUE(player.loadMemory("tiny.mod", mod.data(), static_cast<int32_t>(mod.size()), true, &format));
    std::vector<Uint8> played;
    while (played.size() < size_t(OUTPUT_RATE) * 4 * 9)
        for (Uint8 byte : mixOnce(player, format))
            played.push_back(byte);
    const size_t loop = size_t(OUTPUT_RATE) * 768 / 100 * 4;
    const std::vector<Uint8> before(played.begin() + OUTPUT_RATE * 4,
                                    played.begin() + static_cast<ptrdiff_t>(loop) - OUTPUT_RATE * 4);
    const std::vector<Uint8> around(played.begin() + static_cast<ptrdiff_t>(loop) - OUTPUT_RATE * 4,
                                    played.end());
    fprintf(stderr, "before %zu around %zu peak %d\n", longestSilence(before), longestSilence(around),
            peak(around));
    EXPECT_LE(longestSilence(around), longestSilence(before));
    EXPECT_GT(peak(around), 1000);
}

// DUMB's renderer keeps the tempo in a byte and divides by it at every tick: an XM states
// its tempo in 16 bits (0x7300 kept in a byte is 0), IT and S3M in a byte. A module of each
// whose header gives a tempo the renderer would divide by zero plays (it ended the reader
// with SIGFPE).
TEST(DumbPlayer, PlaysAModuleWhoseTempoTheRendererWouldDivideByZero) {
    const struct {
        const char* extension;
        uint16_t tempo;
    } rows[] = {{"xm", 0x7300}, {"xm", 0x0100}, {"xm", 0xff00}, {"xm", 0}, {"it", 0}, {"s3m", 0}};
    DumbPlayer player;
    AudioFormat format = outputFormat();
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.extension) + ", tempo " + std::to_string(row.tempo));
        const std::string module = make_module(row.extension, {{1000}}, SIZE_MAX, row.tempo);
        const std::string name = std::string("song.") + row.extension;
        ASSERT_TRUE(player.loadMemory(name.c_str(), module.data(), static_cast<int32_t>(module.size()), true,
                                      &format));
        for (int i = 0; i < 4; i++)
            mixOnce(player, format);
    }
}

// DUMB decodes every sample at the length its header claims, and fills it, before a
// module plays. With the bound lowered to 64 KiB, each module's samples claim exactly
// the bound decoded, and one frame (in XM one byte) more in the last sample takes it
// over: over, the module is refused from memory and from a file with one line naming
// it, though DUMB would load it.
TEST(DumbPlayer, RefusesAModuleWhoseSamplesClaimMoreThanTheBound) {
    const uint32_t bound = 64 << 10;
    struct Row {
        const char* name;
        const char* extension;
        std::vector<ModuleSample> samples;
        int lastFrameBytes; // what one more frame (in XM byte) of the last sample adds
    } rows[] = {
        {"IT, compressed 16-bit", "it", {{bound / 2, true, false, true}}, 2},
        {"IT, 8-bit, two samples", "it", {{bound / 2}, {bound / 2}}, 1},
        {"IT, 16-bit stereo", "it", {{bound / 4, true, true}}, 4},
        {"XM, 16-bit, two instruments", "xm", {{bound / 2, true}, {bound / 2, true}}, 1},
        {"XM, 8-bit stereo", "xm", {{bound, false, true}}, 1},
        {"S3M, 16-bit stereo", "s3m", {{bound / 4, true, true}}, 4},
        {"S3M, 8-bit, two samples", "s3m", {{bound / 2}, {bound / 2}}, 1},
    };
    TempDir dir;
    AudioFormat format = outputFormat();
    for (const Row& row : rows) {
        for (bool over : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (over ? ", over the bound" : ", at the bound"));
            std::vector<ModuleSample> samples = row.samples;
            samples.back().length += over ? 1 : 0;
            const std::string module = make_module(row.extension, samples);
            const int32_t size = static_cast<int32_t>(module.size());
            const std::string name = std::string("crafted.") + row.extension;
            const std::string path = dir / name;
            writeFile(path, module);
            const std::string refused =
                "' not loaded: its samples would take " + std::to_string(bound + row.lastFrameBytes) +
                " bytes, more than the " + std::to_string(bound) + " a module may have\n";

            DumbPlayer player(bound);
            bool fromMemory = false;
            bool fromFile = false;
            std::string memoryErr = captureStderr(
                [&] { fromMemory = player.loadMemory(name.c_str(), module.data(), size, true, &format); });
            std::string fileErr =
                captureStderr([&] { fromFile = player.loadFile(path.c_str(), true, &format); });
            EXPECT_EQ(fromMemory, !over);
            EXPECT_EQ(fromFile, !over);
            EXPECT_EQ(memoryErr, over ? "Song member '" + name + refused : "");
            EXPECT_EQ(fileErr, over ? "Song member '" + path + refused : "");

            DumbPlayer unbounded;
            EXPECT_TRUE(unbounded.loadMemory(name.c_str(), module.data(), size, true, &format))
                << "DUMB reads the module itself";
        }
    }
}

// A module of 98 KB took the reader to 1.5 GB: one compressed 16-bit sample claiming
// 0x30000000 frames, which DUMB decodes into 1.5 GiB. The default bound refuses it (here
// with a few of its blocks only), and the sample magazine's module still plays.
TEST(DumbPlayer, TheDefaultBoundRefusesAHugeClaimAndPlaysTheSampleModule) {
    const std::string module = make_module("it", {{0x30000000, true, false, true}}, 512);
    DumbPlayer player;
    AudioFormat format = outputFormat();
    bool loaded = true;
    std::string err = captureStderr([&] {
        loaded =
            player.loadMemory("song.it", module.data(), static_cast<int32_t>(module.size()), true, &format);
    });
    EXPECT_FALSE(loaded);
    EXPECT_EQ(err, "Song member 'song.it' not loaded: its samples would take 1610612736 bytes, more than the "
                   "268435456 a module may have\n");

    ASSERT_TRUE(player.loadFile(LUMIVANE_SOURCE_DIR "/sample/tune.mod", true, &format));
    int loudest = 0;
    for (int i = 0; i < 10; i++)
        loudest = std::max(loudest, peak(mixOnce(player, format)));
    EXPECT_GT(loudest, 1000);
}

namespace {

// Loads the module from memory and from a file in dir: neither plays, and each says the
// one line, the module's name or path followed by refused.
void expectRefused(DumbPlayer& player, const TempDir& dir, const char* name, const std::string& module,
                   const std::string& refused) {
    AudioFormat format = outputFormat();
    writeFile(dir / name, module);
    bool fromMemory = true;
    bool fromFile = true;
    EXPECT_EQ(captureStderr([&] {
                  fromMemory = player.loadMemory(name, module.data(), static_cast<int32_t>(module.size()),
                                                 true, &format);
              }),
              std::string("Song member '") + name + refused);
    EXPECT_EQ(captureStderr([&] { fromFile = player.loadFile((dir / name).c_str(), true, &format); }),
              "Song member '" + (dir / name) + refused);
    EXPECT_FALSE(fromMemory);
    EXPECT_FALSE(fromFile);
}

} // namespace

// DUMB ends the program on an IT sample both compressed and stereo, and its MOD reader
// writes through a pointer it has not set on an eight-channel StarTrekker module (FLT8):
// such a module is refused, however small, from memory and from a file.
TEST(DumbPlayer, RefusesAModuleDumbEndsTheProgramOn) {
    std::string flt8 = make_tiny_mod();
    flt8.replace(MOD_SIGNATURE_OFFSET, 4, MOD_FLT8_SIGNATURE);
    const struct {
        const char* name;
        std::string module;
        const char* refused;
    } rows[] = {
        {"duet.it", make_module("it", {{1000, true, true, true}}),
         "' not loaded: it has a compressed stereo sample, which the module player cannot read\n"},
        {"eight.mod", flt8,
         "' not loaded: it is an eight-channel StarTrekker module (FLT8), which the module player cannot "
         "read\n"},
    };
    TempDir dir;
    DumbPlayer player;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        expectRefused(player, dir, row.name, row.module, row.refused);
    }
}

namespace {

// Whether DUMB itself reads the module, as the player's load hands it over.
bool dumbReads(const std::string& extension, const std::string& module) {
    DUMBFILE* file = dumbfile_open_memory(module.data(), static_cast<long>(module.size()));
    DUH* duh = extension == "it"    ? dumb_read_it_quick(file)
               : extension == "xm"  ? dumb_read_xm_quick(file)
               : extension == "s3m" ? dumb_read_s3m_quick(file)
                                    : nullptr;
    dumbfile_close(file);
    if (duh) unload_duh(duh);
    return duh != nullptr;
}

} // namespace

// A module DUMB fails to read is said in one line naming it, as every other song not
// played is, from memory and from a file: an XM under a MOD's name (DUMB's MOD reader
// takes it by its extension), and a module cut short in its header.
TEST(DumbPlayer, SaysAModuleDumbCannotRead) {
    const struct {
        const char* name;
        std::string module;
    } rows[] = {
        {"song.mod", make_module("xm", {{1000}})},
        {"cut.it", make_module("it", {{1000}}).substr(0, 0x30)},
        {"cut.xm", make_module("xm", {{1000}}).substr(0, 100)},
        {"cut.s3m", make_module("s3m", {{1000}}).substr(0, 0x50)},
    };
    TempDir dir;
    DumbPlayer player;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        expectRefused(player, dir, row.name, row.module, "' not loaded: the module player cannot read it\n");
    }
}

// DUMB reads a sample's data where its header says, as much as it claims, and fails when
// the module ends first, but only after taking and filling the sample's memory (which
// its XM reader then keeps). A module whose samples claim data past its end is refused
// with one line, from memory and from a file; with a byte more, DUMB reads it, and so
// does the player. What DUMB reads: a looped IT or S3M sample to its loop's end (but a
// looped XM sample whole), an IT stereo sample's length counting both channels, and of a
// compressed IT sample the length word of each block.
TEST(DumbPlayer, RefusesAModuleWhoseSamplesClaimDataPastItsEnd) {
    const struct {
        const char* name;
        const char* extension;
        ModuleSample sample;
        size_t read; // bytes of the sample's data DUMB reads
    } rows[] = {
        {"IT, 8-bit", "it", {1000}, 1000},
        {"IT, 16-bit stereo", "it", {1000, true, true}, 2000},
        {"IT, compressed 16-bit, two blocks", "it", {0x5000, true, false, true}, 4},
        {"IT, 8-bit looped to its middle", "it", {1000, false, false, false, 100, 500}, 500},
        {"XM, 16-bit", "xm", {2000, true}, 2000},
        {"XM, 8-bit looped to its middle", "xm", {1000, false, false, false, 100, 500}, 1000},
        {"S3M, 16-bit stereo", "s3m", {1000, true, true}, 4000},
        {"S3M, 8-bit looped to its middle", "s3m", {1000, false, false, false, 100, 500}, 500},
    };
    TempDir dir;
    AudioFormat format = outputFormat();
    DumbPlayer player;
    for (const auto& row : rows) {
        for (bool whole : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (whole ? ", all there" : ", a byte short"));
            const std::string module = make_module(row.extension, {row.sample}, row.read - (whole ? 0 : 1));
            const std::string name = std::string("crafted.") + row.extension;
            const std::string path = dir / name;
            writeFile(path, module);
            EXPECT_EQ(dumbReads(row.extension, module), whole);
            // The data ends the module: a byte short, it claims one past the end.
            const std::string refused = "' not loaded: its samples claim data up to byte " +
                                        std::to_string(module.size() + 1) + ", past its end at " +
                                        std::to_string(module.size()) + "\n";
            bool fromMemory = !whole;
            bool fromFile = !whole;
            EXPECT_EQ(captureStderr([&] {
                          fromMemory = player.loadMemory(name.c_str(), module.data(),
                                                         static_cast<int32_t>(module.size()), true, &format);
                      }),
                      whole ? "" : "Song member '" + name + refused);
            EXPECT_EQ(captureStderr([&] { fromFile = player.loadFile(path.c_str(), true, &format); }),
                      whole ? "" : "Song member '" + path + refused);
            EXPECT_EQ(fromMemory, whole);
            EXPECT_EQ(fromFile, whole);
        }
    }
}

// The walk reads a module's headers where they say: a module cut short anywhere is read
// only within what is there (the sanitizer build sees any read past it), and claims no
// more than the whole module.
TEST(ModuleSamples, AModuleCutShortIsReadWithinItsBytes) {
    const struct {
        const char* extension;
        std::vector<ModuleSample> samples;
        int64_t claimed;
    } modules[] = {
        {"it", {{1000, true, false, true}, {3000, false, true}}, 2000 + 6000},
        {"xm", {{1000, true, true}, {3000}}, 1000 + 3000},
        {"s3m", {{1000, true, true}, {3000}}, 4000 + 3000},
    };
    for (const auto& m : modules) {
        SCOPED_TRACE(m.extension);
        const std::string module = make_module(m.extension, m.samples);
        for (size_t size = 0; size <= module.size(); size++) {
            std::vector<uint8_t> cut(module.begin(), module.begin() + static_cast<ptrdiff_t>(size));
            MemoryModuleBytes bytes(cut.data(), static_cast<int64_t>(size));
            const int64_t claimed = moduleSamples(m.extension, bytes).decodedBytes;
            if (size == module.size())
                EXPECT_EQ(claimed, m.claimed);
            else
                ASSERT_LE(claimed, m.claimed) << size;
        }
    }
}

// --- Ogg Vorbis

TEST(OggVorbisPlayer, PlaysAtTheOutputFormatFromMemoryAndFromAFile) {
    std::string ogg = toneOgg(OUTPUT_RATE, 2, 1.0);
    ASSERT_FALSE(ogg.empty());
    TempDir dir;
    writeFile(dir / "tone.ogg", ogg);
    OggVorbisPlayer player;
    AudioFormat format = outputFormat();
    ASSERT_TRUE(player.loadMemory("tone.OGG", ogg.data(), static_cast<int32_t>(ogg.size()), false, &format));
    std::vector<Uint8> fromMemory = mixOnce(player, format);
    EXPECT_GT(peak(fromMemory, BUFFER_BYTES / 2), 8000) << "the buffer is filled to its end";
    ASSERT_TRUE(player.loadFile((dir / "tone.ogg").c_str(), false, &format));
    EXPECT_EQ(mixOnce(player, format), fromMemory) << "a file gives the same samples";
}

TEST(OggVorbisPlayer, RefusesWhatItCannotPlay) {
    std::string ogg = toneOgg(OUTPUT_RATE, 2, 0.2);
    std::string slow = toneOgg(999, 1, 0.2, 100);
    std::string fast = toneOgg(200000, 1, 0.2);
    std::string sixChannels = make_ogg(6, OUTPUT_RATE, make_tone(1000, OUTPUT_RATE, 6, 0.1));
    ASSERT_FALSE(sixChannels.empty());
    std::string garbage(5000, 'x');
    OggVorbisPlayer player;
    AudioFormat format = outputFormat();
    struct {
        const char* name;
        const std::string* data;
        AudioFormat* format;
    } cases[] = {
        {"tone.mod", &ogg, &format},
        {"tone", &ogg, &format},
        {"garbage.ogg", &garbage, &format},
        {"cut.ogg", nullptr, &format},
        {"999 Hz.ogg", &slow, &format},
        {"200000 Hz.ogg", &fast, &format},
        {"six channels.ogg", &sixChannels, &format},
    };
    std::string cut = ogg.substr(0, 40);
    for (const auto& c : cases) {
        const std::string& data = c.data ? *c.data : cut;
        EXPECT_FALSE(
            player.loadMemory(c.name, data.data(), static_cast<int32_t>(data.size()), true, c.format))
            << c.name;
        EXPECT_EQ(peak(mixOnce(player, format)), 0) << c.name;
    }
    EXPECT_FALSE(player.loadFile("/nonexistent/tone.ogg", true, &format));
}

TEST(OggVorbisPlayer, ConvertsAMonoSongAtHalfTheRateAndLoopsOrFallsSilentAtItsEnd) {
    // 0.3 s at 22050 Hz mono fill just over three output buffers.
    std::string ogg = toneOgg(22050, 1, 0.3);
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "looping" : "once");
        OggVorbisPlayer player;
        AudioFormat format = outputFormat();
        ASSERT_TRUE(
            player.loadMemory("tone.ogg", ogg.data(), static_cast<int32_t>(ogg.size()), loop, &format));
        std::vector<Uint8> first = mixOnce(player, format);
        EXPECT_GT(peak(first, 0, BUFFER_BYTES / 2), 8000);
        EXPECT_GT(peak(first, BUFFER_BYTES / 2), 8000) << "the converter fills the whole buffer";
        // Left and right carry the same mono sample.
        EXPECT_EQ(memcmp(&first[4000], &first[4002], 2), 0);
        for (int i = 0; i < 4; i++)
            mixOnce(player, format);
        int later = peak(mixOnce(player, format));
        if (loop)
            EXPECT_GT(later, 8000);
        else
            EXPECT_EQ(later, 0);
    }
}

// Converted to a quarter of its rate, a read of fewer than four source frames makes less
// than one output frame, yet the song goes on. Here the first of two chained streams
// ends two frames after a buffer's worth, so the next buffer starts with such a read.
TEST(OggVorbisPlayer, ASongConvertedToAQuarterOfItsRateIsHeardToItsEnd) {
    const int bufferBytes = 4000; // 1,000 output frames: 4,000 source frames
    const int firstFrames = 44 * 4000 + 2;
    const int secondFrames = 22050;
    // vorbisfile finds the links of a chain by its pages: the first takes several.
    std::vector<int16_t> first = make_tone(1000, 44100, 2, 4.0);
    first.resize(static_cast<size_t>(firstFrames) * 2, 0);
    const std::string ogg =
        make_ogg(2, 44100, first) + make_ogg(2, 44100, make_tone(1000, 44100, 2, 0.5), 0.1f, 2);
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "looping" : "once");
        OggVorbisPlayer player;
        AudioFormat format = outputFormat();
        format.frequency = 11025;
        ASSERT_TRUE(
            player.loadMemory("tone.ogg", ogg.data(), static_cast<int32_t>(ogg.size()), loop, &format));
        // Output frames heard before the first silent stretch (more than a few frames
        // where a wave crosses zero).
        const int length = (firstFrames + secondFrames) / 4;
        int heard = 0;
        int silent = 0;
        for (int frame = 0; frame < length + 1000 && silent < 16; frame += bufferBytes / 4) {
            std::vector<Uint8> buffer = mixOnce(player, format, bufferBytes);
            for (size_t i = 0; i + 3 < buffer.size() && silent < 16; i += 4) {
                const bool quiet = (buffer[i] | buffer[i + 1] | buffer[i + 2] | buffer[i + 3]) == 0;
                silent = quiet ? silent + 1 : 0;
                heard++;
            }
        }
        if (loop)
            EXPECT_LT(silent, 16) << "a looping song goes on from its start without a pause";
        else
            EXPECT_NEAR(heard - silent, length, 8);
    }
}

// A song's tone keeps its pitch and length, and its wave runs on smoothly where one read
// or buffer ends and the next begins, whatever its rate and the mixing rate. The song is
// mixed in buffers of uneven sizes, as the device's are not, to meet every edge.
TEST(OggVorbisPlayer, ATonePlaysAtItsOwnPitchAndLengthAndWithoutAClickAtAnyRate) {
    struct Row {
        const char* name;
        int rate;
        int channels;
        int output;
        double tone;
    } rows[] = {
        {"48000 Hz stereo at 44100 Hz", 48000, 2, 44100, 1000},
        {"32000 Hz mono at 44100 Hz", 32000, 1, 44100, 1000},
        {"96000 Hz stereo at 22050 Hz", 96000, 2, 22050, 1000},
        {"8000 Hz mono at 11025 Hz", 8000, 1, 11025, 1000},
        {"22050 Hz stereo at 44100 Hz, twice", 22050, 2, 44100, 1000},
        {"1000 Hz mono at 44100 Hz", 1000, 1, 44100, 200},
        {"8000 Hz mono at 192000 Hz", 8000, 1, 192000, 1000},
        {"192000 Hz stereo at 11025 Hz", 192000, 2, 11025, 1000},
    };
    const int sizes[] = {16384, 4, 4092, 1000, 36, 12000};
    const double seconds = 0.5;
    const double amplitude = 12000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string ogg = make_ogg(
            row.channels, row.rate, make_tone(row.tone, row.rate, row.channels, seconds, amplitude), 0.5f);
        ASSERT_FALSE(ogg.empty());
        OggVorbisPlayer player;
        AudioFormat format = outputFormat();
        format.frequency = row.output;
        ASSERT_TRUE(
            player.loadMemory("tone.ogg", ogg.data(), static_cast<int32_t>(ogg.size()), false, &format));
        std::vector<Uint8> heard;
        for (size_t i = 0; heard.size() < static_cast<size_t>(row.output) * 4 * 2 * seconds; i++) {
            std::vector<Uint8> buffer = mixOnce(player, format, sizes[i % std::size(sizes)], 0xff);
            heard.insert(heard.end(), buffer.begin(), buffer.end());
        }
        // Where the song ends the rest of its buffer is left as it was.
        const size_t end =
            static_cast<size_t>(std::search_n(heard.begin(), heard.end(), 8, 0xff) - heard.begin());
        const int64_t frames = static_cast<int64_t>(row.rate * seconds);
        EXPECT_NEAR(static_cast<double>(end / 4), static_cast<double>(frames * row.output) / row.rate, 1)
            << "output frames";
        const std::vector<int16_t> left = leftChannel(heard.data(), end);
        const size_t edge = left.size() / 20;
        EXPECT_NEAR(toneFrequency(left, edge, left.size() - edge, row.output), row.tone, row.tone * 0.002);
        EXPECT_LE(largestStep(left, edge, left.size() - edge),
                  toneStep(row.tone, amplitude, row.output) * 12 / 10 + 200);
    }
}

// Each stream of a chained song plays at its own rate and with its own channels, the
// streams one after the other without a gap. vorbisfile, opened and read at once, passes
// over a first stream of a single page of sound; the player plays it.
TEST(OggVorbisPlayer, EachStreamOfAChainPlaysAtItsOwnRate) {
    struct Link {
        int rate;
        int channels;
        double tone;
        double seconds;
    };
    const struct {
        const char* name;
        std::vector<Link> links;
    } chains[] = {
        {"streams of several pages",
         {{48000, 2, 1000, 2.0}, {22050, 1, 1500, 0.4}, {32000, 2, 700, 0.4}, {32000, 2, 1200, 0.4}}},
        {"streams of one page each", {{8000, 1, 300, 1.0}, {8000, 1, 600, 1.0}, {8000, 1, 900, 1.0}}},
        // One rate step throughout, the channels changing from stream to stream.
        {"streams of one rate, mono and stereo",
         {{22050, 1, 500, 0.5}, {22050, 2, 800, 0.5}, {22050, 1, 1100, 0.5}}},
    };
    for (const auto& chain : chains) {
        SCOPED_TRACE(chain.name);
        std::string ogg;
        int serial = 1;
        size_t total = 0; // output frames
        for (const Link& link : chain.links) {
            ogg += make_ogg(link.channels, link.rate,
                            make_tone(link.tone, link.rate, link.channels, link.seconds), 0.5f, serial++);
            total += static_cast<size_t>(OUTPUT_RATE * link.seconds);
        }
        OggVorbisPlayer player;
        AudioFormat format = outputFormat();
        ASSERT_TRUE(
            player.loadMemory("chain.ogg", ogg.data(), static_cast<int32_t>(ogg.size()), false, &format));
        const std::vector<Uint8> heard =
            mixOnce(player, format, static_cast<int>(total * 4 + BUFFER_BYTES), 0xff);
        const size_t end =
            static_cast<size_t>(std::search_n(heard.begin(), heard.end(), 8, 0xff) - heard.begin());
        EXPECT_NEAR(static_cast<double>(end / 4), static_cast<double>(total), 4) << "output frames";
        const std::vector<int16_t> left = leftChannel(heard.data(), end);
        size_t at = 0;
        for (size_t i = 0; i < chain.links.size(); i++) {
            SCOPED_TRACE("stream " + std::to_string(i + 1));
            const Link& link = chain.links[i];
            const size_t frames = static_cast<size_t>(OUTPUT_RATE * link.seconds);
            const size_t from = at + frames / 10;
            const size_t to = at + frames - frames / 10;
            EXPECT_NEAR(toneFrequency(left, from, to, OUTPUT_RATE), link.tone, link.tone * 0.002);
            EXPECT_GT(peak(std::vector<Uint8>(heard.begin() + static_cast<ptrdiff_t>(from * 4),
                                              heard.begin() + static_cast<ptrdiff_t>(to * 4))),
                      10000);
            at += frames;
        }
    }
}

// A read converts to more than the room left at the end of a buffer, whenever that room
// is small. A song sounds the same whatever the buffers it is mixed in: frame for frame
// as in one buffer, once and looping alike.
TEST(OggVorbisPlayer, AConvertedSongGivesTheSameFramesInBuffersOfAnySize) {
    struct {
        const char* name;
        int rate;
        int channels;
        int output;
    } rows[] = {
        {"44100 Hz stereo at half the rate", 44100, 2, 22050},
        {"44100 Hz stereo at a quarter of the rate", 44100, 2, 11025},
        {"22050 Hz mono at twice the rate", 22050, 1, 44100},
        {"11025 Hz stereo at four times the rate", 11025, 2, 44100},
        // Other ratios, where the rate step carries its state from one read to the next,
        // also where a looping song starts again.
        {"44100 Hz stereo at 32000 Hz", 44100, 2, 32000},
        {"22050 Hz mono at 48000 Hz", 22050, 1, 48000},
        {"48000 Hz stereo at 44100 Hz", 48000, 2, 44100},
        {"8000 Hz mono at 22050 Hz", 8000, 1, 22050},
    };
    // Whole frames, from one to more than a read's worth.
    const int sizes[] = {4, 4092, 12, 1000, 65536, 36, 8, 17000, 4, 2400};
    const double seconds = 0.4;
    for (const auto& row : rows) {
        const std::string ogg = toneOgg(row.rate, row.channels, seconds);
        for (bool loop : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (loop ? ", looping" : ", once"));
            OggVorbisPlayer player;
            AudioFormat format = outputFormat();
            format.frequency = row.output;
            auto load = [&](bool looping) {
                return player.loadMemory("tone.ogg", ogg.data(), static_cast<int32_t>(ogg.size()), looping,
                                         &format);
            };
            // The song once in one buffer of a second, and where it ends: what the player
            // wrote is the same over any fill.
            ASSERT_TRUE(load(false));
            std::vector<Uint8> song = mixOnce(player, format, row.output * 4, 0x00);
            ASSERT_TRUE(load(false));
            const std::vector<Uint8> overOnes = mixOnce(player, format, row.output * 4, 0xff);
            song.resize(static_cast<size_t>(std::mismatch(song.begin(), song.end(), overOnes.begin()).first -
                                            song.begin()));
            ASSERT_LT(song.size(), overOnes.size());
            EXPECT_GT(song.size() / 4, seconds * row.output / 2);

            ASSERT_TRUE(load(loop));
            std::vector<Uint8> heard;
            for (size_t i = 0; heard.size() < song.size() * 5 / 2; i++) {
                std::vector<Uint8> buffer = mixOnce(player, format, sizes[i % std::size(sizes)]);
                heard.insert(heard.end(), buffer.begin(), buffer.end());
            }
            // Once, the song then silence; looping, what one buffer as long holds.
            std::vector<Uint8> expected = song;
            expected.resize(heard.size(), 0);
            if (loop) {
                ASSERT_TRUE(load(true));
                expected = mixOnce(player, format, static_cast<int>(heard.size()));
            }
            const size_t same = static_cast<size_t>(
                std::mismatch(heard.begin(), heard.end(), expected.begin()).first - heard.begin());
            EXPECT_EQ(same / 4, heard.size() / 4)
                << "output frames alike, of " << song.size() / 4 << " in the song";

            // A song loaded again starts from its beginning, not with what the last read
            // left over.
            ASSERT_TRUE(load(loop));
            mixOnce(player, format, 4);
            ASSERT_TRUE(load(loop));
            EXPECT_TRUE(
                mixOnce(player, format, static_cast<int>(song.size())) ==
                std::vector<Uint8>(expected.begin(), expected.begin() + static_cast<ptrdiff_t>(song.size())));
        }
    }
}

// A looping song goes on from its start in the same buffer as its end: where it starts
// again there is no more silence than the song holds, and its tone (of whole cycles) runs
// on without a click, at any rate. Where a chain's last stream has another rate than its
// first, the rate step finishes the one and starts the other afresh, as between streams.
TEST(OggVorbisPlayer, ALoopingSongStartsAgainWithoutAPause) {
    const double seconds = 0.2; // 200 cycles of the tone
    const double amplitude = 12000;
    const struct {
        const char* name;
        std::string ogg;
        int output;
    } rows[] = {
        {"44100 Hz stereo at 44100 Hz", toneOgg(44100, 2, seconds), 44100},
        {"48000 Hz stereo at 44100 Hz", toneOgg(48000, 2, seconds), 44100},
        {"22050 Hz mono at 48000 Hz", toneOgg(22050, 1, seconds), 48000},
        {"a chain of 32000 Hz stereo and 22050 Hz mono at 44100 Hz",
         make_ogg(2, 32000, make_tone(1000, 32000, 2, 1.0)) +
             make_ogg(1, 22050, make_tone(1000, 22050, 1, seconds), 0.1f, 2),
         44100},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OggVorbisPlayer player;
        AudioFormat format = outputFormat();
        format.frequency = row.output;
        auto load = [&](bool loop) {
            return player.loadMemory("tone.ogg", row.ogg.data(), static_cast<int32_t>(row.ogg.size()), loop,
                                     &format);
        };
        ASSERT_TRUE(load(false));
        std::vector<Uint8> once = mixOnce(player, format, row.output * 4 * 2, 0xff);
        once.resize(static_cast<size_t>(std::search_n(once.begin(), once.end(), 8, 0xff) - once.begin()));
        ASSERT_TRUE(load(true));
        std::vector<Uint8> looped;
        while (looped.size() < once.size() * 3)
            for (Uint8 byte : mixOnce(player, format))
                looped.push_back(byte);
        const std::vector<int16_t> left = leftChannel(looped.data(), looped.size());
        EXPECT_LE(longestSilence(looped), longestSilence(once));
        // The song's own steps: Vorbis shapes its first and last frames a little.
        const std::vector<int16_t> song = leftChannel(once.data(), once.size());
        EXPECT_LE(largestStep(left, 0, left.size()),
                  std::max(largestStep(song, 0, song.size()),
                           toneStep(1000, amplitude, row.output) * 12 / 10 + 200));
    }
}

// Each start seeks and decodes anew: a looping song of a few frames starts again at most
// 32 times in one buffer, which then ends in silence, and the next buffer starts it anew.
TEST(OggVorbisPlayer, ATinyLoopingSongStartsAgainABoundedNumberOfTimesInABuffer) {
    const std::vector<int16_t> tone = make_tone(1000, OUTPUT_RATE, 2, 0.002);
    const size_t frames = tone.size() / 2; // 88
    const std::string ogg = make_ogg(2, OUTPUT_RATE, tone);
    OggVorbisPlayer player;
    AudioFormat format = outputFormat();
    ASSERT_TRUE(player.loadMemory("tick.ogg", ogg.data(), static_cast<int32_t>(ogg.size()), true, &format));
    for (int buffer = 0; buffer < 2; buffer++) {
        SCOPED_TRACE("buffer " + std::to_string(buffer + 1));
        const std::vector<Uint8> mixed = mixOnce(player, format, BUFFER_BYTES, 0xff);
        const size_t written =
            static_cast<size_t>(std::search_n(mixed.begin(), mixed.end(), 8, 0xff) - mixed.begin());
        EXPECT_EQ(written / 4, frames * 33) << "the song and 32 starts again";
        EXPECT_GT(peak(mixed, 0, written), 8000);
    }
}

namespace {

// A chain of count links, each a stream of its own (serial numbers 1, 2, ...), the links
// taken from kinds in turn: the pages of each, their serial number set anew.
std::string chainOf(const std::vector<std::string>& kinds, int count) {
    std::string chain;
    for (int link = 0; link < count; link++) {
        std::string pages = kinds[static_cast<size_t>(link) % kinds.size()];
        for (size_t at = 0; at + 27 <= pages.size();) {
            const size_t segments = static_cast<Uint8>(pages[at + 26]);
            size_t body = 0;
            for (size_t i = 0; i < segments; i++)
                body += static_cast<Uint8>(pages[at + 27 + i]);
            for (int i = 0; i < 4; i++)
                pages[at + 14 + static_cast<size_t>(i)] = static_cast<char>((link + 1) >> (8 * i));
            ogg_page page;
            page.header = reinterpret_cast<unsigned char*>(&pages[at]);
            page.header_len = static_cast<long>(27 + segments);
            page.body = reinterpret_cast<unsigned char*>(&pages[at + 27 + segments]);
            page.body_len = static_cast<long>(body);
            ogg_page_checksum_set(&page);
            at += 27 + segments + body;
        }
        chain += pages;
    }
    return chain;
}

} // namespace

// vorbisfile sets a stream's decoder up anew at its start, and a stream at a new rate
// needs a rate step of its own: a looping chain of 600 streams of a frame each starts at
// most 8 streams and makes at most 4 rate steps in one buffer, whose rest is then silent,
// and goes on in the next. A stream at the rate of the one before goes on through its
// rate step: a chain whose channels alone change, at every stream of 512 frames, fills
// every buffer.
TEST(OggVorbisPlayer, AChainOfTinyStreamsStartsABoundedNumberOfThemInABuffer) {
    const std::vector<int16_t> frame = {8000};
    const double streamSeconds = 512 / 22050.0;
    const struct {
        const char* name;
        std::vector<std::string> streams;
        size_t least; // output frames in each buffer
        size_t most;
    } rows[] = {
        // Eight streams started, of a frame each (and in the first buffer the first stream).
        {"a frame each at 44100 Hz", {make_ogg(1, 44100, frame)}, 8, 9},
        // Four streams started at a new rate (and in the first buffer the first stream):
        // two frames at 44100 Hz of one at 22050 Hz, one of one at 32000 Hz.
        {"a frame each at 22050 and 32000 Hz", {make_ogg(1, 22050, frame), make_ogg(1, 32000, frame)}, 6, 8},
        {"512 frames each at 22050 Hz, mono and stereo",
         {make_ogg(1, 22050, make_tone(1000, 22050, 1, streamSeconds)),
          make_ogg(2, 22050, make_tone(1000, 22050, 2, streamSeconds))},
         4096,
         4096},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string ogg = chainOf(row.streams, 600);
        OggVorbisPlayer player;
        AudioFormat format = outputFormat();
        ASSERT_TRUE(
            player.loadMemory("chain.ogg", ogg.data(), static_cast<int32_t>(ogg.size()), true, &format));
        for (int buffer = 0; buffer < 4; buffer++) {
            SCOPED_TRACE("buffer " + std::to_string(buffer + 1));
            const std::vector<Uint8> mixed = mixOnce(player, format, BUFFER_BYTES, 0xff);
            const size_t written =
                static_cast<size_t>(std::search_n(mixed.begin(), mixed.end(), 8, 0xff) - mixed.begin()) / 4;
            EXPECT_GE(written, row.least);
            EXPECT_LE(written, row.most);
        }
    }
}

namespace {

// The page with its checksum set.
std::string sealed(std::string page) {
    const size_t header = 27 + static_cast<Uint8>(page[26]);
    ogg_page made;
    made.header = reinterpret_cast<unsigned char*>(&page[0]);
    made.header_len = static_cast<long>(header);
    made.body = reinterpret_cast<unsigned char*>(&page[header]);
    made.body_len = static_cast<long>(page.size() - header);
    ogg_page_checksum_set(&made);
    return page;
}

// Where the Ogg page that follows the first page ending past frame lies in the song, and
// its *size (0 when there is no such page); *before is where the song stands there, the
// last frame of the page before it.
size_t pageAfter(const std::string& ogg, int64_t frame, int64_t* before, size_t* size) {
    *before = 0;
    *size = 0;
    size_t at = 0;
    while (at + 27 <= ogg.size() && ogg.compare(at, 4, "OggS") == 0) {
        const size_t segments = static_cast<Uint8>(ogg[at + 26]);
        size_t bytes = 27 + segments;
        for (size_t i = 0; i < segments && at + 27 + i < ogg.size(); i++)
            bytes += static_cast<Uint8>(ogg[at + 27 + i]);
        int64_t granule = 0;
        for (int i = 7; i >= 0; i--)
            granule = granule << 8 | static_cast<Uint8>(ogg[at + 6 + static_cast<size_t>(i)]);
        if (*before > frame) {
            *size = std::min(bytes, ogg.size() - at);
            return at;
        }
        *before = granule;
        at += bytes;
    }
    return at;
}

// The song without that page, as a copy that lost it has it.
std::string withoutPageAfter(const std::string& ogg, int64_t frame, int64_t* before) {
    size_t size = 0;
    const size_t at = pageAfter(ogg, frame, before, &size);
    return ogg.substr(0, at) + ogg.substr(at + size);
}

// The song with that page overwritten by zeros, as a damaged copy has it.
std::string withZeroedPageAfter(const std::string& ogg, int64_t frame) {
    int64_t before = 0;
    size_t size = 0;
    const size_t at = pageAfter(ogg, frame, &before, &size);
    return ogg.substr(0, at) + std::string(size, '\0') + ogg.substr(at + size);
}

// The song with count pages of its stream put in front of its first page of sound, each
// following a hole: a page's number skips one, and its only segment ends a packet the
// hole cut, so that it decodes nothing. The pages after them are numbered on.
std::string withHolesBeforeItsSound(const std::string& ogg, int count) {
    std::string song;
    uint32_t serial = 0;
    uint32_t number = 0;
    bool holesPut = false;
    for (size_t at = 0; at + 27 <= ogg.size();) {
        std::string page = ogg.substr(at, 27 + static_cast<Uint8>(ogg[at + 26]));
        size_t body = 0;
        for (size_t i = 27; i < page.size(); i++)
            body += static_cast<Uint8>(page[i]);
        page += ogg.substr(at + page.size(), body);
        at += page.size();
        memcpy(&serial, &page[14], 4);
        const bool headers = page.compare(6, 8, std::string(8, '\0')) == 0;
        if (!headers && !holesPut) {
            holesPut = true;
            for (int hole = 0; hole < count; hole++) {
                number += 1;
                std::string cut("OggS\0\x01", 6);
                cut += std::string(8, '\xff'); // no packet ends on the page
                cut.append(reinterpret_cast<const char*>(&serial), 4);
                cut.append(reinterpret_cast<const char*>(&number), 4);
                cut += std::string("\0\0\0\0\x01\x01\0", 7);
                song += sealed(cut);
                number++;
            }
        }
        memcpy(&page[18], &number, 4);
        song += sealed(page);
        number++;
    }
    return song;
}

// Every frame vorbisfile decodes of a song, past its holes, as 16-bit samples.
std::vector<Uint8> vorbisfileDecode(const std::string& ogg) {
    std::vector<Uint8> decoded;
    Uint8* copy = new Uint8[ogg.size()];
    memcpy(copy, ogg.data(), ogg.size());
    MemoryStream* stream = new MemoryStream{copy, 0, static_cast<int32_t>(ogg.size())};
    OggVorbis_File file;
    ov_callbacks callbacks = {MemoryStream_read, MemoryStream_seek, MemoryStream_close, MemoryStream_tell};
    if (ov_open_callbacks(stream, &file, nullptr, 0, callbacks) != 0) {
        MemoryStream_close(stream);
        return decoded;
    }
    ov_raw_seek(&file, 0);
    char buffer[4096];
    int section = 0;
    for (long read; (read = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section)) != 0;) {
        if (read > 0)
            decoded.insert(decoded.end(), buffer, buffer + read);
        else if (read != OV_HOLE)
            break;
    }
    ov_clear(&file);
    return decoded;
}

} // namespace

// vorbisfile reports a hole where a page is missing from a stream's sequence: a page lost
// or damaged, or a song chained with itself (one stream whose page numbers start again).
// The frames after it follow those before it in the same buffer, nothing added: every
// buffer but the song's last is filled, with the frames vorbisfile decodes past the hole,
// and at another rate as many as the rate step makes of them.
TEST(OggVorbisPlayer, ASongPlaysOnPastAHoleWithNoSilenceAdded) {
    const std::string ogg = make_ogg(2, 44100, make_tone(1000, 44100, 2, 3.0), 1.0f);
    int64_t before = 0;
    const struct {
        const char* name;
        std::string ogg;
        int output;
    } rows[] = {
        {"a page missing", withoutPageAfter(ogg, 20000, &before), 44100},
        {"a page zeroed", withZeroedPageAfter(ogg, 20000), 44100},
        {"chained with itself", ogg + ogg, 44100},
        {"chained with itself at half the rate", ogg + ogg, 22050},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.ogg, ogg);
        const std::vector<Uint8> decoded = vorbisfileDecode(row.ogg);
        ASSERT_GT(decoded.size() / 4, 100000u);
        OggVorbisPlayer player;
        AudioFormat format = outputFormat();
        format.frequency = row.output;
        ASSERT_TRUE(player.loadMemory("tone.ogg", row.ogg.data(), static_cast<int32_t>(row.ogg.size()), false,
                                      &format));
        std::vector<Uint8> heard;
        for (int buffer = 0;; buffer++) {
            const std::vector<Uint8> mixed = mixOnce(player, format, BUFFER_BYTES, 0xff);
            const size_t written =
                static_cast<size_t>(std::search_n(mixed.begin(), mixed.end(), 8, 0xff) - mixed.begin());
            heard.insert(heard.end(), mixed.begin(), mixed.begin() + static_cast<ptrdiff_t>(written));
            if (written < mixed.size()) break;
            ASSERT_LT(buffer, 100);
        }
        if (row.output == 44100) {
            EXPECT_EQ(heard.size() / 4, decoded.size() / 4) << "output frames";
            EXPECT_TRUE(heard == decoded) << "the frames vorbisfile decodes";
        } else {
            EXPECT_NEAR(static_cast<double>(heard.size() / 4),
                        static_cast<double>(
                            convertedFrames(static_cast<int64_t>(decoded.size() / 4), 44100, row.output)),
                        2)
                << "output frames";
        }
    }
}

// Each hole vorbisfile tells passes a page, which may give no frame: a song every page of
// which followed a hole was read through at every buffer. A buffer reads past a bounded
// number of holes, its rest then silent, and the song goes on from there in the next,
// every frame of it heard.
TEST(OggVorbisPlayer, ABufferReadsPastABoundedNumberOfHoles) {
    const int holes = 200;
    const std::string ogg =
        withHolesBeforeItsSound(make_ogg(2, OUTPUT_RATE, make_tone(1000, OUTPUT_RATE, 2, 0.5)), holes);
    const std::vector<Uint8> decoded = vorbisfileDecode(ogg);
    ASSERT_GT(decoded.size() / 4, 20000u);
    OggVorbisPlayer player;
    AudioFormat format = outputFormat();
    ASSERT_TRUE(player.loadMemory("holes.ogg", ogg.data(), static_cast<int32_t>(ogg.size()), false, &format));
    int silent = 0;
    std::vector<Uint8> heard;
    for (int buffer = 0;; buffer++) {
        const std::vector<Uint8> mixed = mixOnce(player, format, BUFFER_BYTES, 0xff);
        const size_t written =
            static_cast<size_t>(std::search_n(mixed.begin(), mixed.end(), 8, 0xff) - mixed.begin());
        if (heard.empty() && written == 0) silent++;
        heard.insert(heard.end(), mixed.begin(), mixed.begin() + static_cast<ptrdiff_t>(written));
        if (!heard.empty() && written < mixed.size()) break;
        ASSERT_LT(buffer, holes + 100);
    }
    EXPECT_GE(silent, 2) << "a buffer passes fewer than half of the holes";
    EXPECT_LE(silent, holes / 8) << "a buffer passes at least 8 holes";
    EXPECT_TRUE(heard == decoded) << "the frames vorbisfile decodes";
}

TEST(OggVorbisPlayer, StopsAtOnceWhateverTheFade) {
    std::string ogg = toneOgg(OUTPUT_RATE, 2, 1.0);
    OggVorbisPlayer player;
    AudioFormat format = outputFormat();
    ASSERT_TRUE(player.loadMemory("tone.ogg", ogg.data(), static_cast<int32_t>(ogg.size()), true, &format));
    player.stop(true);
    EXPECT_EQ(peak(mixOnce(player, format)), 0);
}

// --- DumbAndOgg on SDL's dummy device

class DumbAndOggTest : public ::testing::Test {
protected:
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

    // One callback, run the way SDL's audio thread runs it.
    static std::vector<Uint8> callback(DumbAndOgg& sound) {
        std::vector<Uint8> buffer(BUFFER_BYTES, 0);
        SDL_LockAudio();
        DumbAndOgg::audioCallback(&sound, buffer.data(), BUFFER_BYTES);
        SDL_UnlockAudio();
        return buffer;
    }
};

TEST_F(DumbAndOggTest, AMixingFrequencyOutOfRangeOpensAt44100) {
    struct {
        int configured;
        int opened;
        bool message;
    } cases[] = {{22050, 22050, false}, {8000, 8000, false}, {192000, 192000, false}, {7999, 44100, true},
                 {192001, 44100, true}, {0, 44100, true},    {-5, 44100, true}};
    for (const auto& c : cases) {
        std::string err;
        {
            err = captureStderr([&] {
                DumbAndOgg sound(c.configured);
                EXPECT_TRUE(sound.hasPlayers()) << c.configured;
                EXPECT_EQ(sound.getFormat().frequency, c.opened) << c.configured;
            });
        }
        EXPECT_EQ(!err.empty(), c.message) << c.configured << ": " << err;
    }
}

TEST_F(DumbAndOggTest, WithoutAnAudioDeviceThereAreNoPlayers) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    std::string err = captureStderr([&] {
        DumbAndOgg sound(44100);
        EXPECT_FALSE(sound.hasPlayers());
        std::string mod = make_tiny_mod();
        EXPECT_FALSE(sound.playSongMemory("tiny.mod", mod.data(), static_cast<int32_t>(mod.size()), true));
        EXPECT_FALSE(sound.playSound(nullptr));
        sound.stopSong(true);
    });
    // SDL 1.2 starts its audio part without a driver and fails at the device; SDL 1.2 over
    // SDL 2 (sdl12-compat) refuses to start it.
    EXPECT_TRUE(err.rfind("Couldn't open audio: ", 0) == 0 ||
                err.rfind("Couldn't initialize audio subsystem: ", 0) == 0)
        << err;
}

TEST_F(DumbAndOggTest, VolumeStepsAffectModulesUntilTheNextSong) {
    DumbAndOgg sound(OUTPUT_RATE);
    std::string mod = make_tiny_mod();
    ASSERT_TRUE(sound.playSongMemory("tiny.mod", mod.data(), static_cast<int32_t>(mod.size()), true));
    callback(sound); // the note's onset
    int full = peak(callback(sound));
    for (int i = 0; i < 11; i++)
        sound.volumeDown();
    EXPECT_FLOAT_EQ(sound.getFormat().volume, 0.0f) << "never below 0";
    callback(sound); // DUMB ramps a volume change over the buffer that follows it
    EXPECT_LE(peak(callback(sound)), 4) << "silent but for rounding";
    sound.volumeUp();
    sound.volumeUp();
    EXPECT_NEAR(sound.getFormat().volume, 0.2f, 1e-6);
    ASSERT_TRUE(sound.playSongMemory("tiny.mod", mod.data(), static_cast<int32_t>(mod.size()), true));
    EXPECT_FLOAT_EQ(sound.getFormat().volume, 1.0f);
    callback(sound);
    EXPECT_NEAR(peak(callback(sound)), full, full / 10);
}

TEST_F(DumbAndOggTest, SongFilesAreFoundUnderAnUpperCaseNameAndByTheirExtension) {
    TempDir dir;
    writeFile(dir / "LOUD.MOD", make_tiny_mod());
    writeFile(dir / "quiet.mod", make_tiny_mod());
    writeFile(dir / "tone.ogg", toneOgg(OUTPUT_RATE, 2, 0.5));
    writeFile(dir / "noextension", make_tiny_mod());
    DumbAndOgg sound(OUTPUT_RATE);
    struct {
        std::string path;
        bool plays;
    } cases[] = {
        {dir.path() + "/loud.mod", false}, // the folder's name is not all upper-case
        {"loud.mod", true},                // the upper-case retry finds LOUD.MOD
        {"Quiet.mod", false},              // mixed case: only the upper-case name is tried
        {"quiet.mod", true},
        {"tone.ogg", true},
        {"noextension", false},
        {"missing.ogg", false},
    };
    ScopedChdir here(dir.path());
    for (const auto& c : cases) {
        EXPECT_EQ(sound.playSongFile(c.path.c_str(), false), c.plays) << c.path;
        EXPECT_EQ(peak(callback(sound)) > 1000, c.plays) << c.path << ": a refused song leaves silence";
    }
}

// A module refused for its samples, or that DUMB cannot read, is said once, from memory
// and from a file, even where a file of its name in upper case could be tried as well.
TEST_F(DumbAndOggTest, ARefusedModuleIsSaidOnce) {
    const struct {
        const char* name;
        std::string module;
        const char* refused;
    } rows[] = {
        {"huge.it", make_module("it", {{0x30000000, true, false, true}}, 512),
         "' not loaded: its samples would take 1610612736 bytes, more than the 268435456 a module may "
         "have\n"},
        {"xm.mod", make_module("xm", {{1000}}), "' not loaded: the module player cannot read it\n"},
    };
    TempDir dir;
    ScopedChdir here(dir.path());
    DumbAndOgg sound(OUTPUT_RATE);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string upper = row.name;
        for (char& c : upper)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        writeFile(dir / row.name, row.module);
        writeFile(dir / upper, row.module);
        const std::string line = std::string("Song member '") + row.name + row.refused;
        bool playing = true;
        EXPECT_EQ(captureStderr([&] {
                      playing = sound.playSongMemory(row.name, row.module.data(),
                                                     static_cast<int32_t>(row.module.size()), true);
                  }),
                  line);
        EXPECT_FALSE(playing);
        EXPECT_EQ(captureStderr([&] { playing = sound.playSongFile(row.name, true); }), line);
        EXPECT_FALSE(playing);
    }
}

// How many of this process's open files are the file at path.
int openCount(const std::string& path) {
    int count = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == path) count++;
    }
    return count;
}

TEST_F(DumbAndOggTest, ANewSongReleasesTheFileOfTheOneBefore) {
    TempDir dir;
    std::string ogg = dir / "tone.ogg";
    writeFile(ogg, toneOgg(OUTPUT_RATE, 2, 0.5));
    std::string mod = make_tiny_mod();
    DumbAndOgg sound(OUTPUT_RATE);
    ASSERT_TRUE(sound.playSongFile(ogg.c_str(), true));
    EXPECT_EQ(openCount(ogg), 1);
    ASSERT_TRUE(sound.playSongFile(ogg.c_str(), true));
    EXPECT_EQ(openCount(ogg), 1) << "the same song again holds one file";
    ASSERT_TRUE(sound.playSongMemory("tiny.mod", mod.data(), static_cast<int32_t>(mod.size()), true));
    EXPECT_EQ(openCount(ogg), 0) << "a module in its place closes the Ogg file";
    ASSERT_TRUE(sound.playSongFile(ogg.c_str(), true));
    EXPECT_FALSE(sound.playSongFile("missing.ogg", true));
    EXPECT_EQ(openCount(ogg), 0) << "a song that does not open still ends the one before";
}

TEST_F(DumbAndOggTest, AnEffectIsMixedOverTheSongAndForgottenBeforeItIsFreed) {
    DumbAndOgg sound(OUTPUT_RATE);
    std::vector<int16_t> tone = make_tone(1000, OUTPUT_RATE, 2, 1.0, 20000);
    SoundSample* sample =
        makeSoundSample(tone.data(), static_cast<int32_t>(tone.size() * 2), OUTPUT_RATE, 3, OUTPUT_RATE);
    ASSERT_TRUE(sound.playSound(sample));
    EXPECT_GT(peak(callback(sound)), 15000);
    sound.forgetSound(sample);
    freeSoundSample(sample);
    EXPECT_EQ(peak(callback(sound)), 0);
}

// --- The device's output, through SDL's disk driver

namespace {

// Zero crossings per second of the left channel in a stretch of 16-bit stereo output.
double crossingRate(const std::string& raw, size_t fromFrame, size_t frames) {
    int crossings = 0;
    int16_t last = 0;
    for (size_t i = fromFrame; i < fromFrame + frames && (i + 1) * 4 <= raw.size(); i++) {
        int16_t value =
            static_cast<int16_t>(static_cast<Uint8>(raw[i * 4]) | static_cast<Uint8>(raw[i * 4 + 1]) << 8);
        if ((value >= 0) != (last >= 0)) crossings++;
        last = value;
    }
    return crossings * static_cast<double>(OUTPUT_RATE) / static_cast<double>(frames);
}

} // namespace

TEST_F(DumbAndOggTest, TheDeviceHearsTheModuleThenTheOggSongThatReplacesIt) {
    TempDir dir;
    std::string file = dir / "audio.raw";
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv output("SDL_DISKAUDIOFILE", file.c_str());
    ScopedEnv delay("SDL_DISKAUDIODELAY", "10");
    {
        DumbAndOgg sound(OUTPUT_RATE);
        ASSERT_TRUE(sound.hasPlayers());
        std::string mod = make_tiny_mod();
        std::string ogg = toneOgg(OUTPUT_RATE, 2, 10.0, 2000);
        ASSERT_TRUE(sound.playSongMemory("tiny.mod", mod.data(), static_cast<int32_t>(mod.size()), true));
        SDL_Delay(300);
        ASSERT_TRUE(sound.playSongMemory("tone.ogg", ogg.data(), static_cast<int32_t>(ogg.size()), true));
        SDL_Delay(300);
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::string raw = readFile(file);
    const size_t frames = 4096;
    size_t buffers = raw.size() / (frames * 4);
    ASSERT_GE(buffers, 6u) << "the device ran for a few buffers";
    // Each written buffer is one song or the other: the module's 259 Hz square crosses
    // zero about 520 times a second, the 2000 Hz tone about 4000 times.
    std::vector<char> heard;
    for (size_t b = 0; b < buffers; b++) {
        double rate = crossingRate(raw, b * frames, frames);
        heard.push_back(rate > 300 && rate < 800 ? 'm' : rate > 3500 && rate < 4500 ? 'o' : '?');
    }
    std::string sequence(heard.begin(), heard.end());
    EXPECT_NE(sequence.find("mm"), std::string::npos) << sequence;
    EXPECT_NE(sequence.find("oo"), std::string::npos) << sequence;
    EXPECT_LT(sequence.find('m'), sequence.rfind('o')) << sequence;
    EXPECT_EQ(sequence.find('m', sequence.find('o')), std::string::npos)
        << "the module is gone: " << sequence;
}
