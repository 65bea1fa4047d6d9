// A field showing one of fixed options; each left press on it moves to the next
// option, the last followed by the first.
#pragma once

#include "GUI/Component.h"
#include "GUI/OptionListener.h"
#include "Vector/Vector.h"

namespace SDLGUI {

class OptionBox : public Component {
public:
    // options (texts) are borrowed and must outlive the box. Selects the first option
    // equal to current, else the first. A null or empty list gives a box that shows
    // nothing and never changes.
    OptionBox(Vector* options, const char* current);

    void paint(SDL_Surface* surface, int x, int y) override;
    // Its own bounds.
    SDL_Rect* getPreferredSize(SDL_Rect* out) override;
    bool handleEvent(SDL_Event* event, int x, int y) override;

    void setOptionListener(OptionListener* listener) { _listener = listener; }
    // Null when there are no options.
    const char* getSelectedOption();

private:
    Vector* _options;
    int _selected;
    OptionListener* _listener; // borrowed; null for none
};

} // namespace SDLGUI
