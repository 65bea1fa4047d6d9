#include "SDLFont.h"

#include "ConsoleLine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include FT_BITMAP_H
#include FT_OUTLINE_H

namespace {

const int GLYPH_COUNT = 256;
// Glyphs are rendered at 58 dots per inch both ways, so a size of n gives an em of
// n * 58 / 72 pixels.
const FT_UInt FONT_DPI = 58;
// The software surface a glyph is first drawn into: 32 bits, alpha in the low byte.
const Uint32 GLYPH_RED_MASK = 0xFF000000;
const Uint32 GLYPH_GREEN_MASK = 0x00FF0000;
const Uint32 GLYPH_BLUE_MASK = 0x0000FF00;
const Uint32 GLYPH_ALPHA_MASK = 0x000000FF;

FT_Library sharedLibrary = nullptr;
int64_t heldGlyphPixels = 0;
// Glyphs drawn blank for their size since the count was last reset (by SDLFont_load).
int oversizedGlyphs = 0;

void freeGlyph(Glyph* glyph) {
    if (!glyph) return;
    SDL_FreeSurface(glyph->surface);
    free(glyph);
}

void freeGlyphSet(GlyphSet* set) {
    if (!set) return;
    for (Glyph* glyph : set->glyphs)
        freeGlyph(glyph);
    free(set);
}

// What a set holds, in pixels: each glyph's, and GLYPH_RECORD_PIXELS for its surface's
// records (the surface, its pixel format and blit map: some 400 bytes), which outweigh
// the pixels of a small glyph.
int64_t setPixels(const GlyphSet* set) {
    int64_t pixels = 0;
    for (const Glyph* glyph : set->glyphs)
        pixels += int64_t(glyph->surface->w) * glyph->surface->h + GLYPH_RECORD_PIXELS;
    return pixels;
}

// The most pixels a glyph of the face's current size may span on either side.
int glyphBound(FT_Face face) {
    int ppem = face->size->metrics.x_ppem > face->size->metrics.y_ppem ? face->size->metrics.x_ppem
                                                                       : face->size->metrics.y_ppem;
    return MAX_GLYPH_EMS * (ppem > 0 ? ppem : 1) + MAX_GLYPH_EMS;
}

int saturated(int64_t value) {
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int>(value);
}

// A glyph surface of w x h in the display format with alpha, or null. Converting needs
// a video surface: without one SDL_DisplayFormatAlpha would dereference nothing.
SDL_Surface* newGlyphSurface(int w, int h) {
    if (!SDL_GetVideoSurface()) return nullptr;
    SDL_Surface* plain = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, GLYPH_RED_MASK, GLYPH_GREEN_MASK,
                                              GLYPH_BLUE_MASK, GLYPH_ALPHA_MASK);
    if (!plain) return nullptr;
    SDL_Surface* converted = SDL_DisplayFormatAlpha(plain);
    SDL_FreeSurface(plain);
    // The pixel loops below write whole 32-bit pixels.
    if (converted && converted->format->BytesPerPixel != 4) {
        SDL_FreeSurface(converted);
        return nullptr;
    }
    return converted;
}

Uint32* pixelRow(SDL_Surface* surface, int y) {
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch);
}

// Fills a glyph surface from an 8-bit coverage bitmap with `levels` grey levels.
void fillFromCoverage(SDL_Surface* surface, const FT_Bitmap& bitmap, unsigned levels, Uint8 red, Uint8 green,
                      Uint8 blue) {
    if (surface->w == 0 || surface->h == 0 || !bitmap.buffer) return;
    unsigned top = levels > 1 ? levels - 1 : 1;
    SDL_LockSurface(surface);
    for (int y = 0; y < surface->h; y++) {
        Uint32* row = pixelRow(surface, y);
        const unsigned char* source = bitmap.buffer + static_cast<size_t>(y) * bitmap.pitch;
        for (int x = 0; x < surface->w; x++) {
            unsigned coverage = source[x];
            if (coverage > top) coverage = top;
            row[x] = SDL_MapRGBA(surface->format, red, green, blue, static_cast<Uint8>(coverage * 255 / top));
        }
    }
    SDL_UnlockSurface(surface);
}

