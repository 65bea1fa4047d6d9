// The search dialog over a real index: word completion and the article entries straight
// through SDLSystem's helpers, and the modal loop with a click already waiting in SDL's
// queue under the dummy driver.
#include "SDL_System.h"

#include "EventPumpLock.h"
#include "FlipCount.h"
#include "SDLTimer.h"
#include "SearchIndex.h"
#include "SystemFixture.h"
#include "Vector/Vector.h"

#include "GUI/GUI.h"
#include "GUI/Look.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Articles = std::vector<std::pair<std::string, std::string>>;

// An index of the articles, in the order given, as the core builds it.
std::unique_ptr<SearchIndex> makeIndex(const Articles& articles) {
    auto index = std::make_unique<SearchIndex>(static_cast<uint32_t>(articles.size()));
    for (const auto& article : articles) {
        char* text = new char[article.second.size()];
        memcpy(text, article.second.data(), article.second.size());
        index->add_article(article.first.c_str(), text, static_cast<uint32_t>(article.second.size()));
    }
    index->finish();
    return index;
}

// The items of a list, "|" between them: words whole; article entries as their title,
// ">" and the member name after the title's NUL.
std::string listed(Vector* list, bool entries = false) {
    std::string text;
    for (int i = 0; i < Vector_size(list); i++) {
        const char* item = static_cast<const char*>(Vector_get(list, i));
        if (i > 0) text += "|";
        text += item;
        if (entries) text += std::string(">") + (item + strlen(item) + 1);
    }
    return text;
}

void freeTexts(Vector* list) {
    for (int i = 0; i < Vector_size(list); i++)
        delete[] static_cast<char*>(Vector_get(list, i));
    Vector_clear(list);
}

const Articles MAGAZINE = {
    {"main.txt", "<article title=\"The Harbour\" author=\"Ann\">Reader readers SEA seal season m zebra"},
    // No title: listed by its member name.
    {"story.txt", "<article>the reader and the sea, <b>zebra</b>"},
    {"hidden.txt", "<article noscan title=\"Secret\">secret seal"},
    {"untagged.txt", "no article tag: seal"},
};

class SearchHelpers : public ::testing::Test {
protected:
    void TearDown() override {
        freeTexts(out);
        Vector_delete(out);
    }
    std::string complete(const char* prefix) {
        freeTexts(out);
        std::string copy = prefix;
        SDLSystem::completeWord(index->root, copy.data(), out);
        return listed(out);
    }
    std::string articlesOf(const char* word) {
        freeTexts(out);
        SDLSystem::findArticles(index.get(), word, out);
        return listed(out, true);
    }

    std::unique_ptr<SearchIndex> index = makeIndex(MAGAZINE);
    Vector* out = Vector_new();
};

