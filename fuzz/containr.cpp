// Opens arbitrary bytes as the magazine's data file, loads every member, asks WAV
// members for their sound and picture members for their picture, each looked at from its
// first bytes before it is unpacked, a picture's walked to its frame header and read up to
// its end. The first byte chooses the form: odd scrambles the rest with the program's
// constants before the container sees it, so that the fuzzer explores scrambled files
// without having to find the scrambled marker itself.
#include "containr.h"
#include "FakeSystem.h"
#include "File.h"
#include "Image.h"
#include "MagazineConfig.h"
#include "System.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Members up to this size are loaded: larger ones pass through the same code and only
// slow the search down.
constexpr uint32_t FUZZ_LOAD_LIMIT = 1u << 20;
// Pictures are decoded within this total: larger ones are refused from their headers, as
// the reader refuses them at its own total, and the front end's copy stays small.
constexpr uint32_t FUZZ_PICTURES_TOTAL = 1u << 20;

void load_all(File* node) {
    if (!node) return;
    load_all(static_cast<File*>(node->left));
    if (node->unpacked_size <= FUZZ_LOAD_LIMIT) {
        char* buffer = nullptr;
        uint32_t length = 0;
        if (node->load(buffer, length)) delete[] buffer;
        if (node->type == FILE_WAV) node->get_sound();
        if (node->type == FILE_JPEG || node->type == FILE_BMP) {
            // As a page asks: for its size from its head, then its pixels when drawn.
            Image* picture = node->get_image(false);
            if (picture) picture->drawn();
            Image::release(picture);
        }
    }
    load_all(static_cast<File*>(node->right));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        uint8_t table[SCRAMBLE_TABLE_SIZE];
        scramble_fill_table(table, static_cast<uint32_t>(bytes.size()), 1);
        scramble_apply(table, reinterpret_cast<uint8_t*>(&bytes[0]), bytes.size(), 0);
    }
    FakeSystem fake;
    fake.add_file("fuzz.dat", bytes);
    the_system = &fake;
    // The SDL front end's picture layout.
    the_parameters.row_align = 1;
    the_parameters.bytes_per_pixel = 4;
    the_parameters.bgr = 1;
    const uint64_t outer_total = pictures_total.limit;
    pictures_total.limit = pictures_total.held + FUZZ_PICTURES_TOTAL;
    if (the_container.open()) load_all(the_container.members);
    the_container.close();
    pictures_total.limit = outer_total;
    the_system = nullptr;
    return 0;
}
