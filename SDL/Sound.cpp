// DumbAndOgg, the effects player and the conversion of effects into the output format.
#include "Sound.h"

#include "OggCheck.h"
#include "System.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

namespace {

const int SAMPLES_PER_BUFFER = 4096;
const int MIX_VOLUME = 128; // SDL_MixAudio's full volume
const float VOLUME_STEP = 0.1f;

// The largest buffer a conversion may make. The core loads no effect above 16 MiB, but
// a slow rate and 8-bit mono can make it 768 times that (1000 Hz at 192000 Hz): each effect
// is held converted until the end, so this bounds what one effect takes (six minutes of
// 16-bit stereo at 44100 Hz).
const int64_t MAX_CONVERTED_BYTES = 64 * 1024 * 1024;

// The extension of the songs the Ogg player takes.
const char* const OGG_EXTENSION = "ogg";

bool signatureAt(const Uint8* head, int32_t size, int32_t offset, const char* signature) {
    int32_t length = static_cast<int32_t>(strlen(signature));
    return size >= offset + length && memcmp(head + offset, signature, static_cast<size_t>(length)) == 0;
}

// Locks SDL's audio for the scope: the audio thread is then between two callbacks.
class AudioLock {
public:
    AudioLock() { SDL_LockAudio(); }
    ~AudioLock() { SDL_UnlockAudio(); }
    AudioLock(const AudioLock&) = delete;
    AudioLock& operator=(const AudioLock&) = delete;
};

} // namespace

int outputFrequency(int mixingFrequency) {
    if (mixingFrequency < MIN_MIXING_FREQUENCY || mixingFrequency > MAX_MIXING_FREQUENCY)
        return DEFAULT_MIXING_FREQUENCY;
    return mixingFrequency;
}

int64_t convertedSoundBytes(int32_t size, int rate, int flags, int frequency) {
    const int channels = (flags & SAMPLE_STEREO) ? 2 : 1;
    if (!SoundConversion::takes(channels, rate) || frequency <= 0) return -1;
    const int frameBytes = channels * ((flags & SAMPLE_16BIT) ? 2 : 1);
    const int64_t frames = size > 0 ? size / frameBytes : 0;
    const AudioFormat output;
    const int64_t bytes =
        convertedFrames(frames, rate, frequency) * output.channels * (output.bitsPerSample / 8);
    return bytes > 0 ? bytes : 1;
}

namespace {

// What an effect holds converted (convertedSoundBytes), or -1, said as load_sound says
// it, when it cannot be converted or would hold more than one effect may.
int64_t effectBytes(int32_t size, int rate, int flags, int frequency) {
    const int64_t heldBytes = convertedSoundBytes(size, rate, flags, frequency);
    if (heldBytes < 0 || heldBytes > MAX_CONVERTED_BYTES) {
        printf("Sample conversion not possible\n");
        return -1;
    }
    return heldBytes;
}

} // namespace

SoundSample* makeSoundSample(const void* data, int32_t size, int rate, int flags, int frequency, int64_t room,
                             bool* pastRoom) {
    if (!data || size < 0) size = 0;
    const int64_t heldBytes = effectBytes(size, rate, flags, frequency);
    if (heldBytes < 0) return nullptr;
    if (heldBytes > room) {
        if (pastRoom) *pastRoom = true;
        return nullptr;
    }
    const AudioFormat output;
    SoundConversion conversion;
    SoundSample* sample = new (std::nothrow) SoundSample;
    Uint8* buffer = new (std::nothrow) Uint8[heldBytes];
    if (!sample || !buffer ||
        !conversion.begin((flags & SAMPLE_16BIT) ? AUDIO_S16LSB : AUDIO_U8, (flags & SAMPLE_STEREO) ? 2 : 1,
                          rate, output.channels, frequency)) {
        delete sample;
        delete[] buffer;
        return nullptr;
    }
    // An empty effect's byte is no frame.
    const int bytes = heldBytes >= conversion.outputFrameBytes() ? static_cast<int>(heldBytes) : 0;
    int written = conversion.convert(static_cast<const Uint8*>(data), size, buffer, bytes);
    while (written < bytes) {
        const int n = conversion.finish(buffer + written, bytes - written);
        if (n <= 0) break;
        written += n;
    }
    // The rate step makes as many frames as convertedSoundBytes counts; should it make
    // fewer, silence fills the count.
    memset(buffer + written, 0, static_cast<size_t>(heldBytes - written));
    sample->data = buffer;
    sample->size = bytes;
    sample->held = static_cast<int32_t>(heldBytes);
    return sample;
}

