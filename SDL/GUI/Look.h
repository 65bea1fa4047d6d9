// The toolkit's drawing style: every pixel a component puts on the screen and the
// geometry of check boxes, lists and scroll bars. Painters get the component's absolute
// rectangle; for every widget but the check box the surface is already clipped to it.
#pragma once

#include <SDL.h>

#include "SDLFont.h"

namespace SDLGUI {

class Textfield;
class List;
class OptionBox;
class Label;
class Checkbox;

class Look {
public:
    virtual ~Look() = default;

    virtual void paintFrame(SDL_Surface* surface, SDL_Rect* rect) = 0;
    virtual void paintButton(SDL_Surface* surface, SDL_Rect* rect, bool pressed) = 0;
    virtual void paintBackground(SDL_Surface* surface, SDL_Rect* rect) = 0;
    virtual void paintTextfield(SDL_Surface* surface, SDL_Rect* rect, Textfield* field) = 0;
    virtual void paintList(SDL_Surface* surface, SDL_Rect* rect, List* list) = 0;
    virtual void paintOptionBox(SDL_Surface* surface, SDL_Rect* rect, OptionBox* box) = 0;
    virtual void paintLabel(SDL_Surface* surface, SDL_Rect* rect, Label* label) = 0;
    virtual void paintCheckbox(SDL_Surface* surface, SDL_Rect* rect, Checkbox* box) = 0;
    // The check box's square inside rect: where it is drawn and where it is hit.
    virtual void getCheckboxRect(SDL_Rect* out, SDL_Rect* rect, Checkbox* box) = 0;
    // Rows that fit in the list's bounds, plus one partly shown.
    virtual int getVisibleRows(List* list) = 0;
    // The item index at y in a list drawn in rect (x plays no part); -1 above the rows.
    virtual int getRowAt(List* list, int x, int y, SDL_Rect* rect) = 0;
    virtual int getScrollbarWidth(List* list) = 0;
    // Whole pixels of scroll bar per item; 0 for an empty list.
    virtual int getScrollStep(List* list, SDL_Rect* rect) = 0;
    virtual bool isOnScrollThumb(List* list, int x, int y, SDL_Rect* rect) = 0;
    virtual void getScrollbarRect(SDL_Rect* out, List* list, SDL_Rect* rect) = 0;
    // Null when the default font cannot be had; text then measures 0 and is not drawn.
    virtual GlyphSet* getDefaultFont() = 0;
};

} // namespace SDLGUI
