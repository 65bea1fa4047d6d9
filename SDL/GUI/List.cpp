/*
 * A scrolling, selectable list over a borrowed vector of items. handleEvent sends left presses to
 * pressed, which selects a row or starts a thumb drag, motion during a drag to dragged, and key
 * presses to keyPressed only while the list has focus. _firstVisible is the top row shown, and
 * _offset keeps it as a float, so drags of a few pixels add up across motion events.
 */
#include "GUI/List.h"

#include "GUI/GUI.h"
#include "GUI/Look.h"

namespace SDLGUI {

List::List(Vector* items)
    : _items(items), _selected(-1), _firstVisible(0), _offset(0.0f), _focus(false), _dragging(false),
      _dragY(0), _listener(nullptr) {}

void List::paint(SDL_Surface* surface, int x, int y) {
    if (!surface) return;
    SDL_Rect rect = absoluteBounds(x, y);
    ClipFrame frame(surface, &rect);
    getLook()->paintList(surface, &rect, this);
}

SDL_Rect* List::getPreferredSize(SDL_Rect* out) {
    // The preferred size is the current bounds, so the list asks for no size of its own.
    getBounds(out);
    return out;
}

char* List::getSelectedItem() {
    // Checked against the count on every call, so a selection left beyond the items after they
    // shrink answers null.
    if (_selected < 0 || _selected >= getItemCount()) return nullptr;
    return getItem(_selected);
}

void List::clearSelection() {
    _selected = -1;
    _firstVisible = 0;
}

void List::selectionChanged() {
    if (_listener) _listener->selectionChanged(this);
}

void List::pressed(int px, int py, SDL_Rect* rect) {
    Look* look = getLook();
    // A press is split at the scroll bar's left edge: rows lie to its left, and the bar runs from
    // there to the right edge.
    const int barLeft = rect->x + rect->w - look->getScrollbarWidth(this);
    const bool inBand = rect->y <= py && py < rect->y + rect->h;
    if (inBand && rect->x <= px && px < barLeft) {
        _focus = true;
        const int row = look->getRowAt(this, px, py, rect);
        // A row outside the items, such as below the last one, changes nothing, though the list
        // has already taken focus.
        if (row < 0 || row >= getItemCount()) return;
        _selected = row;
        // The selection reached the last, partly shown row.
        if (_selected >= _firstVisible + look->getVisibleRows(this) - 1) _firstVisible++;
        selectionChanged();
    } else if (inBand && barLeft <= px && px < rect->x + rect->w) {
        _dragging = look->isOnScrollThumb(this, px, py, rect);
        if (_dragging) {
            // The drag starts from the current top row, so its movement adds to where the list
            // already is.
            _offset = static_cast<float>(_firstVisible);
            _dragY = py;
        }
    } else {
        // A press left of the list within its band lies outside it too.
        _focus = false;
    }
}

void List::dragged(int py, SDL_Rect* rect) {
    SDL_Rect bar;
    getLook()->getScrollbarRect(&bar, this, rect);
    const int count = getItemCount();
    // A scroll bar of no height gives no ratio: the drag then moves nothing.
    const float ratio = bar.h > 0 ? static_cast<float>(count) / static_cast<float>(bar.h) : 0.0f;
    // Rows move in proportion to the bar: 200 items on a 100-pixel bar move 2 rows per pixel, so a
    // 3-pixel drag adds 6.
    _offset += static_cast<float>(py - _dragY) * ratio;
    if (_offset < 0) _offset = 0;
    _firstVisible = static_cast<int>(_offset);
    // The top row is kept at the last item or above it; an empty list stays at 0.
    if (_firstVisible >= count) _firstVisible = count > 0 ? count - 1 : 0;
    // The offset may run a little past the last row while the top row stays at the last item.
    if (_offset > static_cast<float>(count + 1)) _offset = static_cast<float>(count + 1);
    _dragY = py;
}

bool List::keyPressed(SDLKey symbol) {
    if (symbol == SDLK_UP) {
        if (_selected > 0) {
            _selected--;
            // Moving above the top row scrolls so that the new selection becomes the top row.
            if (_selected < _firstVisible) _firstVisible = _selected;
            selectionChanged();
            return true;
        }
        return false;
    }
    if (symbol == SDLK_DOWN) {
        // From no selection (-1), down selects row 0, while up does nothing because -1 is not
        // above 0.
        if (_selected < getItemCount() - 1) {
            _selected++;
            // With 5 visible rows and top row 2, moving down to row 6 scrolls the top to 3; each
            // key press scrolls one row at most.
            if (_selected >= _firstVisible + getLook()->getVisibleRows(this) - 1) _firstVisible++;
            selectionChanged();
            return true;
        }
        return false;
    }
    return false;
}

bool List::handleEvent(SDL_Event* event, int x, int y) {
    SDL_Rect rect = absoluteBounds(x, y);
    int px, py;
    SDL_GetMouseState(&px, &py);
    if (isLeftButton(event, SDL_MOUSEBUTTONDOWN)) {
        pressed(px, py, &rect);
        // Presses answer false even when they select a row or start a drag.
        return false;
    }
    if (isLeftButton(event, SDL_MOUSEBUTTONUP)) {
        _dragging = false;
        return false;
    }
    if (event->type == SDL_MOUSEMOTION && _dragging) {
        dragged(py, &rect);
        return true;
    }
    // Keys reach the list only after a press on its rows gave it focus, and a press outside it
    // takes the focus away again.
    if (event->type == SDL_KEYDOWN && _focus) return keyPressed(event->key.keysym.sym);
    return false;
}

} // namespace SDLGUI
