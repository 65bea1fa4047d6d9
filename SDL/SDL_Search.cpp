// SDLSystem, the search side: the modal search dialog over the core's index, read in
// place, and the building of that index on the first search.
//
// Words come from the magazine and an article may hold a word of a megabyte: no walk of
// the word tree here recurses per letter.
#include "SDL_System.h"

#include "Controller.h"
#include "SDLTimer.h"
#include "SearchIndex.h"
#include "SearchPanel.h"
#include "TextCopy.h"
#include "Vector/Vector.h"
#include "WinAssert.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Bytes allocated past an article entry's two texts and their NULs.
const size_t ENTRY_SPARE = 4;
// The open dialog's sleep when no event is waiting: short enough that a key or a click
// answers at once, long enough that the dialog takes next to no processor.
const Uint32 IDLE_WAIT_MS = 10;

// Frees every text of a list (made with new[]) and empties it.
void clearTexts(Vector* list) {
    for (int i = 0; i < Vector_size(list); i++)
        delete[] static_cast<char*>(Vector_get(list, i));
    Vector_clear(list);
}

void addText(Vector* list, char* text) {
    if (text && !Vector_add(list, text)) delete[] text;
}

// What collectWords hands the tree walk: the letters already on the stack, before every
// word of the subtree.
struct Collect {
    const char* prefix;
    size_t prefixLength;
    Vector* out;
};

void collectOne(const char* word, uint32_t length, const SearchNode*, void* context) {
    Collect* collect = static_cast<Collect*>(context);
    char* text = new (std::nothrow) char[collect->prefixLength + length + 1];
    if (!text) return;
    memcpy(text, collect->prefix, collect->prefixLength);
    memcpy(text + collect->prefixLength, word, length);
    text[collect->prefixLength + length] = '\0';
    addText(collect->out, text);
}

} // namespace

char* SDLSystem::charsToString(Vector* letters) {
    const int count = Vector_size(letters);
    char* text = new (std::nothrow) char[static_cast<size_t>(count) + 1];
    if (!text) return nullptr;
    for (int i = 0; i < count; i++)
        text[i] = static_cast<char>(reinterpret_cast<uintptr_t>(Vector_get(letters, i)));
    text[count] = '\0';
    return text;
}

void SDLSystem::collectWords(const SearchNode* tree, Vector* letters, Vector* out) {
    // Callers pass a subtree that exists; the Linux program stays safe without the check.
    WIN_ASSERT(tree != NULL);
    if (!tree) return;
    char* prefix = charsToString(letters);
    if (!prefix) return;
    Collect collect = {prefix, strlen(prefix), out};
    search_walk_words(tree, collectOne, &collect);
    delete[] prefix;
}

const SearchNode* SDLSystem::findWordNode(const SearchNode* root, const char* word) {
    const unsigned char* letter = reinterpret_cast<const unsigned char*>(word);
    if (!letter || *letter == '\0') return root;
    const SearchNode* node = root;
    while (node) {
        if (*letter == node->letter) {
            if (letter[1] == '\0') return node;
            letter++;
            node = node->equal;
        } else {
            node = *letter < node->letter ? node->lower : node->higher;
        }
    }
    return nullptr;
}

void SDLSystem::completeWord(const SearchNode* root, char* prefix, Vector* out) {
    // The index holds its words lower-cased in ASCII only and cut to their first letters;
    // the prefix is made to match, so that a longer word typed whole finds its beginning.
    if (strlen(prefix) > SEARCH_WORD_LETTERS) prefix[SEARCH_WORD_LETTERS] = '\0';
    for (char* p = prefix; *p; p++)
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    Vector* letters = Vector_new();
    if (!letters) return;
    if (prefix[0] == '\0') {
        collectWords(root, letters, out);
    } else if (const SearchNode* node = findWordNode(root, prefix)) {
        if (node->has_bits) addText(out, newText(prefix));
        for (const char* p = prefix; *p; p++)
            Vector_add(letters,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<unsigned char>(*p))));
        if (node->equal) collectWords(node->equal, letters, out);
    }
    Vector_delete(letters);
}

