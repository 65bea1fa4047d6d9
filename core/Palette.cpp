/*
 * Fills the global palette with init_palette's defaults before any code runs.
 */
#include "Palette.h"

namespace {

Palette start_palette() {
    Palette palette;
    init_palette(&palette);
    return palette;
}

} // namespace

Palette the_palette = start_palette();
