// SDLSystem, the picture side: the video mode and the back buffer, fonts, pictures, the
// drawing of a display pass, flip with its cross-fade, and the software cursor.
//
// Everything the core draws goes into the back buffer; only flip, clear_display and the
// cursor touch the screen. The cursor is drawn on the screen alone, never into the back
// buffer, so the back buffer always holds the clean page to erase it with.
//
// Coordinates from the core are ints, SDL 1.2 keeps rectangles in 16 bits: every rectangle
// is cut to the surface in int before it becomes an SDL_Rect, so a far-off coordinate
// never wraps round onto the screen.
#include "SDL_System.h"

#include "Config.h"
#include "ConsoleLine.h"
#include "FontMapping.h"
#include "Map/MapArray.h"
#include "Platform.h"
#include "SDLFont.h"
#include "SDL_Draw.h"
#include "SearchPanel.h"
#include "Vector/Vector.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

const char* const DEFAULT_FONT_KEY = "default:0";
const int TEMP_FOLDER_SIZE = 2048;

// SDL 1.2 keeps a surface's pitch in 16 bits: 16383 pixels of 4 bytes is the widest row a
// picture can have, and no screen is taller, so neither side of a picture may pass it.
const int MAX_IMAGE_SIDE = 16383;
const Uint32 OPAQUE = 0xFF000000;
const int PICTURE_BYTES_PER_PIXEL = 4;

// Traces print texts the core may leave null.
const char* shown(const char* text) {
    return text ? text : "";
}

Uint32 mapColour(SDL_Surface* surface, uint32_t colour) {
    return SDL_MapRGB(surface->format, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
}

// The part of (x, y, width, height) that lies on the surface, as an SDL rectangle; false
// when none does.
bool onSurface(const SDL_Surface* surface, int64_t x, int64_t y, int64_t width, int64_t height,
               SDL_Rect* out) {
    const int64_t x0 = std::max<int64_t>(x, 0);
    const int64_t y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(x + width, surface->w);
    const int64_t y1 = std::min<int64_t>(y + height, surface->h);
    if (x0 >= x1 || y0 >= y1) return false;
    out->x = static_cast<Sint16>(x0);
    out->y = static_cast<Sint16>(y0);
    out->w = static_cast<Uint16>(x1 - x0);
    out->h = static_cast<Uint16>(y1 - y0);
    return true;
}

// Writes count pixels from (x, y) in steps of step bytes: along a row or down a column.
void writeRun(SDL_Surface* surface, int x, int y, int64_t count, size_t step, Uint32 pixel) {
    if (surface->format->BytesPerPixel != 4) {
        SDL_Rect rect = {static_cast<Sint16>(x), static_cast<Sint16>(y), 1, 1};
        if (step == 4)
            rect.w = static_cast<Uint16>(count);
        else
            rect.h = static_cast<Uint16>(count);
        SDL_FillRect(surface, &rect, pixel);
        return;
    }
    Uint8* at = static_cast<Uint8*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch +
                static_cast<size_t>(x) * 4;
    for (int64_t i = 0; i < count; i++, at += step)
        memcpy(at, &pixel, sizeof pixel);
}

// The part of a line of length pixels from (x, y), downwards when vertical, else to the
// right, that lies in the clip rectangle: its first pixel along the line and its count;
// false when none does. Clipped as on unsigned values, as the core's lines always were: a
// start left of or above the buffer lies beyond every clip rectangle and draws nothing.
bool clipLine(const SDL_Rect& clip, int x, int y, int length, bool vertical, int64_t* first, int64_t* count) {
    if (x < 0 || y < 0 || length <= 0) return false;
    const int64_t along = vertical ? y : x;
    const int64_t across = vertical ? x : y;
    const int64_t start = vertical ? clip.y : clip.x;
    const int64_t size = vertical ? clip.h : clip.w;
    const int64_t crossStart = vertical ? clip.x : clip.y;
    const int64_t crossSize = vertical ? clip.w : clip.h;
    if (size == 0 || crossSize == 0 || across < crossStart || across > crossStart + crossSize - 1)
        return false;
    const int64_t last = along + length - 1;
    if (last < start || start + size - 1 < along) return false;
    *first = std::max(along, start);
    *count = std::min(last, start + size - 1) - *first + 1;
    return true;
}

char* formatKey(const char* text, int number) {
    const size_t size = strlen(text) + 16;
    char* key = new (std::nothrow) char[size];
    if (key) snprintf(key, size, "%s:%i", text, number);
    return key;
}

// Half of value, rounded down also when it is negative (a display smaller than the
// search panel puts it partly off the left or top).
int floorHalf(int value) {
    return value >= 0 ? value / 2 : -((1 - value) / 2);
}

} // namespace

