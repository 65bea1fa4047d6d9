// A scrollable single-selection list of texts with a scroll bar at its right. A left
// press on a row selects it and gives the list the focus, which a left press outside
// the list takes away; the focused list takes the Up and Down keys. Dragging the thumb
// scrolls by the exact ratio of items to scroll-bar pixels.
#pragma once

#include "GUI/Component.h"
#include "GUI/ListListener.h"
#include "Vector/Vector.h"

namespace SDLGUI {

class List : public Component {
public:
    // items (texts) are borrowed; the caller keeps them alive and may change them.
    explicit List(Vector* items);

    void paint(SDL_Surface* surface, int x, int y) override;
    // Its own bounds.
    SDL_Rect* getPreferredSize(SDL_Rect* out) override;
    bool handleEvent(SDL_Event* event, int x, int y) override;

    // items[selected], or null when nothing valid is selected.
    char* getSelectedItem();
    int getSelectedIndex() { return _selected; }
    int getItemCount() { return Vector_size(_items); }
    // Null for an index out of range.
    char* getItem(int index) { return static_cast<char*>(Vector_get(_items, index)); }
    int getFirstVisible() { return _firstVisible; }
    // Nothing selected, scrolled to the top.
    void clearSelection();
    void setItems(Vector* items) { _items = items; }
    void addItem(char* item) { Vector_add(_items, item); }
    void setSelectedIndex(int index) { _selected = index; }
    void setListener(ListListener* listener) { _listener = listener; }

private:
    void pressed(int px, int py, SDL_Rect* rect);
    void dragged(int py, SDL_Rect* rect);
    bool keyPressed(SDLKey symbol);
    void selectionChanged();

    Vector* _items;
    int _selected;     // -1 for none
    int _firstVisible; // index of the top row
    float _offset;     // scroll position in rows during a thumb drag
    bool _focus;
    bool _dragging;
    int _dragY;              // pointer y at the last drag step
    ListListener* _listener; // borrowed; null for none
};

} // namespace SDLGUI