GlyphSet* newEmptySet(int key, int ascent, int descent) {
    GlyphSet* set = static_cast<GlyphSet*>(calloc(1, sizeof(GlyphSet)));
    if (set) {
        set->key = key;
        set->ascent = ascent;
        set->descent = descent;
    }
    return set;
}

} // namespace

int64_t SDLFont_heldGlyphPixelsLimit = MAX_HELD_GLYPH_PIXELS;

FT_Library SDLFont_freeType(FT_Error* error) {
    if (!sharedLibrary) {
        FT_Error result = FT_Init_FreeType(&sharedLibrary);
        if (result != 0) {
            sharedLibrary = nullptr;
            if (error) *error = result;
            return nullptr;
        }
    }
    if (error) *error = 0;
    return sharedLibrary;
}

SDLFont* SDLFont_load(const char* path, int size) {
    FT_Error error;
    FT_Library library = SDLFont_freeType(&error);
    if (!library) {
        fprintf(stderr, "SDLFont: Unable to initialize freetype library. Error: %i\n", error);
        return nullptr;
    }
    if (!SDL_GetVideoSurface()) {
        consoleLine(stderr, "SDLFont: Unable to load font '%s' before a video mode is set\n", path);
        return nullptr;
    }
    FT_Face face;
    error = FT_New_Face(library, path, 0, &face);
    if (error != 0) {
        consoleLine(stderr, "SDLFont: Unable to load font '%s', check your font paths. Error code: %i\n",
                    path, error);
        return nullptr;
    }
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size) * 64, FONT_DPI, FONT_DPI) != 0) {
        consoleLine(stderr, "SDLFont: Unable to set font '%s' to size: %i\n", path, size);
        FT_Done_Face(face);
        return nullptr;
    }
    oversizedGlyphs = 0;
    SDLFont* font = SDLFont_fromFace(face);
    if (font && oversizedGlyphs > 0)
        consoleLine(stderr, "SDLFont: %i glyphs of font '%s' at size %i span more than %i ems: drawn blank\n",
                    oversizedGlyphs, path, size, MAX_GLYPH_EMS);
    FT_Done_Face(face);
    return font;
}

SDLFont* SDLFont_fromFace(FT_Face face) {
    GlyphSet* white = SDLFont_newGlyphSet(face, 255, 255, 255);
    if (!white) return nullptr;
    SDLFont* font = static_cast<SDLFont*>(malloc(sizeof(SDLFont)));
    Vector* sets = Vector_newWithCapacity(2);
    if (!font || !sets || !Vector_add(sets, white)) {
        free(font);
        Vector_delete(sets);
        freeGlyphSet(white);
        return nullptr;
    }
    font->sets = sets;
    heldGlyphPixels += setPixels(white);
    return font;
}

GlyphSet* SDLFont_newGlyphSet(FT_Face face, unsigned char red, unsigned char green, unsigned char blue) {
    FT_Fixed yScale = face->size->metrics.y_scale;
    int ascent = static_cast<int>(FT_MulFix(face->ascender, yScale) >> 6);
    int descent = -static_cast<int>(FT_MulFix(face->descender, yScale) >> 6);
    GlyphSet* set = newEmptySet(0, ascent, descent);
    if (!set) return nullptr;
    for (int code = 0; code < GLYPH_COUNT; code++) {
        set->glyphs[code] = SDLFont_renderGlyph(face, static_cast<unsigned char>(code), red, green, blue);
        if (!set->glyphs[code]) {
            freeGlyphSet(set);
            return nullptr;
        }
    }
    // Keyed by the pixel value, alpha bits included, so that no 0xRRGGBB colour finds it.
    set->key = static_cast<int>(SDL_MapRGB(set->glyphs[0]->surface->format, red, green, blue));
    return set;
}

