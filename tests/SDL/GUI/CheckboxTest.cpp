/*
 * Tests the Checkbox widget through the GUITest fixture, both inside a Panel and on its own. The
 * first test sends presses at chosen screen points and checks which of them toggle the box and
 * what a spy listener receives. The second test reads back the painted pixels and compares the
 * text area before and after checking. Every square position is worked out from the box bounds, a
 * 4-pixel left inset and the font's lineHeight.
 */
#include "GUIFixture.h"

#include "GUI/Checkbox.h"
#include "GUI/Panel.h"

namespace {

using guitest::GUITest;

// Stores each value passed to toggled, in order, so the test can see both how many notifications
// arrived and which states they carried.
struct SpyCheckboxListener : SDLGUI::CheckboxListener {
    void toggled(bool checked) override { states.push_back(checked); }
    std::vector<bool> states;
};

TEST_F(GUITest, CheckboxTogglesOnlyOnItsSquare) {
    SDLGUI::Checkbox box(false, "Music");
    SpyCheckboxListener listener;
    box.setCheckboxListener(&listener);
    // In a panel away from the surface's origin: the square tested is the square drawn.
    SDLGUI::Panel panel;
    panel.add(&box);
    panel.setBounds(100, 50, 200, 100);
    box.setBounds(10, 20, 150, 30);
    // The panel's x (100) plus the box's x (10) plus the square's 4-pixel inset gives an absolute
    // left edge of 114.
    const int squareX = 100 + 10 + 4;
    // The square is centred on the box's middle row: 50 + 20 + 30 / 2 = 85, minus half the line
    // height.
    const int squareY = 50 + 20 + 15 - lineHeight / 2;

    // This point lies past the square's right edge, on the label text, and must not toggle.
    EXPECT_FALSE(press(panel, squareX + lineHeight + 5, squareY + 2)) << "a press on the text";
    // One pixel left of the square is outside it.
    EXPECT_FALSE(press(panel, squareX - 1, squareY + 2));
    EXPECT_FALSE(box.isChecked());
    EXPECT_TRUE(press(panel, squareX, squareY));
    EXPECT_TRUE(box.isChecked());
    EXPECT_FALSE(release(panel, squareX, squareY));
    // A right-button press inside the square is ignored.
    EXPECT_FALSE(mouse(panel, SDL_MOUSEBUTTONDOWN, squareX + 1, squareY + 1, SDL_BUTTON_RIGHT));
    // The bottom-right pixel of the square still counts, so the square spans lineHeight pixels
    // each way.
    EXPECT_TRUE(press(panel, squareX + lineHeight - 1, squareY + lineHeight - 1));
    EXPECT_FALSE(box.isChecked());
    // The listener heard only the two toggling presses, not the misses, the release or the right
    // click.
    EXPECT_EQ(listener.states, (std::vector<bool>{true, false}));
}

TEST_F(GUITest, CheckboxPaintsItsSquareAndKeepsItsTextInPlace) {
    SDLGUI::Checkbox box(false, "Effects");
    box.setBounds(10, 10, 150, 30);
    // The box is painted at offset 0,0 with no parent panel, so these coordinates are screen
    // coordinates.
    const SDL_Rect square = {14, static_cast<Sint16>(10 + 15 - lineHeight / 2),
                             static_cast<Uint16>(lineHeight), static_cast<Uint16>(lineHeight)};
    // The text area starts one pixel right of the square and covers the rest of the box, 100
    // pixels wide.
    const SDL_Rect text = {static_cast<Sint16>(square.x + square.w + 1), 10, 100, 30};

    box.paint(screen, 0, 0);
    const Uint32 black = colour(0, 0, 0);
    const Uint32 face = colour(210, 210, 210);
    const Uint32 background = colour(180, 180, 180);
    EXPECT_EQ(pixel(10, 10), background);
    EXPECT_EQ(pixel(square.x, square.y), black);
    EXPECT_EQ(pixel(square.x + square.w - 1, square.y + square.h - 1), black);
    EXPECT_EQ(pixel(square.x + 1, square.y + 1), face);
    EXPECT_EQ(pixel(square.x + square.w / 2, square.y + square.h / 2), face);
    // Records the text area before checking so it can be compared pixel for pixel once the box is
    // checked.
    std::vector<Uint32> unchecked;
    for (int y = text.y; y < text.y + text.h; y++)
        for (int x = text.x; x < text.x + text.w; x++)
            unchecked.push_back(pixel(x, y));
    EXPECT_GT(others(text, {background}), 20) << "the text";

    // handleEvent gets offsets 0,0 here, matching the offset used for painting.
    press(box, square.x + 3, square.y + 3);
    box.paint(screen, 0, 0);
    EXPECT_EQ(pixel(square.x + 1, square.y + 1), face);
    EXPECT_EQ(pixel(square.x + 2, square.y + 2), black) << "the check";
    EXPECT_EQ(pixel(square.x + square.w / 2, square.y + square.h / 2), black);
    std::vector<Uint32> checked;
    for (int y = text.y; y < text.y + text.h; y++)
        for (int x = text.x; x < text.x + text.w; x++)
            checked.push_back(pixel(x, y));
    // Checking redraws only the square and leaves the text exactly as it was.
    EXPECT_EQ(checked, unchecked);

    SDL_Rect size = {};
    box.getPreferredSize(&size);
    // The preferred width is the text width plus 10, with no room added for the square.
    EXPECT_EQ(size.w, SDLGUI::textWidth(font, "Effects") + 10) << "the square is not counted";
    EXPECT_EQ(size.h, lineHeight + 6);
}

} // namespace
