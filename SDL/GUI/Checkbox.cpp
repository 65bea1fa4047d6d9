/*
 * Toggles a check box on a left press inside the square the look reports, and leaves all drawing,
 * its text included, to the look.
 */
#include "GUI/Checkbox.h"

#include "WinAssert.h"

#include "GUI/GUI.h"
#include "GUI/Look.h"

namespace SDLGUI {

Checkbox::Checkbox(bool checked, const char* text)
    : _checked(checked), _text(text), _listener(nullptr), _box() {}

void Checkbox::paint(SDL_Surface* surface, int x, int y) {
    const char* text = _text;
    WIN_ASSERT(text != NULL);
    WIN_ASSERT(surface != NULL);
    (void)text; // drawn by the look
    if (!surface) return;
    SDL_Rect rect = absoluteBounds(x, y);
    getLook()->paintCheckbox(surface, &rect, this);
}

SDL_Rect* Checkbox::getPreferredSize(SDL_Rect* out) {
    return textPreferredSize(out, _text);
}

bool Checkbox::handleEvent(SDL_Event* event, int x, int y) {
    SDL_Rect rect = absoluteBounds(x, y);
    // The square is worked out again from the current bounds before each test, so a moved or
    // resized box is hit where it now is.
    getLook()->getCheckboxRect(&_box, &rect, this);
    int px, py;
    SDL_GetMouseState(&px, &py);
    if (!isLeftButton(event, SDL_MOUSEBUTTONDOWN) || !contains(&_box, px, py)) return false;
    // The listener is told after the state flips, so it gets the new value.
    _checked = !_checked;
    if (_listener) _listener->toggled(_checked);
    return true;
}

} // namespace SDLGUI
