// The front end's sound effects and music: one `DumbAndOgg` opens SDL's audio output and
// owns three players, an `OggVorbisPlayer` and a `DumbPlayer` for songs (at most one of
// them is the current song player) and a `SamplePlayer` for effects (one at a time).
//
// Two threads share the players. SDL's audio thread runs the mixing callback, and
// through it every `mix`; the main thread runs everything else, and changes a player's
// state only while it holds SDL's audio lock, which the audio thread holds for the whole
// callback. So a change never lands in the middle of a buffer.
#pragma once

#include <SDL.h>
#include <vorbis/vorbisfile.h>

#include "ModuleSamples.h"
#include "OggCheck.h"
#include "SoundConversion.h"
#include "Vector/Vector.h"

#include <cstdint>

struct DUH;
struct DUH_SIGRENDERER;
struct DUMBFILE;

// The output format, handed to every player. The callback always sees exactly this
// format: SDL converts to the device itself.
struct AudioFormat {
    int32_t channels = 2;
    int32_t bitsPerSample = 16;
    int32_t frequency = 44100;
    float volume = 1.0f; // 1.0 = full; modules only
};

// An effect converted into the output format once, when loaded: playing it is a plain mix.
struct SoundSample {
    Uint8* data = nullptr; // owned (new[])
    int32_t size = 0;      // bytes of converted data
    int32_t held = 0;      // bytes of the buffer behind data: size, and 1 for an empty effect
};

// The rates the device is opened with: anything else opens it at the default.
const int MIN_MIXING_FREQUENCY = 8000;
const int MAX_MIXING_FREQUENCY = 192000;
const int DEFAULT_MIXING_FREQUENCY = 44100;

// The device's rate for the configured one: the default when it is out of range.
int outputFrequency(int mixingFrequency);

// The bytes an effect of size bytes (flags: SAMPLE_STEREO, SAMPLE_16BIT; a partial last
// frame left out) at rate holds once converted into the output format at frequency: its
// frames at the new rate, as many as the conversion makes, and one byte for an empty
// effect, whose buffer is never empty. -1 when it cannot be converted: channels other than
// 1 or 2 or a rate outside 1000 to 192000 Hz. The effects' total counts this, and so does
// whoever asks whether an effect would fit before it is read.
int64_t convertedSoundBytes(int32_t size, int rate, int flags, int frequency);

// Converts WAV sample bytes (flags: SAMPLE_STEREO, SAMPLE_16BIT) at rate into the output
// format at frequency: SDL's converter takes the format and the channels, soxr the rate
// (SoundConversion.h). Prints "Sample conversion not possible" and answers null when the
// effect cannot be converted or would take more than 64 MiB converted; null too when
// memory runs out, and when what it holds (convertedSoundBytes) would be more than room
// (then *pastRoom is set, where given). Sizes are checked before any memory is taken. The
// caller owns the answer and frees it with freeSoundSample.
SoundSample* makeSoundSample(const void* data, int32_t size, int rate, int flags, int frequency,
                             int64_t room = INT64_MAX, bool* pastRoom = nullptr);
void freeSoundSample(SoundSample* sample);

// The effects held converted, together. Each is held until it is unloaded, and a magazine
// may give every link a sound of its own, so together they hold at most `budget` bytes.
// An effect that would take them past it is not made: the reader goes without it, as
// without one that cannot be converted. The first such refusal prints one line on
// standard error; the later ones are silent.
class HeldEffects {
public:
    // 128 MiB: twelve minutes of CD stereo, many thousand clicks.
    static constexpr int64_t DEFAULT_BUDGET = int64_t(128) << 20;

    explicit HeldEffects(int64_t budget = DEFAULT_BUDGET) : _budget(budget) {}
    HeldEffects(const HeldEffects&) = delete;
    HeldEffects& operator=(const HeldEffects&) = delete;

    // makeSoundSample within what the budget leaves.
    SoundSample* make(const void* data, int32_t size, int rate, int flags, int frequency);
    // Whether make would now give an effect for size bytes of that format, told (and
    // said, when not) as make tells it, without converting anything. An empty effect needs
    // no conversion: size 0 asks whether the budget has room for any effect.
    bool fits(int32_t size, int rate, int flags, int frequency);
    // freeSoundSample, giving its bytes back to the budget.
    void release(SoundSample* sample);
    // Bytes held now, over all effects.
    int64_t heldBytes() const { return _held; }

private:
    // The first refusal for the budget prints one line; the later ones are silent.
    void reportPastBudget();

    int64_t _budget;
    int64_t _held = 0;
    bool _reported = false;
};

// The extension that names a plain module's type by its first bytes ("it", "xm", "s3m",
// else "mod"); for modules whose path carries no extension.
const char* moduleExtension(const Uint8* head, int32_t size);

