/*
 * Draws the toolkit's widgets (frames, buttons, labels, check boxes, text fields, option boxes,
 * lists with scroll bars) onto SDL surfaces as flat fills in a fixed palette, and answers the
 * geometry the widgets ask for: the check-box square, visible rows, the row under a point, and the
 * scroll bar and thumb rectangles. The palette is mapped to a pixel format once, on the first
 * paint, and reused afterwards. The default font is loaded lazily from the font map once a video
 * surface exists. Text fields, option boxes and lists clip their drawing to their interior by
 * setting the surface's clip rectangle, which stays set when they return.
 */
#include "GUI/BasicLook.h"

#include "WinAssert.h"

#include "GUI/Checkbox.h"
#include "GUI/GUI.h"
#include "GUI/Label.h"
#include "GUI/List.h"
#include "GUI/OptionBox.h"
#include "GUI/Textfield.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace SDLGUI {

namespace {

// Indexes both RGB and _colours; COLOURS is their count.
enum Colour { BACKGROUND, TEXT, MARK, LIGHT, FACE, COLOURS };

// The palette in 8-bit components; mapColours turns each into a pixel value for the surface's
// format.
const struct {
    Uint8 red, green, blue;
} RGB[COLOURS] = {
    {180, 180, 180}, // BACKGROUND: panels, behind labels and check boxes
    {0, 0, 0},       // TEXT: the default font
    {0, 0, 0},       // MARK: borders, the check-box square and its check
    {255, 255, 255}, // LIGHT: pressed buttons, inside text fields, lists and scroll bars
    {210, 210, 210}, // FACE: buttons, option boxes, inside the check-box square
};

// The key createFallbackFont maps to the built-in font file.
const char* const DEFAULT_FONT_KEY = "default:0";
const int TEXT_COLOUR = 0x000000;
// Drawn behind the selected list row and as the scroll thumb.
const Uint8 SELECTION_RED = 150, SELECTION_GREEN = 150, SELECTION_BLUE = 255;

// A rectangle shrunk by `by` pixels on every side, never to a negative size.
SDL_Rect inset(const SDL_Rect* rect, int by) {
    // For example, {10, 10, 20, 8} inset by 1 gives {11, 11, 18, 6}.
    return makeRect(rect->x + by, rect->y + by, rect->w - 2 * by, rect->h - 2 * by);
}

// Writes the pixel value into columns from .. to - 1 of row y (or the rows of column x),
// all inside the clip rectangle.
void writeSpan(SDL_Surface* surface, bool horizontal, int fixed, int from, int to, Uint32 pixel) {
    // Only 4-byte pixels are written directly; any other depth fills a one-pixel-wide rectangle
    // instead.
    if (surface->format->BytesPerPixel != 4) {
        SDL_Rect span =
            horizontal ? makeRect(from, fixed, to - from, 1) : makeRect(fixed, from, 1, to - from);
        SDL_FillRect(surface, &span, pixel);
        return;
    }
    // The surface is locked only when SDL requires it; if locking fails, nothing is drawn.
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) < 0) return;
    Uint8* pixels = static_cast<Uint8*>(surface->pixels);
    for (int i = from; i < to; i++) {
        const int x = horizontal ? i : fixed;
        const int y = horizontal ? fixed : i;
        // The row starts pitch bytes per row into the pixels, and x then indexes 32-bit pixels
        // within it.
        reinterpret_cast<Uint32*>(pixels + static_cast<size_t>(y) * surface->pitch)[x] = pixel;
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

// A line along one axis from `start` for `length` pixels at `across` on the other axis,
// clipped to [low, high) along and [acrossLow, acrossHigh) across. Coordinates compare
// as unsigned numbers, so a negative start lies outside.
void drawLine(SDL_Surface* surface, bool horizontal, int start, int across, int length, Uint32 pixel) {
    if (!surface || length <= 0) return;
    const SDL_Rect& clip = surface->clip_rect;
    // The bounds are held in 64 bits so that adding the clip's width or height cannot wrap.
    const uint64_t low = horizontal ? clip.x : clip.y;
    const uint64_t high = low + (horizontal ? clip.w : clip.h);
    const uint64_t acrossLow = horizontal ? clip.y : clip.x;
    const uint64_t acrossHigh = acrossLow + (horizontal ? clip.h : clip.w);
    // Through uint32_t, -1 becomes 4294967295, which lies past any clip rectangle.
    const uint64_t at = static_cast<uint32_t>(across);
    if (at < acrossLow || at >= acrossHigh) return;
    const uint64_t first = static_cast<uint32_t>(start);
    const uint64_t end = first + static_cast<uint64_t>(length);
    // For example, with a clip at x 0 and width 100, a start of 90 and a length of 20 write
    // columns 90 to 99.
    if (first >= high || end <= low) return;
    writeSpan(surface, horizontal, static_cast<int>(at), static_cast<int>(first > low ? first : low),
              static_cast<int>(end < high ? end : high), pixel);
}

} // namespace

