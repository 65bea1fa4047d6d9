/*
 * Places a panel's children in a grid of equal cells and measures the grid's preferred size from
 * the children's preferred sizes. The cell size comes from whole-number division of the
 * container's bounds by the row and column counts fixed at construction.
 */
#include "GUI/BoxLayout.h"

#include "GUI/Panel.h"

namespace SDLGUI {

BoxLayout::BoxLayout(unsigned rows, unsigned columns)
    : _rows(rows > 0 ? rows : 1), _columns(columns > 0 ? columns : 1) {}

void BoxLayout::layoutContainer() {
    if (!_container) return;
    SDL_Rect bounds;
    _container->getBounds(&bounds);
    // With 205 pixels over 4 columns each cell is 51 wide, and the last pixel stays empty.
    const uint32_t cellWidth = bounds.w / _columns;
    const uint32_t cellHeight = bounds.h / _rows;
    const unsigned count = _container->getComponentCount();
    for (unsigned i = 0; i < count; i++) {
        // Child i goes to column i % columns and row i / columns: with 3 columns, child 4 lands in
        // row 1, column 1, at (cellWidth, cellHeight).
        _container->getComponent(static_cast<int>(i))
            ->setBounds(static_cast<int>(cellWidth * (i % _columns)),
                        static_cast<int>(cellHeight * (i / _columns)), static_cast<int>(cellWidth),
                        static_cast<int>(cellHeight));
    }
}

SDL_Rect* BoxLayout::preferredLayoutSize(SDL_Rect* out) {
    if (!_container) {
        out->w = out->h = 0;
        return out;
    }
    // Indices are worked out in 64 bits, so r * columns cannot wrap before it is compared with the
    // count.
    const uint64_t count = _container->getComponentCount();
    uint32_t width = 0;
    uint32_t height = 0;
    SDL_Rect size;
    // Rows and columns past the last child add nothing, so the walks stop there.
    for (uint32_t r = 0; r < _rows && static_cast<uint64_t>(r) * _columns < count; r++) {
        uint32_t sum = 0;
        for (uint32_t c = 0; c < _columns; c++) {
            const uint64_t i = static_cast<uint64_t>(r) * _columns + c;
            if (i < count) sum += _container->getComponent(static_cast<int>(i))->getPreferredSize(&size)->w;
        }
        if (sum > width) width = sum;
    }
    // A column index at or past the count has no child even in the first row, so the walk stops
    // there.
    for (uint32_t c = 0; c < _columns && c < count; c++) {
        uint32_t sum = 0;
        for (uint32_t r = 0; r < _rows; r++) {
            const uint64_t i = static_cast<uint64_t>(r) * _columns + c;
            // Indices grow with r, so once one is past the last child, every lower cell in that
            // column is empty too.
            if (i >= count) break;
            sum += _container->getComponent(static_cast<int>(i))->getPreferredSize(&size)->h;
        }
        if (sum > height) height = sum;
    }
    out->w = static_cast<Uint16>(width);
    out->h = static_cast<Uint16>(height);
    return out;
}

} // namespace SDLGUI
