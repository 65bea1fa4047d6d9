// SDLSystem's sound operations: the per-user switches, effects converted at the mixing
// frequency, and MO3 modules through the unmo3 tool (a fake one on the search path).
#include "SystemFixture.h"

#include "FrontTestSupport.h"
#include "Sound.h"
#include "SoundWriter.h"

#include <sys/stat.h>

namespace {

int32_t convertedSize(SampleHandle sample) {
    return sample ? static_cast<SoundSample*>(sample)->size : -1;
}

} // namespace

class SDLSoundTest : public SystemFixture {
protected:
    SDLSystem* makeSoundSystem(bool music, bool effects, int mixingFrequency = 44100) {
        ConfigValues values;
        values.music = music;
        values.soundEffects = effects;
        values.mixingFrequency = mixingFrequency;
        writeConfig(values);
        return makeSystem();
    }
};

TEST_F(SDLSoundTest, EachSwitchTurnsItsHalfOff) {
    std::string mod = make_tiny_mod();
    uint8_t silence[100];
    memset(silence, 0x80, sizeof silence);
    struct {
        bool music;
        bool effects;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("music ") + (c.music ? "on" : "off") + ", effects " +
                     (c.effects ? "on" : "off"));
        SDLSystem* system = makeSoundSystem(c.music, c.effects);
        EXPECT_EQ(system->sound_fits(0, 0, 0), c.effects);
        EXPECT_EQ(system->sound_fits(sizeof silence, 11025, 0), c.effects);
        SampleHandle sample = system->load_sound(silence, sizeof silence, 11025, 0);
        EXPECT_EQ(sample != nullptr, c.effects);
        system->play_sound(sample);
        system->unload_sound(sample);
        EXPECT_EQ(system->play_song("tiny.mod", true, mod.data(), static_cast<int32_t>(mod.size())), c.music);
        system->volume_control(-1);
        system->stop_song(true);
        system->pause_song();
        destroy(system);
        // One audio device per process: the next case opens it anew.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

TEST_F(SDLSoundTest, EffectsAreConvertedAtTheMixingFrequency) {
    uint8_t bytes[100] = {};
    struct {
        int mixingFrequency;
        int rate;
        int32_t size; // -1: not possible
    } cases[] = {
        {22050, 11025, 800},    // 16-bit stereo at twice the rate
        {44100, 11025, 1600},   // 16 times as long
        {1000000, 11025, 1600}, // the device opened at 44100
        {22050, 500, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mixingFrequency);
        SDLSystem* system = nullptr;
        fronttest::captureStderr([&] { system = makeSoundSystem(false, true, c.mixingFrequency); });
        SampleHandle sample = nullptr;
        std::string out =
            fronttest::captureStdout([&] { sample = system->load_sound(bytes, 100, c.rate, 0); });
        EXPECT_EQ(convertedSize(sample), c.size);
        EXPECT_EQ(out, c.size < 0 ? "Sample conversion not possible\n" : "");
        system->unload_sound(sample);
        destroy(system);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

TEST_F(SDLSoundTest, EffectsHeldTogetherStayWithinTheirTotal) {
    SDLSystem* system = makeSoundSystem(false, true);
    // A theme's nine sounds, a second of 16-bit stereo at 22050 Hz each, all load.
    std::vector<uint8_t> themeSound(22050 * 4);
    std::vector<SampleHandle> held;
    int64_t heldBytes = 0;
    for (int i = 0; i < 9; i++) {
        held.push_back(system->load_sound(themeSound.data(), static_cast<int32_t>(themeSound.size()), 22050,
                                          SAMPLE_STEREO | SAMPLE_16BIT));
        ASSERT_NE(held.back(), nullptr) << i;
        heldBytes += static_cast<SoundSample*>(held.back())->held;
    }
    // Forty links with a sound of their own, 1 MiB of 8-bit mono silence at 11025 Hz
    // each: 16 MiB converted by SDL 1.2, more by SDL 1.2 over SDL 2, whose converter
    // asks for more room. Those past the total are missing, said once.
    std::vector<uint8_t> linkSound(1 << 20, 0x80);
    int64_t converted = 0;
    int made = 0;
    std::string err = fronttest::captureStderr([&] {
        for (int i = 0; i < 40; i++) {
            // Asked before the member is unpacked, the front end answers as it then does.
            const bool fits = system->sound_fits(static_cast<int32_t>(linkSound.size()), 11025, 0);
            SampleHandle sample =
                system->load_sound(linkSound.data(), static_cast<int32_t>(linkSound.size()), 11025, 0);
            EXPECT_EQ(fits, sample != nullptr) << i;
            if (!sample) continue;
            converted = static_cast<SoundSample*>(sample)->held;
            held.push_back(sample);
            made++;
        }
    });
    ASSERT_GT(converted, 0);
    EXPECT_EQ(made, (HeldEffects::DEFAULT_BUDGET - heldBytes) / converted);
    EXPECT_LT(made, 40);
    EXPECT_EQ(err, "Sound effect not loaded: the effects held would pass " +
                       std::to_string(HeldEffects::DEFAULT_BUDGET) + " bytes\n");
    // Unloaded effects give their room back.
    for (SampleHandle sample : held)
        system->unload_sound(sample);
    SampleHandle again =
        system->load_sound(linkSound.data(), static_cast<int32_t>(linkSound.size()), 11025, 0);
    EXPECT_NE(again, nullptr);
    system->unload_sound(again);
    destroy(system);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST_F(SDLSoundTest, Mo3ModulesPlayThroughUnmo3WhateverTheCase) {
    fs::path bin = root / "bin";
    fs::path tmp = root / "tmp";
    fs::create_directories(bin);
    fs::create_directories(tmp);
    writeFile(root / "module.bin", make_tiny_mod());
    // The fake tool logs its arguments and writes a plain module to its output path, or
    // fails when the module's name says so. The output path has no extension.
    writeFile(bin / "unmo3", "#!/bin/sh\n"
                             "printf '%s|' \"$@\" >> '" +
                                 (root / "unmo3.log").string() +
                                 "'\n"
                                 "case \"$2\" in *fail*) exit 3 ;; esac\n"
                                 "cp '" +
                                 (root / "module.bin").string() + "' \"$3\"\n");
    chmod((bin / "unmo3").c_str(), 0755);
    fronttest::ScopedEnv path("PATH", (bin.string() + ":" + getenv("PATH")).c_str());
    fronttest::ScopedEnv tmpdir("TMPDIR", tmp.c_str());
    writeFile(work / "song.mo3", "MO3 data");

    SDLSystem* system = makeSoundSystem(true, false);
    struct {
        const char* path;
        bool unpacked;
        bool plays;
    } cases[] = {
        {"song.mo3", true, true},  {"song.MO3", true, true}, {"song.mO3", true, true},
        {"fail.mo3", true, false}, {"mo3", false, false},    {"song.mo3x", false, false},
        {".mo3", true, true},
    };
    for (const auto& c : cases) {
        fs::remove(root / "unmo3.log");
        EXPECT_EQ(system->play_song(c.path, true), c.plays) << c.path;
        std::string log = readFile(root / "unmo3.log");
        EXPECT_EQ(!log.empty(), c.unpacked) << c.path;
        if (c.unpacked) {
            EXPECT_EQ(log.rfind(std::string("-s|") + c.path + "|" + tmp.string() + "/", 0), 0u) << log;
        }
    }
}
