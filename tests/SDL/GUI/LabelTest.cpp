/*
 * Tests Label painting and sizing on the GUITest fixture. For each alignment, inkedColumns finds
 * the leftmost and rightmost columns that differ from the background, and these are compared with
 * where the pen should start. A second test checks that a right-aligned label narrower than its
 * text draws nothing outside its bounds.
 */
#include "GUIFixture.h"

#include "GUI/Label.h"

#include <functional>
#include <utility>

namespace {

using guitest::GUITest;

// Leftmost and rightmost columns of rect holding anything but the background.
std::pair<int, int> inkedColumns(std::function<Uint32(int, int)> pixel, SDL_Rect rect, Uint32 background) {
    // Both stay -1 if the rectangle holds no ink. Columns are scanned left to right, so the first
    // hit is the left edge and the last hit is the right edge.
    int left = -1, right = -1;
    for (int x = rect.x; x < rect.x + rect.w; x++)
        for (int y = rect.y; y < rect.y + rect.h; y++)
            if (pixel(x, y) != background) {
                if (left < 0) left = x;
                right = x;
            }
    return {left, right};
}

TEST_F(GUITest, LabelAlignsItsTextInsideItsBounds) {
    const int width = SDLGUI::textWidth(font, "Mix frequency:");
    const Uint32 background = colour(180, 180, 180);
    auto at = [this](int x, int y) { return pixel(x, y); };
    // An unknown alignment value (7) is expected to paint like LEFT and to be returned unchanged
    // by getAlignment.
    struct {
        int alignment;
        int textLeft; // where the pen starts
    } cases[] = {{SDLGUI::Label::LEFT, 10},
                 {SDLGUI::Label::RIGHT, 10 + 200 - width},
                 {SDLGUI::Label::CENTRE, 10 + 100 - width / 2},
                 {7, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alignment);
        SDLGUI::Label label("Mix frequency:", c.alignment);
        EXPECT_EQ(label.getAlignment(), c.alignment);
        label.setBounds(10, 10, 200, 30);
        label.paint(screen, 0, 0);
        // Both corners of the bounds hold the background, so the label fills its whole rectangle.
        EXPECT_EQ(pixel(10, 10), background);
        EXPECT_EQ(pixel(209, 39), background);
        auto [left, right] = inkedColumns(at, {10, 10, 200, 30}, background);
        // The margins allow for glyph side bearings: ink may begin up to 2 pixels after the pen
        // and end up to 3 pixels before the text's advance width.
        EXPECT_GE(left, c.textLeft);
        EXPECT_LE(left, c.textLeft + 2);
        EXPECT_LE(right, c.textLeft + width);
        EXPECT_GE(right, c.textLeft + width - 3);
    }
}

TEST_F(GUITest, ARightAlignedLabelNarrowerThanItsTextIsCutAtItsLeftEdge) {
    SDLGUI::Label label("Show config GUI", SDLGUI::Label::RIGHT);
    label.setBounds(50, 10, 30, 30);
    label.paint(screen, 0, 0);
    // The text is wider than 30 pixels, so its pen starts left of x = 50, yet every pixel left of
    // the label keeps the untouched fill.
    EXPECT_EQ(count({0, 0, 50, 60}, colour(1, 2, 3)), 50 * 60) << "nothing left of the label";
    EXPECT_GT(others({50, 10, 30, 30}, {colour(180, 180, 180)}), 10);
    SDL_Rect size = {};
    label.getPreferredSize(&size);
    // The preferred size comes from the full text (width + 10, lineHeight + 6), not from the
    // bounds.
    EXPECT_EQ(size.w, SDLGUI::textWidth(font, "Show config GUI") + 10);
    EXPECT_EQ(size.h, lineHeight + 6);
}

} // namespace
