// Fixture writer for sound members.
#pragma once

#include <cstdint>
#include <string>

// A WAV member: the 44-byte RIFF header with those fields, then samples as given (which
// may be shorter or longer than data_size claims).
std::string make_wav(int16_t channels, uint32_t rate, uint16_t bits, uint32_t data_size,
                     const std::string& samples);

// A RIFF chunk: its id, the body's size and the body, padded to an even size.
std::string wav_chunk(const std::string& id, const std::string& body);
// The 16 bytes of a plain `fmt ` chunk's body.
std::string wav_format(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits);
// A WAV member of these chunks, in order, behind the RIFF header.
std::string make_riff_wav(const std::string& chunks);

#include <vector>

// Interleaved signed 16-bit frames of a sine tone on every channel.
std::vector<int16_t> make_tone(double frequency, int rate, int channels, double seconds,
                               double amplitude = 12000);

// An Ogg Vorbis stream of the interleaved frames, made with libvorbisenc. Streams of
// different serial numbers put one after the other make one chained song.
std::string make_ogg(int channels, int rate, const std::vector<int16_t>& frames, float quality = 0.1f,
                     int serial = 1);

// A four-channel module whose looped square wave plays C-2 from its first row (about
// 259 Hz at the output), written by the module writer of tools/.
std::string make_tiny_mod();

// A sample of a crafted module, as its header states it.
struct ModuleSample {
    uint32_t length = 0; // frames for IT and S3M, bytes for XM
    bool sixteenBit = false;
    bool stereo = false;
    bool compressed = false; // IT only: stored as IT's compressed blocks
    // A forward loop over [loopStart, loopEnd) when loopEnd is not 0, in the length's units.
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
};

// A small module of the type the extension names ("it", "xm" or "s3m"; else empty) with
// one empty pattern and these samples (in XM one instrument each), which DUMB loads when
// their data is all there. Each sample's data follows the headers: silence of the length
// claimed, or for a compressed IT sample the empty blocks of two bytes that DUMB decodes
// into as many silent frames as a block holds. At most `stored` bytes of each are written,
// so that a module can claim more than it holds. The header states that tempo, in a byte
// in IT and S3M, in 16 bits in XM.
std::string make_module(const std::string& extension, const std::vector<ModuleSample>& samples,
                        size_t stored = SIZE_MAX, uint16_t tempo = 125);
