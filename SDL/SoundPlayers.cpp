// The song players: modules through DUMB, Ogg Vorbis through vorbisfile, and the memory
// stream an Ogg song from a magazine member is read from.
#include "Sound.h"

#include "ConsoleLine.h"

#include <dumb.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#ifdef _WIN32
#include <direct.h>
#define chdir _chdir
#define getcwd _getcwd
#else
#include <unistd.h>
#endif

namespace {

// DUMB's renderer keeps the tempo in a byte and divides by it for every tick, and an XM
// states it in 16 bits (0x7300 became 0: the reader ended on a division by zero). A
// module's own tempo is held to the range the trackers give it, which the renderer keeps
// it in from then on (its tempo slides stop at both ends); its speed is never a divisor.
const int MIN_TEMPO = 32;
const int MAX_TEMPO = 255;
const int MIN_SPEED = 1;
const float FADE_STEP = 0.05f; // per callback: about 20 buffers from full volume
const char* const OGG_EXTENSION = "ogg";
// One read of decoded frames: 4096 stereo frames, 8192 mono ones.
const int DECODE_BUFFER_BYTES = 16 * 1024;
// Room for what the converter makes of a read, at least the read's frames in stereo: what
// a buffer does not take of it is kept for the next, what does not fit stays in the rate
// step until then.
const int CONVERT_BUFFER_BYTES = 64 * 1024;
// A looping song starts again at most this often in one buffer, and then ends there to
// start again in the next: each start seeks and decodes a packet anew (some 40 us), and a
// song of a few frames would start thousands of times. Only a song shorter than a 32nd
// of a buffer (128 frames, 3 ms at 44100 Hz) meets the bound.
const int MAX_RESTARTS_PER_BUFFER = 32;
// A chain starts at most this many of its streams in one buffer, and makes at most so
// many rate steps. vorbisfile sets a stream's decoder up anew at its start: some 0.06 ms
// for a stream of libvorbis's encoder, and 0.5 ms the first time, when libvorbis builds
// the decoding tables of its codebooks (kept while the song plays). A stream at a new
// rate needs a new rate step (soxr's filter, up to some 0.3 ms more). A looping chain of
// streams of one frame each started thousands in a buffer and kept more than a core
// busy. Past either bound the rest of the buffer is silent and the song goes on from
// there in the next. Real streams last seconds: only streams shorter than an 8th of a
// buffer (512 frames, 12 ms at 44100 Hz) meet the first bound, and a chain whose rate
// changes oftener than every 4th of a buffer (23 ms) the second. A stream at the rate of
// the one before goes on through its rate step (a change of channels alone makes none).
const int MAX_STREAM_STARTS_PER_BUFFER = 8;
const int MAX_RATE_STEPS_PER_BUFFER = 4;
// A buffer reads past at most this many holes. Each hole vorbisfile tells has passed a
// page (up to 64 KiB read and checked) that may give no frame: a song every page of which
// follows a hole, the last packet of each cut by it, decodes nothing, and a looping one
// was read through at every buffer, keeping a core busy. Past the bound the rest of the
// buffer is silent and the song goes on from there in the next. A damaged or twice-
// chained song has a hole where pages were lost or its numbers start again, far fewer.
const int MAX_HOLES_PER_BUFFER = 32;
const int OGG_LITTLE_ENDIAN = 0;
const int OGG_16_BIT = 2;
const int OGG_SIGNED = 1;

struct ModuleLoader {
    const char* extension;
    DUH* (*read)(DUMBFILE* file);
};

const ModuleLoader MODULE_LOADERS[] = {
    {"it", dumb_read_it_quick},
    {"s3m", dumb_read_s3m_quick},
    {"xm", dumb_read_xm_quick},
    {"mod", dumb_read_mod_quick},
};

// A stream's rate as the conversion is asked for it: 0, which it refuses, for a rate
// past any it takes (a long may hold more than an int).
int streamRate(const vorbis_info* info) {
    return info->rate > 0 && info->rate <= MAX_SAMPLE_RATE ? static_cast<int>(info->rate) : 0;
}

// The name of a vorbisfile error, for the line that says a song stopped on it.
const char* oggErrorName(int error) {
    static const struct {
        int error;
        const char* name;
    } NAMES[] = {
        {OV_EREAD, "OV_EREAD"},       {OV_EFAULT, "OV_EFAULT"},         {OV_EIMPL, "OV_EIMPL"},
        {OV_EINVAL, "OV_EINVAL"},     {OV_ENOTVORBIS, "OV_ENOTVORBIS"}, {OV_EBADHEADER, "OV_EBADHEADER"},
        {OV_EVERSION, "OV_EVERSION"}, {OV_ENOTAUDIO, "OV_ENOTAUDIO"},   {OV_EBADPACKET, "OV_EBADPACKET"},
        {OV_EBADLINK, "OV_EBADLINK"}, {OV_ENOSEEK, "OV_ENOSEEK"},
    };
    for (const auto& entry : NAMES) {
        if (entry.error == error) return entry.name;
    }
    return "an error";
}

// The file DUMB's IT reader appends a line to for every channel a pattern gives two
// events in one row, in the working folder (and ends the program when it cannot open it).
const char DUMB_DEBUG_FILE[] = "dupentry.txt";

const ModuleLoader* loaderFor(const char* path) {
    for (const ModuleLoader& loader : MODULE_LOADERS) {
        if (Player::hasExtension(path, loader.extension)) return &loader;
    }
    return nullptr;
}

} // namespace

