// Five places around a centre. Walking the children in the order added, a child whose
// constraint names a place takes it (a later one replaces an earlier); a child with any
// other constraint is left out and keeps its bounds. TOP and BOTTOM take their
// preferred heights across the whole width, LEFT and RIGHT their preferred widths
// between them, and CENTER the rest.
#pragma once

#include "GUI/LayoutManager.h"

namespace SDLGUI {

class Component;

class BorderLayout : public LayoutManager {
public:
    static const int RIGHT = 0;
    static const int LEFT = 1;
    static const int TOP = 2;
    static const int BOTTOM = 3;
    static const int CENTER = 4;

    BorderLayout();

    // Places TOP, RIGHT, LEFT, BOTTOM, CENTER in that order, only those that have a child.
    void layoutContainer() override;
    // LEFT + CENTER + RIGHT preferred widths by TOP + CENTER + BOTTOM preferred heights.
    SDL_Rect* preferredLayoutSize(SDL_Rect* out) override;

private:
    static const int PLACES = 5;
    // The child of each place, null where none.
    void sortChildren(Component* places[PLACES]);
};

} // namespace SDLGUI
