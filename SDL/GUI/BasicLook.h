// The toolkit's one look: flat grey panels, black one-pixel frames, white input areas,
// a light blue selection, and the font map's "default:0" at size 16 in black.
//
// Every surface painted on shares one pixel format: the five colours are mapped once,
// against the first surface painted. The line painters write 32-bit pixels directly
// into such a surface and fall back to SDL's fill for any other depth.
#pragma once

#include "GUI/Look.h"
#include "Map/MapArray.h"

namespace SDLGUI {

class BasicLook : public Look {
public:
    // fontMap is borrowed; the default font is loaded from it on first use.
    explicit BasicLook(MapArray* fontMap);

    void paintFrame(SDL_Surface* surface, SDL_Rect* rect) override;
    void paintButton(SDL_Surface* surface, SDL_Rect* rect, bool pressed) override;
    void paintBackground(SDL_Surface* surface, SDL_Rect* rect) override;
    void paintTextfield(SDL_Surface* surface, SDL_Rect* rect, Textfield* field) override;
    void paintList(SDL_Surface* surface, SDL_Rect* rect, List* list) override;
    void paintOptionBox(SDL_Surface* surface, SDL_Rect* rect, OptionBox* box) override;
    void paintLabel(SDL_Surface* surface, SDL_Rect* rect, Label* label) override;
    void paintCheckbox(SDL_Surface* surface, SDL_Rect* rect, Checkbox* box) override;
    void getCheckboxRect(SDL_Rect* out, SDL_Rect* rect, Checkbox* box) override;
    int getVisibleRows(List* list) override;
    int getRowAt(List* list, int x, int y, SDL_Rect* rect) override;
    int getScrollbarWidth(List* list) override;
    int getScrollStep(List* list, SDL_Rect* rect) override;
    bool isOnScrollThumb(List* list, int x, int y, SDL_Rect* rect) override;
    void getScrollbarRect(SDL_Rect* out, List* list, SDL_Rect* rect) override;
    GlyphSet* getDefaultFont() override;

    // The thumb inside the scroll bar of a list drawn in rect: at least 10 pixels high,
    // 0 x 0 for an empty list (which has no thumb).
    void getScrollThumbRect(SDL_Rect* out, List* list, SDL_Rect* rect);

    // One-pixel lines clipped to the surface's clip rectangle; a negative start lies
    // outside it.
    void drawHorizontalLine(SDL_Surface* surface, int x, int y, int length, Uint8 red, Uint8 green,
                            Uint8 blue);
    void drawVerticalLine(SDL_Surface* surface, int x, int y, int length, Uint8 red, Uint8 green, Uint8 blue);

    static const int DEFAULT_FONT_SIZE = 16;
    static const int MIN_THUMB_HEIGHT = 10;

private:
    void mapColours(SDL_Surface* surface);
    void fill(SDL_Surface* surface, SDL_Rect rect, Uint32 colour);
    // The height of a list's rows: its font's line height, at least 1 pixel so that
    // rows can be counted in any font.
    int rowHeight(List* list);

    GlyphSet* _defaultFont; // null until the first getDefaultFont
    MapArray* _fontMap;
    // Pixel values of the look's colours, indexed by Colour (BasicLook.cpp).
    Uint32 _colours[5];
    bool _coloursMapped;
    bool _defaultFontMissing; // the message was printed; loading is not tried again
};

} // namespace SDLGUI
