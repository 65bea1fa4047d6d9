// Fixture writer for sound members.
#pragma once

#include <cstdint>
#include <string>

// A WAV member: the 44-byte RIFF header with those fields, then samples as given (which
// may be shorter or longer than data_size claims).
std::string make_wav(int16_t channels, uint32_t rate, uint16_t bits, uint32_t data_size,
                     const std::string& samples);
