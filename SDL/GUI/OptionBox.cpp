/*
 * Holds an index into a borrowed Vector of option texts and advances it, wrapping, on each left
 * press inside the box, then tells the listener; painting is left to the look, clipped to the box.
 */
#include "GUI/OptionBox.h"

#include "WinAssert.h"

#include "GUI/GUI.h"
#include "GUI/Look.h"

#include <cstring>

namespace SDLGUI {

OptionBox::OptionBox(Vector* options, const char* current)
    : _options(options), _selected(0), _listener(nullptr) {
    WIN_ASSERT(options != NULL);
    // A null current keeps the first option.
    if (!current) return;
    for (int i = 0; i < Vector_size(_options); i++) {
        const char* option = static_cast<const char*>(Vector_get(_options, i));
        if (option && strcmp(option, current) == 0) {
            _selected = i;
            return;
        }
    }
}

void OptionBox::paint(SDL_Surface* surface, int x, int y) {
    if (!surface) return;
    SDL_Rect rect = absoluteBounds(x, y);
    ClipFrame frame(surface, &rect);
    getLook()->paintOptionBox(surface, &rect, this);
}

SDL_Rect* OptionBox::getPreferredSize(SDL_Rect* out) {
    getBounds(out);
    return out;
}

bool OptionBox::handleEvent(SDL_Event* event, int x, int y) {
    const int count = Vector_size(_options);
    // Only a left press counts; with no options nothing can be chosen, so the event is declined.
    if (!isLeftButton(event, SDL_MOUSEBUTTONDOWN) || count == 0) return false;
    SDL_Rect rect = absoluteBounds(x, y);
    int px, py;
    SDL_GetMouseState(&px, &py);
    if (!contains(&rect, px, py)) return false;
    // With 3 options, index 2 wraps to 0.
    _selected = (_selected + 1) % count;
    if (_listener) _listener->optionChanged(this);
    return true;
}

const char* OptionBox::getSelectedOption() {
    return static_cast<const char*>(Vector_get(_options, _selected));
}

} // namespace SDLGUI
