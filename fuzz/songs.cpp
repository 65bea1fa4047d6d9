// Fuzzes the songs the sound system's checks pass against the libraries themselves: an
// Ogg Vorbis song the Ogg check passes is opened with vorbisfile and read to its end,
// then from its start again as a looping song is, and a module the module walk passes is
// loaded and rendered by DUMB. Inputs are laid out as the sound target's (the first byte
// picks the kind, modulo 3: 1 an Ogg song, 2 a module whose type the second byte picks;
// WAV effects, 0, are not songs), so the corpora serve both. Besides the sanitizers'
// findings it traps where the libraries fail on what the checks passed: a read error
// other than a hole, a failed seek to the start, or a file DUMB writes (SoundFuzz.h).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include <dumb.h>

#include "ModuleSamples.h"
#include "OggCheck.h"
#include "Sound.h"
#include "SoundFuzz.h"

namespace {

const char* const MODULE_TYPES[] = {"it", "s3m", "xm", "mod"};
// PCM read in each pass over an Ogg song, and rendered of a module: a song of a megabyte
// may decode to hours.
const long PASS_BYTES = 4L << 20;
// Holes read past in each pass: each passes a page, which may give no frame, and a song
// of 4 MiB holds some 140,000 of them.
const int PASS_HOLES = 4096;
const int READ_BYTES = 16 * 1024;
const long RENDER_FRAMES = 4096;
const int RENDERS = 16;

// Reads the song on from where it is, for up to a pass's bytes; holes are read past, up
// to a pass's holes.
void readPass(OggVorbis_File* file) {
    std::vector<char> buffer(READ_BYTES);
    int section = 0;
    int holes = 0;
    for (long done = 0; done < PASS_BYTES;) {
        const long read = ov_read(file, buffer.data(), READ_BYTES, 0, 2, 1, &section);
        if (read == 0) return;
        if (read == OV_HOLE) {
            if (++holes >= PASS_HOLES) return;
            continue;
        }
        if (read < 0) abort(); // the check passed a song vorbisfile cannot read on in
        done += read;
    }
}

void playOgg(const uint8_t* bytes, int32_t size) {
    if (checkOggSong(bytes, static_cast<size_t>(size)) != OGG_WITHIN_BOUNDS) return;
    Uint8* copy = new Uint8[size > 0 ? size : 1];
    if (size > 0) memcpy(copy, bytes, static_cast<size_t>(size));
    MemoryStream* stream = new MemoryStream{copy, 0, size};
    OggVorbis_File file;
    ov_callbacks callbacks = {MemoryStream_read, MemoryStream_seek, MemoryStream_close, MemoryStream_tell};
    if (ov_open_callbacks(stream, &file, nullptr, 0, callbacks) != 0) {
        MemoryStream_close(stream);
        return;
    }
    // vorbisfile's open of a chain may leave it at a later link: a pass starts at the start.
    for (int pass = 0; pass < 2; pass++) {
        if (ov_raw_seek(&file, 0) != 0) abort();
        readPass(&file);
    }
    ov_clear(&file);
}

void playModule(const char* type, const uint8_t* bytes, int32_t size) {
    MemoryModuleBytes moduleBytes(bytes, size);
    const ModuleSamples samples = moduleSamples(type, moduleBytes);
    if (samples.compressedStereo || samples.flt8 || samples.doubleEvent ||
        samples.decodedBytes > MAX_MODULE_SAMPLE_BYTES || samples.storedEnd > size)
        return;
    DUMBFILE* file = dumbfile_open_memory(reinterpret_cast<const char*>(bytes), size);
    if (!file) return;
    DUH* duh = fuzzogg::inOwnFolder([&]() -> DUH* {
        if (strcmp(type, "it") == 0) return dumb_read_it_quick(file);
        if (strcmp(type, "s3m") == 0) return dumb_read_s3m_quick(file);
        if (strcmp(type, "xm") == 0) return dumb_read_xm_quick(file);
        return dumb_read_mod_quick(file);
    });
    dumbfile_close(file);
    if (!duh) return;
    // As the module player sets it: the renderer divides by the tempo.
    if (DUMB_IT_SIGDATA* song = duh_get_it_sigdata(duh)) {
        const int tempo = dumb_it_sd_get_initial_tempo(song);
        if (tempo < 32 || tempo > 255) dumb_it_sd_set_initial_tempo(song, tempo < 32 ? 32 : 255);
        if (dumb_it_sd_get_initial_speed(song) < 1) dumb_it_sd_set_initial_speed(song, 1);
    }
    DUH_SIGRENDERER* renderer = duh_start_sigrenderer(duh, 0, 2, 0);
    if (renderer) {
        std::vector<short> buffer(static_cast<size_t>(RENDER_FRAMES) * 2);
        for (int i = 0; i < RENDERS; i++)
            duh_render(renderer, 16, 0, 1.0f, 65536.0f / 44100, RENDER_FRAMES, buffer.data());
        duh_end_sigrenderer(renderer);
    }
    unload_duh(duh);
}

} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    return fuzzogg::mutate(data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < fuzzogg::MEMBER_AT || size > (1u << 22)) return 0;
    // Exact-size copy, so any read past the song is caught.
    const std::vector<uint8_t> member(data + fuzzogg::MEMBER_AT, data + size);
    const int32_t length = static_cast<int32_t>(member.size());
    const uint8_t* bytes = member.empty() ? nullptr : member.data();
    switch (data[0] % 3) {
    case 1:
        playOgg(bytes, length);
        break;
    case 2:
        if (bytes) playModule(MODULE_TYPES[data[1] % 4], bytes, length);
        break;
    default:
        break;
    }
    return 0;
}