// The font map is borrowed. Colours stay unmapped until the first paint, and the font stays
// unloaded until the first getDefaultFont.
BasicLook::BasicLook(MapArray* fontMap)
    : _defaultFont(nullptr), _fontMap(fontMap), _colours(), _coloursMapped(false),
      _defaultFontMissing(false) {}

// Colours are mapped in the format of the first surface painted, and every later surface gets
// those same values.
void BasicLook::mapColours(SDL_Surface* surface) {
    if (_coloursMapped) return;
    for (int i = 0; i < COLOURS; i++)
        _colours[i] = SDL_MapRGB(surface->format, RGB[i].red, RGB[i].green, RGB[i].blue);
    _coloursMapped = true;
}

void BasicLook::fill(SDL_Surface* surface, SDL_Rect rect, Uint32 colour) {
    SDL_FillRect(surface, &rect, colour);
}

// Unlike the palette, the colour is mapped again on each call.
void BasicLook::drawHorizontalLine(SDL_Surface* surface, int x, int y, int length, Uint8 red, Uint8 green,
                                   Uint8 blue) {
    if (!surface) return;
    drawLine(surface, true, x, y, length, SDL_MapRGB(surface->format, red, green, blue));
}

void BasicLook::drawVerticalLine(SDL_Surface* surface, int x, int y, int length, Uint8 red, Uint8 green,
                                 Uint8 blue) {
    if (!surface) return;
    // For a vertical line, y is the start along the line and x is the position across it.
    drawLine(surface, false, y, x, length, SDL_MapRGB(surface->format, red, green, blue));
}

void BasicLook::paintFrame(SDL_Surface* surface, SDL_Rect* rect) {
    if (!surface) return;
    mapColours(surface);
    drawHorizontalLine(surface, rect->x, rect->y, rect->w, 0, 0, 0);
    drawHorizontalLine(surface, rect->x, rect->y + rect->h - 1, rect->w, 0, 0, 0);
    drawVerticalLine(surface, rect->x, rect->y, rect->h, 0, 0, 0);
    drawVerticalLine(surface, rect->x + rect->w - 1, rect->y, rect->h, 0, 0, 0);
}

// A pressed button is LIGHT and a released one is FACE.
void BasicLook::paintButton(SDL_Surface* surface, SDL_Rect* rect, bool pressed) {
    if (!surface) return;
    mapColours(surface);
    fill(surface, *rect, _colours[pressed ? LIGHT : FACE]);
}

void BasicLook::paintBackground(SDL_Surface* surface, SDL_Rect* rect) {
    if (!surface) return;
    mapColours(surface);
    fill(surface, *rect, _colours[BACKGROUND]);
}

void BasicLook::paintLabel(SDL_Surface* surface, SDL_Rect* rect, Label* label) {
    if (!surface) return;
    mapColours(surface);
    fill(surface, *rect, _colours[BACKGROUND]);
    GlyphSet* font = label->getFont();
    const char* text = label->getText();
    const int width = textWidth(font, text);
    int x;
    switch (label->getAlignment()) {
    case Label::RIGHT:
        x = rect->x + rect->w - width;
        break;
    case Label::CENTRE:
        // For example, with x 10, width 100 and text 40 wide, the text starts at 40; aligned
        // right, it would start at 70.
        x = rect->x + rect->w / 2 - width / 2;
        break;
    case Label::LEFT:
        x = rect->x;
        break;
    default:
        // The system's labels are aligned left or right only.
        WIN_ASSERT(0);
        x = rect->x;
        break;
    }
    if (text)
        drawText(font, text, static_cast<unsigned>(strlen(text)), surface, x, centredTextTop(rect, font));
}

void BasicLook::getCheckboxRect(SDL_Rect* out, SDL_Rect* rect, Checkbox* box) {
    // The square's side is the font's line height, 4 pixels in from the left and centred
    // vertically: with rect y 0, h 20 and size 12, its top is 4.
    const int size = lineHeight(box->getFont());
    *out = makeRect(rect->x + 4, rect->y + rect->h / 2 - size / 2, size, size);
}

