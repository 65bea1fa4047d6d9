// The glyph renderer: a TrueType font at one size, rendered once through FreeType into
// 256 white glyph surfaces (one per byte value; text is 8-bit) whose alpha holds the
// coverage. Each colour asked for gets a tinted copy of the 256 glyphs, kept with the
// font, so drawing text is one alpha blit per byte and no FreeType call. A glyph larger
// than four ems at its size is drawn blank and advances at most four ems, and the sets
// of all fonts together keep at most 16,777,216 pixels (each glyph counting 128 more for
// its records): past that a font's colours found longest ago make way (each font keeps
// the one it found last).
// Fonts live until exit, and so do their sets but those that make way. Main thread only;
// every call that renders needs SDL's video mode set (glyphs are in the display format).
#pragma once

#include <SDL.h>
#include <ft2build.h>
#include <stdint.h>
#include FT_FREETYPE_H

#include "Vector/Vector.h"

// A real font's glyphs stay within about an em (the largest Latin-1 glyph of the DejaVu
// faces is 1.16 em wide), but a font states its outlines, advances and em as it likes,
// and FreeType renders whatever box an outline spans, up to 32,767 pixels a side: a
// glyph larger than this many ems at its size is drawn blank, and none advances further.
constexpr int MAX_GLYPH_EMS = 4;
// The glyph sets of every font and colour together, in pixels (64 MiB): each colour text
// is drawn in keeps a tinted copy of the font's 256 glyphs, and a magazine may give every
// word a colour of its own. Each glyph counts GLYPH_RECORD_PIXELS more for its records.
constexpr int64_t MAX_HELD_GLYPH_PIXELS = int64_t(1) << 24;
constexpr int64_t GLYPH_RECORD_PIXELS = 128;
// The total the sets keep to: MAX_HELD_GLYPH_PIXELS, settable so that a test fills a
// lowered one with a handful of sets instead of tinting hundreds.
extern int64_t SDLFont_heldGlyphPixelsLimit;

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
// Glyphs drawn blank for their size are told in one line on standard error.
SDLFont* SDLFont_load(const char* path, int size);
// The set of colour 0xRRGGBB, tinted on first use and appended; a set found moves to the
// front. A set answered stays until the font is next asked for a colour it does not
// hold. Null only when memory runs out.
GlyphSet* SDLFont_getGlyphSet(SDLFont* font, int colour);
// The pixels of the glyph sets of every font together.
int64_t SDLFont_heldGlyphPixels();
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
