/*
 * Keeps children and their integer constraints in two parallel Vectors; add appends to both and
 * re-runs doLayout, which asks the layout manager to place the children and then lets each child
 * lay itself out. Painting and event handling pass the panel's absolute corner down, so children's
 * bounds are relative to the panel.
 */
#include "GUI/Panel.h"

#include "WinAssert.h"

#include "GUI/GUI.h"
#include "GUI/LayoutManager.h"
#include "GUI/Look.h"

#include <cstdint>

namespace SDLGUI {

Panel::Panel() : _children(Vector_new()), _constraints(Vector_new()), _layoutManager(nullptr) {}

Panel::~Panel() {
    Vector_delete(_children);
    Vector_delete(_constraints);
}

void Panel::paint(SDL_Surface* surface, int x, int y) {
    if (!surface) return;
    SDL_Rect rect = absoluteBounds(x, y);
    ClipFrame frame(surface, &rect);
    getLook()->paintBackground(surface, &rect);
    // Children get the panel's absolute corner as their origin and are painted in the order added,
    // so a later child paints over an earlier one where they overlap.
    for (int i = 0; i < Vector_size(_children); i++)
        static_cast<Component*>(Vector_get(_children, i))->paint(surface, rect.x, rect.y);
}

void Panel::doLayout() {
    if (_layoutManager) _layoutManager->layoutContainer();
    for (int i = 0; i < Vector_size(_children); i++)
        static_cast<Component*>(Vector_get(_children, i))->doLayout();
}

SDL_Rect* Panel::getPreferredSize(SDL_Rect* out) {
    if (_layoutManager) return _layoutManager->preferredLayoutSize(out);
    getBounds(out);
    return out;
}

bool Panel::handleEvent(SDL_Event* event, int x, int y) {
    SDL_Rect rect = absoluteBounds(x, y);
    bool answered = false;
    for (int i = 0; i < Vector_size(_children); i++) {
        // No early exit: every child sees the event even after one has answered.
        if (static_cast<Component*>(Vector_get(_children, i))->handleEvent(event, rect.x, rect.y))
            answered = true;
    }
    return answered;
}

void Panel::add(Component* child, int constraint) {
    if (!child || !Vector_add(_children, child)) return;
    // The two lists must stay index for index.
    if (!Vector_add(_constraints, reinterpret_cast<void*>(static_cast<intptr_t>(constraint)))) {
        Vector_removeLast(_children);
        return;
    }
    doLayout();
}

void Panel::add(Component* child) {
    add(child, 0);
}

void Panel::setLayout(LayoutManager* layout) {
    LayoutManager* const previous = _layoutManager;
    _layoutManager = layout;
    WIN_ASSERT(_layoutManager != NULL);
    if (!layout) {
        // A null layout is refused: the panel keeps the one it had.
        _layoutManager = previous;
        return;
    }
    layout->setContainer(this);
}

unsigned Panel::getComponentCount() {
    return static_cast<unsigned>(Vector_size(_children));
}

Component* Panel::getComponent(int index) {
    return static_cast<Component*>(Vector_get(_children, index));
}

int Panel::getConstraint(int index) {
    // An index out of range yields a null slot, which casts back to 0.
    return static_cast<int>(reinterpret_cast<intptr_t>(Vector_get(_constraints, index)));
}

} // namespace SDLGUI
