/*
 * Checks BorderLayout through a Panel whose spy children have fixed preferred sizes. It tests
 * where each constraint places a child and the preferred size the layout reports. Children are
 * preset to 1,2,3,4 before being added, so a child the layout never touches keeps those bounds.
 */
#include "GUIFixture.h"

#include "GUI/BorderLayout.h"
#include "GUI/Panel.h"

#include <memory>

namespace {

using guitest::describe;
using guitest::SpyComponent;
using SDLGUI::BorderLayout;

struct Child {
    int constraint, preferredWidth, preferredHeight;
};

struct LayoutCase {
    const char* name;
    int width, height;
    std::vector<Child> children;
    std::vector<const char*> bounds; // per child, after the panel's setBounds
};

TEST(BorderLayout, PlacesTheFivePlaces) {
    // Worked: on 250 x 200 a bottom child 40 high starts at 200 - 40 = 160, and the centre gets y
    // 30 to 160, 130 high. When top 40 and bottom 30 exceed a 50-high panel, the bottom still
    // starts at 20 and the centre's height of 50 - 70 is held at 0.
    const LayoutCase cases[] = {
        {"top, bottom and centre",
         250,
         200,
         {{BorderLayout::TOP, 0, 30}, {BorderLayout::BOTTOM, 0, 40}, {BorderLayout::CENTER, 0, 0}},
         {"0,0,250,30", "0,160,250,40", "0,30,250,130"}},
        {"all five",
         250,
         200,
         {{BorderLayout::TOP, 0, 30},
          {BorderLayout::BOTTOM, 0, 40},
          {BorderLayout::LEFT, 20, 0},
          {BorderLayout::RIGHT, 50, 0},
          {BorderLayout::CENTER, 0, 0}},
         {"0,0,250,30", "0,160,250,40", "0,30,20,130", "200,30,50,130", "20,30,180,130"}},
        {"top and bottom taller than the panel",
         100,
         50,
         {{BorderLayout::TOP, 0, 40}, {BorderLayout::BOTTOM, 0, 30}, {BorderLayout::CENTER, 0, 0}},
         {"0,0,100,40", "0,20,100,30", "0,40,100,0"}},
        {"sides wider than the panel",
         60,
         50,
         {{BorderLayout::LEFT, 40, 0}, {BorderLayout::RIGHT, 30, 0}, {BorderLayout::CENTER, 0, 0}},
         {"0,0,40,50", "30,0,30,50", "40,0,0,50"}},
        {"a later child takes the place (the first keeps what its own add gave it); an unknown constraint is "
         "left alone",
         100,
         100,
         {{BorderLayout::CENTER, 0, 0}, {BorderLayout::CENTER, 0, 0}, {7, 0, 0}, {-1, 0, 0}},
         {"0,0,0,0", "0,0,100,100", "1,2,3,4", "1,2,3,4"}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        SDLGUI::Panel panel;
        BorderLayout layout;
        panel.setLayout(&layout);
        std::vector<std::unique_ptr<SpyComponent>> children;
        for (const Child& child : c.children) {
            children.push_back(std::make_unique<SpyComponent>(child.preferredWidth, child.preferredHeight));
            // The preset marks children the layout leaves alone, as it does for the unknown
            // constraints 7 and -1.
            children.back()->setBounds(1, 2, 3, 4);
            panel.add(children.back().get(), child.constraint);
        }
        panel.setBounds(0, 0, c.width, c.height);
        for (size_t i = 0; i < children.size(); i++)
            EXPECT_EQ(describe(children[i]->bounds()), c.bounds[i]) << "child " << i;
    }
}

TEST(BorderLayout, PreferredSizeAddsTheSidesAndTheCentre) {
    SDLGUI::Panel panel;
    BorderLayout layout;
    panel.setLayout(&layout);
    SpyComponent top(500, 10), bottom(600, 20), left(30, 700), right(40, 800), centre(100, 50);
    panel.add(&top, BorderLayout::TOP);
    panel.add(&bottom, BorderLayout::BOTTOM);
    panel.add(&left, BorderLayout::LEFT);
    panel.add(&right, BorderLayout::RIGHT);
    panel.add(&centre, BorderLayout::CENTER);
    SDL_Rect out = {7, 8, 0, 0};
    EXPECT_EQ(panel.getPreferredSize(&out), &out);
    // Width is left 30 + centre 100 + right 40 = 170, and height is top 10 + centre 50 + bottom 20
    // = 80.
    EXPECT_EQ(describe(out), "7,8,170,80")
        << "x and y are kept; top/bottom widths and side heights take no part";

    SDLGUI::Panel empty;
    BorderLayout emptyLayout;
    empty.setLayout(&emptyLayout);
    // With no children both sizes are 0 and x and y stay as passed.
    EXPECT_EQ(describe(*empty.getPreferredSize(&out)), "7,8,0,0");
}

} // namespace