class Player {
public:
    virtual ~Player() {}
    // Writes or mixes length bytes of the format into stream (already silence).
    virtual void mix(Uint8* stream, int length, AudioFormat* format) = 0;
    virtual bool loadFile(const char* path, bool loop, AudioFormat* format) = 0;
    // The data is copied.
    virtual bool loadMemory(const char* name, const void* data, int32_t size, bool loop,
                            AudioFormat* format) = 0;
    // Ends the song, at once or fading out where the player can fade. Without fade the
    // song's decoder, file and copy are released at once.
    virtual void stop(bool fade) = 0;

    // True when path has a '.', a non-empty text after the last one, and that text equals
    // extension without regard to case.
    static bool hasExtension(const char* path, const char* extension);
};

class SamplePlayer : public Player {
public:
    void mix(Uint8* stream, int length, AudioFormat* format) override;
    // The sample player is never a song player: these print a message and load nothing.
    bool loadFile(const char* path, bool loop, AudioFormat* format) override;
    bool loadMemory(const char* name, const void* data, int32_t size, bool loop,
                    AudioFormat* format) override;
    void stop(bool fade) override;

    // The sample (borrowed) plays from its beginning, replacing one still playing.
    void setSample(SoundSample* sample);
    SoundSample* getSample() const { return _sample; }

private:
    SoundSample* _sample = nullptr;
    int32_t _played = 0; // bytes of _sample already mixed
};

// The magazine's own folder, under the working folder, that DUMB's readers run in.
const char* const MODULE_READ_FOLDER = "temp";

// Reads a module from file with DUMB's reader read, the working folder being folder for
// the while (left as it is when folder is null or cannot be entered). DUMB's IT reader
// appends a line to "dupentry.txt" in the working folder for each channel a pattern gives
// two events in one row: the file is removed there, and *wrote says whether DUMB wrote it.
// A magazine writes nowhere but its save and temp folders.
DUH* readModuleIn(const char* folder, DUH* (*read)(DUMBFILE*), DUMBFILE* file, bool* wrote);

// IT, S3M, XM and MOD modules through DUMB. A module renders on without end: DUMB
// repeats it from its restart position, whatever the loop flag says. A module whose
// samples would take more than sampleBytes decoded, whose samples' data runs past its
// end, with a sample on which DUMB ends the program, or that DUMB's reader crashes on
// (an FLT8 MOD), is not handed to DUMB: its load answers false, with one line on
// standard error naming the song. So does a module DUMB fails to read, and one on which
// DUMB's reader writes its file of two events on one channel in a row (readModuleIn):
// DUMB reads in readFolder (borrowed, kept), where it is removed again.
class DumbPlayer : public Player {
public:
    explicit DumbPlayer(int64_t sampleBytes = MAX_MODULE_SAMPLE_BYTES,
                        const char* readFolder = MODULE_READ_FOLDER);
    ~DumbPlayer() override;
    void mix(Uint8* stream, int length, AudioFormat* format) override;
    bool loadFile(const char* path, bool loop, AudioFormat* format) override;
    bool loadMemory(const char* name, const void* data, int32_t size, bool loop,
                    AudioFormat* format) override;
    void stop(bool fade) override;

    enum State { FADING_OUT = 0, STOPPED = 1, PLAYING = 2 };
    State getState() const { return _state; }

private:
    void release();
    bool start(DUH* duh, AudioFormat* format);
    bool admits(const char* name, const char* extension, ModuleBytes& bytes) const;
    // Reads file (closed here) with reader and starts the song.
    bool read(const char* name, DUH* (*reader)(DUMBFILE*), DUMBFILE* file, AudioFormat* format);
    static void reportUnread(const char* name);
    static void reportDoubleEvent(const char* name);

    int64_t _sampleBytes;
    const char* _readFolder;
    DUH_SIGRENDERER* _renderer = nullptr;
    DUH* _duh = nullptr;
    State _state = STOPPED;
};

// Ogg Vorbis through vorbisfile, each stream of a chain converted at its own rate and
// with its own channels (SoundConversion) as it streams; a looping song reads on from its
// start where it ends, in the same buffer and through the same conversion. A song reads
// on past a hole (a page missing). What one buffer may cost is bounded: the restarts of
// a looping song, the streams of a chain started, the rate steps made for them, and the
// holes read past.
class OggVorbisPlayer : public Player {
public:
    ~OggVorbisPlayer() override;
    void mix(Uint8* stream, int length, AudioFormat* format) override;
    bool loadFile(const char* path, bool loop, AudioFormat* format) override;
    bool loadMemory(const char* name, const void* data, int32_t size, bool loop,
                    AudioFormat* format) override;
    // No fade: the song stops at once.
    void stop(bool fade) override;

private:
    // Where the decoding stands, besides the frames kept.
    enum Phase {
        DECODING,
        FINISHING_STREAM, // a stream of the chain ended: its last frames, then the next stream
        FINISHING_SONG,   // the last stream ended: its last frames, then the end
        ENDED,
    };

