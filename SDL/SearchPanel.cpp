/*
 * Builds the search dialog's widget tree and notices what changed between passes of the caller's
 * loop. The upper panel puts the text field above the word list, and the lower panel puts the
 * article list above the buttons. Each button's listener sets its own flag, _ok or _cancel.
 * textChanged keeps the field's last text, and takeSelectedWord keeps the last word's address, so
 * polling reports only new edits and choices.
 */
#include "SearchPanel.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

void BoolButton::action(int code) {
    if (code == SDLGUI::ButtonListener::CLICKED) *_flag = 1;
}

namespace SDLGUI {

SearchPanel::SearchPanel(Vector* words, Vector* articles, int x, int y, int width, int height)
    : _okButton("Ok"), _cancelButton("Cancel"), _textField(""), _wordList(words), _articleList(articles),
      _layout(2, 1), _buttonLayout(1, 2), _lastText(nullptr), _lastWord(nullptr), _ok(0), _cancel(0),
      _okListener(&_ok), _cancelListener(&_cancel) {
    setLayout(&_layout);
    _upper.setLayout(&_upperLayout);
    _lower.setLayout(&_lowerLayout);
    _buttons.setLayout(&_buttonLayout);

    add(&_upper);
    add(&_lower);
    _upper.add(&_wordList, BorderLayout::CENTER);
    _upper.add(&_textField, BorderLayout::TOP);
    _lower.add(&_articleList, BorderLayout::CENTER);
    _lower.add(&_buttons, BorderLayout::BOTTOM);
    _buttons.add(&_okButton);
    _buttons.add(&_cancelButton);

    _okButton.setButtonListener(&_okListener);
    _cancelButton.setButtonListener(&_cancelListener);
    setBounds(x, y, width, height);
}

SearchPanel::~SearchPanel() {
    free(_lastText);
}

void SearchPanel::show() {
    SDL_ShowCursor(SDL_ENABLE);
    _ok = 0;
    _cancel = 0;
}

void SearchPanel::hide() {
    SDL_ShowCursor(SDL_DISABLE);
    _textField.setText("");
}

bool SearchPanel::textChanged() {
    char* text = _textField.getText();
    if (!text) return false;
    // A null _lastText compares as "", so a field that is still empty on the first poll counts as
    // no change.
    if (strcmp(text, _lastText ? _lastText : "") == 0) {
        free(text);
        return false;
    }
    // The old copy is freed and the fresh one is kept, not freed; the destructor frees whichever
    // copy is last.
    free(_lastText);
    _lastText = text;
    return true;
}

char* SearchPanel::takeSelectedWord() {
    _lastWord = _wordList.getSelectedItem();
    return _lastWord;
}

char* SearchPanel::getSelectedWord() {
    // Once Cancel is set, the answer is null whatever is selected, and _lastWord is left as it
    // was.
    return _cancel ? nullptr : takeSelectedWord();
}

char* SearchPanel::getSelectedArticle() {
    return _cancel ? nullptr : _articleList.getSelectedItem();
}

void SearchPanel::clearSelections() {
    _wordList.clearSelection();
    _articleList.clearSelection();
    // The word list is refilled before every clearing, and a new word may be made at the
    // address of a freed one: forgetting the last word keeps that from passing as no change.
    _lastWord = nullptr;
}

} // namespace SDLGUI
