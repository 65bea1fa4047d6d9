// Fuzzes what the sound system reads from a magazine: WAV sample bytes with any rate and
// flags converted into the output format, Ogg Vorbis songs checked against their caps
// and then read through the memory stream, and modules through DUMB's readers; each song
// is mixed for a few buffers. The first byte picks the kind, the next three the rate,
// flags, loop flag or module type. Ogg inputs keep whole pages through mutation, and
// modules are loaded in a folder of their own, where a file DUMB writes traps
// (SoundFuzz.h).
#include <cstdint>
#include <cstring>
#include <vector>

#include "OggCheck.h"
#include "Sound.h"
#include "SoundFuzz.h"

namespace {

const int BUFFER_BYTES = 4096 * 4;
const int BUFFERS_PER_SONG = 6;
const char* const MODULE_NAMES[] = {"song.it", "song.s3m", "song.xm", "song.mod"};

void mixSong(Player& player, AudioFormat& format) {
    std::vector<Uint8> buffer(BUFFER_BYTES);
    for (int i = 0; i < BUFFERS_PER_SONG; i++)
        player.mix(buffer.data(), BUFFER_BYTES, &format);
}

} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    return fuzzogg::mutate(data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 22)) return 0;
    // Exact-size copy, so any read past the member is caught.
    int32_t length = static_cast<int32_t>(size - 4);
    std::vector<Uint8> member(data + 4, data + size);
    const Uint8* bytes = member.empty() ? nullptr : member.data();
    AudioFormat format;
    format.frequency = (data[3] & 1) ? 22050 : 44100;

    switch (data[0] % 3) {
    case 0: {
        int rate = data[1] | data[2] << 8 | (data[3] >> 1) << 16;
        SoundSample* sample = makeSoundSample(bytes, length, rate, data[3] >> 6, format.frequency);
        if (sample) {
            SamplePlayer player;
            player.setSample(sample);
            std::vector<Uint8> buffer(BUFFER_BYTES);
            while (player.getSample())
                player.mix(buffer.data(), BUFFER_BYTES, &format);
            freeSoundSample(sample);
        }
        break;
    }
    case 1: {
        // As the sound system does, the Ogg player gets only songs within the caps.
        OggVorbisPlayer player;
        if (checkOggSong(bytes, static_cast<size_t>(length)) == OGG_WITHIN_BOUNDS &&
            player.loadMemory("song.ogg", bytes, length, data[1] & 1, &format))
            mixSong(player, format);
        break;
    }
    default: {
        moduleExtension(bytes, length);
        DumbPlayer player;
        if (fuzzogg::inOwnFolder(
                [&] { return player.loadMemory(MODULE_NAMES[data[1] % 4], bytes, length, true, &format); }))
            mixSong(player, format);
        break;
    }
    }
    return 0;
}