bool SDLSystem::init_display(int width, int height) {
    if (verbose()) printf("init_display, width: %i height: %i\n", width, height);
    // A back buffer of an earlier mode would not match the new screen.
    if (_backBuffer) {
        SDL_FreeSurface(_backBuffer);
        _backBuffer = nullptr;
    }
    const bool fullscreen = _config && _config->getFullscreen();
    _screen = SDL_SetVideoMode(width, height, 32, fullscreen ? SDL_FULLSCREEN : 0);
    if (!_screen) {
        fprintf(stderr, "Unable to set %ix%i video: %s\n", width, height, SDL_GetError());
        return false;
    }
    // Black until the first flip, which may fade from it: SDL 1.2 clears a new video
    // surface, SDL 1.2 over SDL 2 (sdl12-compat) hands it over as it found the memory.
    SDL_FillRect(_screen, nullptr, 0);
    set_window_title(WINDOW_TITLE);
    _backBuffer = SDL_DisplayFormat(_screen);
    if (!_backBuffer) {
        fprintf(stderr, "Unable to set %ix%i video: %s\n", width, height, SDL_GetError());
        return false;
    }
    // The search dialog's panel, centred; its text field turns key repeat and Unicode
    // translation on for the rest of the run.
    const int panelX = floorHalf(width - SDLGUI::SearchPanel::WIDTH);
    const int panelY = floorHalf(height - SDLGUI::SearchPanel::HEIGHT);
    if (_searchPanel)
        _searchPanel->setBounds(panelX, panelY, SDLGUI::SearchPanel::WIDTH, SDLGUI::SearchPanel::HEIGHT);
    else
        _searchPanel = new (std::nothrow) SDLGUI::SearchPanel(
            _wordList, _articleList, panelX, panelY, SDLGUI::SearchPanel::WIDTH, SDLGUI::SearchPanel::HEIGHT);
    // The program draws its own cursor.
    SDL_ShowCursor(SDL_DISABLE);
    return true;
}

void SDLSystem::set_window_title(const char* title) {
    if (verbose()) printf("set_window_title, %s\n", shown(title));
    SDL_WM_SetCaption(shown(title), shown(title));
}

void SDLSystem::install_font(const char* pattern, int location) {
    if (verbose()) printf("install_font, '%s', from: %i\n", shown(pattern), location);
    if (!pattern || !_fontMap || !_fontMapping) return;
    char folder[TEMP_FOLDER_SIZE];
    snprintf(folder, sizeof folder, "%s%s%s", _platform->currentDirPrefix(), "temp",
             _platform->pathSeparator());
    // The folder is listed once: between two calls only the file the core has just written,
    // named by the pattern, joins it. Listing it for every font made a magazine of many
    // fonts take time growing with the square of their number to open.
    if (!_tempListing) {
        _tempListing = Vector_new();
        if (!_tempListing) return;
        _platform->listDirectory(folder, _tempListing);
    } else {
        addWrittenFile(folder, pattern);
    }
    Vector* matching = Vector_new();
    if (!matching) return;
    for (int i = 0; i < Vector_size(_tempListing); i++) {
        const char* path = static_cast<const char*>(Vector_get(_tempListing, i));
        if (!strstr(path, pattern)) continue;
        // The font map takes over the paths it maps; the listing keeps its own.
        char* copy = new (std::nothrow) char[strlen(path) + 1];
        if (!copy) continue;
        strcpy(copy, path);
        if (!Vector_add(matching, copy)) delete[] copy;
    }
    _fontMapping->scanFonts(matching, _fontMap);
    FontMapping::releaseUnmapped(matching, _fontMap);
    Vector_delete(matching);
}

