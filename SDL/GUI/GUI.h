// The toolkit's globals: the font map its look loads the default font from, the one
// look that paints every component, and the text helpers every painter measures and
// draws with. A null font (no default font could be had) measures 0 wide and 0 high and
// draws nothing, so the toolkit never hands a null font to the glyph renderer.
#pragma once

#include <SDL.h>

#include "Map/MapArray.h"
#include "SDLFont.h"

namespace SDLGUI {

class Look;

// Stores the map of font keys to TrueType paths (borrowed; it must live until exit).
// Called once, before anything is painted or measured.
void setFontMap(MapArray* fontMap);
// The one look, made on first use with the font map stored then; never released.
Look* getLook();

// Advances of the bytes of text; 0 for a null font or a null text.
int textWidth(GlyphSet* font, const char* text);
// Ascent plus descent, never below 0; 0 for a null font.
int lineHeight(GlyphSet* font);
// The top of a line of font centred vertically in area: halves taken as whole pixels.
int centredTextTop(const SDL_Rect* area, GlyphSet* font);
// Draws length bytes of text with the top of the line at y; nothing for a null font or text.
void drawText(GlyphSet* font, const char* text, unsigned length, SDL_Surface* surface, int x, int y);
// A rectangle whose negative width or height becomes 0 (never a 16-bit wrap to 65535).
SDL_Rect makeRect(int x, int y, int width, int height);

} // namespace SDLGUI
