/*
 * Defines the shared System pointer and adopt_image's default: copy, then free pixels.
 */
#include "System.h"

System* the_system = nullptr;

ImageHandle System::adopt_image(int width, int height, uint8_t* pixels) {
    ImageHandle image = create_image(width, height, pixels, nullptr);
    delete[] pixels;
    return image;
}
