// The search dialog's panel driven directly with SDL_WarpMouse and events under the
// dummy driver.
#include "SearchPanel.h"

#include "GUI/GUIFixture.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using guitest::GUITest;
using guitest::SCREEN_HEIGHT;
using guitest::SCREEN_WIDTH;

// The panel at (100, 0) on the 400 x 300 screen: the upper half holds the text field
// (one line high, on top) and the word list, the lower half the article list and, at
// its bottom, "Ok" and "Cancel" side by side.
class SearchPanelTest : public GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        words = Vector_new();
        articles = Vector_new();
        for (const char* word : {"sea", "seal", "season"})
            Vector_add(words, strdup(word));
        for (const char* entry : {"harbour nights\0story.txt", "main.txt\0main.txt"}) {
            const size_t title = strlen(entry);
            char* copy = static_cast<char*>(malloc(title + 1 + strlen(entry + title + 1) + 1));
            memcpy(copy, entry, title + 1 + strlen(entry + title + 1) + 1);
            Vector_add(articles, copy);
        }
        panel = new SDLGUI::SearchPanel(words, articles, 100, 0, 200, 300);
        fieldHeight = lineHeight + 6;
    }
    void TearDown() override {
        delete panel;
        for (Vector* list : {words, articles}) {
            for (int i = 0; i < Vector_size(list); i++)
                free(Vector_get(list, i));
            Vector_delete(list);
        }
        GUITest::TearDown();
    }
    void click(int x, int y) {
        press(*panel, x, y);
        release(*panel, x, y);
    }
    // Rows of the lists, counted from their top inside the 1-pixel border.
    void clickWord(int row) { click(150, fieldHeight + 1 + row * lineHeight + lineHeight / 2); }
    void clickArticle(int row) { click(150, 150 + 1 + row * lineHeight + lineHeight / 2); }
    void clickOk() { click(150, 300 - fieldHeight / 2); }
    void clickCancel() { click(250, 300 - fieldHeight / 2); }
    void type(const char* text) {
        for (const char* c = text; *c; c++)
            key(*panel, static_cast<SDLKey>(*c), static_cast<Uint16>(*c));
    }
    std::string text() {
        char* copy = panel->getText();
        std::string result = copy ? copy : "(null)";
        free(copy);
        return result;
    }

    Vector* words = nullptr;
    Vector* articles = nullptr;
    SDLGUI::SearchPanel* panel = nullptr;
    int fieldHeight = 0;
};

TEST_F(SearchPanelTest, TypedTextIsSeenOnceAsAChange) {
    EXPECT_FALSE(panel->textChanged()) << "the field starts empty, as the last text";
    click(150, fieldHeight / 2);
    type("Se");
    EXPECT_EQ(text(), "Se");
    EXPECT_TRUE(panel->textChanged());
    EXPECT_FALSE(panel->textChanged()) << "the same text a second time";
    key(*panel, SDLK_BACKSPACE);
    EXPECT_TRUE(panel->textChanged());
    EXPECT_EQ(text(), "S");
    panel->hide();
    EXPECT_EQ(text(), "") << "hide empties the field";
    EXPECT_TRUE(panel->textChanged());
}

TEST_F(SearchPanelTest, AChosenWordIsSeenOnceAndTheArticleByItsEntry) {
    EXPECT_FALSE(panel->wordSelectionChanged()) << "nothing selected, nothing taken";
    clickWord(1);
    EXPECT_TRUE(panel->wordSelectionChanged());
    EXPECT_STREQ(panel->takeSelectedWord(), "seal");
    EXPECT_FALSE(panel->wordSelectionChanged());
    clickWord(2);
    EXPECT_TRUE(panel->wordSelectionChanged());

    clickArticle(0);
    ASSERT_NE(panel->getSelectedArticle(), nullptr);
    EXPECT_STREQ(panel->getSelectedArticle(), "harbour nights");
    EXPECT_STREQ(panel->getSelectedArticle() + strlen("harbour nights") + 1, "story.txt");
    EXPECT_STREQ(panel->getSelectedWord(), "season");
    EXPECT_FALSE(panel->wordSelectionChanged()) << "getSelectedWord takes the word too";

    panel->clearSelections();
    EXPECT_EQ(panel->getSelectedWord(), nullptr);
    EXPECT_EQ(panel->getSelectedArticle(), nullptr);
}