void BasicLook::paintCheckbox(SDL_Surface* surface, SDL_Rect* rect, Checkbox* box) {
    if (!surface) return;
    mapColours(surface);
    fill(surface, *rect, _colours[BACKGROUND]);
    SDL_Rect square;
    getCheckboxRect(&square, rect, box);
    fill(surface, square, _colours[MARK]);
    // The result is a one-pixel MARK border around FACE, and a check fills the square inset by 2
    // with MARK.
    fill(surface, inset(&square, 1), _colours[FACE]);
    if (box->isChecked()) fill(surface, inset(&square, 2), _colours[MARK]);
    GlyphSet* font = box->getFont();
    const char* text = box->getText();
    if (text)
        drawText(font, text, static_cast<unsigned>(strlen(text)), surface, square.x + square.w + 1,
                 centredTextTop(rect, font));
}

void BasicLook::paintTextfield(SDL_Surface* surface, SDL_Rect* rect, Textfield* field) {
    if (!surface) return;
    mapColours(surface);
    fill(surface, *rect, _colours[MARK]);
    fill(surface, inset(rect, 1), _colours[LIGHT]);
    // The text area starts 3 pixels in at the left and top but ends 2 pixels in at the right and
    // bottom.
    SDL_Rect area = makeRect(rect->x + 3, rect->y + 3, rect->w - 5, rect->h - 5);
    SDL_SetClipRect(surface, &area);
    GlyphSet* font = field->getFont();
    const int y = centredTextTop(&area, font);
    char* text = field->getText();
    if (!text) return;
    const unsigned length = static_cast<unsigned>(strlen(text));
    if (field->hasFocus()) {
        // Scrolls forward until the text up to the cursor fits; it always ends, at the
        // latest when nothing is left before the cursor.
        const unsigned cursor = field->getCursor();
        unsigned first = field->getFirstVisible();
        // For example, with first 0, the cursor at 10 and the first 10 characters 120 pixels wide
        // in a 100-pixel area, first advances until the width is 100 or less; the cursor is drawn
        // at area.x plus that width.
        int width = font ? SDLFont_textWidthRange(font, text, first, cursor) : 0;
        while (first < cursor && width > area.w) {
            first++;
            width = SDLFont_textWidthRange(font, text, first, cursor);
        }
        field->setFirstVisible(first);
        drawVerticalLine(surface, area.x + width, y, lineHeight(font), 0, 0, 0);
    }
    const unsigned first = field->getFirstVisible();
    if (first < length) drawText(font, text + first, length - first, surface, area.x, y);
    // The text getText answers is released here with free.
    free(text);
}

void BasicLook::paintOptionBox(SDL_Surface* surface, SDL_Rect* rect, OptionBox* box) {
    if (!surface) return;
    mapColours(surface);
    // The border is the raw pixel value 0, not a palette colour.
    fill(surface, *rect, 0);
    fill(surface, inset(rect, 1), _colours[FACE]);
    SDL_Rect area = inset(rect, 3);
    SDL_SetClipRect(surface, &area);
    GlyphSet* font = box->getFont();
    const char* text = box->getSelectedOption();
    if (text) {
        const int width = textWidth(font, text);
        drawText(font, text, static_cast<unsigned>(strlen(text)), surface, area.x + area.w / 2 - width / 2,
                 centredTextTop(&area, font));
    }
    // The mark: a small square with the upper half of its right border left open.
    const int size = lineHeight(font);
    // The mark is half a line height square, its top a quarter line height above the area's
    // middle.
    SDL_Rect mark = makeRect(area.x, area.y + area.h / 2 - size / 4, size / 2, size / 2);
    fill(surface, mark, _colours[MARK]);
    fill(surface, inset(&mark, 1), _colours[FACE]);
    // For example, with size 16 the mark is 8 by 8, and this fill repaints columns x+2 to x+7 of
    // rows y+1 to y+3, opening the right border there.
    fill(surface, makeRect(mark.x + 2, mark.y + 1, mark.w - 2, (mark.h - 2) / 2), _colours[FACE]);
}

int BasicLook::rowHeight(List* list) {
    const int height = lineHeight(list->getFont());
    // It is never below 1, so getVisibleRows and getRowAt can divide by it.
    return height > 0 ? height : 1;
}

int BasicLook::getVisibleRows(List* list) {
    SDL_Rect bounds;
    list->getBounds(&bounds);
    // A list lower than its 2-pixel border still shows its one partly visible row.
    const int inner = bounds.h > 2 ? bounds.h - 2 : 0;
    // For example, with a height of 50 and rows 12 high: (50 - 2) / 12 + 1 = 5 rows.
    return inner / rowHeight(list) + 1;
}

// Only y matters; the one-pixel top border gives -1. With rect y 100, rows 12 high and y 125: 24 /
// 12 = 2, plus the first visible row.
int BasicLook::getRowAt(List* list, int, int y, SDL_Rect* rect) {
    const int below = y - rect->y - 1;
    if (below < 0) return -1;
    return below / rowHeight(list) + list->getFirstVisible();
}

int BasicLook::getScrollbarWidth(List* list) {
    return rowHeight(list);
}

