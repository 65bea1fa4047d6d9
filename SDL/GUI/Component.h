// A node of the toolkit's component tree. Bounds are relative to the parent's origin,
// in the 16-bit layout of an SDL_Rect; paint and event operations get the parent's
// absolute offset. Widgets read the pointer from SDL_GetMouseState, never from the
// event, so an event means the same to every component it is handed to.
#pragma once

#include <SDL.h>

#include "SDLFont.h"

namespace SDLGUI {

class Component {
public:
    Component();
    virtual ~Component() = default;

    virtual void paint(SDL_Surface* surface, int x, int y) = 0;
    // Places the children; a plain component has none.
    virtual void doLayout();
    // Each value is truncated to its 16-bit field; ends with this component's doLayout.
    virtual void setBounds(int x, int y, int width, int height);
    virtual void getBounds(SDL_Rect* out);
    // Fills at least out's width and height; answers out.
    virtual SDL_Rect* getPreferredSize(SDL_Rect* out) = 0;
    // True when the event changed or consumed something.
    virtual bool handleEvent(SDL_Event* event, int x, int y);
    // The own font, else the look's default font (null when there is none).
    virtual GlyphSet* getFont();
    // Borrowed; null means the look's default font.
    virtual void setFont(GlyphSet* font);

protected:
    // The absolute rectangle of this component under a parent at (x, y).
    SDL_Rect absoluteBounds(int x, int y);
    // The widgets' preferred size: the text's width + 10 by the line height + 6.
    SDL_Rect* textPreferredSize(SDL_Rect* out, const char* text);

    GlyphSet* _font;
    SDL_Rect _bounds;
};

// Clips a surface to one rectangle for its lifetime and then puts back the clip
// rectangle it found. The rectangle replaces the old clip instead of narrowing it, so a
// component is clipped to its own bounds only, not to its parent's.
class ClipFrame {
public:
    ClipFrame(SDL_Surface* surface, SDL_Rect* rect);
    ~ClipFrame();
    ClipFrame(const ClipFrame&) = delete;
    ClipFrame& operator=(const ClipFrame&) = delete;

private:
    SDL_Surface* _surface;
    SDL_Rect _saved;
};

// True for a press (SDL_MOUSEBUTTONDOWN) or release (SDL_MOUSEBUTTONUP) of the left button.
bool isLeftButton(const SDL_Event* event, Uint8 type);
// True when (px, py) lies in rect: left and top edges in, right and bottom edges out.
bool contains(const SDL_Rect* rect, int px, int py);

} // namespace SDLGUI
