#include "SoundWriter.h"

#include "RarWriter.h"

std::string make_wav(int16_t channels, uint32_t rate, uint16_t bits, uint32_t data_size,
                     const std::string& samples) {
    std::string header = "RIFF" + le32(36 + data_size) + "WAVEfmt " + le32(16) + le16(1) +
                         le16(static_cast<uint16_t>(channels)) + le32(rate) + le32(rate * 4) + le16(4) +
                         le16(bits) + "data" + le32(data_size);
    return header + samples;
}
