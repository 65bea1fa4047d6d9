/*
 * Holds a component's bounds and font and supplies the helpers the widgets share: absolute
 * placement, preferred size from text, clip frames and left-button and point tests.
 */
#include "GUI/Component.h"

#include "GUI/GUI.h"
#include "GUI/Look.h"

namespace SDLGUI {

Component::Component() : _font(nullptr), _bounds() {}

void Component::doLayout() {}

void Component::setBounds(int x, int y, int width, int height) {
    _bounds.x = static_cast<Sint16>(x);
    _bounds.y = static_cast<Sint16>(y);
    _bounds.w = static_cast<Uint16>(width);
    _bounds.h = static_cast<Uint16>(height);
    // Laying out after every bounds change lets a container place its children against its new
    // size.
    doLayout();
}

void Component::getBounds(SDL_Rect* out) {
    *out = _bounds;
}

bool Component::handleEvent(SDL_Event*, int, int) {
    return false;
}

GlyphSet* Component::getFont() {
    // Looked up on every call, so a font set later, or the look's default font once loaded, takes
    // effect at once.
    return _font ? _font : getLook()->getDefaultFont();
}

void Component::setFont(GlyphSet* font) {
    _font = font;
}

SDL_Rect Component::absoluteBounds(int x, int y) {
    SDL_Rect bounds;
    getBounds(&bounds);
    SDL_Rect rect = bounds;
    // Only the origin moves and the size stays: bounds at (5, 8) under a parent at (100, 40) give
    // (105, 48).
    rect.x = static_cast<Sint16>(x + bounds.x);
    rect.y = static_cast<Sint16>(y + bounds.y);
    return rect;
}

SDL_Rect* Component::textPreferredSize(SDL_Rect* out, const char* text) {
    GlyphSet* font = getFont();
    out->w = static_cast<Uint16>(textWidth(font, text) + 10);
    out->h = static_cast<Uint16>(lineHeight(font) + 6);
    return out;
}

ClipFrame::ClipFrame(SDL_Surface* surface, SDL_Rect* rect) : _surface(surface), _saved() {
    // The old clip is read before it is replaced, so the destructor can put it back.
    SDL_GetClipRect(surface, &_saved);
    SDL_SetClipRect(surface, rect);
}

ClipFrame::~ClipFrame() {
    SDL_SetClipRect(_surface, &_saved);
}

bool isLeftButton(const SDL_Event* event, Uint8 type) {
    return event->type == type && event->button.button == SDL_BUTTON_LEFT;
}

bool contains(const SDL_Rect* rect, int px, int py) {
    return rect->x <= px && px < rect->x + rect->w && rect->y <= py && py < rect->y + rect->h;
}

} // namespace SDLGUI
