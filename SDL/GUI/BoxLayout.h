// A grid of equal cells filled row by row in the order the children were added. The
// cells divide the container's size in whole pixels; the remainder stays empty at the
// right and bottom. Children beyond rows x columns get rows below the container.
#pragma once

#include "GUI/LayoutManager.h"

#include <cstdint>

namespace SDLGUI {

class BoxLayout : public LayoutManager {
public:
    // Rows first; a count of 0 is taken as 1, so a cell is never divided by zero.
    BoxLayout(unsigned rows, unsigned columns);

    void layoutContainer() override;
    // The widest row's sum of preferred widths by the tallest column's sum of preferred
    // heights; children beyond the grid do not count.
    SDL_Rect* preferredLayoutSize(SDL_Rect* out) override;

private:
    uint32_t _rows;
    uint32_t _columns;
};

} // namespace SDLGUI
