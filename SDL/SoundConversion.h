// Sound on its way into the output format: SDL's converter takes the sample format and the
// channels, at the sound's own rate, and soxr (the SoX resampler) takes the rate. Classic
// SDL 1.2 converts a rate only by doubling or halving it and leaves any other ratio as it
// is, so a 48000 Hz song mixed at 44100 Hz played 8% slow there, while sdl12-compat
// resampled it: with the rate step done here a sound plays at its own speed and pitch on
// both SDL 1.2 libraries and in the Windows program alike.
//
// A song is converted as it streams, piece by piece: the rate step keeps its state from one
// piece to the next, so no click or gap falls where two pieces meet, and holds back the
// last few frames until more follow or the sound is finished.
#pragma once

#include <SDL.h>

#include <cstdint>

struct soxr;

// The rates a song or an effect may have, and so the ratios the rate step takes: from
// 1000 Hz at the highest mixing rate (192 times) to 192000 Hz at the lowest (1/24).
const int MIN_SAMPLE_RATE = 1000;
const int MAX_SAMPLE_RATE = 192000;

// The output frames a whole sound of frames at sourceRate becomes at targetRate: its
// length at the new rate to the nearest frame, a half rounded up, which is what the rate
// step makes of it (the same frames where the rates are equal). Both rates positive.
int64_t convertedFrames(int64_t frames, int sourceRate, int targetRate);

class SoundConversion {
public:
    SoundConversion() = default;
    ~SoundConversion();
    SoundConversion(const SoundConversion&) = delete;
    SoundConversion& operator=(const SoundConversion&) = delete;

    // Whether frames of sourceChannels at sourceRate can be converted at all: 1 or 2
    // channels, a rate from MIN_SAMPLE_RATE to MAX_SAMPLE_RATE.
    static bool takes(int sourceChannels, int sourceRate);

    // Sets up, fresh, the conversion of frames of sourceFormat (AUDIO_S16LSB or AUDIO_U8)
    // and sourceChannels at sourceRate into signed 16-bit frames of targetChannels at
    // targetRate, ending one set up before. False, with nothing set up, when takes()
    // refuses the source, or SDL or soxr cannot set it up (memory).
    bool begin(Uint16 sourceFormat, int sourceChannels, int sourceRate, int targetChannels, int targetRate);
    // Whether this source is the one set up: a stream whose next part has it goes on
    // through the same conversion unbroken.
    bool isFor(Uint16 sourceFormat, int sourceChannels, int sourceRate) const;
    // Takes the next frames as of sourceFormat and sourceChannels at the rate set up,
    // through the same rate step, unbroken: what it holds of the frames before runs on into
    // them, as within one sound. A new rate step costs up to some 0.3 ms (soxr designs its
    // filter), another source at its rate next to nothing. False, with the conversion as
    // it was, when the rate is another, takes() refuses the source, or SDL or memory fails.
    bool carryOn(Uint16 sourceFormat, int sourceChannels, int sourceRate);
    // Frees what begin set up.
    void end();
    // Forgets what the rate step holds: the next frames start afresh, as a sound's first.
    void restart();

    // Bytes of one frame, before and after.
    int sourceFrameBytes() const { return _sourceFrameBytes; }
    int outputFrameBytes() const { return _outputFrameBytes; }

    // Converts the whole source frames of `bytes` bytes at in and writes what comes of them
    // into out, at most room bytes (whole output frames); answers the bytes written. What
    // the rate step makes beyond room it keeps for drain; where the rates are equal what
    // does not fit is dropped, so room should hold bytes / sourceFrameBytes() frames.
    int convert(const Uint8* in, int bytes, Uint8* out, int room);
    // Writes frames the rate step holds from earlier source frames, at most room bytes;
    // answers the bytes written, 0 when it needs more source frames first.
    int drain(Uint8* out, int room);
    // The source has ended: writes the frames the rate step still holds, at most room
    // bytes; answers the bytes written, 0 once all are out. Then restart() before the next
    // sound.
    int finish(Uint8* out, int room);

private:
    // SDL's converter and the work buffer for a source, into targetChannels at its rate.
    bool setSource(Uint16 sourceFormat, int sourceChannels, int sourceRate, int targetChannels);
    int feed(const Uint8* in, int frames, Uint8* out, int room);

    bool _ready = false;
    Uint16 _sourceFormat = 0;
    int _sourceChannels = 0;
    int _sourceRate = 0;
    int _sourceFrameBytes = 0;
    int _outputFrameBytes = 0;
    SDL_AudioCVT _cvt;
    soxr* _resampler = nullptr; // null where the rates are equal
    // SDL converts in place: a piece of source frames is copied here first.
    Uint8* _work = nullptr;
    int _workBytes = 0;
};
