/*
 * Tests List selection, keyboard focus and scroll-bar dragging with ten items "item 0" to "item
 * 9". The ListTest fixture builds the item Vector from std::string buffers and attaches a spy
 * listener that records the selected index on each change. placeFourRows sizes the list to show
 * three and a half rows, so scrolling from the partly shown row can be tested. Scroll offsets are
 * checked through getFirstVisible, and the thumb position is read from BasicLook.
 */
#include "GUIFixture.h"

#include "GUI/BasicLook.h"
#include "GUI/List.h"

#include <string>

namespace {

using guitest::GUITest;

struct SpyListListener : SDLGUI::ListListener {
    // Records getSelectedIndex at each notification, so the list of indices shows both the order
    // and the number of changes.
    void selectionChanged(SDLGUI::List* list) override { selections.push_back(list->getSelectedIndex()); }
    std::vector<int> selections;
};

class ListTest : public GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        // All ten strings are built first and only then added, because push_back can reallocate
        // texts and move the strings, which would leave earlier data() pointers dangling.
        items = Vector_new();
        for (int i = 0; i < 10; i++) {
            texts.push_back("item " + std::to_string(i));
        }
        for (std::string& text : texts)
            Vector_add(items, text.data());
        list.setListener(&listener);
    }
    void TearDown() override {
        // Only the Vector is freed; the character data belongs to texts.
        Vector_delete(items);
        GUITest::TearDown();
    }
    // A list showing 3.5 rows: 4 visible rows, the last one half.
    void placeFourRows() { list.setBounds(X, Y, 150, 2 + 3 * lineHeight + lineHeight / 2); }
    // A press in the middle of row `row` of the view.
    bool pressRow(int row) { return press(list, X + 10, Y + 1 + row * lineHeight + lineHeight / 2); }

    static const int X = 20, Y = 30;
    std::vector<std::string> texts;
    Vector* items = nullptr;
    // Built without items; each test calls setItems itself.
    SDLGUI::List list{nullptr};
    SpyListListener listener;
};

TEST_F(ListTest, ClickSelectsARowAndScrollsFromThePartlyShownOne) {
    list.setItems(items);
    placeFourRows();
    // The half-shown row counts as visible, giving 4.
    EXPECT_EQ(SDLGUI::getLook()->getVisibleRows(&list), 4);
    EXPECT_EQ(list.getSelectedItem(), nullptr);
    EXPECT_FALSE(pressRow(1)) << "list presses answer false";
    EXPECT_STREQ(list.getSelectedItem(), "item 1");
    EXPECT_EQ(list.getFirstVisible(), 0);
    // Selecting the partly shown row scrolls by one, so the selected row is shown in full.
    pressRow(3);
    EXPECT_EQ(list.getSelectedIndex(), 3);
    EXPECT_EQ(list.getFirstVisible(), 1);
    pressRow(0);
    EXPECT_EQ(list.getSelectedIndex(), 1) << "row 0 of the view is item 1 now";
    press(list, X + 10, Y);
    // A press at Y lands on the border and leaves the selection alone.
    EXPECT_EQ(list.getSelectedIndex(), 1) << "the border above the rows selects nothing";
    EXPECT_EQ(listener.selections, (std::vector<int>{1, 3, 1}));
    list.clearSelection();
    EXPECT_EQ(list.getSelectedIndex(), -1);
    // clearSelection also scrolls back to the top.
    EXPECT_EQ(list.getFirstVisible(), 0);
}

TEST_F(ListTest, UpAndDownMoveTheSelectionOfAFocusedList) {
    list.setItems(items);
    placeFourRows();
    // The list has not been pressed yet, so it has no focus and ignores keys.
    EXPECT_FALSE(key(list, SDLK_DOWN)) << "without the focus";
    pressRow(2); // the focus
    list.clearSelection();
    EXPECT_FALSE(key(list, SDLK_UP)) << "up from no selection";
    EXPECT_TRUE(key(list, SDLK_DOWN));
    EXPECT_EQ(list.getSelectedIndex(), 0);
    for (int i = 0; i < 12; i++)
        key(list, SDLK_DOWN);
    EXPECT_EQ(list.getSelectedIndex(), 9);
    // With item 9 selected, rows 7 to 9 are shown in full and the half row falls below the end.
    EXPECT_EQ(list.getFirstVisible(), 7) << "the selection stays above the partly shown row";
    EXPECT_FALSE(key(list, SDLK_DOWN)) << "down from the last row";
    for (int i = 0; i < 3; i++)
        key(list, SDLK_UP);
    // Three presses of up select item 6, which scrolls the top of the view back to 6.
    EXPECT_EQ(list.getFirstVisible(), 6);
    EXPECT_FALSE(key(list, SDLK_PAGEDOWN));
    // One notification for the press, one for the first down (to 0), nine for downs that moved,
    // and three for ups; the downs that went nowhere and clearSelection send nothing.
    EXPECT_EQ(listener.selections.size(), 1u + 1u + 9u + 3u);

    // The press lies within the list's vertical band but left of it.
    press(list, 5, Y + 5); // left of the list, within its band
    EXPECT_FALSE(key(list, SDLK_UP)) << "a press outside the list takes the focus away";
}