Glyph* SDLFont_renderGlyph(FT_Face face, unsigned char code, unsigned char red, unsigned char green,
                           unsigned char blue) {
    Glyph* glyph = static_cast<Glyph*>(calloc(1, sizeof(Glyph)));
    if (!glyph) return nullptr;
    FT_GlyphSlot slot = face->glyph;
    FT_UInt index = FT_Get_Char_Index(face, code);
    bool loaded = FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0;
    // The box is checked before FreeType renders into a bitmap of its size.
    const int bound = glyphBound(face);
    bool fits = true;
    if (loaded && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        const int64_t limit = int64_t(bound - 2) * 64; // rendering rounds the box out to whole pixels
        fits = int64_t(box.xMax) - box.xMin <= limit && int64_t(box.yMax) - box.yMin <= limit;
    }
    bool rendered = loaded && fits && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0;

    // Embedded bitmaps may come 1, 2 or 4 bits deep, or in colour, and any bitmap may
    // run bottom-up: all of them are converted to top-down 8-bit coverage first.
    FT_Bitmap converted;
    FT_Bitmap_Init(&converted);
    const FT_Bitmap* bitmap = nullptr;
    unsigned levels = 256;
    if (rendered && slot->bitmap.width > 0 && slot->bitmap.rows > 0) {
        if (slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && slot->bitmap.pitch >= 0 &&
            static_cast<unsigned>(slot->bitmap.pitch) >= slot->bitmap.width) {
            bitmap = &slot->bitmap;
            levels = slot->bitmap.num_grays;
        } else if (FT_Bitmap_Convert(SDLFont_freeType(nullptr), &slot->bitmap, &converted, 1) == 0 &&
                   converted.pitch >= 0 && static_cast<unsigned>(converted.pitch) >= converted.width) {
            bitmap = &converted;
            levels = converted.num_grays;
        }
    }

    if (bitmap &&
        (bitmap->width > static_cast<unsigned>(bound) || bitmap->rows > static_cast<unsigned>(bound)))
        fits = false;
    if (!fits) {
        bitmap = nullptr;
        oversizedGlyphs++;
    }
    int width = bitmap ? static_cast<int>(bitmap->width) : 0;
    int rows = bitmap ? static_cast<int>(bitmap->rows) : 0;
    glyph->surface = newGlyphSurface(width, rows);
    if (glyph->surface && bitmap) fillFromCoverage(glyph->surface, *bitmap, levels, red, green, blue);
    FT_Bitmap_Done(SDLFont_freeType(nullptr), &converted);
    if (!glyph->surface) {
        free(glyph);
        return nullptr;
    }
    if (loaded) {
        glyph->left = bitmap ? slot->bitmap_left : 0;
        glyph->top = bitmap ? slot->bitmap_top : 0;
        const FT_Pos advance = slot->advance.x >> 6;
        glyph->advance = advance > bound ? bound : static_cast<int>(advance);
    }
    return glyph;
}

Glyph* SDLFont_tintGlyph(Glyph* glyph, int colour) {
    SDL_Surface* source = glyph->surface;
    if (source->format->BytesPerPixel != 4) return nullptr;
    Glyph* tinted = static_cast<Glyph*>(malloc(sizeof(Glyph)));
    if (!tinted) return nullptr;
    *tinted = *glyph;
    tinted->surface = newGlyphSurface(source->w, source->h);
    if (!tinted->surface) {
        free(tinted);
        return nullptr;
    }
    SDL_Surface* target = tinted->surface;
    Uint8 red = static_cast<Uint8>((colour >> 16) & 255);
    Uint8 green = static_cast<Uint8>((colour >> 8) & 255);
    Uint8 blue = static_cast<Uint8>(colour & 255);
    if (source->w > 0 && source->h > 0) {
        SDL_LockSurface(source);
        SDL_LockSurface(target);
        for (int y = 0; y < source->h; y++) {
            const Uint32* from = pixelRow(source, y);
            Uint32* to = pixelRow(target, y);
            for (int x = 0; x < source->w; x++) {
                Uint8 r, g, b, a;
                SDL_GetRGBA(from[x], source->format, &r, &g, &b, &a);
                to[x] = SDL_MapRGBA(target->format, red, green, blue, a);
            }
        }
        SDL_UnlockSurface(target);
        SDL_UnlockSurface(source);
    }
    return tinted;
}

