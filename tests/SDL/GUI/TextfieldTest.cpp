/*
 * Tests Textfield editing, focus, scrolling and painting. The TextfieldTest fixture gives the
 * field bounds 10,10,100,30 and presses inside it, so each test starts with the focus. Keys are
 * sent as symbol and unicode pairs through the fixture's key helper. textOf turns the copy
 * returned by getText into a std::string and frees it.
 */
#include "GUIFixture.h"

#include "GUI/Textfield.h"

#include <cstdlib>
#include <string>

namespace {

using guitest::GUITest;

// getText returns a copy the caller must free. A null result is shown as "(null)" so the
// comparison still runs.
std::string textOf(SDLGUI::Textfield& field) {
    char* copy = field.getText();
    std::string text = copy ? copy : "(null)";
    free(copy);
    return text;
}

struct Key {
    SDLKey symbol;
    Uint16 unicode;
};

// Each test gets a field that already has the focus from the press in SetUp.
class TextfieldTest : public GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        field.setBounds(10, 10, 100, 30);
        press(field, 20, 20);
    }
    void type(std::vector<Key> keys) {
        for (const Key& k : keys)
            EXPECT_TRUE(key(field, k.symbol, k.unicode)) << k.symbol;
    }

    // Starts empty.
    SDLGUI::Textfield field{""};
};

const Key A = {SDLK_a, 'a'}, B = {SDLK_b, 'b'}, C = {SDLK_c, 'c'};
const Key LEFT = {SDLK_LEFT, 0}, RIGHT = {SDLK_RIGHT, 0}, DEL = {SDLK_DELETE, 127},
          BACK = {SDLK_BACKSPACE, 8};

