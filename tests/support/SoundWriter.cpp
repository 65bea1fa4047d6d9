/*
 * Builds sound fixtures as byte strings: WAV headers and chunks, sine tones encoded to Ogg Vorbis,
 * a one-note MOD, and crafted IT, XM and S3M modules of silent samples. All fields are
 * little-endian through le16 and le32. Each module writer appends headers and data in the order
 * its offsets assume, deriving every offset from the sizes before it.
 */
#include "SoundWriter.h"

#include "ModWriter.h"
#include "RarWriter.h"

#include <algorithm>

std::string make_wav(int16_t channels, uint32_t rate, uint16_t bits, uint32_t data_size,
                     const std::string& samples) {
    // 36 counts the bytes after the size field up to the samples: 4 for WAVE, 24 for the fmt chunk
    // and 8 for the data chunk's header.
    std::string header = "RIFF" + le32(36 + data_size) + "WAVEfmt " + le32(16) +
                         wav_format(1, static_cast<uint16_t>(channels), rate, bits) + "data" +
                         le32(data_size);
    return header + samples;
}

std::string wav_chunk(const std::string& id, const std::string& body) {
    // The pad byte is not counted in the size: a 3-byte body gives size 3 and 12 bytes in all.
    return id + le32(static_cast<uint32_t>(body.size())) + body +
           (body.size() % 2 ? std::string(1, '\0') : "");
}

std::string wav_format(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits) {
    // Bits round up to whole bytes, so block align for 2 channels of 16 bits is 4, and 44100 Hz
    // gives a byte rate of 176400.
    const uint16_t block = static_cast<uint16_t>(channels * ((bits + 7) / 8));
    return le16(format) + le16(channels) + le32(rate) + le32(rate * block) + le16(block) + le16(bits);
}

std::string make_riff_wav(const std::string& chunks) {
    return "RIFF" + le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdlib>

std::vector<int16_t> make_tone(double frequency, int rate, int channels, double seconds, double amplitude) {
    // Truncated: 0.5 s at 22050 Hz gives 11025 frames.
    size_t frames = static_cast<size_t>(rate * seconds);
    std::vector<int16_t> out(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; i++) {
        double value = amplitude * std::sin(2 * M_PI * frequency * static_cast<double>(i) / rate);
        for (int c = 0; c < channels; c++)
            out[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<int16_t>(std::lround(value));
    }
    return out;
}

namespace {

void append_pages(ogg_stream_state* stream, std::string& out, bool flush) {
    ogg_page page;
    // Pageout emits only full pages; flush also forces out a partial one, used after the headers
    // so audio starts on a new page, and at the end.
    while (flush ? ogg_stream_flush(stream, &page) : ogg_stream_pageout(stream, &page)) {
        out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
        out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
    }
}

} // namespace

std::string make_ogg(int channels, int rate, const std::vector<int16_t>& frames, float quality, int serial) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return std::string();
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);

    std::string out;
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &header, &comments, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &comments);
    ogg_stream_packetin(&stream, &codebooks);
    append_pages(&stream, out, true);

    const size_t chunk = 1024;
    size_t total = frames.size() / static_cast<size_t>(channels);
    // The loop runs once more with count 0, since vorbis_analysis_wrote(0) ends the input and lets
    // the encoder emit its last blocks; 2500 frames give counts 1024, 1024, 452, 0.
    for (size_t done = 0;; done += chunk) {
        size_t count = done < total ? std::min(chunk, total - done) : 0;
        if (count > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            // Interleaved frames are split into one float buffer per channel, scaled so -32768
            // becomes -1.0.
            for (size_t i = 0; i < count; i++)
                for (int c = 0; c < channels; c++)
                    buffer[c][i] =
                        frames[(done + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] /
                        32768.0f;
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            // Each packet is paged out as pages fill; the last partial page waits for the final
            // flush.
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                append_pages(&stream, out, false);
            }
        }
        if (count == 0) break;
    }
    append_pages(&stream, out, true);

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::string make_tiny_mod() {
    modwriter::Tune tune;
    tune.title = "tiny";
    tune.samples.push_back({"square", modwriter::squareCycle(32), 64, true});
    tune.patterns.push_back(modwriter::emptyPattern(tune));
    // Row 0 of channel 0 plays note 12 (C-2) on sample 1, the square wave.
    tune.patterns[0][0] = {modwriter::period(12), 1, 0, 0};
    tune.order = {0};
    return modwriter::write(tune);
}