GlyphSet* SDLFont_tintGlyphSet(GlyphSet* set, int colour) {
    GlyphSet* tinted = newEmptySet(colour, set->ascent, set->descent);
    if (!tinted) return nullptr;
    for (int code = 0; code < GLYPH_COUNT; code++) {
        tinted->glyphs[code] = SDLFont_tintGlyph(set->glyphs[code], colour);
        if (!tinted->glyphs[code]) {
            freeGlyphSet(tinted);
            return nullptr;
        }
    }
    return tinted;
}

GlyphSet* SDLFont_getGlyphSet(SDLFont* font, int colour) {
    int count = Vector_size(font->sets);
    for (int i = 0; i < count; i++) {
        GlyphSet* set = static_cast<GlyphSet*>(Vector_get(font->sets, i));
        if (set->key != colour) continue;
        // A swap, not a shift: the usual case, many texts in one colour, then hits at 0.
        if (i > 0) {
            Vector_set(font->sets, i, Vector_get(font->sets, 0));
            Vector_set(font->sets, 0, set);
        }
        return set;
    }
    // Past the total the font's sets found longest ago make way, the last of the list
    // first; a font keeps the set it found last, so a total full of other fonts' sets
    // costs each font at most one more.
    GlyphSet* front = SDLFont_getDefaultGlyphSet(font);
    const int64_t needed = setPixels(front);
    while (Vector_size(font->sets) > 1 && heldGlyphPixels + needed > SDLFont_heldGlyphPixelsLimit) {
        GlyphSet* oldest = static_cast<GlyphSet*>(Vector_removeLast(font->sets));
        heldGlyphPixels -= setPixels(oldest);
        freeGlyphSet(oldest);
    }
    GlyphSet* set = SDLFont_tintGlyphSet(front, colour);
    if (set && !Vector_add(font->sets, set)) {
        freeGlyphSet(set);
        return nullptr;
    }
    if (set) heldGlyphPixels += needed;
    return set;
}

int64_t SDLFont_heldGlyphPixels() {
    return heldGlyphPixels;
}

GlyphSet* SDLFont_getDefaultGlyphSet(SDLFont* font) {
    return static_cast<GlyphSet*>(Vector_get(font->sets, 0));
}

Glyph* SDLFont_getGlyph(GlyphSet* set, unsigned char code) {
    return set->glyphs[code];
}

int SDLFont_textWidth(GlyphSet* set, const char* text) {
    int64_t width = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++)
        width += set->glyphs[*p]->advance;
    return saturated(width);
}

int SDLFont_textWidthRange(GlyphSet* set, const char* text, unsigned from, unsigned to) {
    int64_t width = 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    for (unsigned i = from; i < to; i++)
        width += set->glyphs[bytes[i]]->advance;
    return saturated(width);
}

int SDLFont_drawText(GlyphSet* set, const char* text, unsigned length, SDL_Surface* target, int x, int y) {
    // The pen runs in 64 bits and only glyphs that reach into the clip rectangle are
    // blitted: SDL 1.2 rectangles hold 16-bit coordinates, so a glyph 65,536 pixels on
    // would otherwise wrap round and be drawn again over the start of the line.
    int64_t pen = x;
    const int64_t baseline = static_cast<int64_t>(y) + set->ascent;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    for (unsigned i = 0; i < length; i++) {
        Glyph* glyph = set->glyphs[bytes[i]];
        SDL_Surface* surface = glyph->surface;
        if (target && surface->w > 0 && surface->h > 0) {
            const SDL_Rect& clip = target->clip_rect;
            const int64_t left = pen + glyph->left;
            const int64_t top = baseline - glyph->top;
            if (left < clip.x + clip.w && left + surface->w > clip.x && top < clip.y + clip.h &&
                top + surface->h > clip.y) {
                SDL_Rect source = {0, 0, static_cast<Uint16>(surface->w), static_cast<Uint16>(surface->h)};
                SDL_Rect place = {static_cast<Sint16>(left), static_cast<Sint16>(top), 0, 0};
                SDL_UpperBlit(surface, &source, target, &place);
            }
        }
        pen += glyph->advance;
    }
    return saturated(pen - x);
}