void SDLSystem::addWrittenFile(const char* folder, const char* name) {
    size_t size = strlen(folder) + strlen(name) + 1;
    char* path = new (std::nothrow) char[size];
    if (!path) return;
    snprintf(path, size, "%s%s", folder, name);
    bool listed = false;
    for (int i = 0; i < Vector_size(_tempListing) && !listed; i++)
        listed = strcmp(static_cast<const char*>(Vector_get(_tempListing, i)), path) == 0;
    FILE* file = listed ? nullptr : fopen(path, "rb");
    if (file) {
        fclose(file);
        if (Vector_add(_tempListing, path)) return;
    }
    delete[] path;
}

FontHandle SDLSystem::create_font(const char* face, int height, int style, int charset, int* ascent,
                                  int* descent) {
    if (verbose())
        printf("create_font, '%s', height: %i, flags: %x, charset: %i\n", shown(face), height,
               static_cast<unsigned>(style), charset);
    char* key = formatKey(shown(face), style);
    const char* file = key && _fontMap ? static_cast<const char*>(MapArray_get(_fontMap, key)) : nullptr;
    if (!file) {
        if (verbose() && key)
            consoleLine(stderr, "Loading of unmapped font, '%s' requested. Falling back to default.\n", key);
        delete[] key;
        key = formatKey("default", 0);
        file = _fontMap ? static_cast<const char*>(MapArray_get(_fontMap, DEFAULT_FONT_KEY)) : nullptr;
    }
    char* cacheKey = key ? formatKey(key, height) : nullptr;
    SDLFont* font = cacheKey ? static_cast<SDLFont*>(MapArray_get(_fontCache, cacheKey)) : nullptr;
    if (font) {
        delete[] cacheKey;
    } else {
        font = file ? SDLFont_load(file, height) : nullptr;
        if (!font && key && strcmp(key, DEFAULT_FONT_KEY) != 0 && _fontMap) {
            const char* fallback = static_cast<const char*>(MapArray_get(_fontMap, DEFAULT_FONT_KEY));
            if (fallback) font = SDLFont_load(fallback, height);
        }
        if (!font || !MapArray_put(_fontCache, cacheKey, font)) delete[] cacheKey;
    }
    delete[] key;

    if (font) {
        GlyphSet* set = SDLFont_getDefaultGlyphSet(font);
        if (ascent) *ascent = set->ascent;
        if (descent) *descent = set->descent;
    } else {
        // Not even the fallback font loads (temp/default.ttf could not be written). The core
        // does not test the handle: a null font measures and draws nothing, and the line
        // keeps the height asked for, so layouts still advance.
        if (ascent) *ascent = std::max(height, 0);
        if (descent) *descent = 0;
    }
    return font;
}

namespace {

// A picture's surface over pixels of the front end's own (rows without gaps, B, G, R and
// alpha, opaque but where a mask made them transparent); null when SDL makes none.
SDL_Surface* pictureSurface(Uint8* memory, int width, int height) {
    return SDL_CreateRGBSurfaceFrom(memory, width, height, 32, width * PICTURE_BYTES_PER_PIXEL, 0x00FF0000,
                                    0x0000FF00, 0x000000FF, OPAQUE);
}

} // namespace

