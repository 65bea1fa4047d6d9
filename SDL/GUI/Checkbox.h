// A check box: a square of one line height and its text. Only a left press on the
// square toggles it; the square tested is the one last drawn, recomputed on every event.
#pragma once

#include "GUI/CheckboxListener.h"
#include "GUI/Component.h"

namespace SDLGUI {

class Checkbox : public Component {
public:
    // text is borrowed and must outlive the check box.
    Checkbox(bool checked, const char* text);

    // Drawn without a clip frame of its own.
    void paint(SDL_Surface* surface, int x, int y) override;
    // The text's size; the square is not counted.
    SDL_Rect* getPreferredSize(SDL_Rect* out) override;
    bool handleEvent(SDL_Event* event, int x, int y) override;

    void setCheckboxListener(CheckboxListener* listener) { _listener = listener; }
    bool isChecked() { return _checked; }
    const char* getText() { return _text; }
    void setText(const char* text) { _text = text; }

private:
    bool _checked;
    const char* _text;
    CheckboxListener* _listener; // borrowed; null for none
    SDL_Rect _box;               // the square last computed for hit testing
};

} // namespace SDLGUI