void BasicLook::getScrollbarRect(SDL_Rect* out, List* list, SDL_Rect* rect) {
    const int width = getScrollbarWidth(list);
    *out = makeRect(rect->x + rect->w - width, rect->y, width, rect->h);
}

int BasicLook::getScrollStep(List* list, SDL_Rect* rect) {
    const int count = list->getItemCount();
    if (count <= 0) return 0;
    SDL_Rect bar;
    getScrollbarRect(&bar, list, rect);
    // This is pixels per item: 0 for an empty list, and 0 when there are more items than the bar
    // has pixels.
    return bar.h / count;
}

void BasicLook::getScrollThumbRect(SDL_Rect* out, List* list, SDL_Rect* rect) {
    SDL_Rect bar;
    getScrollbarRect(&bar, list, rect);
    const int count = list->getItemCount();
    if (count <= 0) {
        *out = makeRect(bar.x + 1, bar.y, 0, 0);
        return;
    }
    // The top follows the fractional pixels per row, while the height uses whole pixels per item
    // times the visible rows, taken in 64 bits and raised to MIN_THUMB_HEIGHT. For example, with
    // bar h 100, 40 items, first 10 and 5 rows: the top is bar.y + 25 and the height is 10.
    const float perRow = static_cast<float>(bar.h) / static_cast<float>(count);
    const int y = bar.y + static_cast<int>(static_cast<float>(list->getFirstVisible()) * perRow);
    const int64_t height = static_cast<int64_t>(getVisibleRows(list)) * (bar.h / count);
    *out = makeRect(bar.x + 1, y, bar.w - 2,
                    static_cast<int>(height < MIN_THUMB_HEIGHT ? MIN_THUMB_HEIGHT : height));
}

bool BasicLook::isOnScrollThumb(List* list, int x, int y, SDL_Rect* rect) {
    // The rectangle is inset by 1 as in paintList, which lays the bar out inside the border.
    SDL_Rect inner = inset(rect, 1);
    SDL_Rect thumb;
    getScrollThumbRect(&thumb, list, &inner);
    return contains(&thumb, x, y);
}

void BasicLook::paintList(SDL_Surface* surface, SDL_Rect* rect, List* list) {
    if (!surface) return;
    mapColours(surface);
    fill(surface, *rect, 0);
    SDL_Rect inner = inset(rect, 1);
    fill(surface, inner, _colours[LIGHT]);
    SDL_SetClipRect(surface, &inner);
    GlyphSet* font = list->getFont();
    const int height = rowHeight(list);
    const int rows = getVisibleRows(list);
    const int first = list->getFirstVisible();
    const int count = list->getItemCount();
    const Uint32 selection = SDL_MapRGB(surface->format, SELECTION_RED, SELECTION_GREEN, SELECTION_BLUE);
    // The loop starts at the first visible row, or 0 if that is negative, and stops after the
    // visible rows or at the last item.
    for (int i = first < 0 ? 0 : first; i < first + rows && i < count; i++) {
        const int y = inner.y + (i - first) * height;
        if (i == list->getSelectedIndex()) fill(surface, makeRect(inner.x, y, inner.w, height), selection);
        const char* item = list->getItem(i);
        if (item) drawText(font, item, static_cast<unsigned>(strlen(item)), surface, inner.x, y);
    }
    SDL_Rect bar;
    getScrollbarRect(&bar, list, &inner);
    fill(surface, bar, _colours[MARK]);
    // This leaves a one-pixel MARK edge on the bar's left and right sides.
    fill(surface, makeRect(bar.x + 1, bar.y, bar.w - 2, bar.h), _colours[LIGHT]);
    SDL_Rect thumb;
    getScrollThumbRect(&thumb, list, &inner);
    fill(surface, thumb, selection);
}

GlyphSet* BasicLook::getDefaultFont() {
    // Once loading has failed, the result stays null for good and loading is never tried again.
    if (_defaultFont || _defaultFontMissing) return _defaultFont;
    // Glyphs are made in the display's format: before a video mode is set, a later call
    // tries again.
    if (!SDL_GetVideoSurface()) return nullptr;
    const char* path =
        _fontMap ? static_cast<const char*>(MapArray_get(_fontMap, DEFAULT_FONT_KEY)) : nullptr;
    SDLFont* font = path ? SDLFont_load(path, DEFAULT_FONT_SIZE) : nullptr;
    if (font) _defaultFont = SDLFont_getGlyphSet(font, TEXT_COLOUR);
    if (!_defaultFont) {
        // Without it the toolkit's widgets are drawn without their texts.
        printf("Fatal problem! Default font not available\n");
        fflush(stdout);
        _defaultFontMissing = true;
    }
    return _defaultFont;
}

} // namespace SDLGUI