ImageHandle SDLSystem::create_image(int width, int height, const void* pixels, const void* mask) {
    if (verbose()) printf("create_image, width: %i, height: %i\n", width, height);
    if (!pixels || width < 1 || height < 1 || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE)
        return nullptr;
    // The surface's pixels are the front end's own (unload_image frees them): SDL would
    // clear memory of its own first, a pass over a photograph's 59 MB that every pixel
    // written below makes useless. They are bytes, as the core's pixels that adopt_image
    // takes over are, so that one delete[] frees either.
    const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
    Uint8* memory = new (std::nothrow) Uint8[pixelCount * PICTURE_BYTES_PER_PIXEL];
    if (!memory) return nullptr;
    SDL_Surface* picture = pictureSurface(memory, width, height);
    if (!picture) {
        delete[] memory;
        return nullptr;
    }
    // Pixels as the user flags announce them: rows without gaps, 4 bytes each, B, G, R and
    // a fourth byte that carries nothing. Mask rows are padded to 4 bytes.
    const size_t rowBytes = static_cast<size_t>(width) * PICTURE_BYTES_PER_PIXEL;
    const size_t maskRowBytes = (static_cast<size_t>(width) + 31) / 32 * 4;
    const Uint8* source = static_cast<const Uint8*>(pixels);
    const Uint8* maskBytes = static_cast<const Uint8*>(mask);
    // Without a mask, on a little-endian machine each pixel read as one word is the
    // surface's pixel but for its alpha: a copy at the speed of memory, where byte by byte
    // took twice as long for a photograph's 59 MB.
    const bool wordCopy = !maskBytes && SDL_BYTEORDER == SDL_LIL_ENDIAN;
    for (size_t r = 0; r < static_cast<size_t>(height); r++) {
        const Uint8* in = source + r * rowBytes;
        Uint32* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(picture->pixels) + r * picture->pitch);
        if (wordCopy) {
            for (size_t c = 0; c < static_cast<size_t>(width); c++, in += PICTURE_BYTES_PER_PIXEL) {
                Uint32 word;
                std::memcpy(&word, in, sizeof word);
                out[c] = word | OPAQUE;
            }
            continue;
        }
        for (size_t c = 0; c < static_cast<size_t>(width); c++, in += PICTURE_BYTES_PER_PIXEL) {
            if (maskBytes && (maskBytes[r * maskRowBytes + c / 8] & (0x80 >> (c % 8)))) {
                out[c] = 0;
                continue;
            }
            out[c] = OPAQUE | (Uint32(in[2]) << 16) | (Uint32(in[1]) << 8) | in[0];
        }
    }
    return picture;
}

ImageHandle SDLSystem::adopt_image(int width, int height, uint8_t* pixels) {
    if (verbose()) printf("adopt_image, width: %i, height: %i\n", width, height);
    // Only where a pixel read as one word is the surface's (see create_image) are the
    // core's pixels the surface's own but for their fourth byte.
    if (SDL_BYTEORDER != SDL_LIL_ENDIAN) return System::adopt_image(width, height, pixels);
    if (!pixels || width < 1 || height < 1 || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE) {
        delete[] pixels;
        return nullptr;
    }
    SDL_Surface* picture = pictureSurface(pixels, width, height);
    if (!picture) {
        delete[] pixels;
        return nullptr;
    }
    // The fourth byte carries nothing in the core's pixels: it becomes the surface's alpha,
    // in place, in memory the decoder has just written (a few ms for 64 MiB, where a copy
    // into fresh pages took the better part of a second on a loaded machine).
    const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
    Uint32* words = static_cast<Uint32*>(picture->pixels);
    for (size_t i = 0; i < pixelCount; i++) {
        Uint32 word;
        std::memcpy(&word, words + i, sizeof word);
        word |= OPAQUE;
        std::memcpy(words + i, &word, sizeof word);
    }
    return picture;
}

void SDLSystem::unload_image(ImageHandle image) {
    if (verbose()) printf("unload_image\n");
    if (!image) return;
    // The cursor borrows the core's picture: once it is gone the cursor has none (its save
    // rectangle stays, so the next move still erases what was drawn).
    if (image == _cursorImage) _cursorImage = nullptr;
    SDL_Surface* picture = static_cast<SDL_Surface*>(image);
    _scaledPictures.forget(picture);
    // create_image made the pixels, or adopt_image took them; SDL frees only the surface
    // around them.
    Uint8* memory = static_cast<Uint8*>(picture->pixels);
    SDL_FreeSurface(picture);
    delete[] memory;
}

int32_t SDLSystem::get_text_width(const char* text, FontHandle font) {
    if (verbose()) printf("get_text_width: %s\n", shown(text));
    if (!text || !font) return 0;
    return SDLFont_textWidth(SDLFont_getDefaultGlyphSet(static_cast<SDLFont*>(font)), text);
}

