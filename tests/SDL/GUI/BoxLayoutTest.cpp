/*
 * Checks BoxLayout through a Panel: children fill a grid of equal cells row by row, and the
 * preferred size adds child sizes along rows and columns. A count of 0 rows or columns acts as 1.
 */
#include "GUIFixture.h"

#include "GUI/BoxLayout.h"
#include "GUI/Panel.h"

#include <memory>

namespace {

using guitest::describe;
using guitest::SpyComponent;

struct GridCase {
    const char* name;
    unsigned rows, columns;
    int width, height, children;
    std::vector<const char*> bounds;
};

TEST(BoxLayout, FillsTheGridRowByRow) {
    // Cell sizes truncate: 101 / 2 gives cells 50 high and 207 / 8 gives 25. A child past the
    // grid's cells goes on a further row, at y 100 in the first case.
    const GridCase cases[] = {
        {"2 x 1 on 101 pixels, a third child below",
         2,
         1,
         40,
         101,
         3,
         {"0,0,40,50", "0,50,40,50", "0,100,40,50"}},
        {"8 x 2 on 250 x 207",
         8,
         2,
         250,
         207,
         4,
         {"0,0,125,25", "125,0,125,25", "0,25,125,25", "125,25,125,25"}},
        {"1 x 2 on 201 wide", 1, 2, 201, 30, 2, {"0,0,100,30", "100,0,100,30"}},
        {"0 rows count as 1", 0, 2, 100, 30, 2, {"0,0,50,30", "50,0,50,30"}},
        {"0 columns count as 1", 2, 0, 30, 100, 2, {"0,0,30,50", "0,50,30,50"}},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        SDLGUI::Panel panel;
        SDLGUI::BoxLayout layout(c.rows, c.columns);
        panel.setLayout(&layout);
        std::vector<std::unique_ptr<SpyComponent>> children;
        for (int i = 0; i < c.children; i++) {
            children.push_back(std::make_unique<SpyComponent>());
            panel.add(children.back().get());
        }
        // Bounds are set after every child is added, so the layout places them all in one pass.
        panel.setBounds(0, 0, c.width, c.height);
        for (int i = 0; i < c.children; i++)
            EXPECT_EQ(describe(children[i]->bounds()), c.bounds[i]) << "child " << i;
    }
}

TEST(BoxLayout, PreferredSizeSumsRowsAndColumns) {
    SDLGUI::Panel panel;
    SDLGUI::BoxLayout layout(8, 2);
    panel.setLayout(&layout);
    std::vector<std::unique_ptr<SpyComponent>> children;
    // 15 children: the last row holds one, whose width alone is its row's sum.
    for (int i = 0; i < 15; i++) {
        const bool last = i == 14;
        children.push_back(std::make_unique<SpyComponent>(last ? 300 : 10 + i, 5 + i));
        panel.add(children.back().get());
    }
    SDL_Rect out = {3, 4, 0, 0};
    panel.getPreferredSize(&out);
    int leftColumn = 0, rightColumn = 0;
    for (int i = 0; i < 15; i++)
        (i % 2 == 0 ? leftColumn : rightColumn) += 5 + i;
    // Widths sum per row, so the one-child last row's 300 beats any pair such as 22 + 23. Heights
    // sum per column, 96 for the left against 84 for the right.
    EXPECT_EQ(describe(out), "3,4,300," + std::to_string(std::max(leftColumn, rightColumn)));

    SDLGUI::Panel zero;
    SDLGUI::BoxLayout zeroLayout(0, 0);
    zero.setLayout(&zeroLayout);
    SpyComponent only(12, 34), beyond(1000, 1000);
    zero.add(&only);
    zero.add(&beyond);
    EXPECT_EQ(describe(*zero.getPreferredSize(&out)), "3,4,12,34")
        << "a 1 x 1 grid; the child beyond it does not count";
}

} // namespace
