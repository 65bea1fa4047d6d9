// A one-line text input. It takes the focus from a left press inside it until a left
// press outside it, and only then takes keys: Left, Right, Delete, Backspace, and every
// other key that carries a character inserts it at the cursor. Text is 8-bit, so a key
// whose character lies above 255 inserts nothing. The look's painter scrolls the text
// forward until the cursor is in view.
//
// Making one turns on SDL's Unicode key translation and key repeat (500 ms, then every
// 30 ms) for the rest of the program.
#pragma once

#include "GUI/Component.h"
#include "Vector/Vector.h"

namespace SDLGUI {

class Textfield : public Component {
public:
    static const int KEY_REPEAT_DELAY_MS = 500;
    static const int KEY_REPEAT_INTERVAL_MS = 30;

    // Holds a copy of the bytes of text (null for none).
    explicit Textfield(const char* text);
    // Frees the field's own characters.
    ~Textfield() override;

    void paint(SDL_Surface* surface, int x, int y) override;
    // The size of its current text by the widgets' rule.
    SDL_Rect* getPreferredSize(SDL_Rect* out) override;
    bool handleEvent(SDL_Event* event, int x, int y) override;

    // A new NUL-terminated copy made with malloc, owned by the caller; null when memory
    // runs out.
    char* getText();
    // Replaces the text with a copy of text; cursor and first visible go to 0, the focus stays.
    void setText(const char* text);
    unsigned getFirstVisible() { return _firstVisible; }
    void setFirstVisible(unsigned first) { _firstVisible = first; }
    unsigned getCursor() { return _cursor; }
    bool hasFocus() { return _focus; }

private:
    void addBytes(const char* text);
    unsigned length();

    unsigned _firstVisible; // index of the first character drawn
    Vector* _characters;    // one character code (0 to 255) per element, owned
    unsigned _cursor;       // insertion index, 0 to the length
    bool _focus;
};

} // namespace SDLGUI
