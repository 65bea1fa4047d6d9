/*
 * Keeps the font map and the one BasicLook made lazily from it, and wraps the font calls so that a
 * null font or null text is caught before it reaches them.
 */
#include "GUI/GUI.h"

#include "GUI/BasicLook.h"

#include "WinAssert.h"

#include <cstring>

namespace SDLGUI {

namespace {
MapArray* toolkitFontMap = nullptr;
BasicLook* look = nullptr;
} // namespace

void setFontMap(MapArray* fontMap) {
    toolkitFontMap = fontMap;
}

Look* getLook() {
    MapArray* fontMap = toolkitFontMap;
    // The SDL system hands the font map over before anything is painted or measured.
    WIN_ASSERT(fontMap);
    // Made on the first call only; a later setFontMap does not change the look already made.
    if (!look) look = new BasicLook(fontMap);
    return look;
}

int textWidth(GlyphSet* font, const char* text) {
    if (!font || !text) return 0;
    return SDLFont_textWidth(font, text);
}

int lineHeight(GlyphSet* font) {
    if (!font) return 0;
    int height = font->ascent + font->descent;
    // A font whose ascent and descent sum below 0 counts as 0 high.
    return height > 0 ? height : 0;
}

int centredTextTop(const SDL_Rect* area, GlyphSet* font) {
    // A 30-high area at y 10 with a 16-high line gives 10 + 15 - 8 = 17.
    return area->y + area->h / 2 - lineHeight(font) / 2;
}

void drawText(GlyphSet* font, const char* text, unsigned length, SDL_Surface* surface, int x, int y) {
    if (!font || !text || !surface) return;
    SDLFont_drawText(font, text, length, surface, x, y);
}

SDL_Rect makeRect(int x, int y, int width, int height) {
    SDL_Rect rect;
    rect.x = static_cast<Sint16>(x);
    rect.y = static_cast<Sint16>(y);
    rect.w = static_cast<Uint16>(width > 0 ? width : 0);
    rect.h = static_cast<Uint16>(height > 0 ? height : 0);
    return rect;
}

} // namespace SDLGUI
