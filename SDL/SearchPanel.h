// The search dialog's panel, 200 x 300: a text field where the beginning of a word is
// typed above the list of the index's words that begin with it, and below them the list
// of the articles that hold the word chosen, with the buttons "Ok" and "Cancel". Made
// once, when the display opens, over the system's word and article lists; SDLSystem's
// search runs it as a modal loop and refills the lists as the reader types and chooses.
#pragma once

#include "GUI/BorderLayout.h"
#include "GUI/BoxLayout.h"
#include "GUI/Button.h"
#include "GUI/ButtonListener.h"
#include "GUI/List.h"
#include "GUI/Panel.h"
#include "GUI/Textfield.h"
#include "Vector/Vector.h"

#include <cstdint>

// Sets its flag to 1 on a completed click (the press alone does nothing).
class BoolButton : public SDLGUI::ButtonListener {
public:
    explicit BoolButton(uint8_t* flag) : _flag(flag) {}
    void action(int code) override;

private:
    uint8_t* _flag;
};

namespace SDLGUI {

class SearchPanel : public Panel {
public:
    static const int WIDTH = 200;
    static const int HEIGHT = 300;

    // words and articles (texts; an article entry shows only up to its first NUL) are
    // borrowed and outlive the panel. The text field turns on key repeat and Unicode
    // translation for the rest of the run. Lays the panel out at (x, y, width, height).
    SearchPanel(Vector* words, Vector* articles, int x, int y, int width, int height);
    // Frees the last text; the widgets, listeners and layouts are the panel's own fields.
    ~SearchPanel() override;
    SearchPanel(const SearchPanel&) = delete;
    SearchPanel& operator=(const SearchPanel&) = delete;

    // "Ok" or "Cancel" was clicked since show.
    bool isDone() { return _ok || _cancel; }
    // As a click on "Cancel": the way out when the buttons lie outside a low window.
    void cancel() { _cancel = 1; }
    // The system pointer becomes visible; the buttons' flags are cleared.
    void show();
    // The system pointer is hidden again and the text field emptied.
    void hide();
    // Whether the field's text differs from the text last seen here, which it then becomes.
    bool textChanged();
    // The field's text, a new copy made with malloc that the caller frees; null when
    // memory runs out.
    char* getText() { return _textField.getText(); }
    // Whether the word list's selected item is another than the one last taken
    // (compared by address).
    bool wordSelectionChanged() { return _wordList.getSelectedItem() != _lastWord; }
    // The word list's selected item (borrowed, null for none), remembered as the last taken.
    char* takeSelectedWord();
    // Null after "Cancel", else as takeSelectedWord.
    char* getSelectedWord();
    // Null after "Cancel", else the article list's selected entry (borrowed).
    char* getSelectedArticle();
    // Nothing selected in either list, both scrolled to the top, and no word taken.
    void clearSelections();

private:
    Panel _upper;
    Panel _lower;
    Panel _buttons;
    Button _okButton;
    Button _cancelButton;
    Textfield _textField;
    List _wordList;
    List _articleList;
    BoxLayout _layout;
    BorderLayout _upperLayout;
    BorderLayout _lowerLayout;
    BoxLayout _buttonLayout;
    char* _lastText; // malloc'd; null stands for ""
    char* _lastWord; // an item of the word list, compared by address only
    uint8_t _ok;
    uint8_t _cancel;
    BoolButton _okListener;
    BoolButton _cancelListener;
};

} // namespace SDLGUI