    // After ov_open*: checks the stream and sets up its conversion; false (the stream
    // cleared) when it cannot be converted or memory runs out.
    bool begin(bool loop, AudioFormat* format);
    // Sets up the conversion of the chain's stream link (-1: the one read now), fresh.
    bool startStream(int link);
    // Starts the song again from its beginning, afresh: a looping song that ended.
    void startAgain();
    // At the song's end, when it loops: seeks to its start, so that the read goes on there,
    // within the restarts a buffer may have. False (nothing done) when the song is not
    // looping, held no frame since its start, or may not start again in this buffer.
    bool readOnFromStart();
    int readConverted(Uint8* out, int room, bool* ended);
    int convertNextRead(bool* ended);
    int decodeAndConvert();
    // Forgets converted frames not handed out yet.
    void forgetKept();
    // Keeps a copy of the song's name for the line fail says.
    void keepName(const char* name);
    // Says that vorbisfile failed with error and ends the looping; the caller ends the song.
    void fail(int error);

    OggVorbis_File _file;
    bool _loop = false;
    bool _open = false;
    SoundConversion _conversion;
    int _outputChannels = 2;
    int _outputRate = DEFAULT_MIXING_FREQUENCY;
    int _link = 0; // the stream of the chain being converted
    Phase _phase = ENDED;
    char* _name = nullptr;           // owned (new[]); null when memory ran out
    bool _decodedSinceStart = false; // frames were read since the song's start
    int _restartsLeft = 0;           // in the buffer being mixed
    int _streamStartsLeft = 0;       // streams of the chain the buffer may yet start
    int _rateStepsLeft = 0;          // rate steps it may yet make
    int _holesLeft = 0;              // holes it may yet read past
    bool _heldOver = false;          // a bound met: the song goes on in the next buffer
    // Decoded source frames, for the converter; bytes [0, _carried) are the next stream's,
    // read before its turn, and bytes of _carriedLink.
    Uint8* _decoded = nullptr;
    int _carried = 0;
    int _carriedLink = 0;
    // Converted frames, handed out by mix: bytes [_keptFrom, _keptTo) are still to come.
    Uint8* _convertBuffer = nullptr;
    int _keptFrom = 0;
    int _keptTo = 0;
};

// The data source of an Ogg song played from memory, and vorbisfile's callbacks over it.
struct MemoryStream {
    Uint8* data; // owned copy of the song
    int32_t position;
    int32_t size;
};
size_t MemoryStream_read(void* buffer, size_t size, size_t count, void* stream);
// -1 for a position outside the data.
int MemoryStream_seek(void* stream, ogg_int64_t offset, int whence);
// Frees the copy and the record.
int MemoryStream_close(void* stream);
long MemoryStream_tell(void* stream);

class SoundSystem {
public:
    virtual ~SoundSystem() {}
    // False when no player takes the song. The data is copied.
    virtual bool playSongMemory(const char* name, const void* data, int32_t size, bool loop) = 0;
    virtual bool playSongFile(const char* path, bool loop) = 0;
    virtual bool playSound(SoundSample* sample) = 0;
    virtual void stopSong(bool fade) = 0;
    virtual void pauseSong() = 0;
    virtual void volumeDown() = 0;
    virtual void volumeUp() = 0;
    // Takes the sample off the effects player when it is playing it, before it is freed.
    virtual void forgetSound(SoundSample* sample) = 0;
};

class DumbAndOgg : public SoundSystem {
public:
    // Opens SDL's audio output at outputFrequency(mixingFrequency). When the audio part or
    // the device does not open, a message goes to standard error and there are no players.
    // Ogg songs are held to oggCaps.
    explicit DumbAndOgg(int mixingFrequency, const OggCaps& oggCaps = OggCaps());
    // Closes the audio output. The program never destroys its sound system.
    ~DumbAndOgg() override;

    bool playSongMemory(const char* name, const void* data, int32_t size, bool loop) override;
    bool playSongFile(const char* path, bool loop) override;
    bool playSound(SoundSample* sample) override;
    void stopSong(bool fade) override;
    // Does nothing.
    void pauseSong() override;
    // 0.1 softer, not below 0; 0.1 louder, without limit. Modules only, until the next song.
    void volumeDown() override;
    void volumeUp() override;
    void forgetSound(SoundSample* sample) override;

    // SDL's audio thread: the current song, then the effect over it.
    static void audioCallback(void* userData, Uint8* stream, int length);

    const AudioFormat& getFormat() const { return _format; }
    // Whether the output opened and the players exist.
    bool hasPlayers() const { return _samplePlayer != nullptr; }

private:
    // Releases the song playing (under the lock) before another is tried.
    void endCurrentSong();

    AudioFormat _format;
    OggCaps _oggCaps;
    Vector* _players;           // of Player*: the Ogg player, then the module player
    Player* _current = nullptr; // the song player that plays, or null
    SamplePlayer* _samplePlayer = nullptr;
    bool _audioOpen = false;
};