namespace {

std::string zeros(size_t count) {
    return std::string(count, '\0');
}

// The name field of a header, cut or padded to its size.
std::string field(const std::string& text, size_t size) {
    std::string out = text.substr(0, size);
    out.resize(size, '\0');
    return out;
}

// Data bytes of a plain sample: frames of one or two channels of one or two bytes.
size_t plainBytes(const ModuleSample& sample) {
    return size_t(sample.length) * (sample.stereo ? 2 : 1) * (sample.sixteenBit ? 2 : 1);
}

// IT: the header (0xC0 bytes), orders, the sample and pattern offsets, sample headers
// of 0x50 bytes, then the data.
std::string make_it(const std::vector<ModuleSample>& samples, size_t stored, uint16_t tempo) {
    const std::string orders = std::string("\x00\xff", 2);
    std::string out = "IMPM" + field("crafted", 26) + le16(0x1004) +
                      le16(static_cast<uint16_t>(orders.size())) + le16(0) +
                      le16(static_cast<uint16_t>(samples.size())) + le16(1) + le16(0x0214) + le16(0x0214) +
                      le16(1) + le16(0);
    // Volumes, speed, tempo, separation.
    out += std::string("\x80\x30\x06", 3) + static_cast<char>(tempo) + std::string("\x80\x00", 2);
    out += le16(0) + le32(0) + zeros(4) + std::string(64, '\x20') + std::string(64, '\x40') + orders;
    // Where the sample headers start: the header and orders, then a 4-byte offset per sample and
    // one for the pattern; with two samples 194 + 8 + 4 = 206, so headers sit at 206 and 286 and
    // data begins at 366.
    const size_t headers = out.size() + 4 * samples.size() + 4;
    std::string data;
    std::string sampleHeaders;
    for (size_t i = 0; i < samples.size(); i++) {
        const ModuleSample& sample = samples[i];
        std::string bytes;
        if (sample.compressed) {
            // An empty block decodes into 0x4000 silent 16-bit frames or 0x8000 8-bit ones.
            const size_t perBlock = sample.sixteenBit ? 0x4000 : 0x8000;
            // One empty block per block's worth of frames, rounded up: 0x9000 16-bit frames need 3
            // blocks, 6 bytes.
            bytes = zeros((sample.length + perBlock - 1) / perBlock * 2);
        } else {
            bytes = zeros(plainBytes(sample));
        }
        // The header keeps the full length, so the module can claim more than it holds.
        bytes.resize(std::min(bytes.size(), stored));
        // Past every sample header and the earlier samples' data, taken before this sample's bytes
        // are added.
        const uint32_t at = static_cast<uint32_t>(headers + 0x50 * samples.size() + data.size());
        const char flags = static_cast<char>(1 | (sample.sixteenBit ? 2 : 0) | (sample.stereo ? 4 : 0) |
                                             (sample.compressed ? 8 : 0) | (sample.loopEnd ? 0x10 : 0));
        out += le32(static_cast<uint32_t>(headers + 0x50 * i));
        sampleHeaders += "IMPS" + field("crafted", 13) + '\x40' + flags + '\x40' + field("sample", 26) +
                         '\x01' + '\x20' + le32(sample.length) + le32(sample.loopStart) +
                         le32(sample.loopEnd) + le32(8363) + le32(0) + le32(0) + le32(at) + zeros(4);
        data += bytes;
    }
    return out + le32(0) + sampleHeaders + data; // pattern 0 at offset 0: 64 empty rows
}

// XM: the header (60 bytes and the 0x114 its size field counts from there), an empty
// pattern, and an instrument of 263 bytes with a sample header of 40 for each sample,
// followed by its data.
std::string make_xm(const std::vector<ModuleSample>& samples, size_t stored, uint16_t tempo) {
    std::string out = "Extended Module: " + field("crafted", 20) + '\x1a' + field("writer", 20) +
                      le16(0x0104) + le32(0x114) + le16(1) + le16(0) + le16(2) + le16(1) +
                      le16(static_cast<uint16_t>(samples.size())) + le16(1) + le16(6) + le16(tempo) +
                      zeros(256);
    // Pattern header of 9 bytes: packing 0, 64 rows, no packed data, so every row is empty.
    out += le32(9) + '\0' + le16(64) + le16(0);
    for (const ModuleSample& sample : samples) {
        std::string instrument = le32(263) + field("instrument", 22) + '\0' + le16(1) + le32(0x28);
        instrument.resize(263, '\0'); // sample map, envelopes, vibrato, fade-out: all none
        const char type = static_cast<char>((sample.sixteenBit ? 0x10 : 0) | (sample.stereo ? 0x20 : 0) |
                                            (sample.loopEnd ? 1 : 0));
        // XM keeps a loop as start and length; the data is length bytes of silence, cut to stored.
        out += instrument + le32(sample.length) + le32(sample.loopStart) +
               le32(sample.loopEnd - sample.loopStart) + '\x40' + '\0' + type + '\x80' + '\0' + '\0' +
               field("sample", 22) + zeros(std::min<size_t>(sample.length, stored));
    }
    return out;
}

// S3M: the header (0x60 bytes), orders, the instrument and pattern paragraph pointers,
// then instruments of 0x50 bytes and their data, each at a paragraph (16 bytes).
std::string make_s3m(const std::vector<ModuleSample>& samples, size_t stored, uint16_t tempo) {
    const std::string orders = std::string("\x00\xff", 2);
    std::string out =
        field("crafted", 28) + '\x1a' + '\x10' + le16(0) + le16(static_cast<uint16_t>(orders.size())) +
        le16(static_cast<uint16_t>(samples.size())) + le16(1) + le16(0) + le16(0x1320) + le16(1) + "SCRM" +
        std::string("\x40\x06", 2) + static_cast<char>(tempo) + std::string("\xb0\x00\x00", 3) + zeros(10);
    // Channels 0 to 7 are enabled; 0xff marks the other 24 unused.
    for (int channel = 0; channel < 32; channel++)
        out += static_cast<char>(channel < 8 ? channel : 0xff);
    out += orders;
    const auto paragraph = [](size_t at) { return (at + 15) / 16; };
    // Past the header, orders, a 2-byte pointer per instrument and the pattern pointer: with two
    // samples 98 + 4 + 2 = 104 bytes, paragraph 7.
    const size_t first = paragraph(out.size() + 2 * samples.size() + 2);
    std::string headers;
    std::string data;
    for (size_t i = 0; i < samples.size(); i++) {
        const ModuleSample& sample = samples[i];
        // Instrument headers are 0x50 bytes, five paragraphs each.
        out += le16(static_cast<uint16_t>(first + 5 * i));
        // The data paragraph after all instrument headers and earlier data; the header stores its
        // high byte before its low word.
        const size_t at = paragraph((first + 5 * samples.size()) * 16 + data.size());
        const char flags = static_cast<char>((sample.loopEnd ? 1 : 0) | (sample.stereo ? 2 : 0) |
                                             (sample.sixteenBit ? 4 : 0));
        headers += '\x01' + field("crafted", 12) + static_cast<char>(at >> 16) +
                   le16(static_cast<uint16_t>(at)) + le32(sample.length) + le32(sample.loopStart) +
                   le32(sample.loopEnd) + '\x40' + '\0' + '\0' + flags + le32(8363) + zeros(12) +
                   field("sample", 28) + "SCRS";
        // Pads so this sample starts at paragraph at: with data from paragraph 17 (byte 272), a
        // first sample of 100 bytes gives the second paragraph 24 and 12 bytes of padding.
        data.resize(at * 16 - (first + 5 * samples.size()) * 16, '\0');
        data += zeros(std::min(plainBytes(sample), stored));
    }
    out += le16(0); // pattern 0 at paragraph 0: 64 empty rows
    // Puts the instrument headers at the paragraphs the pointers name.
    out.resize(first * 16, '\0');
    return out + headers + data;
}

} // namespace

std::string make_module(const std::string& extension, const std::vector<ModuleSample>& samples, size_t stored,
                        uint16_t tempo) {
    if (extension == "it") return make_it(samples, stored, tempo);
    if (extension == "xm") return make_xm(samples, stored, tempo);
    if (extension == "s3m") return make_s3m(samples, stored, tempo);
    return std::string();
}
