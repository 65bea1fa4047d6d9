// Places the children of one panel, its container, which the panel's setLayout sets.
#pragma once

#include <SDL.h>

namespace SDLGUI {

class Panel;

class LayoutManager {
public:
    LayoutManager();
    virtual ~LayoutManager() = default;

    // Sets the bounds of every child of the container.
    virtual void layoutContainer() = 0;
    // Fills out's width and height, leaves its x and y; answers out.
    virtual SDL_Rect* preferredLayoutSize(SDL_Rect* out) = 0;

    void setContainer(Panel* container);
    Panel* getContainer();

protected:
    Panel* _container; // borrowed; null until a panel takes this manager
};

} // namespace SDLGUI
