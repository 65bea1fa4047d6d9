// WAV members: the RIFF chunks walked to the `fmt ` chunk and the `data` chunk behind
// it, and the samples turned into what System::load_sound takes (8- or 16-bit PCM).
// Writers put other chunks in front of the samples (`fact`, `LIST` with the tags, `PAD `
// or `JUNK` to align them, `bext`), so no offset past the RIFF header is fixed.
#pragma once

#include <cstdint>

// The most of a WAV member read for its `data` chunk before it is taken or refused. Real
// effects carry at most a few kilobytes in front of it (tags, a broadcast extension,
// alignment to 4 KiB); without a bound, a member of packed zeros would be unpacked to its
// end before it is found to hold no samples.
constexpr uint32_t WAV_HEAD_LIMIT = 1u << 20;

// The format tags the reader plays; any other (MS-ADPCM 2, IMA-ADPCM 0x11, A-law 6, ...)
// is refused rather than played as noise.
constexpr uint16_t WAV_FORMAT_PCM = 1;
constexpr uint16_t WAV_FORMAT_FLOAT = 3;
constexpr uint16_t WAV_FORMAT_EXTENSIBLE = 0xFFFE; // the real tag in its sub-format

enum WavHead {
    WAV_HEAD_MORE,       // the chunks go on past the bytes given
    WAV_HEAD_SAMPLES,    // a format the reader plays: the samples are said
    WAV_HEAD_BROKEN,     // no `fmt ` chunk before a `data` chunk within the member
    WAV_HEAD_PAST_LIMIT, // the `data` chunk's header lies past the limit
    WAV_HEAD_ENCODING,   // samples of a format or channels the reader does not play
    WAV_HEAD_FRAMES,     // a block align that holds no whole frame of those samples
};

// A WAV member's samples, as they lie in it and as load_sound is handed them.
struct WavSamples {
    uint16_t format = 0; // the format tag (an extensible one's sub-format)
    uint16_t bits = 0;   // bits a sample as stored
    uint16_t channels = 0;
    // Bytes a frame takes (the block align): each sample lies in a container of this over
    // the channels, which may be wider than the sample.
    uint16_t frame_bytes = 0;
    uint32_t offset = 0; // of the first sample byte in the member
    uint32_t stored = 0; // sample bytes: the `data` chunk's size, cut to the member's end
    // What load_sound takes: 8-bit samples as they lie, every wider one in 16 bits.
    int32_t size = 0;
    int rate = 0;
    int flags = 0; // SampleFlags
};

// Walks the chunks of a WAV member of length bytes in its first size bytes. A chunk's
// size is checked against the member before it is skipped, and the walk looks at no byte
// from `limit` on. HEAD_MORE only while size < length and size < limit.
WavHead wav_read_head(const uint8_t* head, uint32_t size, uint32_t length, uint32_t limit,
                      WavSamples* samples);

// Rewrites the member's samples (the whole member, as wav_read_head said them) in place
// into samples.size bytes at samples.offset, as load_sound takes them: samples of 17 to 32
// bits, and any sample in a container wider than its bytes, keep the container's high 16
// bits; float is scaled and clipped to 16 bits.
void wav_convert(uint8_t* member, const WavSamples& samples);
