/*
 * Paints a button through the look and turns left presses and releases into the listener's PRESSED
 * and CLICKED calls. _pressed links a press to the release that ends it, and the look's button
 * face shows it.
 */
#include "GUI/Button.h"

#include "WinAssert.h"

#include "GUI/GUI.h"
#include "GUI/Look.h"

#include <cstring>

namespace SDLGUI {

Button::Button(const char* text) : _text(text), _listener(nullptr), _pressed(false) {}

void Button::paint(SDL_Surface* surface, int x, int y) {
    const char* text = _text;
    WIN_ASSERT(text != NULL);
    WIN_ASSERT(surface != NULL);
    if (!surface) return;
    SDL_Rect rect = absoluteBounds(x, y);
    // Painting stays inside the button, and the old clip comes back when paint returns, including
    // on the early return for null text.
    ClipFrame frame(surface, &rect);
    Look* look = getLook();
    look->paintButton(surface, &rect, _pressed);
    look->paintFrame(surface, &rect);
    if (!text) return;
    GlyphSet* font = getFont();
    // Half widths are whole pixels: a 100-wide button at x 10 with 40-wide text starts the text at
    // 10 + 50 - 20 = 40.
    drawText(font, text, static_cast<unsigned>(strlen(text)), surface,
             rect.x + rect.w / 2 - textWidth(font, text) / 2, centredTextTop(&rect, font));
}

SDL_Rect* Button::getPreferredSize(SDL_Rect* out) {
    return textPreferredSize(out, _text);
}

bool Button::handleEvent(SDL_Event* event, int x, int y) {
    SDL_Rect rect = absoluteBounds(x, y);
    int px, py;
    SDL_GetMouseState(&px, &py);
    if (isLeftButton(event, SDL_MOUSEBUTTONDOWN) && contains(&rect, px, py)) {
        // The listener hears PRESSED on every press inside, even while already pressed; only the
        // first such press answers true.
        if (_listener) _listener->action(ButtonListener::PRESSED);
        if (_pressed) return false;
        _pressed = true;
        return true;
    }
    // A release anywhere ends the press; CLICKED is sent only when the pointer is still inside.
    if (isLeftButton(event, SDL_MOUSEBUTTONUP) && _pressed) {
        if (contains(&rect, px, py) && _listener) _listener->action(ButtonListener::CLICKED);
        _pressed = false;
        return true;
    }
    return false;
}

} // namespace SDLGUI
