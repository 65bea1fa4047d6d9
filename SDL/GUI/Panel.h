// A component holding children, placed by its layout manager. Every child gets every
// event (there is no focus and no capture), and a panel is laid out again on every add
// and every setBounds, never while painting or handling events.
#pragma once

#include "GUI/Component.h"
#include "Vector/Vector.h"

namespace SDLGUI {

class LayoutManager;

class Panel : public Component {
public:
    Panel();
    // Frees the panel's two lists; the children and the layout manager stay their owner's.
    ~Panel() override;

    // Background through the look, then the children in the order added, each clipped to
    // its own bounds.
    void paint(SDL_Surface* surface, int x, int y) override;
    // The manager's layoutContainer, then every child's doLayout in the order added.
    void doLayout() override;
    // The manager's preferred size; without one the panel's own bounds.
    SDL_Rect* getPreferredSize(SDL_Rect* out) override;
    // Hands the event to every child; true when any of them answered true.
    bool handleEvent(SDL_Event* event, int x, int y) override;

    // Appends the child (borrowed) with its constraint, then lays the panel out again.
    void add(Component* child, int constraint);
    void add(Component* child);
    // Borrowed; makes this panel the manager's container. Does not lay out.
    void setLayout(LayoutManager* layout);
    unsigned getComponentCount();
    // Null for an index out of range.
    Component* getComponent(int index);
    // 0 for an index out of range.
    int getConstraint(int index);

private:
    Vector* _children;    // Component pointers in the order added; borrowed
    Vector* _constraints; // ints in the pointer slots, one per child at the same index
    LayoutManager* _layoutManager;
};

} // namespace SDLGUI
