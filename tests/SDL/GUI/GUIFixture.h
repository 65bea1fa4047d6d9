// The toolkit tests' one fixture: SDL's dummy video driver in a 32-bit mode, the font
// map's "default:0" on DejaVu Sans, and events handed to components after the pointer
// is moved with SDL_WarpMouse (widgets read it from SDL_GetMouseState, never from the
// event).
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "../FrontTestSupport.h"
#include "GUI/Component.h"
#include "GUI/GUI.h"
#include "GUI/Look.h"
#include "Map/MapArray.h"

namespace guitest {

// Font file registered under the font map's "default:0" key; the tests expect it at this path.
const char* const SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const int SCREEN_WIDTH = 400;
const int SCREEN_HEIGHT = 300;

// A component whose preferred size the test chooses; it records what reaches it.
class SpyComponent : public SDLGUI::Component {
public:
    // width and height are what getPreferredSize reports; answer is what every handleEvent
    // returns.
    explicit SpyComponent(int preferredWidth = 0, int preferredHeight = 0, bool answer = false)
        : width(preferredWidth), height(preferredHeight), answer(answer) {}
    // Records the offset it was painted at and the surface clip in force at that moment, so tests
    // can check what a parent set up before painting a child.
    void paint(SDL_Surface* surface, int x, int y) override {
        SDL_Rect clip;
        SDL_GetClipRect(surface, &clip);
        paints.push_back({x, y});
        clips.push_back(clip);
    }
    // Fills in only w and h; x and y keep whatever the caller put there.
    SDL_Rect* getPreferredSize(SDL_Rect* out) override {
        out->w = static_cast<Uint16>(width);
        out->h = static_cast<Uint16>(height);
        return out;
    }
    // Logs the event type with the offsets it received as one three-element entry.
    bool handleEvent(SDL_Event* event, int x, int y) override {
        events.push_back({static_cast<int>(event->type), x, y});
        return answer;
    }
    // Counts calls so tests can see when a container lays its children out.
    void doLayout() override { layouts++; }
    SDL_Rect bounds() {
        SDL_Rect rect;
        getBounds(&rect);
        return rect;
    }

    int width, height;
    bool answer;
    int layouts = 0;
    std::vector<std::vector<int>> paints;
    std::vector<SDL_Rect> clips;
    std::vector<std::vector<int>> events;
};

// Formats a rectangle as "x,y,w,h" so a failing EXPECT_EQ prints readable values.
inline std::string describe(const SDL_Rect& rect) {
    return std::to_string(rect.x) + "," + std::to_string(rect.y) + "," + std::to_string(rect.w) + "," +
           std::to_string(rect.h);
}

class GUITest : public ::testing::Test {
protected:
    // SDL_Init runs after the driver member has already set SDL_VIDEODRIVER, because members are
    // built in the fixture's constructor, before SetUp.
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        screen = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 32, SDL_SWSURFACE);
        ASSERT_NE(screen, nullptr);
        // The static local is built once per test process and then reused by every test; the map
        // is never freed.
        static MapArray* fonts = [] {
            MapArray* map = MapArray_new(2);
            MapArray_put(map, const_cast<char*>("default:0"), const_cast<char*>(SANS));
            return map;
        }();
        // The font map must be installed before getDefaultFont, which looks the default font up in
        // it.
        SDLGUI::setFontMap(fonts);
        font = SDLGUI::getLook()->getDefaultFont();
        ASSERT_NE(font, nullptr);
        // lineHeight is the row height the widgets' expected geometry is computed from in every
        // test.
        lineHeight = font->ascent + font->descent;
        // The screen starts as colour(1, 2, 3), which none of the widget colours in these tests
        // use, so an untouched pixel is easy to tell apart.
        SDL_FillRect(screen, nullptr, colour(1, 2, 3));
    }
    // Drains any events the test left queued before SDL shuts down.
    void TearDown() override {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        SDL_Quit();
    }

    Uint32 colour(Uint8 red, Uint8 green, Uint8 blue) { return SDL_MapRGB(screen->format, red, green, blue); }
    // Valid only for the 32-bit surface set up in SetUp; x and y must lie within the 400 by 300
    // screen. Rows are reached through pitch, which may be wider than the visible row.
    Uint32 pixel(int x, int y) {
        return reinterpret_cast<Uint32*>(static_cast<Uint8*>(screen->pixels) + y * screen->pitch)[x];
    }
    // Number of pixels of the colour in the rectangle.
    int count(const SDL_Rect& rect, Uint32 value) {
        int found = 0;
        for (int y = rect.y; y < rect.y + rect.h; y++)
            for (int x = rect.x; x < rect.x + rect.w; x++)
                if (pixel(x, y) == value) found++;
        return found;
    }
    // Pixels in the rectangle that are none of the given colours (text, for example).
    int others(const SDL_Rect& rect, std::vector<Uint32> values) {
        int found = 0;
        for (int y = rect.y; y < rect.y + rect.h; y++)
            for (int x = rect.x; x < rect.x + rect.w; x++) {
                bool known = false;
                for (Uint32 value : values)
                    known = known || pixel(x, y) == value;
                if (!known) found++;
            }
        return found;
    }

    // px and py are screen coordinates for both the pointer and the event; x and y are the parent
    // offsets handed to handleEvent. Motion and button events fill different members of the
    // SDL_Event union.
    bool mouse(SDLGUI::Component& component, Uint8 type, int px, int py, Uint8 button = SDL_BUTTON_LEFT,
               int x = 0, int y = 0) {
        SDL_WarpMouse(static_cast<Uint16>(px), static_cast<Uint16>(py));
        SDL_Event event = {};
        event.type = type;
        if (type == SDL_MOUSEMOTION) {
            event.motion.x = static_cast<Uint16>(px);
            event.motion.y = static_cast<Uint16>(py);
        } else {
            event.button.button = button;
            event.button.x = static_cast<Uint16>(px);
            event.button.y = static_cast<Uint16>(py);
        }
        return component.handleEvent(&event, x, y);
    }
    bool press(SDLGUI::Component& component, int px, int py, int x = 0, int y = 0) {
        return mouse(component, SDL_MOUSEBUTTONDOWN, px, py, SDL_BUTTON_LEFT, x, y);
    }
    bool release(SDLGUI::Component& component, int px, int py, int x = 0, int y = 0) {
        return mouse(component, SDL_MOUSEBUTTONUP, px, py, SDL_BUTTON_LEFT, x, y);
    }
    bool move(SDLGUI::Component& component, int px, int py) {
        // The button argument is unused for motion events.
        return mouse(component, SDL_MOUSEMOTION, px, py, 0);
    }
    // Key events are sent with parent offsets 0,0; unicode carries the character SDL reports when
    // unicode translation is on.
    bool key(SDLGUI::Component& component, SDLKey symbol, Uint16 unicode = 0) {
        SDL_Event event = {};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = symbol;
        event.key.keysym.unicode = unicode;
        return component.handleEvent(&event, 0, 0);
    }

    // A member, so the dummy driver is selected before SetUp calls SDL_Init.
    fronttest::ScopedEnv driver{"SDL_VIDEODRIVER", "dummy"};
    SDL_Surface* screen = nullptr;
    GlyphSet* font = nullptr;
    int lineHeight = 0;
};

} // namespace guitest