void SDLSystem::findArticles(const SearchIndex* index, const char* word, Vector* out) {
    const SearchNode* node = findWordNode(index->root, word);
    if (!node || !node->has_bits) return;
    for (int32_t n = 0; n < index->count; n++) {
        if (!node->has_bit(static_cast<uint32_t>(n), index->set_bytes())) continue;
        const char* name = index->names[n];
        if (!name) continue;
        const char* title = index->titles[n] ? index->titles[n] : name;
        const size_t titleLength = strlen(title);
        const size_t nameLength = strlen(name);
        char* entry = new (std::nothrow) char[titleLength + 1 + nameLength + 1 + ENTRY_SPARE];
        if (!entry) continue;
        memcpy(entry, title, titleLength + 1);
        memcpy(entry + titleLength + 1, name, nameLength + 1);
        addText(out, entry);
    }
}

bool SDLSystem::search(SearchIndex* index, char** word, char** article) {
    if (verbose()) printf("search\n");
    if (!index || !index->root || !_searchPanel || !_screen || !_backBuffer) return false;

    // No message can be posted from another thread until the dialog closes: that thread waits in
    // post_message, and its messages come late rather than never.
    SDL_mutexP(_queueMutex);
    clearTexts(_wordList);
    char everything[] = "";
    completeWord(index->root, everything, _wordList);
    _searchPanel->clearSelections();
    _searchPanel->show();

    // Each turn takes at most one event; without one it sleeps a little. The panel is
    // painted and shown first and then after every event (which may have changed it, or
    // uncovered the window), not while nothing happens. The events the reader took into its
    // own queue before the dialog opened come first. A signal asking the reader to end
    // closes the dialog as Cancel does, so that the normal shutdown follows: SDL_WaitEvent,
    // itself a poll and a sleep in SDL 1.2, would not return for it.
    bool changed = true;
    while (!_searchPanel->isDone() && !shutdownRequested()) {
        if (changed) {
            _searchPanel->paint(_screen, 0, 0);
            SDL_Flip(_screen);
            changed = false;
        }
        SDL_Event event;
        if (!takeEvent(&event)) {
            SDL_Delay(IDLE_WAIT_MS);
            continue;
        }
        changed = true;
        // In a window lower than the panel its buttons lie outside: Escape must still
        // close it, or nothing but a signal ever would.
        if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)
            _searchPanel->cancel();
        else
            _searchPanel->handleEvent(&event, 0, 0);
        if (_searchPanel->textChanged()) {
            clearTexts(_wordList);
            char* prefix = _searchPanel->getText();
            if (prefix) completeWord(index->root, prefix, _wordList);
            free(prefix);
            // The article list keeps what it showed until another word is chosen.
            _searchPanel->clearSelections();
        } else if (_searchPanel->wordSelectionChanged()) {
            char* chosen = _searchPanel->takeSelectedWord();
            if (chosen) {
                clearTexts(_articleList);
                findArticles(index, chosen, _articleList);
            }
        }
    }
    const bool cancelled = shutdownRequested();
    const char* chosenWord = cancelled ? nullptr : _searchPanel->getSelectedWord();
    const char* entry = cancelled ? nullptr : _searchPanel->getSelectedArticle();

    // The page again where the panel was.
    SDL_Rect bounds;
    _searchPanel->getBounds(&bounds);
    SDL_Rect target = bounds;
    SDL_BlitSurface(_backBuffer, &bounds, _screen, &target);
    SDL_Flip(_screen);

    // The answer is copied before the entries it points into are freed.
    char* wordCopy = chosenWord && entry ? newText(chosenWord) : nullptr;
    char* nameCopy = chosenWord && entry ? newText(entry + strlen(entry) + 1) : nullptr;
    clearTexts(_articleList);
    _searchPanel->hide();
    // The copy above may have covered the cursor, which is not in the back buffer, and
    // the system pointer is gone now: the cursor is drawn again at once, where the
    // pointer stands, rather than at the next motion.
    if (_cursorShown) {
        int x = 0;
        int y = 0;
        SDL_GetMouseState(&x, &y);
        move_cursor(x, y);
    }
    SDL_mutexV(_queueMutex);

    if (!wordCopy || !nameCopy) {
        delete[] wordCopy;
        delete[] nameCopy;
        return false;
    }
    *word = wordCopy;
    *article = nameCopy;
    return true;
}

bool SDLSystem::build_search_index(int) {
    if (!_searchIndexRequested) {
        _searchIndexRequested = true;
        _searchIndexProgress = 0;
        the_controller.create_search_index();
    } else {
        _searchIndexProgress++;
    }
    return true;
}
