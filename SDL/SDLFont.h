// The glyph renderer: a TrueType font at one size, rendered once through FreeType into
// 256 white glyph surfaces (one per byte value; text is 8-bit) whose alpha holds the
// coverage. Each colour asked for gets a tinted copy of the 256 glyphs, kept with the
// font, so drawing text is one alpha blit per byte and no FreeType call.
// Fonts, glyph sets and glyphs live until exit. Main thread only; every call that
// renders needs SDL's video mode set (glyphs are in the display format).
#pragma once

#include <SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "Vector/Vector.h"

typedef struct Glyph {
    SDL_Surface* surface; // display format with alpha; exactly the bitmap's size (0 x 0 when blank)
    int left;             // pen position to the bitmap's left edge, pixels
    int top;              // bitmap's top edge above the baseline, pixels
    int advance;          // pen advance, whole pixels
} Glyph;

typedef struct GlyphSet {
    int ascent;  // top of the line to the baseline, pixels
    int descent; // baseline down to the bottom of the line, pixels (positive)
    int key;     // the colour 0xRRGGBB this set is found by; for the loaded white set
                 // a pixel value with alpha bits, so no colour value equals it
    Glyph* glyphs[256];
} GlyphSet;

typedef struct SDLFont {
    Vector* sets; // GlyphSet pointers, never empty; index 0 is the front set
} SDLFont;

// The FreeType library handle shared by the renderer and the font scan, started on first
// use and never shut down. Null, with FreeType's error code in *error, when it cannot start.
FT_Library SDLFont_freeType(FT_Error* error);

// Loads face 0 of the file at size points (58 dpi); null with a message on standard
// error when FreeType, the file or the size fails, or when there is no video surface.
SDLFont* SDLFont_load(const char* path, int size);
// The set of colour 0xRRGGBB, tinted on first use and appended; a set found moves to the
// front. Null only when memory runs out.
GlyphSet* SDLFont_getGlyphSet(SDLFont* font, int colour);
// The front set, for ascent, descent and widths.
GlyphSet* SDLFont_getDefaultGlyphSet(SDLFont* font);
// Sum of the advances of the bytes of a NUL-terminated text.
int SDLFont_textWidth(GlyphSet* set, const char* text);
// Sum of the advances of text[from] .. text[to - 1]; 0 when from >= to.
int SDLFont_textWidthRange(GlyphSet* set, const char* text, unsigned from, unsigned to);
// Draws length bytes (NUL included) with the top of the line at y, blended by alpha and
// clipped by target's clip rectangle, however far outside it the text starts or runs;
// answers the total advance.
int SDLFont_drawText(GlyphSet* set, const char* text, unsigned length, SDL_Surface* target, int x, int y);
// One character of the face's current size rendered in one colour; null when memory runs out.
Glyph* SDLFont_renderGlyph(FT_Face face, unsigned char code, unsigned char red, unsigned char green,
                           unsigned char blue);
// A copy of glyph in colour 0xRRGGBB (only the source's alpha survives); null when
// memory runs out.
Glyph* SDLFont_tintGlyph(Glyph* glyph, int colour);
// glyphs[code] of the set.
Glyph* SDLFont_getGlyph(GlyphSet* set, unsigned char code);
// A set rendered straight from a sized face in one colour.
GlyphSet* SDLFont_newGlyphSet(FT_Face face, unsigned char red, unsigned char green, unsigned char blue);
// A font from an opened and sized face, which stays the caller's.
SDLFont* SDLFont_fromFace(FT_Face face);
// A whole set tinted into colour 0xRRGGBB, not added to any font.
GlyphSet* SDLFont_tintGlyphSet(GlyphSet* set, int colour);
