/*
 * Stores the text as one Vector element per byte, with each byte packed into the pointer slot
 * itself, and keeps a cursor and a first-visible index in step through handleEvent; getText
 * rebuilds a C string from the elements on demand.
 */
#include "GUI/Textfield.h"

#include "GUI/GUI.h"
#include "GUI/Look.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace SDLGUI {

namespace {

const unsigned LARGEST_CHARACTER = 255; // text is 8-bit: getText gives back one byte each
const unsigned FIRST_TYPED_SYMBOL = 48;
const unsigned LAST_TYPED_SYMBOL = 127;

// Packs a character code into a pointer slot so no memory is allocated per character.
void* element(unsigned character) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(character));
}

} // namespace

Textfield::Textfield(const char* text)
    : _firstVisible(0), _characters(Vector_newWithCapacity(text ? static_cast<int>(strlen(text)) + 1 : 1)),
      _cursor(0), _focus(false) {
    addBytes(text);
    SDL_EnableUNICODE(1);
    SDL_EnableKeyRepeat(KEY_REPEAT_DELAY_MS, KEY_REPEAT_INTERVAL_MS);
}

Textfield::~Textfield() {
    Vector_delete(_characters);
}

void Textfield::addBytes(const char* text) {
    if (!text) return;
    // Going through unsigned char keeps bytes above 127 as 128 to 255 rather than negative values.
    for (const char* at = text; *at; at++)
        Vector_add(_characters, element(static_cast<unsigned char>(*at)));
}

unsigned Textfield::length() {
    return static_cast<unsigned>(Vector_size(_characters));
}

void Textfield::paint(SDL_Surface* surface, int x, int y) {
    if (!surface) return;
    SDL_Rect rect = absoluteBounds(x, y);
    ClipFrame frame(surface, &rect);
    getLook()->paintTextfield(surface, &rect, this);
}

SDL_Rect* Textfield::getPreferredSize(SDL_Rect* out) {
    char* text = getText();
    textPreferredSize(out, text);
    free(text);
    return out;
}

char* Textfield::getText() {
    const unsigned count = length();
    char* text = static_cast<char*>(malloc(count + 1));
    if (!text) return nullptr;
    for (unsigned i = 0; i < count; i++)
        text[i] =
            static_cast<char>(reinterpret_cast<uintptr_t>(Vector_get(_characters, static_cast<int>(i))));
    text[count] = '\0';
    return text;
}

void Textfield::setText(const char* text) {
    Vector_clear(_characters);
    addBytes(text);
    _cursor = 0;
    _firstVisible = 0;
}

bool Textfield::handleEvent(SDL_Event* event, int x, int y) {
    if (isLeftButton(event, SDL_MOUSEBUTTONDOWN)) {
        SDL_Rect rect = absoluteBounds(x, y);
        int px, py;
        SDL_GetMouseState(&px, &py);
        // Any left press moves the focus: inside gains it, outside loses it, and either way the
        // press counts as answered.
        _focus = contains(&rect, px, py);
        return true;
    }
    if (event->type != SDL_KEYDOWN || !_focus) return false;
    const unsigned symbol = static_cast<unsigned>(event->key.keysym.sym);
    unsigned character = event->key.keysym.unicode;
    // When SDL translates no character, a key symbol inside the typed range is used as the
    // character.
    if (character == 0 && symbol >= FIRST_TYPED_SYMBOL && symbol <= LAST_TYPED_SYMBOL) character = symbol;
    switch (symbol) {
    case SDLK_LEFT:
        if (_cursor > 0) _cursor--;
        // Left scrolls the view back so the cursor stays visible; Right leaves scrolling to the
        // painter.
        if (_cursor < _firstVisible) _firstVisible = _cursor;
        break;
    case SDLK_RIGHT:
        if (_cursor < length()) _cursor++;
        break;
    case SDLK_DELETE:
        if (_cursor < length()) Vector_remove(_characters, static_cast<int>(_cursor));
        break;
    case SDLK_BACKSPACE:
        // For the text ab with the cursor at 2, index 1 goes and the cursor becomes 1.
        if (_cursor > 0) {
            Vector_remove(_characters, static_cast<int>(_cursor - 1));
            _cursor--;
            if (_cursor < _firstVisible) _firstVisible = _cursor;
        }
        break;
    default:
        if (character == 0 || character > LARGEST_CHARACTER) break;
        // Inserts at the cursor, or appends at the end; the cursor advances only when the Vector
        // accepted the character.
        if (_cursor < length() ? Vector_insert(_characters, static_cast<int>(_cursor), element(character))
                               : Vector_add(_characters, element(character)))
            _cursor++;
        break;
    }
    return true;
}

} // namespace SDLGUI