// --- DumbPlayer

DumbPlayer::DumbPlayer(int64_t sampleBytes, const char* readFolder)
    : _sampleBytes(sampleBytes), _readFolder(readFolder) {
    dumb_register_stdfiles();
}

DumbPlayer::~DumbPlayer() {
    release();
    dumb_exit();
}

void DumbPlayer::release() {
    if (_renderer) duh_end_sigrenderer(_renderer);
    _renderer = nullptr;
    if (_duh) unload_duh(_duh);
    _duh = nullptr;
    _state = STOPPED;
}

bool DumbPlayer::start(DUH* duh, AudioFormat* format) {
    release();
    if (DUMB_IT_SIGDATA* song = duh_get_it_sigdata(duh)) {
        const int tempo = dumb_it_sd_get_initial_tempo(song);
        if (tempo < MIN_TEMPO || tempo > MAX_TEMPO)
            dumb_it_sd_set_initial_tempo(song, tempo < MIN_TEMPO ? MIN_TEMPO : MAX_TEMPO);
        if (dumb_it_sd_get_initial_speed(song) < MIN_SPEED) dumb_it_sd_set_initial_speed(song, MIN_SPEED);
    }
    _duh = duh;
    _renderer = duh_start_sigrenderer(duh, 0, format->channels, 0);
    if (!_renderer) {
        release();
        return false;
    }
    _state = PLAYING;
    return true;
}

bool DumbPlayer::admits(const char* name, const char* extension, ModuleBytes& bytes) const {
    const ModuleSamples samples = moduleSamples(extension, bytes);
    if (samples.compressedStereo) {
        consoleLine(stderr,
                    "Song member '%s' not loaded: it has a compressed stereo sample, which the module "
                    "player cannot read\n",
                    name);
        return false;
    }
    if (samples.doubleEvent) {
        reportDoubleEvent(name);
        return false;
    }
    if (samples.flt8) {
        consoleLine(
            stderr,
            "Song member '%s' not loaded: it is an eight-channel StarTrekker module (FLT8), which the "
            "module player cannot read\n",
            name);
        return false;
    }
    if (samples.decodedBytes > _sampleBytes) {
        consoleLine(stderr,
                    "Song member '%s' not loaded: its samples would take %lld bytes, more than the %lld a "
                    "module may have\n",
                    name, static_cast<long long>(samples.decodedBytes), static_cast<long long>(_sampleBytes));
        return false;
    }
    // DUMB would fail the read there, after taking and filling the samples' memory.
    if (samples.storedEnd <= bytes.size()) return true;
    consoleLine(stderr,
                "Song member '%s' not loaded: its samples claim data up to byte %lld, past its end at %lld\n",
                name, static_cast<long long>(samples.storedEnd), static_cast<long long>(bytes.size()));
    return false;
}

