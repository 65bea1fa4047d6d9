// Fuzzes ANI frame lists: the input is two lists, "c.ani" and "d.ani" (split at the first
// NUL byte), in a magazine that also holds two pictures. The lists may name each other,
// themselves, the pictures or nothing; the animated cursor is then ticked.
#include <cstdint>
#include <cstring>
#include <string>

#include "Ani.h"
#include "FakeSystem.h"
#include "File.h"
#include "Image.h"
#include "MagazineConfig.h"
#include "PictureMembers.h"
#include "PictureWriter.h"

namespace {

const std::string& dot_bmp() {
    static const std::string bytes = [] {
        BmpSpec spec;
        spec.width = 2;
        spec.height = 1;
        spec.pixels = {0x102030, 0x405060};
        return make_bmp(spec);
    }();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    FakeSystem fake;
    {
        PictureMembers members(fake);
        the_parameters.effects = static_cast<int32_t>(size & 1);
        members.add("a.bmp", dot_bmp());
        members.add("pics/b.bmp", dot_bmp());
        File* list = members.add("c.ani", input.substr(0, split));
        if (split != std::string::npos) members.add("d.ani", input.substr(split + 1));
        Image* image = list->get_image();
        if (image != nullptr) {
            image->use_as_cursor();
            for (int tick = 0; tick < 20; ++tick)
                image->tick();
            image->frame(1);
            image->frame_delay(1);
            Image::release(image);
        }
    }
    return 0;
}