void freeSoundSample(SoundSample* sample) {
    if (!sample) return;
    delete[] sample->data;
    delete sample;
}

void HeldEffects::reportPastBudget() {
    if (_reported) return;
    fprintf(stderr, "Sound effect not loaded: the effects held would pass %lld bytes\n",
            static_cast<long long>(_budget));
    _reported = true;
}

SoundSample* HeldEffects::make(const void* data, int32_t size, int rate, int flags, int frequency) {
    bool pastRoom = false;
    SoundSample* sample = makeSoundSample(data, size, rate, flags, frequency, _budget - _held, &pastRoom);
    if (pastRoom) reportPastBudget();
    if (sample) _held += sample->held;
    return sample;
}

bool HeldEffects::fits(int32_t size, int rate, int flags, int frequency) {
    const int64_t heldBytes = size > 0 ? effectBytes(size, rate, flags, frequency) : 1;
    if (heldBytes < 0) return false;
    if (heldBytes > _budget - _held) {
        reportPastBudget();
        return false;
    }
    return true;
}

void HeldEffects::release(SoundSample* sample) {
    if (!sample) return;
    _held -= sample->held;
    freeSoundSample(sample);
}

const char* moduleExtension(const Uint8* head, int32_t size) {
    if (signatureAt(head, size, 0, IT_SIGNATURE)) return "it";
    if (signatureAt(head, size, 0, XM_SIGNATURE)) return "xm";
    if (signatureAt(head, size, S3M_SIGNATURE_OFFSET, S3M_SIGNATURE)) return "s3m";
    return "mod";
}

bool Player::hasExtension(const char* path, const char* extension) {
    if (!path) return false;
    const char* dot = strrchr(path, '.');
    if (!dot || dot[1] == '\0') return false;
    return strcasecmp(dot + 1, extension) == 0;
}

// --- SamplePlayer

void SamplePlayer::mix(Uint8* stream, int length, AudioFormat*) {
    if (!_sample || length <= 0) return;
    int32_t n = _sample->size - _played;
    if (n > length) n = length;
    if (n > 0) SDL_MixAudio(stream, _sample->data + _played, static_cast<Uint32>(n), MIX_VOLUME);
    _played += n > 0 ? n : 0;
    if (_played >= _sample->size) {
        _sample = nullptr;
        _played = 0;
    }
}

bool SamplePlayer::loadFile(const char*, bool, AudioFormat*) {
    fprintf(stderr, "Sample player does not support loading.\n");
    return false;
}

bool SamplePlayer::loadMemory(const char*, const void*, int32_t, bool, AudioFormat*) {
    fprintf(stderr, "Sample player does not support loading.\n");
    return false;
}

void SamplePlayer::stop(bool) {
    fprintf(stderr, "Sample player does not support loading.\n");
}

void SamplePlayer::setSample(SoundSample* sample) {
    _sample = sample;
    _played = 0;
}

// --- DumbAndOgg

DumbAndOgg::DumbAndOgg(int mixingFrequency, const OggCaps& oggCaps)
    : _oggCaps(oggCaps), _players(Vector_new()) {
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        fprintf(stderr, "Couldn't initialize audio subsystem: %s\n", SDL_GetError());
        return;
    }
    int frequency = outputFrequency(mixingFrequency);
    if (frequency != mixingFrequency)
        fprintf(stderr, "Mixing frequency %i Hz is outside %i to %i Hz; using %i Hz.\n", mixingFrequency,
                MIN_MIXING_FREQUENCY, MAX_MIXING_FREQUENCY, frequency);
    _format = AudioFormat();
    _format.frequency = frequency;

    SDL_AudioSpec desired;
    memset(&desired, 0, sizeof desired);
    desired.freq = frequency;
    desired.format = AUDIO_S16LSB;
    desired.channels = static_cast<Uint8>(_format.channels);
    desired.samples = SAMPLES_PER_BUFFER;
    desired.callback = audioCallback;
    desired.userdata = this;
    // No obtained format: SDL converts to the device, so the callback sees exactly this.
    if (SDL_OpenAudio(&desired, nullptr) < 0) {
        fprintf(stderr, "Couldn't open audio: %s\n", SDL_GetError());
        return;
    }
    _audioOpen = true;

    Player* ogg = new (std::nothrow) OggVorbisPlayer;
    Player* dumb = new (std::nothrow) DumbPlayer;
    if (ogg && !Vector_add(_players, ogg)) delete ogg;
    if (dumb && !Vector_add(_players, dumb)) delete dumb;
    _samplePlayer = new (std::nothrow) SamplePlayer;
    SDL_PauseAudio(0);
}