bool DumbPlayer::loadFile(const char* path, bool, AudioFormat* format) {
    const ModuleLoader* loader = loaderFor(path);
    if (!loader) return false;
    FILE* file = fopen(path, "rb");
    if (!file) return false;
    FileModuleBytes bytes(file);
    const bool admitted = admits(path, loader->extension, bytes);
    fclose(file);
    if (!admitted) return false;
    // Opened here, where the path names it: DUMB reads it in its own folder.
    DUMBFILE* dumbFile = dumbfile_open(path);
    if (!dumbFile) {
        reportUnread(path);
        return false;
    }
    return read(path, loader->read, dumbFile, format);
}

bool DumbPlayer::loadMemory(const char* name, const void* data, int32_t size, bool, AudioFormat* format) {
    const ModuleLoader* loader = loaderFor(name);
    if (!loader || !data || size <= 0) return false;
    MemoryModuleBytes bytes(data, size);
    if (!admits(name, loader->extension, bytes)) return false;
    // The quick readers take the whole module into the DUH, so the memory file is needed
    // only while it is read: nothing of the caller's bytes is kept.
    DUMBFILE* file = dumbfile_open_memory(static_cast<const char*>(data), size);
    if (!file) return false;
    return read(name, loader->read, file, format);
}

bool DumbPlayer::read(const char* name, DUH* (*reader)(DUMBFILE*), DUMBFILE* file, AudioFormat* format) {
    bool wrote = false;
    DUH* duh = readModuleIn(_readFolder, reader, file, &wrote);
    dumbfile_close(file);
    if (wrote) {
        if (duh) unload_duh(duh);
        reportDoubleEvent(name);
        return false;
    }
    if (!duh) {
        reportUnread(name);
        return false;
    }
    return start(duh, format);
}

void DumbPlayer::reportDoubleEvent(const char* name) {
    consoleLine(stderr,
                "Song member '%s' not loaded: it is damaged (a pattern gives one channel two events in "
                "one row)\n",
                name);
}

DUH* readModuleIn(const char* folder, DUH* (*read)(DUMBFILE*), DUMBFILE* file, bool* wrote) {
    *wrote = false;
    char home[PATH_MAX];
    const bool moved = folder && getcwd(home, sizeof home) && chdir(folder) == 0;
    // A file DUMB left there before is not this module's.
    if (moved) remove(DUMB_DEBUG_FILE);
    DUH* duh = read(file);
    if (moved) {
        *wrote = remove(DUMB_DEBUG_FILE) == 0;
        // The folder was entered from home a moment ago.
        if (chdir(home) != 0) perror("chdir");
    }
    return duh;
}

// DUMB's readers fail without a word on modules they do not know (an S3M of a tracker it
// does not take, an XM under a MOD's name): said as every other song not played is.
void DumbPlayer::reportUnread(const char* name) {
    consoleLine(stderr, "Song member '%s' not loaded: the module player cannot read it\n", name);
}

void DumbPlayer::stop(bool fade) {
    if (fade && _state == PLAYING) {
        _state = FADING_OUT;
        return;
    }
    if (!fade) release();
}

void DumbPlayer::mix(Uint8* stream, int length, AudioFormat* format) {
    if (_state == STOPPED) {
        if (_renderer) duh_end_sigrenderer(_renderer);
        _renderer = nullptr;
        return;
    }
    if (_state == FADING_OUT) {
        if (format->volume > 0) format->volume -= FADE_STEP;
        if (format->volume <= 0) {
            _state = STOPPED;
            format->volume = 1.0f;
            return;
        }
    }
    if (!_renderer || length <= 0) return;
    long frames = length / format->channels / (format->bitsPerSample / 8);
    duh_render(_renderer, format->bitsPerSample, 0, format->volume, 65536.0f / format->frequency, frames,
               stream);
}

// --- OggVorbisPlayer

OggVorbisPlayer::~OggVorbisPlayer() {
    stop(false);
    delete[] _decoded;
    delete[] _convertBuffer;
    delete[] _name;
}

void OggVorbisPlayer::keepName(const char* name) {
    delete[] _name;
    const size_t length = name ? strlen(name) : 0;
    _name = new (std::nothrow) char[length + 1];
    if (_name) memcpy(_name, name ? name : "", length + 1);
}