TEST_F(SearchPanelTest, OkAndCancelEndTheDialogAndCancelAnswersNothing) {
    panel->show();
    EXPECT_FALSE(panel->isDone());
    clickWord(0);
    clickArticle(1);
    press(*panel, 150, 300 - fieldHeight / 2);
    EXPECT_FALSE(panel->isDone()) << "a press alone";
    release(*panel, 150, 300 - fieldHeight / 2);
    EXPECT_TRUE(panel->isDone());
    EXPECT_STREQ(panel->getSelectedWord(), "sea");
    EXPECT_STREQ(panel->getSelectedArticle(), "main.txt");

    panel->show();
    EXPECT_FALSE(panel->isDone()) << "show clears the flags";
    clickCancel();
    EXPECT_TRUE(panel->isDone());
    EXPECT_EQ(panel->getSelectedWord(), nullptr) << "both lists still have a selection";
    EXPECT_EQ(panel->getSelectedArticle(), nullptr);
}

// The word list is refilled with new texts after every change of the typed text: a new
// word that happens to get the address of a freed one is still a new choice.
TEST_F(SearchPanelTest, AWordAtTheAddressOfAFreedOneIsANewChoice) {
    clickWord(0);
    char* old = panel->takeSelectedWord();
    ASSERT_NE(old, nullptr);
    // The list is refilled: the old words freed, new ones made, the selections cleared.
    for (int i = 0; i < Vector_size(words); i++)
        free(Vector_get(words, i));
    Vector_clear(words);
    for (const char* word : {"sea", "seal", "season"})
        Vector_add(words, strdup(word));
    panel->clearSelections();
    EXPECT_FALSE(panel->wordSelectionChanged());
    clickWord(0);
    EXPECT_TRUE(panel->wordSelectionChanged());
}

TEST_F(SearchPanelTest, PaintsOnlyItsOwnRectangle) {
    SDL_FillRect(screen, nullptr, colour(1, 2, 3));
    panel->paint(screen, 0, 0);
    EXPECT_EQ(count(SDL_Rect{100, 0, 200, 300}, colour(1, 2, 3)), 0);
    EXPECT_EQ(count(SDL_Rect{0, 0, 100, 300}, colour(1, 2, 3)), 100 * 300);
    EXPECT_EQ(count(SDL_Rect{300, 0, 100, 300}, colour(1, 2, 3)), 100 * 300);
    // The lists' light insides: the word list just below the field, the article list at
    // the top of the lower half.
    EXPECT_EQ(pixel(110, fieldHeight + 2), colour(255, 255, 255));
    EXPECT_NE(pixel(110, 152), colour(1, 2, 3));
}

// The index takes words of any length; SDL's rectangles hold 16-bit coordinates. A word
// wider than 65,535 pixels must not draw its far letters again over the row's start.
TEST_F(SearchPanelTest, AVeryLongWordShowsOnlyItsStart) {
    const std::string word(9150, 'w');
    ASSERT_GT(SDLGUI::textWidth(font, word.c_str()), 65536 + SCREEN_WIDTH);
    auto paintWithFirstWord = [&](const std::string& text) {
        free(Vector_get(words, 0));
        Vector_set(words, 0, strdup(text.c_str()));
        SDL_FillRect(screen, nullptr, colour(1, 2, 3));
        panel->paint(screen, 0, 0);
        std::vector<Uint32> shown;
        for (int y = 0; y < SCREEN_HEIGHT; y++)
            for (int x = 0; x < SCREEN_WIDTH; x++)
                shown.push_back(pixel(x, y));
        return shown;
    };
    const std::vector<Uint32> whole = paintWithFirstWord(word);
    EXPECT_TRUE(whole == paintWithFirstWord(word.substr(0, 80)));
}

} // namespace