TEST_F(SearchHelpers, CompletionListsThePrefixWhenAWordThenEveryLongerWordInByteOrder) {
    struct Row {
        const char* prefix;
        const char* words;
    };
    const Row rows[] = {
        {"", "and|m|reader|readers|sea|seal|season|the|zebra"},
        {"SE", "sea|seal|season"},
        {"Sea", "sea|seal|season"},
        {"seas", "season"},
        {"reader", "reader|readers"},
        {"readers", "readers"},
        {"m", "m"},
        {"r", "reader|readers"},
        {"q", ""},
        {"zebras", ""},
        {"secret", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(complete(row.prefix), row.words) << "prefix '" << row.prefix << "'";
}

TEST_F(SearchHelpers, ArticlesOfAWordComeByTitleOrNameInArticleOrder) {
    struct Row {
        const char* word;
        const char* entries;
    };
    const Row rows[] = {
        {"reader", "the harbour>main.txt|story.txt>story.txt"},
        {"readers", "the harbour>main.txt"},
        {"sea", "the harbour>main.txt|story.txt>story.txt"},
        {"seal", "the harbour>main.txt"},
        {"rea", ""},    // a step on the way to a word, not a word
        {"secret", ""}, // only in an article that asked not to be indexed
        {"nothing", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(articlesOf(row.word), row.entries) << row.word;
}

TEST_F(SearchHelpers, FindWordNodeStopsAtTheLastLetterOfAPrefixOrWord) {
    const SearchNode* node = SDLSystem::findWordNode(index->root, "seal");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->letter, 'l');
    EXPECT_TRUE(node->has_bits);
    node = SDLSystem::findWordNode(index->root, "rea");
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(node->has_bits);
    EXPECT_EQ(SDLSystem::findWordNode(index->root, ""), index->root);
    EXPECT_EQ(SDLSystem::findWordNode(index->root, "seals"), nullptr);
}

// An article may hold a word of a megabyte: it is listed, completed and found as its
// first letters.
TEST_F(SearchHelpers, AMegabyteWordIsListedAndFoundByItsBeginning) {
    index = makeIndex({{"long.txt", "<article title=\"Long\">" + std::string(1 << 20, 'w') + " short"}});
    const std::string kept(SEARCH_WORD_LETTERS, 'w');
    EXPECT_EQ(complete(""), "short|" + kept);
    EXPECT_EQ(complete("WWW"), kept);
    EXPECT_EQ(complete(kept.c_str()), kept);
    EXPECT_EQ(complete((kept + "Www").c_str()), kept) << "typed whole, past the letters kept";
    EXPECT_EQ(articlesOf(kept.c_str()), "long>long.txt");
}

TEST(SearchHelpersText, CharsToStringMakesATextOfTheLetters) {
    Vector* letters = Vector_new();
    for (unsigned char c : std::string("se\xe9"))
        Vector_add(letters, reinterpret_cast<void*>(static_cast<uintptr_t>(c)));
    char* text = SDLSystem::charsToString(letters);
    EXPECT_STREQ(text, "se\xe9");
    delete[] text;
    Vector_clear(letters);
    text = SDLSystem::charsToString(letters);
    EXPECT_STREQ(text, "");
    delete[] text;
    Vector_delete(letters);
}

// The modal loop, with a click already waiting in SDL's queue. Should the click miss
// its button, a timer ends the dialog as a signal would, and the test fails instead of
// waiting for ever.
class SearchDialogTest : public SystemFixture {
protected:
    void TearDown() override {
        clearShutdownRequest();
        SystemFixture::TearDown();
    }
    // A display of the size showing a page of one colour.
    SDLSystem* openDisplay(int width, int height) {
        SDLSystem* system = makeSystem();
        EXPECT_TRUE(system->init_display(width, height));
        EXPECT_TRUE(system->begin_display());
        system->fill_rect(0, 0, width, height, PAGE);
        system->end_display();
        system->flip(0, 0, 0);
        return system;
    }
    void queueClick(int x, int y) {
        SDL_WarpMouse(static_cast<Uint16>(x), static_cast<Uint16>(y));
        for (Uint8 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event event = {};
            event.type = type;
            event.button.button = SDL_BUTTON_LEFT;
            ASSERT_EQ(SDL_PushEvent(&event), 0);
        }
    }
    bool runSearch(SDLSystem* system, char** word, char** article) {
        bool answer = false;
        {
            ShutdownGuard guard;
            answer = system->search(index.get(), word, article);
        }
        EXPECT_FALSE(shutdownRequested()) << "the click or key did not close the dialog";
        clearShutdownRequest();
        return answer;
    }
    Uint32 screenPixel(int x, int y) {
        SDL_Surface* screen = SDL_GetVideoSurface();
        return reinterpret_cast<Uint32*>(static_cast<Uint8*>(screen->pixels) + y * screen->pitch)[x];
    }

    static const uint32_t PAGE = 0x336699;
    std::unique_ptr<SearchIndex> index = makeIndex(MAGAZINE);
};

// The panel is centred: at (220, 90) on 640 x 480, at (60, 90) on 320 x 480, at (60, -50)
// on 320 x 200, where its buttons lie below the window and only Escape closes it. Its
// bottom row holds "Ok" and "Cancel", one text line high.
TEST_F(SearchDialogTest, CancelOrOkWithoutAChoiceAnswersNothingAndShowsThePageAgain) {
    struct Row {
        const char* name;
        int width, height;
        int button; // 0 "Ok", 1 "Cancel", -1 the Escape key
    };
    const Row rows[] = {{"Cancel on 640 x 480", 640, 480, 1},
                        {"Cancel on 320 x 480", 320, 480, 1},
                        {"Ok without a word or an article", 640, 480, 0},
                        {"Escape on 320 x 200", 320, 200, -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SDLSystem* system = openDisplay(row.width, row.height);
        const int left = (row.width - 200) / 2;
        const int top = (row.height - 300) / 2;
        if (row.button < 0) {
            SDL_Event event = {};
            event.type = SDL_KEYDOWN;
            event.key.keysym.sym = SDLK_ESCAPE;
            event.key.keysym.unicode = 27;
            ASSERT_EQ(SDL_PushEvent(&event), 0);
        } else {
            const int buttonHeight = SDLGUI::lineHeight(SDLGUI::getLook()->getDefaultFont()) + 6;
            queueClick(left + 50 + 100 * row.button, top + 300 - buttonHeight / 2);
        }
        char* word = nullptr;
        char* article = nullptr;
        EXPECT_FALSE(runSearch(system, &word, &article));
        EXPECT_EQ(word, nullptr);
        EXPECT_EQ(article, nullptr);
        const Uint32 page = SDL_MapRGB(SDL_GetVideoSurface()->format, 0x33, 0x66, 0x99);
        EXPECT_EQ(screenPixel(left + 100, top + 150), page) << "the page where the panel was";
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "the system pointer hidden again";
        // The queue's lock is given back: a message posted now is taken.
        system->post_message(MSG_SCROLL, 3);
        int32_t code = 0, parameter = 0;
        EXPECT_TRUE(system->get_message(&code, &parameter));
        EXPECT_EQ(code, MSG_SCROLL);
        destroy(system);
    }
}

// F7 typed ahead of a slow page: the events behind it were taken into the reader's queue
// before the dialog opened, and the dialog takes them first, before SDL's. Escape waits
// in the reader's queue and a click on Cancel in SDL's: Escape closes the dialog, and the
// click is left for the reader.
TEST_F(SearchDialogTest, EventsInTheReadersQueueComeFirst) {
    SDLSystem* system = openDisplay(640, 480);
    SDL_Event escape = {};
    escape.type = SDL_KEYDOWN;
    escape.key.keysym.sym = SDLK_ESCAPE;
    escape.key.keysym.unicode = 27;
    ASSERT_EQ(SDL_PushEvent(&escape), 0);
    EXPECT_TRUE(system->input_pending());
    const int buttonHeight = SDLGUI::lineHeight(SDLGUI::getLook()->getDefaultFont()) + 6;
    queueClick(220 + 150, 90 + 300 - buttonHeight / 2);
    char* word = nullptr;
    char* article = nullptr;
    EXPECT_FALSE(runSearch(system, &word, &article));
    // The pointer's warp may come as a motion of its own.
    std::vector<int32_t> left;
    int32_t code = 0;
    int32_t parameter = 0;
    while (system->get_message(&code, &parameter))
        if (code != MSG_MOUSE_MOVE) left.push_back(code);
    EXPECT_EQ(left, (std::vector<int32_t>{MSG_MOUSE_DOWN, MSG_MOUSE_UP}));
}

// The cursor is drawn over the screen only: where the panel covered it, the page copied
// back would leave no pointer at all (the system's is hidden again) until the next motion.
TEST_F(SearchDialogTest, TheCursorShowsAgainAtThePointerWhenTheDialogCloses) {
    SDLSystem* system = openDisplay(640, 480);
    const std::vector<uint8_t> white(4 * 4 * 4, 0xFF);
    ImageHandle cursor = system->create_image(4, 4, white.data(), nullptr);
    system->show_cursor(true);
    system->set_cursor(cursor, 0, 0);
    system->move_cursor(320, 240); // inside the panel
    const int buttonHeight = SDLGUI::lineHeight(SDLGUI::getLook()->getDefaultFont()) + 6;
    const int cancelX = 220 + 150;
    const int cancelY = 90 + 300 - buttonHeight / 2;
    queueClick(cancelX, cancelY);
    char* word = nullptr;
    char* article = nullptr;
    EXPECT_FALSE(runSearch(system, &word, &article));
    // Colours as 0xRRGGBB: whatever the screen keeps in its fourth byte does not count.
    auto colourAt = [&](int x, int y) {
        Uint8 r, g, b;
        SDL_GetRGB(screenPixel(x, y), SDL_GetVideoSurface()->format, &r, &g, &b);
        return static_cast<uint32_t>(r << 16 | g << 8 | b);
    };
    EXPECT_EQ(colourAt(cancelX + 1, cancelY + 1), 0xFFFFFFu) << "the cursor where the pointer is";
    EXPECT_EQ(colourAt(321, 241), uint32_t{PAGE}) << "and not where it was";
    system->unload_image(cursor);
}

// A second F7 in the same run: the word list is made anew (no word twice), the dialog
// waits for the reader again, and no message is posted while it is open. The reader is
// played from another thread, one step at a time: each step moves the pointer, pushes
// its events and a marker behind them, and waits until the dialog has taken the marker,
// so the pointer moves only after the dialog has handled the step before.
TEST_F(SearchDialogTest, ASecondSearchListsEachWordOnceWaitsAndHoldsTheQueue) {
    SDLSystem* system = openDisplay(640, 480);
    const int left = 220;
    const int top = 90;
    const int line = SDLGUI::lineHeight(SDLGUI::getLook()->getDefaultFont());
    const int field = line + 6;
    char* word = nullptr;
    char* article = nullptr;
    queueClick(left + 150, top + 300 - field / 2); // Cancel
    ASSERT_FALSE(runSearch(system, &word, &article));

    std::atomic<bool> searching{true};
    std::atomic<int> shownWhilePosting{-1};
    auto step = [&](int x, int y, std::vector<SDL_Event> events) {
        SDL_Event marker = {};
        marker.type = SDL_USEREVENT;
        events.push_back(marker);
        {
            std::lock_guard<std::mutex> hold(fronttest::eventPumpLock());
            SDL_WarpMouse(static_cast<Uint16>(x), static_cast<Uint16>(y));
            for (SDL_Event& event : events)
                SDL_PushEvent(&event);
        }
        SDL_Event waiting;
        const Uint32 start = SDL_GetTicks();
        while (searching && SDL_PeepEvents(&waiting, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) > 0 &&
               SDL_GetTicks() - start < 5000)
            SDL_Delay(1);
    };
    SDL_Event down = {};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    SDL_Event key = {};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_DOWN;
    std::thread poster;
    std::thread reader([&] {
        // The first word, then Down once for each of the nine words: past the last one
        // the choice stays on it.
        step(left + 50, top + field + 1 + line / 2, {down, up});
        step(left + 50, top + field + 1 + line / 2, std::vector<SDL_Event>(9, key));
        step(left + 50, top + 150 + 1 + line / 2, {down, up});
        // A timer posting now waits until the dialog has closed.
        poster = std::thread([&] {
            system->post_message(MSG_REDRAW, 0);
            shownWhilePosting = SDL_ShowCursor(SDL_QUERY);
        });
        SDL_Delay(100);
        step(left + 50, top + 300 - field / 2, {down, up}); // Ok
    });
    const bool chosen = runSearch(system, &word, &article);
    searching = false;
    reader.join();
    if (poster.joinable()) poster.join();
    ASSERT_TRUE(chosen) << "the dialog closed at once, without waiting";
    EXPECT_STREQ(word, "zebra");
    EXPECT_STREQ(article, "main.txt");
    EXPECT_EQ(shownWhilePosting, SDL_DISABLE) << "a message was posted while the dialog was open";
    delete[] word;
    delete[] article;
}

// Left open with nothing to do, the dialog sleeps between its looks at the queue and
// shows the screen again only once something happened: an open dialog takes next to no
// processor. Watched from another thread, which then closes it with Escape.
TEST_F(SearchDialogTest, AnIdleDialogSleepsAndShowsTheScreenOnlyAfterInput) {
    SDLSystem* system = openDisplay(640, 480);
    std::atomic<bool> searching{true};
    int idlePolls = -1;
    int idleFlips = -1;
    Uint32 idleMs = 0;
    std::thread reader([&] {
        // Until the dialog has taken every event waiting and looked at the empty queue.
        const Uint32 start = SDL_GetTicks();
        const int firstPoll = fronttest::pollCalls();
        SDL_Event waiting;
        while (searching && SDL_GetTicks() - start < 5000 &&
               (fronttest::pollCalls() < firstPoll + 3 ||
                SDL_PeepEvents(&waiting, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) > 0))
            SDL_Delay(1);
        const int polls = fronttest::pollCalls();
        const int flips = fronttest::flipCalls();
        const Uint32 idleStart = SDL_GetTicks();
        SDL_Delay(300);
        idlePolls = fronttest::pollCalls() - polls;
        idleFlips = fronttest::flipCalls() - flips;
        idleMs = SDL_GetTicks() - idleStart;
        SDL_Event escape = {};
        escape.type = SDL_KEYDOWN;
        escape.key.keysym.sym = SDLK_ESCAPE;
        escape.key.keysym.unicode = 27;
        std::lock_guard<std::mutex> hold(fronttest::eventPumpLock());
        SDL_PushEvent(&escape);
    });
    char* word = nullptr;
    char* article = nullptr;
    EXPECT_FALSE(runSearch(system, &word, &article));
    searching = false;
    reader.join();
    EXPECT_GT(idlePolls, 0) << "the dialog was not open";
    EXPECT_EQ(idleFlips, 0) << "the screen was shown again while nothing happened";
    // A sleep of 10 ms after every empty look: at most one look each 10 ms, and some room.
    EXPECT_LE(idlePolls, static_cast<int>(idleMs / 5) + 2)
        << "polled without sleeping, over " << idleMs << " ms";
}

// The core's progress calls never stop the building, and without an index (its building
// failed, or no magazine is open) there is no dialog.
TEST_F(SearchDialogTest, EveryProgressCallAnswersTrueAndNoIndexShowsNoDialog) {
    SDLSystem* system = openDisplay(640, 480);
    for (int count : {3, 1, 2, 3})
        EXPECT_TRUE(system->build_search_index(count)) << count;
    char* word = nullptr;
    char* article = nullptr;
    EXPECT_FALSE(system->search(nullptr, &word, &article));
    EXPECT_EQ(word, nullptr);
    EXPECT_EQ(article, nullptr);
}

} // namespace
