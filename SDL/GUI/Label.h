// A line of text on the panel's background, aligned left, right or centred.
#pragma once

#include "GUI/Component.h"

namespace SDLGUI {

class Label : public Component {
public:
    static const int LEFT = 0;
    static const int RIGHT = 1;
    static const int CENTRE = 2;

    // text is borrowed and must outlive the label; any alignment but 1 and 2 is drawn left.
    Label(const char* text, int alignment);

    void paint(SDL_Surface* surface, int x, int y) override;
    SDL_Rect* getPreferredSize(SDL_Rect* out) override;

    const char* getText() { return _text; }
    int getAlignment() { return _alignment; }

private:
    const char* _text;
    int _alignment;
};

} // namespace SDLGUI
