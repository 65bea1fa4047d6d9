// Fixture writer for sound members.
#pragma once

#include <cstdint>
#include <string>

// A WAV member: the 44-byte RIFF header with those fields, then samples as given (which
// may be shorter or longer than data_size claims).
std::string make_wav(int16_t channels, uint32_t rate, uint16_t bits, uint32_t data_size,
                     const std::string& samples);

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
