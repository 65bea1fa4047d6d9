// A push button with centred text. It is pressed from a left press on it until the
// next left release anywhere; the listener hears the press and, when the release is
// over the button, the click.
#pragma once

#include "GUI/ButtonListener.h"
#include "GUI/Component.h"

namespace SDLGUI {

class Button : public Component {
public:
    // text is borrowed and must outlive the button.
    explicit Button(const char* text);

    void paint(SDL_Surface* surface, int x, int y) override;
    SDL_Rect* getPreferredSize(SDL_Rect* out) override;
    bool handleEvent(SDL_Event* event, int x, int y) override;

    void setButtonListener(ButtonListener* listener) { _listener = listener; }
    const char* getText() { return _text; }
    void setText(const char* text) { _text = text; }

private:
    const char* _text;
    ButtonListener* _listener; // borrowed; null for none
    bool _pressed;
};

} // namespace SDLGUI
