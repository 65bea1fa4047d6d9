/*
 * Tests OptionBox, which shows one option from a Vector and moves to the next one on each left
 * press inside its bounds. Tests cover which option the box starts on, cycling with spy-listener
 * notifications, the pixels of the painted field, text and mark, and the behaviour with an empty
 * or null option list. The options helper builds a Vector from string literals, and each test
 * deletes that Vector at its end.
 */
#include "GUIFixture.h"

#include "GUI/OptionBox.h"

#include <string>

namespace {

using guitest::GUITest;

struct SpyOptionListener : SDLGUI::OptionListener {
    void optionChanged(SDLGUI::OptionBox* box) override { seen.push_back(box->getSelectedOption()); }
    std::vector<std::string> seen;
};

// The texts are string literals, so they stay valid for as long as the Vector is used.
Vector* options(std::vector<const char*> texts) {
    Vector* vector = Vector_new();
    for (const char* text : texts)
        Vector_add(vector, const_cast<char*>(text));
    return vector;
}

TEST_F(GUITest, OptionBoxStartsAtTheCurrentTextAndCyclesOnEachPress) {
    Vector* abc = options({"a", "b", "c"});
    struct {
        const char* current;
        const char* selected;
    } starts[] = {{"c", "c"}, {"b", "b"}, {"x", "a"}, {"", "a"}, {nullptr, "a"}};
    for (const auto& start : starts)
        EXPECT_STREQ(SDLGUI::OptionBox(abc, start.current).getSelectedOption(), start.selected)
            << (start.current ? start.current : "(null)");

    SDLGUI::OptionBox box(abc, "c");
    SpyOptionListener listener;
    box.setOptionListener(&listener);
    box.setBounds(10, 10, 100, 30);
    // Both the top-left and bottom-right pixels are inside the box; the two presses cycle "c" to
    // "a" and then to "b", wrapping past the end.
    EXPECT_TRUE(press(box, 10, 10));
    EXPECT_TRUE(press(box, 109, 39));
    // x = 110 is one past the right edge (10 + 100).
    EXPECT_FALSE(press(box, 110, 20)) << "outside";
    EXPECT_FALSE(release(box, 50, 20));
    EXPECT_FALSE(mouse(box, SDL_MOUSEBUTTONDOWN, 50, 20, SDL_BUTTON_RIGHT));
    EXPECT_EQ(listener.seen, (std::vector<std::string>{"a", "b"}));
    SDL_Rect size = {};
    // The preferred size is the box's own bounds, position included.
    EXPECT_EQ(guitest::describe(*box.getPreferredSize(&size)), "10,10,100,30");
    Vector_delete(abc);
}

TEST_F(GUITest, OptionBoxPaintsItsFieldTextAndMark) {
    Vector* rates = options({"22050", "44100"});
    SDLGUI::OptionBox box(rates, "44100");
    box.setBounds(20, 20, 120, 30);
    box.paint(screen, 0, 0);
    const Uint32 black = colour(0, 0, 0);
    const Uint32 face = colour(210, 210, 210);
    // The top row of the bounds is black across all 120 pixels, and the left column down all 30.
    EXPECT_EQ(count({20, 20, 120, 1}, black), 120);
    EXPECT_EQ(count({20, 20, 1, 30}, black), 30);
    EXPECT_EQ(pixel(21, 21), face);
    const int width = SDLGUI::textWidth(font, "44100");
    // The field's inner area starts 3 pixels in (x 23, y 23) and is 114 by 24; the option text is
    // centred at 23 + 57.
    const SDL_Rect text = {static_cast<Sint16>(23 + 57 - width / 2), 23, static_cast<Uint16>(width), 24};
    EXPECT_GT(others(text, {face}), 20) << "the option, centred";
    const int half = lineHeight / 2;
    // The mark is a square half a line high at the inner area's left edge, centred on its middle
    // row at 23 + 12.
    const SDL_Rect mark = {23, static_cast<Sint16>(23 + 12 - lineHeight / 4), static_cast<Uint16>(half),
                           static_cast<Uint16>(half)};
    EXPECT_EQ(pixel(mark.x, mark.y), black);
    EXPECT_EQ(pixel(mark.x, mark.y + mark.h - 1), black);
    EXPECT_EQ(pixel(mark.x + mark.w - 1, mark.y + mark.h - 1), black) << "lower right border";
    // The mark's right side is drawn only near its bottom, so one pixel below its top-right corner
    // is still face colour.
    EXPECT_EQ(pixel(mark.x + mark.w - 1, mark.y + 1), face) << "upper right border left open";
    EXPECT_EQ(pixel(mark.x + 1, mark.y + 1), face);
    Vector_delete(rates);
}

TEST_F(GUITest, OptionBoxWithoutOptionsShowsNothingAndNeverChanges) {
    Vector* none = Vector_new();
    for (Vector* list : {none, static_cast<Vector*>(nullptr)}) {
        SDLGUI::OptionBox box(list, "44100");
        SpyOptionListener listener;
        box.setOptionListener(&listener);
        box.setBounds(0, 0, 50, 20);
        EXPECT_EQ(box.getSelectedOption(), nullptr);
        EXPECT_FALSE(press(box, 5, 5));
        EXPECT_TRUE(listener.seen.empty());
        box.paint(screen, 0, 0);
        // Inside a 3-pixel inset, no text is drawn: only face and black remain.
        EXPECT_EQ(others({3, 3, 44, 14}, {colour(210, 210, 210), colour(0, 0, 0)}), 0);
    }
    Vector_delete(none);
}

} // namespace
