// Fuzzes the walk over a WAV member's chunks and the rewriting of its samples into what
// the front end takes. Traps when a head gives another answer than the whole member
// (the head check and the load would disagree), or when the samples said lie outside it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Wav.h"

namespace {

// A limit the inputs pass, so that the answer past it is reached too.
const uint32_t SMALL_LIMIT = 4096;

bool same(const WavSamples& a, const WavSamples& b) {
    return a.format == b.format && a.bits == b.bits && a.channels == b.channels &&
           a.frame_bytes == b.frame_bytes && a.offset == b.offset && a.stored == b.stored &&
           a.size == b.size && a.rate == b.rate && a.flags == b.flags;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (2u << 20)) return 0;
    const uint32_t length = static_cast<uint32_t>(size);
    // Exact-size copy, so any read past the member is caught.
    std::vector<uint8_t> member(data, data + size);
    uint8_t* bytes = member.empty() ? nullptr : member.data();
    for (uint32_t limit : {WAV_HEAD_LIMIT, SMALL_LIMIT}) {
        WavSamples whole;
        const WavHead answer = wav_read_head(bytes, length, length, limit, &whole);
        if (answer == WAV_HEAD_MORE) abort();
        for (uint32_t part : {12u, 64u, 1024u, length / 2}) {
            if (part >= length) continue;
            WavSamples head;
            const WavHead early = wav_read_head(bytes, part, length, limit, &head);
            if (early == WAV_HEAD_MORE) continue;
            if (early != answer || (answer == WAV_HEAD_SAMPLES && !same(head, whole))) abort();
        }
        if (answer != WAV_HEAD_SAMPLES) continue;
        if (whole.offset > length || whole.stored > length - whole.offset || whole.size < 0 ||
            static_cast<uint32_t>(whole.size) > whole.stored)
            abort();
        if (limit == WAV_HEAD_LIMIT) wav_convert(bytes, whole);
    }
    return 0;
}
