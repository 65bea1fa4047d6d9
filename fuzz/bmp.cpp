// Fuzzes the BMP decoder and the mask reader on arbitrary member bytes. Each input is
// decoded as a picture, whole and again across slices of one step each (which must make
// the same pixels), and, with the size its header declares, as a ".msk" mask. The head
// check walks it too, in pieces, as a member is unpacked: where it finds the picture's end
// (the end of a run-length coded picture's runs among them), the bytes up to there must
// decode to the same pixels as the whole member.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Bmp.h"
#include "DecodeSlice.h"
#include "FakeSystem.h"
#include "Image.h"
#include "MemberHead.h"
#include "System.h"

namespace {
// Keeps one input's pictures small enough for the fuzzer's memory and time limits; the
// size checks are the same at any limit.
constexpr uint32_t FUZZ_MAX_EDGE = 2048;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22)) return 0;
    // Exact-size copies, so any read past the member is caught.
    uint8_t* member = new uint8_t[size ? size : 1];
    std::memcpy(member, data, size);
    const PictureLayout layout = (size & 1) ? PictureLayout{4, 3, false} : PictureLayout{1, 4, true};
    uint8_t* pixels = nullptr;
    uint32_t width = 0, height = 0;
    const bool decoded =
        bmp_decode(member, static_cast<uint32_t>(size), layout, &pixels, &width, &height, FUZZ_MAX_EDGE);
    uint32_t stride = 0;
    uint64_t bytes = 0;
    if (decoded) picture_geometry(width, height, layout, &stride, &bytes);

    // A slice of one unit of work ends after every row and every piece of runs; the clock
    // it reads is the fake System's.
    FakeSystem fake;
    the_system = &fake;
    BmpDecode* stepped =
        BmpDecode_begin(member, static_cast<uint32_t>(size), false, layout, FUZZ_MAX_EDGE, nullptr);
    if ((stepped != nullptr) != decoded) abort();
    if (stepped != nullptr) {
        DecodeSlice slice{1};
        DecodeStep step = DECODE_MORE;
        while (step == DECODE_MORE) {
            DecodeSlice_begin(&slice, FIRST_SLICE_MS);
            step = BmpDecode_run(stepped, &slice);
        }
        uint32_t stepped_width = 0, stepped_height = 0;
        uint8_t* again =
            step == DECODE_DONE ? BmpDecode_take(stepped, &stepped_width, &stepped_height) : nullptr;
        if (again == nullptr || stepped_width != width || stepped_height != height ||
            std::memcmp(again, pixels, size_t(bytes)) != 0)
            abort();
        delete[] again;
        BmpDecode_free(stepped);
    }
    the_system = nullptr;

    PictureHeadCheck head(FILE_BMP);
    const size_t piece = size > 0 ? data[size - 1] % 16 + 1 : 1;
    for (size_t at = 0; at < size; at += piece)
        head.walk(data + at, static_cast<uint32_t>(size - at < piece ? size - at : piece),
                  static_cast<uint32_t>(size));
    const uint32_t end = head.end();
    if (end > size) abort();
    if (end > 0 && end < size) {
        uint8_t* prefix = new uint8_t[end];
        std::memcpy(prefix, data, end);
        uint8_t* again = nullptr;
        uint32_t again_width = 0, again_height = 0;
        const bool decoded_again =
            bmp_decode(prefix, end, layout, &again, &again_width, &again_height, FUZZ_MAX_EDGE);
        if (decoded_again != decoded) abort();
        if (decoded) {
            if (again_width != width || again_height != height ||
                std::memcmp(again, pixels, size_t(bytes)) != 0)
                abort();
        }
        delete[] again;
        delete[] prefix;
    }
    delete[] pixels;

    BmpInfo info;
    if (bmp_read_info(data, static_cast<uint32_t>(size), &info) && info.width <= FUZZ_MAX_EDGE &&
        info.height <= FUZZ_MAX_EDGE) {
        std::memcpy(member, data, size);
        prepare_mask(member, static_cast<uint32_t>(size), info.width, info.height);
    }
    delete[] member;
    return 0;
}