DumbAndOgg::~DumbAndOgg() {
    if (_audioOpen) SDL_CloseAudio();
    for (int i = 0; _players && i < Vector_size(_players); i++)
        delete static_cast<Player*>(Vector_get(_players, i));
    Vector_delete(_players);
    delete _samplePlayer;
}

void DumbAndOgg::audioCallback(void* userData, Uint8* stream, int length) {
    DumbAndOgg* sound = static_cast<DumbAndOgg*>(userData);
    if (sound->_current) sound->_current->mix(stream, length, &sound->_format);
    if (sound->_samplePlayer) sound->_samplePlayer->mix(stream, length, &sound->_format);
}

void DumbAndOgg::endCurrentSong() {
    if (_current) _current->stop(false);
    _current = nullptr;
}

bool DumbAndOgg::playSongMemory(const char* name, const void* data, int32_t size, bool loop) {
    // Checked before the lock: the audio thread plays on meanwhile.
    OggVerdict verdict = OGG_WITHIN_BOUNDS;
    if (Player::hasExtension(name, OGG_EXTENSION) && data && size > 0)
        verdict = checkOggSong(data, static_cast<size_t>(size), _oggCaps);
    AudioLock lock;
    _format.volume = 1.0f;
    endCurrentSong();
    if (verdict != OGG_WITHIN_BOUNDS) {
        reportOggVerdict(name, verdict, _oggCaps);
        return false;
    }
    for (int i = 0; _players && i < Vector_size(_players); i++) {
        Player* player = static_cast<Player*>(Vector_get(_players, i));
        if (player->loadMemory(name, data, size, loop, &_format)) {
            _current = player;
            return true;
        }
    }
    return false;
}

bool DumbAndOgg::playSongFile(const char* path, bool loop) {
    // A module stored under an upper-case name on a case-sensitive file system. Only a
    // song not found is looked for again: one refused is not read a second time (on a
    // file system that ignores case, it would be the same file), nor said twice.
    bool missing = true;
    if (path) {
        FILE* found = fopen(path, "rb");
        missing = !found;
        if (found) fclose(found);
    }
    size_t length = path ? strlen(path) : 0;
    char* upper = path && missing ? new (std::nothrow) char[length + 1] : nullptr;
    if (upper) {
        for (size_t i = 0; i <= length; i++)
            upper[i] = static_cast<char>(toupper(static_cast<unsigned char>(path[i])));
    }
    // Both names the Ogg player may open are checked, before the lock.
    OggVerdict verdict = OGG_WITHIN_BOUNDS;
    if (Player::hasExtension(path, OGG_EXTENSION)) {
        verdict = checkOggFile(path, _oggCaps);
        if (verdict == OGG_WITHIN_BOUNDS && upper) verdict = checkOggFile(upper, _oggCaps);
    }
    AudioLock lock;
    _format.volume = 1.0f;
    endCurrentSong();
    if (!path || verdict != OGG_WITHIN_BOUNDS) {
        if (path) reportOggVerdict(path, verdict, _oggCaps);
        delete[] upper;
        return false;
    }
    bool playing = false;
    for (int i = 0; !playing && _players && i < Vector_size(_players); i++) {
        Player* player = static_cast<Player*>(Vector_get(_players, i));
        if (player->loadFile(path, loop, &_format) || (upper && player->loadFile(upper, loop, &_format))) {
            _current = player;
            playing = true;
        }
    }
    delete[] upper;
    return playing;
}

bool DumbAndOgg::playSound(SoundSample* sample) {
    if (!_samplePlayer) return false;
    AudioLock lock;
    _samplePlayer->setSample(sample);
    return true;
}

void DumbAndOgg::stopSong(bool fade) {
    AudioLock lock;
    if (_current) _current->stop(fade);
}

void DumbAndOgg::pauseSong() {}

void DumbAndOgg::volumeDown() {
    AudioLock lock;
    _format.volume -= VOLUME_STEP;
    if (_format.volume < 0) _format.volume = 0;
}

void DumbAndOgg::volumeUp() {
    AudioLock lock;
    _format.volume += VOLUME_STEP;
}

void DumbAndOgg::forgetSound(SoundSample* sample) {
    if (!_samplePlayer) return;
    AudioLock lock;
    if (_samplePlayer->getSample() == sample) _samplePlayer->setSample(nullptr);
}
