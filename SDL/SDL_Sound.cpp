// SDLSystem: sound effects and songs, carried out by the sound system (Sound.h). With
// `soundEffects` or `music` off the operations stop before they reach it.
#include "SDL_System.h"

#include "Config.h"
#include "Platform.h"
#include "Sound.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

namespace {

// A song path ending in this, in any case ("Theme.MO3"), is unpacked to a module file before it is
// played; every other path goes to the sound system as it is.
const char* const MO3_SUFFIX = ".mo3";
// An unpacked module is read whole into memory; no module comes near this.
const long MAX_UNPACKED_MODULE_BYTES = 256L * 1024 * 1024;
// The name an unpacked module plays under, before the extension of its type.
const char* const UNPACKED_MODULE_NAME = "unpackedmod.";

// Cuts the pointer to an unsigned so that it fits the traces' %x; only for printing.
unsigned traced(const void* pointer) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer));
}

const char* shownText(const char* text) {
    return text ? text : "";
}

// The length test comes first, so that a path shorter than the suffix ("mo3" against ".mo3") is
// never indexed before its start.
bool endsInMo3(const char* path) {
    size_t length = strlen(path);
    size_t suffix = strlen(MO3_SUFFIX);
    return length >= suffix && strcasecmp(path + length - suffix, MO3_SUFFIX) == 0;
}

// The whole file as a new[] array, or null.
Uint8* readWhole(const char* path, int32_t* size) {
    FILE* file = fopen(path, "rb");
    if (!file) return nullptr;
    Uint8* data = nullptr;
    long length = -1;
    // When seeking or ftell fails, length stays -1, nothing is allocated and null is returned.
    if (fseek(file, 0, SEEK_END) == 0) length = ftell(file);
    if (length >= 0 && length <= MAX_UNPACKED_MODULE_BYTES && fseek(file, 0, SEEK_SET) == 0) {
        // An empty file still gets a one-byte array, so that a non-null answer always means the
        // read worked, with size 0.
        data = new (std::nothrow) Uint8[length > 0 ? length : 1];
        if (data && fread(data, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length)) {
            delete[] data;
            data = nullptr;
        }
    }
    fclose(file);
    *size = static_cast<int32_t>(length);
    return data;
}

} // namespace

void SDLSystem::startSoundSystem() {
    // When this allocation fails, _soundSystem stays null and each operation below that checks it
    // does nothing.
    _soundSystem = new (std::nothrow) DumbAndOgg(_config->getMixingFrequency());
}

SampleHandle SDLSystem::load_sound(const void* data, int32_t size, int rate, int flags) {
    if (verbose())
        printf("load_sound, buf: %x, size: %i, freq: %i, flags: %x\n", traced(data), size, rate,
               static_cast<unsigned>(flags));
    // With sound effects off no sample is made, so play_sound and unload_sound later receive null
    // and return at once.
    if (!_config->getSoundEffects()) return nullptr;
    // The sample is made for the output frequency derived from the configured mixing frequency,
    // not for its own rate.
    return _heldEffects.make(data, size, rate, flags, outputFrequency(_config->getMixingFrequency()));
}

bool SDLSystem::sound_fits(int32_t size, int rate, int flags) {
    if (verbose())
        printf("sound_fits, size: %i, freq: %i, flags: %x\n", size, rate, static_cast<unsigned>(flags));
    if (!_config->getSoundEffects()) return false;
    return _heldEffects.fits(size, rate, flags, outputFrequency(_config->getMixingFrequency()));
}

void SDLSystem::play_sound(SampleHandle sample) {
    if (verbose()) printf("play_sound : %x\n", traced(sample));
    if (!_config->getSoundEffects() || !_soundSystem || !sample) return;
    _soundSystem->playSound(static_cast<SoundSample*>(sample));
}

void SDLSystem::unload_sound(SampleHandle sample) {
    if (verbose()) printf("unload_sound : %x\n", traced(sample));
    if (!_config->getSoundEffects() || !sample) return;
    // The sound system forgets the sample before its holder releases it; with no sound system only
    // the release happens.
    if (_soundSystem) _soundSystem->forgetSound(static_cast<SoundSample*>(sample));
    _heldEffects.release(static_cast<SoundSample*>(sample));
}

bool SDLSystem::play_song(const char* name, bool loop, const void* data, int32_t size) {
    if (verbose())
        printf("play_song from memory: %s, loop: %i, pointer: %x, size: %i\n", shownText(name), loop ? 1 : 0,
               traced(data), size);
    if (!_config->getMusic() || !_soundSystem || !name) return false;
    return _soundSystem->playSongMemory(name, data, size, loop);
}

bool SDLSystem::play_song(const char* path, bool loop) {
    if (verbose()) printf("play_song from file: %s, loop: %i\n", shownText(path), loop ? 1 : 0);
    if (!_config->getMusic() || !_soundSystem || !path) return false;
    if (endsInMo3(path)) {
        // The unpacked path comes back as a new[] array that this function owns and frees.
        char* unpacked = _platform->unpackMo3(path);
        if (!unpacked) return false;
        bool playing = playUnpackedModule(unpacked, loop);
        delete[] unpacked;
        return playing;
    }
    return _soundSystem->playSongFile(path, loop);
}

// unmo3's output path has no extension, so the module's first bytes name its type; it
// is played from memory under a name that carries that type.
bool SDLSystem::playUnpackedModule(const char* path, bool loop) {
    int32_t size = 0;
    Uint8* data = readWhole(path, &size);
    if (!data) return false;
    // "unpackedmod." takes 12 of the 32 bytes; snprintf cuts a longer extension rather than
    // overrunning.
    char name[32];
    snprintf(name, sizeof name, "%s%s", UNPACKED_MODULE_NAME, moduleExtension(data, size));
    bool playing = _soundSystem->playSongMemory(name, data, size, loop);
    // The module's bytes are freed whether or not it plays.
    delete[] data;
    return playing;
}

void SDLSystem::stop_song(bool fade) {
    if (verbose()) printf("stop_song, fade out: %i\n", fade ? 1 : 0);
    if (_config->getMusic() && _soundSystem) _soundSystem->stopSong(fade);
}

void SDLSystem::pause_song() {
    if (verbose()) printf("pause_song");
    if (_config->getMusic() && _soundSystem) _soundSystem->pauseSong();
}

void SDLSystem::volume_control(int step) {
    if (verbose()) printf("volume_control: %i\n", step);
    if (!_config->getMusic() || !_soundSystem) return;
    // Only the sign counts: any negative step lowers the volume by one call, zero or any positive
    // step raises it by one.
    if (step < 0)
        _soundSystem->volumeDown();
    else
        _soundSystem->volumeUp();
}