TEST_F(TextfieldTest, EditingKeys) {
    struct {
        const char* name;
        std::vector<Key> keys;
        const char* text;
        unsigned cursor;
    } cases[] = {
        {"typing", {A, B, C}, "abc", 3},
        {"backspace", {A, B, C, BACK}, "ab", 2},
        {"left, left, delete", {A, B, C, BACK, LEFT, LEFT, DEL}, "b", 0},
        {"right stops at the end", {A, B, C, BACK, LEFT, LEFT, DEL, RIGHT, RIGHT, RIGHT}, "b", 1},
        {"insert in the middle", {A, C, LEFT, B}, "abc", 2},
        {"backspace and left at the start, delete at the end", {BACK, LEFT, A, DEL}, "a", 1},
        {"unicode 0 takes the symbol", {{SDLK_a, 0}, {SDLK_5, 0}}, "a5", 2},
        {"keys without a character",
         {{SDLK_UP, 0}, {SDLK_F1, 0}, {SDLK_WORLD_0, 0}, {SDLK_LSHIFT, 0}},
         "",
         0},
        {"control characters are taken", {{SDLK_RETURN, 13}, {SDLK_TAB, 9}}, "\r\t", 2},
        {"latin-1 is taken, above 255 is not",
         {{SDLK_e, 0xE9}, {SDLK_x, 0x263A}, {SDLK_y, 0x100}},
         "\xe9",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // setText clears the text and moves the cursor to 0 before each case.
        field.setText("");
        type(c.keys);
        EXPECT_EQ(textOf(field), c.text);
        EXPECT_EQ(field.getCursor(), c.cursor);
    }
}

TEST_F(TextfieldTest, TakesKeysOnlyWithTheFocus) {
    EXPECT_TRUE(field.hasFocus());
    // The press lands outside the bounds but still answers true while dropping the focus.
    EXPECT_TRUE(press(field, 200, 200)) << "a press outside answers true too";
    EXPECT_FALSE(field.hasFocus());
    EXPECT_FALSE(key(field, SDLK_a, 'a'));
    EXPECT_EQ(textOf(field), "");
    EXPECT_FALSE(mouse(field, SDL_MOUSEBUTTONDOWN, 20, 20, SDL_BUTTON_RIGHT));
    EXPECT_FALSE(field.hasFocus());
    // 109,39 is the bounds' bottom-right pixel and takes the focus back.
    EXPECT_TRUE(press(field, 109, 39));
    EXPECT_TRUE(field.hasFocus());
    SDL_Event up = {};
    up.type = SDL_KEYUP;
    // Key releases are not handled.
    EXPECT_FALSE(field.handleEvent(&up, 0, 0));
}

TEST_F(TextfieldTest, SetTextResetsCursorAndScrollButKeepsTheFocus) {
    type({A, B, C});
    // Scrolls so the check below can show that setText resets the scroll.
    field.setFirstVisible(2);
    field.setText("hello");
    EXPECT_EQ(textOf(field), "hello");
    EXPECT_EQ(field.getCursor(), 0u);
    EXPECT_EQ(field.getFirstVisible(), 0u);
    EXPECT_TRUE(field.hasFocus());
    // A field that has never been pressed has no focus.
    SDLGUI::Textfield given("song.mod");
    EXPECT_EQ(textOf(given), "song.mod");
    EXPECT_FALSE(given.hasFocus());
    SDL_Rect size = {};
    given.getPreferredSize(&size);
    // The preferred width is the current text's width plus 10, and the height is lineHeight + 6.
    EXPECT_EQ(size.w, SDLGUI::textWidth(font, "song.mod") + 10) << "measured over its current text";
    EXPECT_EQ(size.h, lineHeight + 6);
}

TEST_F(TextfieldTest, TurnsOnUnicodeAndKeyRepeat) {
    // Both settings are switched off first, so the values read after construction must come from
    // the Textfield constructor.
    SDL_EnableUNICODE(0);
    SDL_EnableKeyRepeat(0, 0);
    SDLGUI::Textfield made("");
    EXPECT_EQ(SDL_EnableUNICODE(-1), 1);
    int delay = 0, interval = 0;
    SDL_GetKeyRepeat(&delay, &interval);
    EXPECT_EQ(delay, 500);
    EXPECT_EQ(interval, 30);
}

TEST_F(TextfieldTest, PaintingScrollsForwardUntilTheCursorFits) {
    std::vector<Key> keys(30, Key{SDLK_m, 'm'});
    type(keys);
    field.paint(screen, 0, 0);
    // The text area is the 100-pixel width minus 5.
    const int area = 100 - 5;
    const unsigned first = field.getFirstVisible();
    EXPECT_GT(first, 0u);
    const std::string text(30, 'm');
    // The text from first to the end fits in the area, and one more character would not, so the
    // view scrolled no further than it had to.
    EXPECT_LE(SDLFont_textWidthRange(font, text.c_str(), first, 30), area);
    EXPECT_GT(SDLFont_textWidthRange(font, text.c_str(), first - 1, 30), area) << "no further than needed";
    // Text starts 3 pixels inside the field (10 + 3), so the caret's column sits just after the
    // last visible character.
    const int caret = 13 + SDLFont_textWidthRange(font, text.c_str(), first, 30);
    // The caret is lineHeight tall, centred on y = 13 + 12.
    const int top = 13 + 12 - lineHeight / 2;
    EXPECT_EQ(
        count({static_cast<Sint16>(caret), static_cast<Sint16>(top), 1, static_cast<Uint16>(lineHeight)},
              colour(0, 0, 0)),
        lineHeight)
        << "the caret";
    EXPECT_EQ(pixel(10, 10), colour(0, 0, 0)) << "the border";
    EXPECT_EQ(pixel(11, 11), colour(255, 255, 255));

    // Without the focus nothing scrolls and no caret is drawn.
    press(field, 300, 200);
    // Once the focus is gone, painting leaves firstVisible at 0 even though the cursor is off
    // screen.
    field.setFirstVisible(0);
    field.paint(screen, 0, 0);
    EXPECT_EQ(field.getFirstVisible(), 0u);
}

TEST_F(TextfieldTest, AFieldTooNarrowForAnyTextStillPaints) {
    type({A, B, C});
    // Widths from 0 to 6 leave little or no text area, possibly a negative one. The scroll must
    // still stay within the 3-character text.
    for (int width : {0, 3, 4, 5, 6}) {
        field.setBounds(10, 10, width, 30);
        field.setFirstVisible(0);
        field.paint(screen, 0, 0);
        EXPECT_LE(field.getFirstVisible(), 3u) << width;
    }
    // Painting must cope with a firstVisible past the end of the text.
    field.setFirstVisible(7); // past the end of the text
    field.setBounds(10, 10, 100, 30);
    field.paint(screen, 0, 0);
}

} // namespace
