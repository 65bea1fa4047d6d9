/*
 * Lays out up to five children of a panel by their constraints. sortChildren finds the child of
 * each place, layoutContainer sizes the four edges from their preferred sizes and gives the centre
 * what remains, and preferredLayoutSize adds up the same preferred sizes. Both call sortChildren
 * again on each call, so nothing is kept between calls and a changed constraint shows at the next
 * layout.
 */
#include "GUI/BorderLayout.h"

#include "GUI/Panel.h"

namespace SDLGUI {

namespace {

// The preferred size of the child in a place; 0 x 0 for an empty place.
SDL_Rect preferred(Component* child) {
    SDL_Rect size = {0, 0, 0, 0};
    if (child) child->getPreferredSize(&size);
    return size;
}

} // namespace

BorderLayout::BorderLayout() {}

void BorderLayout::sortChildren(Component* places[PLACES]) {
    for (int place = 0; place < PLACES; place++)
        places[place] = nullptr;
    // Without a container every place stays null, so preferredLayoutSize then answers 0 x 0.
    if (!_container) return;
    const int count = static_cast<int>(_container->getComponentCount());
    for (int i = 0; i < count; i++) {
        // A constraint outside 0 to 4 matches no place, so that child is never moved.
        const int constraint = _container->getConstraint(i);
        if (constraint >= 0 && constraint < PLACES) places[constraint] = _container->getComponent(i);
    }
}

void BorderLayout::layoutContainer() {
    Component* places[PLACES];
    sortChildren(places);
    if (!_container) return;
    SDL_Rect bounds;
    _container->getBounds(&bounds);
    const Uint16 width = bounds.w;
    const Uint16 height = bounds.h;
    const Uint16 topHeight = preferred(places[TOP]).h;
    const Uint16 bottomHeight = preferred(places[BOTTOM]).h;
    const Uint16 leftWidth = preferred(places[LEFT]).w;
    const Uint16 rightWidth = preferred(places[RIGHT]).w;
    // The height between TOP and BOTTOM, kept at 0 or above: a 100-high container with 30 and 20
    // gives 50, while 30 and 80 gives 0.
    const int middle = height > topHeight + bottomHeight ? height - (topHeight + bottomHeight) : 0;

    if (places[TOP]) places[TOP]->setBounds(0, 0, width, topHeight);
    if (places[RIGHT]) places[RIGHT]->setBounds(width - rightWidth, topHeight, rightWidth, middle);
    if (places[LEFT]) places[LEFT]->setBounds(0, topHeight, leftWidth, middle);
    if (places[BOTTOM]) places[BOTTOM]->setBounds(0, height - bottomHeight, width, bottomHeight);
    if (places[CENTER]) {
        // The width left between LEFT and RIGHT, kept at 0 or above in the same way: 200 wide with
        // 40 and 60 gives 100 for the centre.
        const int centreWidth = width > rightWidth + leftWidth ? width - (rightWidth + leftWidth) : 0;
        places[CENTER]->setBounds(leftWidth, topHeight, centreWidth, middle);
    }
}

SDL_Rect* BorderLayout::preferredLayoutSize(SDL_Rect* out) {
    Component* places[PLACES];
    sortChildren(places);
    const SDL_Rect centre = preferred(places[CENTER]);
    out->w = static_cast<Uint16>(preferred(places[RIGHT]).w + preferred(places[LEFT]).w + centre.w);
    out->h = static_cast<Uint16>(centre.h + preferred(places[TOP]).h + preferred(places[BOTTOM]).h);
    return out;
}

} // namespace SDLGUI