// A read error other than a hole leaves vorbisfile's decoder as it stands: a stream whose
// decoder it could not set up is set up again, on half-built codebooks, at the next read,
// and libvorbis then divides by zero. The song plays no further, and does not loop.
void OggVorbisPlayer::fail(int error) {
    consoleLine(stderr, "Song '%s' stopped: vorbisfile cannot read on in it (%s, %d)\n", _name ? _name : "",
                oggErrorName(error), error);
    _loop = false;
}

bool OggVorbisPlayer::loadFile(const char* path, bool loop, AudioFormat* format) {
    if (!hasExtension(path, OGG_EXTENSION)) return false;
    FILE* file = fopen(path, "rb");
    if (!file) return false;
    stop(false);
    keepName(path);
    if (ov_open(file, &_file, nullptr, 0) != 0) {
        fclose(file);
        return false;
    }
    return begin(loop, format);
}

bool OggVorbisPlayer::loadMemory(const char* name, const void* data, int32_t size, bool loop,
                                 AudioFormat* format) {
    if (!hasExtension(name, OGG_EXTENSION) || !data || size < 0) return false;
    MemoryStream* stream = new (std::nothrow) MemoryStream{nullptr, 0, size};
    Uint8* copy = new (std::nothrow) Uint8[size > 0 ? size : 1];
    if (!stream || !copy) {
        delete stream;
        delete[] copy;
        return false;
    }
    memcpy(copy, data, static_cast<size_t>(size));
    stream->data = copy;
    stop(false);
    keepName(name);
    ov_callbacks callbacks = {MemoryStream_read, MemoryStream_seek, MemoryStream_close, MemoryStream_tell};
    if (ov_open_callbacks(stream, &_file, nullptr, 0, callbacks) != 0) {
        // vorbisfile leaves a source it could not open to the caller.
        MemoryStream_close(stream);
        return false;
    }
    return begin(loop, format);
}

bool OggVorbisPlayer::begin(bool loop, AudioFormat* format) {
    _open = true;
    _loop = loop;
    _outputChannels = format->channels;
    _outputRate = format->frequency;
    if (!_decoded) _decoded = new (std::nothrow) Uint8[DECODE_BUFFER_BYTES];
    if (!_convertBuffer) _convertBuffer = new (std::nothrow) Uint8[CONVERT_BUFFER_BYTES];
    // Opened and read at once, vorbisfile starts a chain whose first stream has a single
    // page of sound at the second stream: the song is read from its start. Should the
    // seek fail, the song plays from where vorbisfile stands.
    ov_raw_seek(&_file, 0);
    _decodedSinceStart = false;
    if (!_decoded || !_convertBuffer || !startStream(-1)) {
        stop(false);
        return false;
    }
    return true;
}

bool OggVorbisPlayer::startStream(int link) {
    vorbis_info* info = ov_info(&_file, link);
    if (!info) return false;
    const int channels = info->channels;
    const int rate = streamRate(info);
    // The stream before had the same rate and channels: its converter is as good as new.
    if (_conversion.isFor(AUDIO_S16LSB, channels, rate))
        _conversion.restart();
    else if (!_conversion.begin(AUDIO_S16LSB, channels, rate, _outputChannels, _outputRate))
        return false;
    _link = link < 0 ? 0 : link;
    _phase = DECODING;
    return true;
}

void OggVorbisPlayer::startAgain() {
    forgetKept();
    _carried = 0;
    _decodedSinceStart = false;
    const int sought = ov_raw_seek(&_file, 0);
    if (sought != 0) fail(sought);
    if (sought != 0 || !startStream(0)) _phase = ENDED;
}

bool OggVorbisPlayer::readOnFromStart() {
    if (!_loop || !_decodedSinceStart || _restartsLeft <= 0) return false;
    const int sought = ov_raw_seek(&_file, 0);
    if (sought != 0) {
        fail(sought);
        return false;
    }
    _restartsLeft--;
    _decodedSinceStart = false;
    return true;
}

// Every load stops the song before it, so a new song, and the conversion set up for it,
// never start with frames kept from the last.
void OggVorbisPlayer::stop(bool) {
    if (_open) ov_clear(&_file);
    _open = false;
    _phase = ENDED;
    _carried = 0;
    forgetKept();
}

