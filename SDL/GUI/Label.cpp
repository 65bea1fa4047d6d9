/*
 * Paints a label through the look, clipped to its own bounds, and sizes it from its text like the
 * other widgets.
 */
#include "GUI/Label.h"

#include "GUI/GUI.h"
#include "GUI/Look.h"

namespace SDLGUI {

Label::Label(const char* text, int alignment) : _text(text), _alignment(alignment) {}

void Label::paint(SDL_Surface* surface, int x, int y) {
    if (!surface) return;
    SDL_Rect rect = absoluteBounds(x, y);
    ClipFrame frame(surface, &rect);
    getLook()->paintLabel(surface, &rect, this);
}

SDL_Rect* Label::getPreferredSize(SDL_Rect* out) {
    return textPreferredSize(out, _text);
}

} // namespace SDLGUI
