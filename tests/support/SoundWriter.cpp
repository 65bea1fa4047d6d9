#include "SoundWriter.h"

#include "ModWriter.h"
#include "RarWriter.h"

#include <algorithm>

std::string make_wav(int16_t channels, uint32_t rate, uint16_t bits, uint32_t data_size,
                     const std::string& samples) {
    std::string header = "RIFF" + le32(36 + data_size) + "WAVEfmt " + le32(16) + le16(1) +
                         le16(static_cast<uint16_t>(channels)) + le32(rate) + le32(rate * 4) + le16(4) +
                         le16(bits) + "data" + le32(data_size);
    return header + samples;
}

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdlib>

std::vector<int16_t> make_tone(double frequency, int rate, int channels, double seconds, double amplitude) {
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
    for (size_t done = 0;; done += chunk) {
        size_t count = done < total ? std::min(chunk, total - done) : 0;
        if (count > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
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
    tune.patterns[0][0] = {modwriter::period(12), 1, 0, 0};
    tune.order = {0};
    return modwriter::write(tune);
}