// Decodes the next read's worth of source frames, a whole decode buffer's worth but where a
// stream ends (a looping song's last stream reads on into its first), and converts them
// into the convert buffer. A read stops where the chain's next stream has another rate:
// that stream's first frames wait at the start of the decode buffer until the rate step
// has finished this one. A stream at the same rate with other channels goes on through
// the same rate step, the frames before it converted first. The read stops too where the
// buffer's bound of streams started is met. Answers the bytes converted.
int OggVorbisPlayer::decodeAndConvert() {
    int frameBytes = _conversion.sourceFrameBytes();
    const int wanted = DECODE_BUFFER_BYTES / frameBytes * frameBytes;
    int got = _carried;
    _carried = 0;
    int from = 0;   // where the frames of the source the conversion is set up for begin
    int nextAt = 0; // where the next stream's frames begin, when they do
    int made = 0;
    // Less room than a frame of the stream: vorbisfile would answer 0, as at the end.
    while (wanted - got >= frameBytes && _phase == DECODING) {
        if (_streamStartsLeft <= 0 || _holesLeft <= 0) {
            _heldOver = true;
            break;
        }
        int section = 0;
        long read = ov_read(&_file, reinterpret_cast<char*>(_decoded) + got, wanted - got, OGG_LITTLE_ENDIAN,
                            OGG_16_BIT, OGG_SIGNED, &section);
        // A hole is a page missing from the stream's sequence (lost, damaged, or a song
        // chained with itself, whose page numbers start again): the frames after it
        // follow those before it, as the song's own, with nothing between them, within the
        // holes the buffer may pass.
        if (read == OV_HOLE) {
            _holesLeft--;
            continue;
        }
        if (read < 0) {
            // The frames before the error are heard, then the song ends.
            fail(static_cast<int>(read));
            _phase = FINISHING_SONG;
            break;
        }
        if (read == 0) {
            // A looping song reads on from its start into the same read: the rate step
            // never sees an end, so no silence and no click fall where it starts again.
            if (readOnFromStart()) continue;
            _phase = FINISHING_SONG;
            break;
        }
        _decodedSinceStart = true;
        if (section != _link) {
            _streamStartsLeft--;
            vorbis_info* info = ov_info(&_file, section);
            if (!info || !_conversion.isFor(AUDIO_S16LSB, info->channels, streamRate(info))) {
                made += _conversion.convert(_decoded + from, got - from, _convertBuffer + made,
                                            CONVERT_BUFFER_BYTES - made);
                from = got;
                if (!info || !_conversion.carryOn(AUDIO_S16LSB, info->channels, streamRate(info))) {
                    nextAt = got;
                    _carried = static_cast<int>(read);
                    _carriedLink = section;
                    _phase = FINISHING_STREAM;
                    break;
                }
                frameBytes = _conversion.sourceFrameBytes();
            }
            _link = section;
        }
        got += static_cast<int>(read);
    }
    made +=
        _conversion.convert(_decoded + from, got - from, _convertBuffer + made, CONVERT_BUFFER_BYTES - made);
    if (_carried > 0) memmove(_decoded, _decoded + nextAt, static_cast<size_t>(_carried));
    return made;
}

// Makes the next converted frames, kept in the convert buffer until handed out: what the
// rate step holds from earlier reads, at a stream's end its last frames, else what comes
// of the next read. Reads of one size make the same frames whatever the buffers the song
// is mixed in. Answers the bytes kept, whole output frames; 0 with *ended set at the
// song's end (and at a stream that cannot be converted), 0 without it when nothing came of
// this step (the caller goes on, but where the buffer's bounds are met: _heldOver).
int OggVorbisPlayer::convertNextRead(bool* ended) {
    *ended = false;
    forgetKept();
    if (_phase == ENDED) {
        *ended = true;
        return 0;
    }
    int made = _conversion.drain(_convertBuffer, CONVERT_BUFFER_BYTES);
    if (made == 0 && _phase != DECODING) {
        made = _conversion.finish(_convertBuffer, CONVERT_BUFFER_BYTES);
        if (made == 0) {
            if (_phase == FINISHING_STREAM && _rateStepsLeft <= 0) {
                // The next stream starts in the next buffer: drain and finish give no
                // more of this one then.
                _heldOver = true;
                return 0;
            }
            _rateStepsLeft--;
            if (_phase == FINISHING_SONG || !startStream(_carriedLink)) {
                _phase = ENDED;
                *ended = true;
                return 0;
            }
        }
    }
    if (made == 0 && _phase == DECODING) made = decodeAndConvert();
    _keptTo = made;
    return made;
}