bool SDLSystem::begin_display() {
    const bool mustLock = _backBuffer && SDL_MUSTLOCK(_backBuffer);
    if (verbose()) printf("begin_display - must lock: %i\n", mustLock ? 1 : 0);
    if (!_backBuffer) return false;
    set_region(0, 0, 0, 0);
    if (mustLock) SDL_LockSurface(_backBuffer);
    return true;
}

void SDLSystem::end_display() {
    if (verbose()) printf("end_display\n");
    if (_backBuffer && SDL_MUSTLOCK(_backBuffer)) SDL_UnlockSurface(_backBuffer);
}

void SDLSystem::flip(int effect, int clear, int duration) {
    if (verbose()) printf("flip, effect: %i, clear_flags: %i, duration: %i\n", effect, clear, duration);
    if (!_screen || !_backBuffer) return;
    if (clear & FLIP_CLEAR_SCREEN) SDL_FillRect(_screen, nullptr, 0);
    if (clear & FLIP_CLEAR_BUFFER) SDL_FillRect(_backBuffer, nullptr, 0);
    if (effect == FLIP_COPY) {
        SDL_BlitSurface(_backBuffer, nullptr, _screen, nullptr);
        if (_cursorShown)
            move_cursor(_cursorSave.x + _hotX, _cursorSave.y + _hotY);
        else
            SDL_Flip(_screen);
    } else if (effect == FLIP_FADE) {
        fade(_backBuffer, _screen, static_cast<Uint32>(std::max(duration, 0)));
        if (_cursorShown) move_cursor(_cursorSave.x + _hotX, _cursorSave.y + _hotY);
    }
}

void SDLSystem::clear_display() {
    if (verbose()) printf("clear_display\n");
    if (!_screen) return;
    SDL_FillRect(_screen, nullptr, 0);
    SDL_Flip(_screen);
}

void SDLSystem::set_region(int x, int y, int width, int height) {
    if (verbose()) printf("set_region, x: %i, y:%i, width: %i, height:%i\n", x, y, width, height);
    if (!_backBuffer) return;
    if (x == 0 && y == 0 && width == 0 && height == 0) {
        SDL_SetClipRect(_backBuffer, nullptr);
        return;
    }
    SDL_Rect region = {0, 0, 0, 0};
    onSurface(_backBuffer, x, y, width, height, &region);
    // An empty region clips everything away.
    SDL_SetClipRect(_backBuffer, &region);
}

int SDLSystem::blt(ImageHandle image, int x, int y, int src_x, int src_y, int src_width, int src_height) {
    if (verbose())
        printf("blt, x: %i, y: %i, i_x:%i, i_y:%i, i_width: %i, i_height: %i\n", x, y, src_x, src_y,
               src_width, src_height);
    SDL_Surface* picture = static_cast<SDL_Surface*>(image);
    if (!picture || !_backBuffer) return 0;
    // The source part that the picture has, moving the target with its corner...
    SDL_Rect source;
    if (!onSurface(picture, src_x, src_y, src_width, src_height, &source)) return 0;
    const int64_t targetX = static_cast<int64_t>(x) + (source.x - static_cast<int64_t>(src_x));
    const int64_t targetY = static_cast<int64_t>(y) + (source.y - static_cast<int64_t>(src_y));
    // ...and of that, the part that lands on the back buffer.
    SDL_Rect target;
    if (!onSurface(_backBuffer, targetX, targetY, source.w, source.h, &target)) return 0;
    source.x = static_cast<Sint16>(source.x + (target.x - targetX));
    source.y = static_cast<Sint16>(source.y + (target.y - targetY));
    source.w = target.w;
    source.h = target.h;
    SDL_BlitSurface(picture, &source, _backBuffer, &target);
    return 0;
}

int SDLSystem::strech(ImageHandle image, int x, int y, int width, int height) {
    if (verbose()) printf("strech - x:%i, y:%i, width: %i, height: %i\n", x, y, width, height);
    if (image && _backBuffer)
        _scaledPictures.draw(static_cast<SDL_Surface*>(image), _backBuffer, x, y, width, height);
    return 0;
}

