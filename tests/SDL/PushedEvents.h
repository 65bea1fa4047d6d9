// Events pushed into SDL's queue as the user would make them, and every message an
// SDLSystem answers for them.
#pragma once

#include "SDL_System.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

using Message = std::pair<int32_t, int32_t>;

// Every message get_message answers now, in order. Codes without a parameter leave
// it as it was: 0 here.
inline std::vector<Message> drain(SDLSystem* system) {
    std::vector<Message> messages;
    for (;;) {
        int32_t code = 0;
        int32_t parameter = 0;
        if (!system->get_message(&code, &parameter)) return messages;
        messages.push_back({code, parameter});
    }
}

// unicode: the character SDL's Unicode translation gives for the key, 0 without one.
inline void pushKey(SDLKey sym, int mod, Uint16 unicode = 0) {
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = static_cast<SDLMod>(mod);
    event.key.keysym.unicode = unicode;
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

inline void pushMotion(Uint16 x, Uint16 y, Uint8 state = 0) {
    SDL_Event event = {};
    event.type = SDL_MOUSEMOTION;
    event.motion.state = state;
    event.motion.x = x;
    event.motion.y = y;
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

inline void pushButton(Uint8 type, Uint8 button, Uint16 x, Uint16 y) {
    SDL_Event event = {};
    event.type = type;
    event.button.button = button;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}
