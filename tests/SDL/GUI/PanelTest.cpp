/*
 * Tests Panel painting, event handling and layout using SpyComponent children and nested panels.
 * Painting is checked for the background fill, the absolute offsets passed to children, the clip
 * rectangle in force while a child paints, and that the caller's clip is put back. Event tests
 * show that every child receives each event with offsets accumulated through nested panels. Layout
 * tests show when a Panel calls its manager and the children's doLayout.
 */
#include "GUIFixture.h"

#include "GUI/BoxLayout.h"
#include "GUI/Panel.h"

namespace {

using guitest::describe;
using guitest::GUITest;
using guitest::SpyComponent;

TEST_F(GUITest, PanelPaintsItsBackgroundAndChildrenEachClippedToItsOwnBounds) {
    SDLGUI::Panel root, inner, outer;
    SpyComponent spy;
    root.add(&inner);
    inner.add(&outer);
    inner.add(&spy);
    root.setBounds(20, 10, 100, 100);
    inner.setBounds(10, 10, 50, 50);
    // Reaches past its parent's right and bottom edges.
    outer.setBounds(40, 40, 40, 40);
    spy.setBounds(1, 2, 3, 4);
    // A clip set by the caller before painting, which must be restored afterwards.
    SDL_Rect before = {5, 6, 7, 8};
    SDL_SetClipRect(screen, &before);

    root.paint(screen, 0, 0);

    const Uint32 background = colour(180, 180, 180);
    const Uint32 untouched = colour(1, 2, 3);
    EXPECT_EQ(pixel(20, 10), background);
    EXPECT_EQ(pixel(119, 109), background);
    EXPECT_EQ(pixel(19, 10), untouched) << "nothing is painted around the root panel";
    EXPECT_EQ(pixel(120, 109), untouched);
    // The child outside its parent is still painted in full, so a child's clip is not narrowed to
    // its parent's area.
    EXPECT_EQ(count({70, 60, 40, 40}, background), 40 * 40) << "a child outside its parent is still drawn";
    EXPECT_EQ(pixel(110, 100), background);

    ASSERT_EQ(spy.paints.size(), 1u);
    // The spy receives its parent's absolute position (20 + 10, 10 + 10), not its own 1,2 added on
    // top.
    EXPECT_EQ(spy.paints[0], (std::vector<int>{30, 20})) << "the parent's absolute offset";
    // The clip equals the inner panel's absolute bounds.
    EXPECT_EQ(describe(spy.clips[0]), "30,20,50,50") << "the parent's clip while a widget paints";
    SDL_Rect after;
    SDL_GetClipRect(screen, &after);
    EXPECT_EQ(describe(after), "5,6,7,8") << "the clip rectangle is put back";

    // Painting neither lays out nor needs a layout manager.
    const int layouts = spy.layouts;
    // The offset passed to the root adds to every child offset: 30 + 5, 20 + 5.
    root.paint(screen, 5, 5);
    EXPECT_EQ(spy.layouts, layouts);
    EXPECT_EQ(spy.paints[1], (std::vector<int>{35, 25}));
}

TEST_F(GUITest, PanelHandsEveryEventToEveryChild) {
    SDLGUI::Panel root, inner;
    // Only first answers true at the start.
    SpyComponent first(0, 0, true), second, nested;
    root.add(&first);
    root.add(&inner);
    root.add(&second);
    inner.add(&nested);
    root.setBounds(10, 20, 200, 100);
    inner.setBounds(5, 6, 50, 50);

    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    // The result is true when any child answers true, and handing out events does not stop at that
    // child.
    EXPECT_TRUE(root.handleEvent(&event, 1, 2)) << "one child answered true";
    // Offsets add up: root 10,20 plus the caller's 1,2.
    EXPECT_EQ(second.events, (std::vector<std::vector<int>>{{SDL_KEYDOWN, 11, 22}}))
        << "reached after a true";
    // Through the inner panel: 1 + 10 + 5 = 16 and 2 + 20 + 6 = 28.
    EXPECT_EQ(nested.events, (std::vector<std::vector<int>>{{SDL_KEYDOWN, 16, 28}}));

    first.answer = false;
    event.type = SDL_MOUSEMOTION;
    EXPECT_FALSE(root.handleEvent(&event, 0, 0));
    EXPECT_EQ(first.events.size(), 2u);
}

TEST_F(GUITest, PanelLaysOutOnAddAndSetBoundsOnly) {
    SDLGUI::Panel panel, nested;
    SDLGUI::BoxLayout layout(1, 2);
    SpyComponent left, inner;
    panel.setBounds(1, 2, 3, 4);
    SDL_Rect preferred = {};
    // With no layout manager, the preferred size is the panel's own bounds.
    EXPECT_EQ(describe(*panel.getPreferredSize(&preferred)), "1,2,3,4")
        << "without a manager, its own bounds";
    panel.setLayout(nullptr); // a null manager is refused: the panel keeps none
    panel.add(&left);
    panel.setBounds(0, 0, 100, 10);
    EXPECT_EQ(describe(left.bounds()), "0,0,0,0") << "without a manager children keep their bounds";
    // With no manager, the child's doLayout is still called once by add and once by setBounds.
    EXPECT_EQ(left.layouts, 2) << "each add and each setBounds still lays every child out";

    panel.setLayout(&layout);
    EXPECT_EQ(layout.getContainer(), &panel);
    // Attaching a manager records the container but moves no child until the next add or
    // setBounds.
    EXPECT_EQ(describe(left.bounds()), "0,0,0,0") << "setLayout alone does not lay out";
    nested.add(&inner);
    panel.add(&nested, 9);
    EXPECT_EQ(panel.getComponentCount(), 2u);
    EXPECT_EQ(panel.getComponent(1), &nested);
    EXPECT_EQ(panel.getConstraint(1), 9);
    // An index past the last child gives nullptr.
    EXPECT_EQ(panel.getComponent(2), nullptr);
    // Once nested is added, the manager splits the 100-pixel width into two columns of 50.
    EXPECT_EQ(describe(left.bounds()), "0,0,50,10");
    SDL_Rect bounds;
    nested.getBounds(&bounds);
    EXPECT_EQ(describe(bounds), "50,0,50,10");
    const int before = inner.layouts;
    panel.setBounds(0, 0, 100, 10);
    // The inner spy is laid out once by nested's setBounds and again by the panel's loop over its
    // children.
    EXPECT_EQ(inner.layouts, before + 2)
        << "a nested panel is laid out by its setBounds and again by the loop";
}

} // namespace
