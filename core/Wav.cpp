#include "Wav.h"

#include "System.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t RIFF_HEADER_SIZE = 12; // "RIFF", its size, "WAVE"
constexpr uint32_t CHUNK_HEADER_SIZE = 8; // the id and the size of what follows
// The fields of a `fmt ` chunk's body.
constexpr uint32_t FMT_TAG = 0;
constexpr uint32_t FMT_CHANNELS = 2;
constexpr uint32_t FMT_RATE = 4;
constexpr uint32_t FMT_BLOCK_ALIGN = 12;
constexpr uint32_t FMT_BITS = 14;
constexpr uint32_t FMT_PLAIN_SIZE = 16;
constexpr uint32_t FMT_SUB_FORMAT = 24; // an extensible one's: a GUID whose first two bytes are the tag
constexpr uint32_t FMT_EXTENSIBLE_SIZE = 40;
// The rest of the sub-format GUID of every format with a tag (KSDATAFORMAT_SUBTYPE_*).
const uint8_t SUB_FORMAT_TAIL[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                     0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// The rest of the Ambisonic B-format sub-formats' GUID
// (KSDATAFORMAT_SUBTYPE_AMBISONIC_B_FORMAT_PCM and _IEEE_FLOAT, which libsndfile writes):
// their samples are PCM and float as the tag says, whatever the channels mean.
const uint8_t AMBISONIC_SUB_FORMAT_TAIL[14] = {0x00, 0x00, 0x21, 0x07, 0xD3, 0x11, 0x86,
                                               0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};
// The widest container a sample is read from: its high 16 bits are played.
constexpr uint32_t MAX_CONTAINER_BYTES = 4;

uint32_t le16(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0] | bytes[1] << 8);
}

uint32_t le32(const uint8_t* bytes) {
    return le16(bytes) | le16(bytes + 2) << 16;
}

// Bytes a sample takes as stored, or 0 for a format and width the reader does not play.
uint32_t stored_sample_bytes(uint32_t format, uint32_t bits) {
    if (format == WAV_FORMAT_PCM && bits >= 1 && bits <= 32) return (bits + 7) / 8;
    if (format == WAV_FORMAT_FLOAT && (bits == 32 || bits == 64)) return bits / 8;
    return 0;
}

// Whether a frame of frame_bytes holds a container for each of the channels' samples of
// sample_bytes: the frame split evenly, each container at least as wide as its sample and
// no wider than MAX_CONTAINER_BYTES. A sample in a wider container lies in its high bytes
// (left-justified, as WAVE_FORMAT_EXTENSIBLE lays its valid bits); 8-bit samples, which
// are unsigned, and float ones only fill their frames.
bool frames_hold(uint32_t format, uint32_t sample_bytes, uint32_t channels, uint32_t frame_bytes) {
    if (frame_bytes == sample_bytes * channels) return true;
    if (format != WAV_FORMAT_PCM || sample_bytes == 1 || frame_bytes % channels != 0) return false;
    const uint32_t container = frame_bytes / channels;
    return container > sample_bytes && container <= MAX_CONTAINER_BYTES;
}

// Reads the format from a `fmt ` chunk's body of body_size bytes: WAV_HEAD_SAMPLES, or why
// the reader does not play it (the fields it did read kept in `samples`).
WavHead read_format(const uint8_t* body, uint32_t body_size, WavSamples* samples) {
    samples->channels = static_cast<uint16_t>(le16(body + FMT_CHANNELS));
    samples->bits = static_cast<uint16_t>(le16(body + FMT_BITS));
    samples->frame_bytes = static_cast<uint16_t>(le16(body + FMT_BLOCK_ALIGN));
    samples->rate = static_cast<int>(le32(body + FMT_RATE));
    samples->flags = (samples->channels == 2 ? SAMPLE_STEREO : 0) | (samples->bits > 8 ? SAMPLE_16BIT : 0);
    uint32_t format = le16(body + FMT_TAG);
    if (format == WAV_FORMAT_EXTENSIBLE && body_size >= FMT_EXTENSIBLE_SIZE &&
        (std::memcmp(body + FMT_SUB_FORMAT + 2, SUB_FORMAT_TAIL, sizeof SUB_FORMAT_TAIL) == 0 ||
         std::memcmp(body + FMT_SUB_FORMAT + 2, AMBISONIC_SUB_FORMAT_TAIL,
                     sizeof AMBISONIC_SUB_FORMAT_TAIL) == 0))
        format = le16(body + FMT_SUB_FORMAT);
    samples->format = static_cast<uint16_t>(format);
    const uint32_t sample_bytes = stored_sample_bytes(format, samples->bits);
    if (sample_bytes == 0 || (samples->channels != 1 && samples->channels != 2)) return WAV_HEAD_ENCODING;
    if (!frames_hold(format, sample_bytes, samples->channels, samples->frame_bytes)) return WAV_HEAD_FRAMES;
    return WAV_HEAD_SAMPLES;
}

