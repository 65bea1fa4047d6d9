// SoundConversion: SDL's converter for the format and the channels, soxr for the rate.
#include "SoundConversion.h"

#include <soxr.h>

#include <cstring>
#include <new>

namespace {

// Source frames SDL converts at once, in the work buffer.
const int PIECE_FRAMES = 4096;
const int CONVERTED_SAMPLE_BYTES = 2; // signed 16-bit

int bytesPerSample(Uint16 format) {
    return (format & 0xff) / 8;
}

} // namespace

int64_t convertedFrames(int64_t frames, int sourceRate, int targetRate) {
    if (frames <= 0) return 0;
    // frames * rate / source rate + 1/2, rounded down: soxr's count of a whole sound. Under
    // 2^63 for any frame count below 2^40 at the rates taken.
    return (frames * targetRate * 2 + sourceRate) / (int64_t(2) * sourceRate);
}

SoundConversion::~SoundConversion() {
    end();
    delete[] _work;
}

bool SoundConversion::takes(int sourceChannels, int sourceRate) {
    return sourceChannels >= 1 && sourceChannels <= 2 && sourceRate >= MIN_SAMPLE_RATE &&
           sourceRate <= MAX_SAMPLE_RATE;
}

bool SoundConversion::setSource(Uint16 sourceFormat, int sourceChannels, int sourceRate, int targetChannels) {
    SDL_AudioCVT cvt;
    // Both rates the source's own: SDL takes only the format and the channels.
    if (SDL_BuildAudioCVT(&cvt, sourceFormat, static_cast<Uint8>(sourceChannels), sourceRate, AUDIO_S16LSB,
                          static_cast<Uint8>(targetChannels), sourceRate) < 0)
        return false;
    const int sourceFrameBytes = sourceChannels * bytesPerSample(sourceFormat);
    const int growth = cvt.len_mult > 1 ? cvt.len_mult : 1;
    const int workBytes = PIECE_FRAMES * sourceFrameBytes * growth;
    if (workBytes > _workBytes) {
        Uint8* work = new (std::nothrow) Uint8[workBytes];
        if (!work) return false;
        delete[] _work;
        _work = work;
        _workBytes = workBytes;
    }
    _cvt = cvt;
    _sourceFormat = sourceFormat;
    _sourceChannels = sourceChannels;
    _sourceRate = sourceRate;
    _sourceFrameBytes = sourceFrameBytes;
    _outputFrameBytes = targetChannels * CONVERTED_SAMPLE_BYTES;
    return true;
}

bool SoundConversion::begin(Uint16 sourceFormat, int sourceChannels, int sourceRate, int targetChannels,
                            int targetRate) {
    end();
    if (!takes(sourceChannels, sourceRate) || targetChannels < 1 || targetChannels > 2 || targetRate <= 0)
        return false;
    if (!setSource(sourceFormat, sourceChannels, sourceRate, targetChannels)) return false;
    if (sourceRate != targetRate) {
        soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
        // Dither would add a noise of its own, and another at every run.
        io.flags = SOXR_NO_DITHER;
        // soxr's own default: a flat passband to 91% of the lower rate's band, aliasing and
        // imaging far below what 16-bit output can show.
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        // The audio thread's own: no threads of soxr's.
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_error_t error = nullptr;
        _resampler = soxr_create(sourceRate, targetRate, static_cast<unsigned>(targetChannels), &error, &io,
                                 &quality, &runtime);
        if (!_resampler || error) {
            soxr_delete(_resampler);
            _resampler = nullptr;
            return false;
        }
    }
    _ready = true;
    return true;
}

bool SoundConversion::isFor(Uint16 sourceFormat, int sourceChannels, int sourceRate) const {
    return _ready && sourceFormat == _sourceFormat && sourceChannels == _sourceChannels &&
           sourceRate == _sourceRate;
}

bool SoundConversion::carryOn(Uint16 sourceFormat, int sourceChannels, int sourceRate) {
    if (!_ready || sourceRate != _sourceRate || !takes(sourceChannels, sourceRate)) return false;
    return setSource(sourceFormat, sourceChannels, sourceRate, _outputFrameBytes / CONVERTED_SAMPLE_BYTES);
}

void SoundConversion::end() {
    soxr_delete(_resampler);
    _resampler = nullptr;
    _ready = false;
}

void SoundConversion::restart() {
    if (_resampler) soxr_clear(_resampler);
}

int SoundConversion::convert(const Uint8* in, int bytes, Uint8* out, int room) {
    if (!_ready || !in || bytes <= 0) return 0;
    const int frames = bytes / _sourceFrameBytes;
    int written = 0;
    for (int done = 0; done < frames;) {
        const int count = frames - done < PIECE_FRAMES ? frames - done : PIECE_FRAMES;
        const Uint8* piece = in + static_cast<size_t>(done) * static_cast<size_t>(_sourceFrameBytes);
        int converted = count;
        if (_cvt.needed) {
            memcpy(_work, piece, static_cast<size_t>(count) * static_cast<size_t>(_sourceFrameBytes));
            _cvt.buf = _work;
            _cvt.len = count * _sourceFrameBytes;
            SDL_ConvertAudio(&_cvt);
            piece = _work;
            if (_cvt.len_cvt / _outputFrameBytes < converted) converted = _cvt.len_cvt / _outputFrameBytes;
        }
        written += feed(piece, converted, out + written, room - written);
        done += count;
    }
    return written;
}

// Hands frames of the output's format to the rate step, or where the rates are equal
// straight to out.
int SoundConversion::feed(const Uint8* frames, int count, Uint8* out, int room) {
    const int roomFrames = room > 0 ? room / _outputFrameBytes : 0;
    if (!_resampler) {
        const int n = count < roomFrames ? count : roomFrames;
        memcpy(out, frames, static_cast<size_t>(n) * static_cast<size_t>(_outputFrameBytes));
        return n * _outputFrameBytes;
    }
    // Without idone soxr takes every frame; what it makes past room it keeps for drain.
    size_t made = 0;
    soxr_process(_resampler, frames, static_cast<size_t>(count), nullptr, out,
                 static_cast<size_t>(roomFrames), &made);
    return static_cast<int>(made) * _outputFrameBytes;
}

int SoundConversion::drain(Uint8* out, int room) {
    if (!_resampler || room < _outputFrameBytes) return 0;
    // No source frames, yet a source: soxr takes a null one as the sound's end.
    size_t made = 0;
    soxr_process(_resampler, out, 0, nullptr, out, static_cast<size_t>(room / _outputFrameBytes), &made);
    return static_cast<int>(made) * _outputFrameBytes;
}

int SoundConversion::finish(Uint8* out, int room) {
    if (!_resampler || room < _outputFrameBytes) return 0;
    size_t made = 0;
    soxr_process(_resampler, nullptr, 0, nullptr, out, static_cast<size_t>(room / _outputFrameBytes), &made);
    return static_cast<int>(made) * _outputFrameBytes;
}