TEST_F(ListTest, DraggingTheThumbScrollsByTheExactRatio) {
    list.setItems(items);
    list.setBounds(X, Y, 150, 100);
    // The thumb column is the rightmost lineHeight pixels inside the 1-pixel border.
    const int thumbX = X + 150 - lineHeight + 1;
    EXPECT_FALSE(move(list, thumbX, Y + 40)) << "motion without a drag";
    // A press below the thumb is on the bar and starts no drag, so the move that follows does
    // nothing.
    EXPECT_FALSE(press(list, thumbX, Y + 95)) << "on the bar below the thumb";
    EXPECT_FALSE(move(list, thumbX, Y + 99));
    EXPECT_EQ(list.getFirstVisible(), 0);

    press(list, thumbX, Y + 3);
    // Moving 25 pixels with 10 items over 100 pixels gives 2.5, which truncates to 2.
    EXPECT_TRUE(move(list, thumbX, Y + 28)) << "25 pixels at 10 items per 100 pixels: 2.5 rows";
    EXPECT_EQ(list.getFirstVisible(), 2);
    move(list, thumbX, Y + 33);
    EXPECT_EQ(list.getFirstVisible(), 3);
    move(list, thumbX, Y + 200);
    EXPECT_EQ(list.getFirstVisible(), 9) << "never past the last item";
    move(list, thumbX, Y + 190);
    // The drag offset is clamped at count + 1 rows, so moving back by one row from there still
    // leaves the top at 9.
    EXPECT_EQ(list.getFirstVisible(), 9) << "the offset stops at count + 1, so 1 row back stays at 9";
    move(list, thumbX, Y + 170);
    EXPECT_EQ(list.getFirstVisible(), 8);
    move(list, thumbX, 0);
    EXPECT_EQ(list.getFirstVisible(), 0);
    // A release anywhere ends the drag, and the next move no longer scrolls.
    EXPECT_FALSE(release(list, 300, 290));
    EXPECT_FALSE(move(list, thumbX, Y + 80));
    EXPECT_EQ(list.getFirstVisible(), 0);

    // A list scrolled with the keys starts its drag from the row it shows.
    pressRow(0);
    for (int i = 0; i < 9; i++)
        key(list, SDLK_DOWN);
    const int first = list.getFirstVisible();
    SDL_Rect thumb;
    SDL_Rect inner = {X + 1, Y + 1, 148, 98};
    // Assumes the active look is a BasicLook. The inner rectangle is the bounds minus the 1-pixel
    // border.
    static_cast<SDLGUI::BasicLook*>(SDLGUI::getLook())->getScrollThumbRect(&thumb, &list, &inner);
    press(list, thumbX, thumb.y + 1);
    // The drag starts from the scroll position the keys left, and 10 pixels moves it by one row.
    move(list, thumbX, thumb.y + 11);
    EXPECT_EQ(list.getFirstVisible(), first + 1);
    EXPECT_TRUE(listener.selections.size() > 0);
}

TEST_F(ListTest, EmptyAndNullListsNeverIndexOutside) {
    Vector* none = Vector_new();
    // An empty Vector and a null Vector are each expected to behave as a list with no items.
    for (Vector* vector : {none, static_cast<Vector*>(nullptr)}) {
        list.setItems(vector);
        list.setBounds(X, Y, 150, 100);
        list.paint(screen, 0, 0);
        pressRow(0);
        EXPECT_EQ(list.getSelectedIndex(), -1);
        EXPECT_FALSE(key(list, SDLK_DOWN));
        EXPECT_FALSE(key(list, SDLK_UP));
        EXPECT_FALSE(press(list, X + 150 - 3, Y + 5)) << "an empty list has no thumb";
        EXPECT_FALSE(move(list, X + 150 - 3, Y + 50));
        EXPECT_EQ(list.getFirstVisible(), 0);
        EXPECT_EQ(list.getSelectedItem(), nullptr);
        // An index past the end yields no selected item.
        list.setSelectedIndex(3);
        EXPECT_EQ(list.getSelectedItem(), nullptr);
        list.setSelectedIndex(-1);
    }
    // Items taken away during a drag leave the top row at 0, never at -1.
    list.setItems(items);
    // Starts a thumb drag while the list has items, then empties it before the pointer moves.
    press(list, X + 150 - lineHeight + 1, Y + 3);
    list.setItems(none);
    move(list, X + 150 - lineHeight + 1, Y + 60);
    EXPECT_EQ(list.getFirstVisible(), 0);
    Vector_delete(none);
}

} // namespace