// Whether the samples are handed over as they lie: 8-bit ones, and 9- to 16-bit ones in
// two bytes each (their low bits, past the sample's, are zero).
bool played_as_stored(const WavSamples& samples) {
    return stored_sample_bytes(samples.format, samples.bits) <= 2 &&
           samples.frame_bytes == samples.channels * stored_sample_bytes(samples.format, samples.bits);
}

} // namespace

WavHead wav_read_head(const uint8_t* head, uint32_t size, uint32_t length, uint32_t limit,
                      WavSamples* samples) {
    // Whether bytes [0, end) can be looked at: WAV_HEAD_SAMPLES when they can, else why not.
    const auto reach = [&](uint64_t end) {
        if (end > length) return WAV_HEAD_BROKEN;
        if (end > limit) return WAV_HEAD_PAST_LIMIT;
        return end > size ? WAV_HEAD_MORE : WAV_HEAD_SAMPLES;
    };
    bool have_format = false;
    // 64 bits: a chunk's size plus its place can pass 4 GiB.
    uint64_t at = RIFF_HEADER_SIZE;
    for (;;) {
        WavHead there = reach(at + CHUNK_HEADER_SIZE);
        if (there != WAV_HEAD_SAMPLES) return there;
        const uint8_t* chunk = head + at;
        const uint32_t chunk_size = le32(chunk + 4);
        const uint64_t body = at + CHUNK_HEADER_SIZE;
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (!have_format) return WAV_HEAD_BROKEN;
            samples->offset = static_cast<uint32_t>(body);
            // One whose data size claims more than is there gives the samples that are there.
            samples->stored =
                std::min<uint32_t>({chunk_size, static_cast<uint32_t>(length - body), INT32_MAX});
            if (played_as_stored(*samples)) {
                samples->size = static_cast<int32_t>(samples->stored);
            } else {
                const uint32_t frames = samples->stored / samples->frame_bytes;
                samples->size = static_cast<int32_t>(frames * samples->channels * 2);
            }
            return WAV_HEAD_SAMPLES;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !have_format) {
            if (chunk_size < FMT_PLAIN_SIZE) return WAV_HEAD_BROKEN;
            there = reach(body + chunk_size);
            if (there != WAV_HEAD_SAMPLES) return there;
            const WavHead format = read_format(head + body, chunk_size, samples);
            if (format != WAV_HEAD_SAMPLES) return format;
            have_format = true;
        }
        // Chunks are padded to an even size.
        at = body + chunk_size + (chunk_size & 1);
    }
}

void wav_convert(uint8_t* member, const WavSamples& samples) {
    if (played_as_stored(samples)) return;
    const uint32_t container = samples.frame_bytes / samples.channels;
    uint8_t* out = member + samples.offset;
    const uint8_t* in = out;
    // Each 16-bit sample is written over bytes of its own stored one or of one before it.
    for (int32_t done = 0; done < samples.size; done += 2, in += container) {
        int32_t value;
        if (samples.format == WAV_FORMAT_PCM) {
            value = static_cast<int16_t>(in[container - 2] | in[container - 1] << 8);
        } else {
            double x;
            if (container == 4) {
                float f;
                const uint32_t word = le32(in);
                std::memcpy(&f, &word, sizeof f);
                x = f;
            } else {
                const uint64_t word = le32(in) | uint64_t(le32(in + 4)) << 32;
                std::memcpy(&x, &word, sizeof x);
            }
            // NaN compares false both ways and gives silence.
            x = x * 32768.0;
            value = x >= 32767.0    ? 32767
                    : x <= -32768.0 ? -32768
                    : x == x        ? static_cast<int32_t>(std::lround(x))
                                    : 0;
        }
        const uint16_t word = static_cast<uint16_t>(value);
        out[done] = static_cast<uint8_t>(word & 0xFF);
        out[done + 1] = static_cast<uint8_t>(word >> 8);
    }
}