// Hands out converted frames into out, those kept from the last read first, converting
// the next read when none are kept. Answers the bytes written, whole output frames; 0
// with *ended set at the song's end, 0 without it when a read made no frame (the caller
// reads on); less than 0 when no frame fits.
int OggVorbisPlayer::readConverted(Uint8* out, int room, bool* ended) {
    *ended = false;
    const int outputFrame = _conversion.outputFrameBytes();
    if (room < outputFrame) return -1;
    if (_keptFrom == _keptTo) {
        int kept = convertNextRead(ended);
        if (kept <= 0) return kept;
    }
    int n = _keptTo - _keptFrom < room ? _keptTo - _keptFrom : room - room % outputFrame;
    memcpy(out, _convertBuffer + _keptFrom, static_cast<size_t>(n));
    _keptFrom += n;
    return n;
}

void OggVorbisPlayer::forgetKept() {
    _keptFrom = 0;
    _keptTo = 0;
}

void OggVorbisPlayer::mix(Uint8* stream, int length, AudioFormat*) {
    if (!_open || length <= 0) return;
    _restartsLeft = MAX_RESTARTS_PER_BUFFER;
    _streamStartsLeft = MAX_STREAM_STARTS_PER_BUFFER;
    _rateStepsLeft = MAX_RATE_STEPS_PER_BUFFER;
    _holesLeft = MAX_HOLES_PER_BUFFER;
    _heldOver = false;
    int done = 0;
    while (done < length) {
        bool ended;
        int n = readConverted(stream + done, length - done, &ended);
        if (n > 0) {
            done += n;
            continue;
        }
        // Nothing came of a read yet, and the song goes on; in the next buffer where this
        // one's bounds are met, the rest of this one silent.
        if (n == 0 && !ended) {
            if (_heldOver) return;
            continue;
        }
        // The end: the rest of this buffer stays silent, and the next starts from the
        // beginning when looping (a looping song ends only where it cannot read on from
        // its start), else from the end again (silence). Nothing converted is kept here:
        // the end shows only once all of it was handed out.
        if (ended && _loop) startAgain();
        return;
    }
}

// --- MemoryStream

size_t MemoryStream_read(void* buffer, size_t size, size_t count, void* source) {
    MemoryStream* stream = static_cast<MemoryStream*>(source);
    if (size == 0) return 0;
    int64_t left = static_cast<int64_t>(stream->size) - stream->position;
    if (left <= 0) return 0;
    // Whole items only, as fread.
    uint64_t wanted = static_cast<uint64_t>(left) / size;
    if (count < wanted) wanted = count;
    size_t n = static_cast<size_t>(wanted) * size;
    if (n == 0) return 0;
    memcpy(buffer, stream->data + stream->position, n);
    stream->position += static_cast<int32_t>(n);
    return static_cast<size_t>(wanted);
}

int MemoryStream_seek(void* source, ogg_int64_t offset, int whence) {
    MemoryStream* stream = static_cast<MemoryStream*>(source);
    int64_t base;
    switch (whence) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = stream->position;
        break;
    case SEEK_END:
        base = stream->size;
        break;
    default:
        return -1;
    }
    // Offsets come from the stream's own pages: keep the position inside the data.
    if (offset < -base || offset > static_cast<int64_t>(stream->size) - base) return -1;
    stream->position = static_cast<int32_t>(base + offset);
    return 0;
}

int MemoryStream_close(void* source) {
    MemoryStream* stream = static_cast<MemoryStream*>(source);
    delete[] stream->data;
    delete stream;
    return 0;
}

long MemoryStream_tell(void* source) {
    return static_cast<MemoryStream*>(source)->position;
}