int SDLSystem::v_line(int x, int y, int length, uint32_t colour) {
    int64_t first = 0;
    int64_t count = 0;
    if (!_backBuffer || !clipLine(_backBuffer->clip_rect, x, y, length, true, &first, &count)) return 0;
    if (verbose())
        printf("v_line, x: %i y: %i, length: %i\n", x, static_cast<int>(first), static_cast<int>(count));
    writeRun(_backBuffer, x, static_cast<int>(first), count, _backBuffer->pitch,
             mapColour(_backBuffer, colour));
    return 0;
}

int SDLSystem::h_line(int x, int y, int length, uint32_t colour) {
    if (verbose()) printf("h_line, x: %i y: %i, length: %i\n", x, y, length);
    int64_t first = 0;
    int64_t count = 0;
    if (!_backBuffer || !clipLine(_backBuffer->clip_rect, x, y, length, false, &first, &count)) return 0;
    writeRun(_backBuffer, static_cast<int>(first), y, count, 4, mapColour(_backBuffer, colour));
    return 0;
}

int32_t SDLSystem::out_text(const char* text, int length, int x, int y, uint32_t colour, FontHandle font) {
    if (verbose())
        printf("out_text, '%s', length: %i, x: %i, y: %i, color:%i\n", shown(text), length, x, y,
               static_cast<int>(colour));
    if (!text || !font || length <= 0) return 0;
    GlyphSet* set = SDLFont_getGlyphSet(static_cast<SDLFont*>(font), static_cast<int>(colour));
    if (!set) return 0;
    const unsigned count = static_cast<unsigned>(length);
    // The renderer draws only the glyphs that reach into the region, however far off the
    // text starts or however wide it runs.
    if (_backBuffer) SDLFont_drawText(set, text, count, _backBuffer, x, y);
    return SDLFont_textWidthRange(set, text, 0, count);
}

void SDLSystem::fill_rect(int x, int y, int width, int height, uint32_t colour) {
    if (verbose())
        printf("fill_rect - x: %i, y: %i, width: %i, height: %i, colour: %x\n", x, y, width, height, colour);
    SDL_Rect rect;
    if (_backBuffer && onSurface(_backBuffer, x, y, width, height, &rect))
        SDL_FillRect(_backBuffer, &rect, mapColour(_backBuffer, colour));
}

// No printing: the reader is told so.
bool SDLSystem::print(const char*) {
    return false;
}

void SDLSystem::show_cursor(bool on) {
    if (verbose()) printf("show_cursor\n");
    _cursorShown = on;
}

void SDLSystem::move_cursor(int x, int y) {
    if (!_cursorShown || !_screen || !_backBuffer) return;
    if (_cursorSave.w > 0 && _cursorSave.h > 0) {
        SDL_Rect source = _cursorSave;
        SDL_Rect target = _cursorSave;
        SDL_BlitSurface(_backBuffer, &source, _screen, &target);
    }
    const Sint16 left = static_cast<Sint16>(x - _hotX);
    const Sint16 top = static_cast<Sint16>(y - _hotY);
    if (_cursorImage) {
        SDL_Rect target = {left, top, 0, 0};
        SDL_BlitSurface(_cursorImage, nullptr, _screen, &target);
    }
    SDL_Flip(_screen);
    _cursorSave.x = left;
    _cursorSave.y = top;
    _cursorSave.w = _cursorImage ? static_cast<Uint16>(_cursorImage->w) : 0;
    _cursorSave.h = _cursorImage ? static_cast<Uint16>(_cursorImage->h) : 0;
}

void SDLSystem::set_cursor(ImageHandle image, int hot_x, int hot_y) {
    // The pointer is where the old hot spot was.
    const int x = _cursorSave.x + _hotX;
    const int y = _cursorSave.y + _hotY;
    _cursorImage = static_cast<SDL_Surface*>(image);
    _hotX = hot_x;
    _hotY = hot_y;
    move_cursor(x, y);
}
