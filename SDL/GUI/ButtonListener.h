// Told of a button's press and of its click, by the code that built the dialog.
#pragma once

namespace SDLGUI {

class ButtonListener {
public:
    static const int PRESSED = 0;
    static const int CLICKED = 1; // released over the button itself

    virtual ~ButtonListener() = default;
    virtual void action(int code) = 0;
};

} // namespace SDLGUI
