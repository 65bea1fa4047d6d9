/*
 * Checks Button's mouse handling and painting on the GUITest fixture. A spy listener records each
 * code the button sends, and looksPressed paints the button and reads the pixel just inside its
 * frame, so pressed state is judged from what is drawn. The button sits at 10,20 with size 100 x
 * 30, covering x 10 to 109 and y 20 to 49.
 */
#include "GUIFixture.h"

#include "GUI/Button.h"
#include "GUI/Panel.h"

#include <cstring>

namespace {

using guitest::GUITest;

struct SpyButtonListener : SDLGUI::ButtonListener {
    void action(int code) override { codes.push_back(code); }
    std::vector<int> codes;
};

class ButtonTest : public GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        button.setButtonListener(&listener);
        button.setBounds(10, 20, 100, 30);
    }
    // The face colour just inside the frame: light while pressed, else the button face.
    bool looksPressed() {
        button.paint(screen, 0, 0);
        return pixel(11, 21) == colour(255, 255, 255);
    }

    SDLGUI::Button button{"Start"};
    SpyButtonListener listener;
};

// 109,49 is the last pixel inside the button, so this release still counts as a click after the
// PRESSED sent on press.
TEST_F(ButtonTest, PressAndReleaseInsideIsAClick) {
    EXPECT_TRUE(press(button, 50, 30));
    EXPECT_TRUE(looksPressed());
    EXPECT_TRUE(release(button, 109, 49));
    EXPECT_EQ(listener.codes,
              (std::vector<int>{SDLGUI::ButtonListener::PRESSED, SDLGUI::ButtonListener::CLICKED}));
    EXPECT_FALSE(looksPressed());
}

// The press inside sends one code and the release outside sends a second; the test expects both
// codes to be 0.
TEST_F(ButtonTest, ReleaseOutsideEndsThePressWithoutAClick) {
    EXPECT_TRUE(press(button, 10, 20));
    EXPECT_FALSE(press(button, 11, 21)) << "a second press while pressed";
    EXPECT_TRUE(release(button, 110, 30));
    EXPECT_EQ(listener.codes, (std::vector<int>{0, 0}));
    EXPECT_FALSE(looksPressed());
    EXPECT_FALSE(release(button, 50, 30)) << "a release while not pressed is ignored";
    EXPECT_EQ(listener.codes.size(), 2u);
}

TEST_F(ButtonTest, OtherPressesAreIgnored) {
    EXPECT_FALSE(press(button, 9, 30)) << "outside";
    EXPECT_FALSE(press(button, 50, 50)) << "just below";
    // Only the left button presses: right and wheel presses at an inside point return false.
    EXPECT_FALSE(mouse(button, SDL_MOUSEBUTTONDOWN, 50, 30, SDL_BUTTON_RIGHT));
    EXPECT_FALSE(mouse(button, SDL_MOUSEBUTTONDOWN, 50, 30, SDL_BUTTON_WHEELDOWN));
    EXPECT_TRUE(listener.codes.empty());
    EXPECT_FALSE(looksPressed());

    // The pointer, not the event's coordinates, decides; inside a panel the offset counts.
    SDLGUI::Panel panel;
    panel.add(&button);
    panel.setBounds(100, 100, 200, 100);
    // In a panel at 100,100 the button spans x 110 to 209 and y 120 to 149, so 50,30 misses and
    // 150,130 hits.
    EXPECT_FALSE(press(panel, 50, 30));
    EXPECT_TRUE(press(panel, 150, 130));
}

TEST_F(ButtonTest, PaintsFaceFrameAndCentredTextAndPrefersItsTextSize) {
    button.paint(screen, 0, 0);
    const Uint32 black = colour(0, 0, 0);
    const Uint32 face = colour(210, 210, 210);
    // The frame is one black pixel on each edge; the text is centred at x 10 + 50 - width / 2 and
    // y 20 + 15 - lineHeight / 2.
    for (const SDL_Rect& edge : {SDL_Rect{10, 20, 100, 1}, SDL_Rect{10, 49, 100, 1}, SDL_Rect{10, 20, 1, 30},
                                 SDL_Rect{109, 20, 1, 30}})
        EXPECT_EQ(count(edge, black), edge.w * edge.h) << guitest::describe(edge);
    EXPECT_EQ(pixel(9, 20), colour(1, 2, 3));
    const int width = SDLGUI::textWidth(font, "Start");
    const int left = 10 + 50 - width / 2;
    const int top = 20 + 15 - lineHeight / 2;
    EXPECT_GT(others({static_cast<Sint16>(left), static_cast<Sint16>(top), static_cast<Uint16>(width),
                      static_cast<Uint16>(lineHeight)},
                     {face}),
              20)
        << "the text";
    EXPECT_EQ(others({11, 21, static_cast<Uint16>(left - 11), 28}, {face}), 0) << "nothing left of the text";

    SDL_Rect size = {};
    button.getPreferredSize(&size);
    // The preferred size pads the text by 10 across and 6 down.
    EXPECT_EQ(size.w, width + 10);
    EXPECT_EQ(size.h, lineHeight + 6);
    button.setText("Abort");
    EXPECT_STREQ(button.getText(), "Abort");
}

} // namespace
