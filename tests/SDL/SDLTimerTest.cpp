// The message queue, merging, the key and mouse translation driven by pushed SDL
// events, timers posting from SDL's thread, and wait_message.
#include "SDLTimer.h"
#include "PushedEvents.h"
#include "QuietSystem.h"
#include "SystemFixture.h"

#include <algorithm>
#include <atomic>
#include <dlfcn.h>
#include <thread>
#include <utility>

namespace {

// Polls get_message until a message comes or the time is up.
bool nextMessage(SDLSystem* system, Message* message, Uint32 timeout) {
    // SDL_GetTicks is unsigned, so the difference taken in the loop condition stays right across a
    // wrap of the clock. Polling sleeps 2 ms between tries and makes at least one try even with a
    // timeout of 0.
    const Uint32 start = SDL_GetTicks();
    do {
        int32_t code = 0;
        int32_t parameter = 0;
        if (system->get_message(&code, &parameter)) {
            *message = {code, parameter};
            return true;
        }
        SDL_Delay(2);
    } while (SDL_GetTicks() - start < timeout);
    return false;
}

} // namespace

// Pushes pointers to locals. The queue only holds them and never owns them, so `delete queue`
// frees the queue alone.
TEST(Queue, FirstInFirstOut) {
    Queue* queue = Queue_new();
    ASSERT_NE(queue, nullptr);
    int a = 1;
    int b = 2;
    int c = 3;
    // An empty queue answers nullptr to both pop and peek. Peek leaves its item in place, so the
    // pops that follow still return it.
    EXPECT_EQ(Queue_pop(queue), nullptr);
    EXPECT_EQ(Queue_peek(queue), nullptr);
    ASSERT_TRUE(Queue_push(queue, &a));
    ASSERT_TRUE(Queue_push(queue, &b));
    EXPECT_EQ(Queue_peek(queue), &a);
    EXPECT_EQ(Queue_pop(queue), &a);
    EXPECT_EQ(Queue_pop(queue), &b);
    EXPECT_EQ(Queue_pop(queue), nullptr);
    // Emptied, the queue takes new payloads at its head again.
    ASSERT_TRUE(Queue_push(queue, &c));
    EXPECT_EQ(Queue_peek(queue), &c);
    EXPECT_EQ(Queue_pop(queue), &c);
    EXPECT_EQ(Queue_peek(queue), nullptr);
    delete queue;
}

// A motion counts as a drag only if the button mask is exactly the left button, or if a press is
// pending. Any extra button, even one past the first three, makes it a plain move.
TEST(PointerMotion, DragOnlyWithExactlyTheLeftButtonOrAPendingPress) {
    struct Row {
        const char* name;
        Uint8 buttons;
        bool pending;
        int32_t code;
    };
    const Row rows[] = {
        {"no button", 0, false, MSG_MOUSE_MOVE},
        {"left", SDL_BUTTON_LMASK, false, MSG_MOUSE_DRAG},
        {"right", SDL_BUTTON_RMASK, false, MSG_MOUSE_MOVE},
        {"middle", SDL_BUTTON_MMASK, false, MSG_MOUSE_MOVE},
        {"left and right", SDL_BUTTON_LMASK | SDL_BUTTON_RMASK, false, MSG_MOUSE_MOVE},
        {"left and button 6", SDL_BUTTON_LMASK | SDL_BUTTON(6), false, MSG_MOUSE_MOVE},
        {"button 8", SDL_BUTTON(8), false, MSG_MOUSE_MOVE},
        {"pending press, no button", 0, true, MSG_MOUSE_DRAG},
        {"pending press, right", SDL_BUTTON_RMASK, true, MSG_MOUSE_DRAG},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pointerMotionCode(row.buttons, row.pending), row.code);
    }
}

using SDLTimerTest = SystemFixture;

// Equal pairs are merged only when they sit next to each other in the queue. Code and parameter
// must both match, and a run keeps its first element.
TEST_F(SDLTimerTest, RunsOfEqualPairsAreDeliveredOnce) {
    struct Row {
        const char* name;
        std::vector<Message> posted;
        std::vector<Message> delivered;
    };
    const Row rows[] = {
        {"a run before another message", {{39, 0}, {39, 0}, {39, 0}, {15, 7}}, {{39, 0}, {15, 7}}},
        {"equal pairs apart", {{39, 0}, {38, 0}, {39, 0}}, {{39, 0}, {38, 0}, {39, 0}}},
        {"same code, other parameter", {{15, 1}, {15, 2}, {15, 2}}, {{15, 1}, {15, 2}}},
        {"same parameter, other code", {{4, 2}, {5, 2}}, {{4, 2}, {5, 2}}},
        {"a run at the end", {{15, 7}, {40, 0}, {40, 0}}, {{15, 7}, {40, 0}}},
    };
    SDLSystem* system = makeSystem();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const Message& message : row.posted)
            system->post_message(message.first, message.second);
        // The rows are taken one at a time, each drained completely before the next is posted, so
        // no run spans two rows.
        std::vector<Message> delivered = drain(system);
        // The slide timer also wakes wait_message with a pointer motion.
        if (!delivered.empty() && delivered.back().first == MSG_MOUSE_MOVE && row.posted.back().first == 40)
            delivered.pop_back();
        EXPECT_EQ(delivered, row.delivered);
    }
    // A pair equal to one already taken is a new message.
    system->post_message(39, 0);
    // Once the first (39, 0) has been taken, posting the same pair again is delivered rather than
    // merged away.
    EXPECT_EQ(drain(system), (std::vector<Message>{{39, 0}}));
    system->post_message(39, 0);
    EXPECT_EQ(drain(system), (std::vector<Message>{{39, 0}}));
}

// The key is pushed first and the redraw posted after, yet the redraw comes first. Posted messages
// are answered before SDL's event queue is read.
TEST_F(SDLTimerTest, PostedMessagesComeBeforeInputEvents) {
    SDLSystem* system = makeSystem();
    pushKey(SDLK_F1, KMOD_NONE);
    system->post_message(MSG_REDRAW, 0);
    EXPECT_EQ(drain(system), (std::vector<Message>{{MSG_REDRAW, 0}, {MSG_HELP, 0}}));
}

// Each row pushes one key-down and reads one message. Code 0 means get_message answers false and
// sets the code to 0. The parameter starts at LEFT_ALONE, so a row expecting it shows the key does
// not write a parameter.
TEST_F(SDLTimerTest, KeyTable) {
    const int32_t LEFT_ALONE = 12345; // a parameter the key does not set stays so
    struct Row {
        const char* name;
        SDLKey sym;
        int mod;
        int32_t code; // 0: get_message answers false
        int32_t parameter;
        Uint16 unicode = 0; // the character typed, when Unicode translation gives one
    };
    // Rows that name KMOD_RCTRL or KMOD_RSHIFT show that either side of a modifier counts. Alt, by
    // contrast, differs by side: left Alt+Return is taken for the full-screen switch, while right
    // Alt+Return follows a link.
    const int CTRL = KMOD_LCTRL;
    const Row rows[] = {
        {"Escape", SDLK_ESCAPE, 0, MSG_BACK, 1},
        {"Ctrl+Escape", SDLK_ESCAPE, KMOD_RCTRL, MSG_BACK, 1},
        {"Backspace", SDLK_BACKSPACE, 0, MSG_BACK, 1},
        {"F10", SDLK_F10, 0, MSG_QUIT, LEFT_ALONE},
        {"Ctrl+F10", SDLK_F10, CTRL, MSG_QUIT, LEFT_ALONE},
        {"left Alt+q", SDLK_q, KMOD_LALT, MSG_QUIT, LEFT_ALONE},
        {"right Alt+x", SDLK_x, KMOD_RALT, MSG_QUIT, LEFT_ALONE},
        {"q", SDLK_q, 0, 0, LEFT_ALONE},
        {"Ctrl+x", SDLK_x, CTRL, 0, LEFT_ALONE},
        {"Return", SDLK_RETURN, 0, MSG_FOLLOW_LINK, LEFT_ALONE},
        {"right Alt+Return", SDLK_RETURN, KMOD_RALT, MSG_FOLLOW_LINK, LEFT_ALONE},
        {"left Alt+Return toggles full screen", SDLK_RETURN, KMOD_LALT, 0, LEFT_ALONE},
        {"Ctrl+Return", SDLK_RETURN, CTRL, MSG_COPY_LINK, LEFT_ALONE},
        {"Ctrl+left Alt+Return", SDLK_RETURN, CTRL | KMOD_LALT, MSG_COPY_LINK, LEFT_ALONE},
        {"Space", SDLK_SPACE, 0, MSG_SCROLL, SCROLL_PIXEL_DOWN},
        {"Ctrl+Space", SDLK_SPACE, CTRL, MSG_SCROLL, SCROLL_PIXEL_DOWN},
        {"+", SDLK_PLUS, 0, MSG_VOLUME, 1},
        {"-", SDLK_MINUS, CTRL, MSG_VOLUME, -1},
        {"0", SDLK_0, 0, MSG_STOP_SONG, LEFT_ALONE},
        {"Ctrl+0", SDLK_0, CTRL, MSG_STOP_SONG, LEFT_ALONE},
        {"1", SDLK_1, 0, MSG_SONG, 1},
        {"8", SDLK_8, 0, MSG_SONG, 8},
        {"Ctrl+1", SDLK_1, CTRL, MSG_THEME, 1},
        {"Ctrl+8", SDLK_8, KMOD_RCTRL, MSG_THEME, 8},
        {"9", SDLK_9, 0, 0, LEFT_ALONE},
        {"Ctrl+9", SDLK_9, CTRL, MSG_THEME, 9},
        {"c", SDLK_c, 0, MSG_PLAY_MODE, 1},
        {"l", SDLK_l, 0, MSG_PLAY_MODE, 0},
        {"r", SDLK_r, CTRL, MSG_PLAY_MODE, 2},
        {"p", SDLK_p, 0, 0, LEFT_ALONE},
        {"Ctrl+p", SDLK_p, CTRL, MSG_PRINT, LEFT_ALONE},
        {"Up", SDLK_UP, 0, MSG_PREV_LINK, SCROLL_LINE_UP},
        {"Ctrl+Up", SDLK_UP, CTRL, MSG_PREV_LINK, SCROLL_LINE_UP},
        {"Shift+Up", SDLK_UP, KMOD_LSHIFT, MSG_SCROLL, SCROLL_PAGE_UP},
        {"Down", SDLK_DOWN, 0, MSG_NEXT_LINK, SCROLL_LINE_DOWN},
        {"Shift+Down", SDLK_DOWN, KMOD_RSHIFT, MSG_SCROLL, SCROLL_PAGE_DOWN},
        {"Right", SDLK_RIGHT, 0, MSG_SCROLL, SCROLL_RIGHT},
        {"Ctrl+Right", SDLK_RIGHT, CTRL, MSG_FOLLOW_LINK, LEFT_ALONE},
        {"Left", SDLK_LEFT, 0, MSG_SCROLL, SCROLL_LEFT},
        {"Ctrl+Left", SDLK_LEFT, CTRL, MSG_BACK, 0},
        {"Page Up", SDLK_PAGEUP, 0, MSG_SCROLL, SCROLL_PAGE_UP},
        {"Ctrl+Page Up", SDLK_PAGEUP, CTRL, MSG_SCROLL, SCROLL_HOME},
        {"Page Down", SDLK_PAGEDOWN, 0, MSG_SCROLL, SCROLL_PAGE_DOWN},
        {"Ctrl+Page Down", SDLK_PAGEDOWN, CTRL, MSG_SCROLL, SCROLL_END},
        {"Home", SDLK_HOME, 0, MSG_SCROLL, SCROLL_HOME},
        {"End", SDLK_END, CTRL, MSG_SCROLL, SCROLL_END},
        {"F1", SDLK_F1, 0, MSG_HELP, LEFT_ALONE},
        {"F2", SDLK_F2, 0, MSG_SAVE, LEFT_ALONE},
        {"F3", SDLK_F3, 0, MSG_SONG, 0},
        {"F7", SDLK_F7, 0, MSG_SEARCH, LEFT_ALONE},
        {"F12", SDLK_F12, 0, MSG_RELOAD, LEFT_ALONE},
        {"F5", SDLK_F5, 0, 0, LEFT_ALONE},
        {"keypad Enter", SDLK_KP_ENTER, 0, 0, LEFT_ALONE},
        {"keypad 1", SDLK_KP1, 0, 0, LEFT_ALONE},
        {"keypad +", SDLK_KP_PLUS, 0, MSG_VOLUME, 1, '+'},
        {"keypad + without Unicode", SDLK_KP_PLUS, 0, MSG_VOLUME, 1},
        {"keypad -", SDLK_KP_MINUS, 0, MSG_VOLUME, -1, '-'},
        {"+ typed as Shift+=", SDLK_EQUALS, KMOD_LSHIFT, MSG_VOLUME, 1, '+'},
        {"Ctrl+Shift+= typed as +", SDLK_EQUALS, CTRL | KMOD_LSHIFT, MSG_VOLUME, 1, '+'},
        {"+ typed as Shift+1 (Swiss layout)", SDLK_1, KMOD_RSHIFT, MSG_VOLUME, 1, '+'},
        {"=", SDLK_EQUALS, 0, 0, LEFT_ALONE, '='},
        {"Shift+1 typed as !", SDLK_1, KMOD_LSHIFT, MSG_SONG, 1, '!'},
        {"_ typed as Shift+-", SDLK_MINUS, KMOD_LSHIFT, MSG_VOLUME, -1, '_'},
        {"a", SDLK_a, 0, 0, LEFT_ALONE},
    };
    // One system reads all the rows in order. Each row's single event is taken before the next is
    // pushed, so nothing merges between rows.
    SDLSystem* system = makeSystem();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        pushKey(row.sym, row.mod, row.unicode);
        int32_t code = -1;
        int32_t parameter = LEFT_ALONE;
        // The return value must match: true exactly when the row expects a message.
        EXPECT_EQ(system->get_message(&code, &parameter), row.code != 0);
        EXPECT_EQ(code, row.code);
        EXPECT_EQ(parameter, row.parameter);
    }
}

// Unicode translation and key repeat are turned on to match a real session. Three key-downs of the
// same key yield three equal messages: each is answered as it is read, and none is swallowed as a
// run.
TEST_F(SDLTimerTest, HeldKeysRepeatWithUnicodeTranslationOn) {
    SDLSystem* system = makeSystem();
    SDL_EnableUNICODE(1);
    SDL_EnableKeyRepeat(500, 30);
    // A repeat is one more key-down of the same key; the Unicode value changes nothing.
    for (int i = 0; i < 3; i++) {
        SDL_Event event = {};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = SDLK_DOWN;
        event.key.keysym.unicode = 0xF701;
        ASSERT_EQ(SDL_PushEvent(&event), 0);
    }
    EXPECT_EQ(drain(system), (std::vector<Message>{{MSG_NEXT_LINK, SCROLL_LINE_DOWN},
                                                   {MSG_NEXT_LINK, SCROLL_LINE_DOWN},
                                                   {MSG_NEXT_LINK, SCROLL_LINE_DOWN}}));
    // SDL keeps both settings past SDL_Quit, so they are switched off again for the tests that
    // follow.
    SDL_EnableKeyRepeat(0, 0);
    SDL_EnableUNICODE(0);
}

// F4 flips the effects flag and posts MSG_TOGGLE_EFFECTS with parameter 0. Ctrl+F4 flips it back.
TEST_F(SDLTimerTest, F4TogglesEffectsInMemoryOnly) {
    SDLSystem* system = makeSystem();
    const std::string config = configText();
    EXPECT_EQ(system->get_user_flag(USER_FLAG_EFFECTS), 1);
    pushKey(SDLK_F4, 0);
    EXPECT_EQ(drain(system), (std::vector<Message>{{MSG_TOGGLE_EFFECTS, 0}}));
    EXPECT_EQ(system->get_user_flag(USER_FLAG_EFFECTS), 0);
    pushKey(SDLK_F4, KMOD_LCTRL);
    drain(system);
    EXPECT_EQ(system->get_user_flag(USER_FLAG_EFFECTS), 1);
    // The configuration text is identical before and after, so the toggle is never written out.
    EXPECT_EQ(configText(), config);
}

TEST_F(SDLTimerTest, MouseButtons) {
    struct Row {
        const char* name;
        Uint8 type;
        Uint8 button;
        int32_t code; // 0: get_message answers false
        int32_t parameter;
    };
    // Button messages carry the position packed by pack_position. Wheel messages carry +1 for up
    // and -1 for down instead.
    const int32_t at = pack_position(300, 200);
    const Row rows[] = {
        {"left down", SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, MSG_MOUSE_DOWN, at},
        {"left up", SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, MSG_MOUSE_UP, at},
        {"right down", SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, MSG_RIGHT_DOWN, at},
        {"right up", SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, MSG_RIGHT_UP, at},
        {"wheel up", SDL_MOUSEBUTTONDOWN, SDL_BUTTON_WHEELUP, MSG_WHEEL, 1},
        {"wheel down", SDL_MOUSEBUTTONDOWN, SDL_BUTTON_WHEELDOWN, MSG_WHEEL, -1},
        {"wheel up released", SDL_MOUSEBUTTONUP, SDL_BUTTON_WHEELUP, 0, -7},
        {"middle down", SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 0, -7},
        {"middle up", SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 0, -7},
    };
    SDLSystem* system = makeSystem();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        pushButton(row.type, row.button, 300, 200);
        int32_t code = -1;
        // -7 marks an untouched parameter. A released wheel and the middle button give no message
        // and leave it as it was.
        int32_t parameter = -7;
        EXPECT_EQ(system->get_message(&code, &parameter), row.code != 0);
        EXPECT_EQ(code, row.code);
        EXPECT_EQ(parameter, row.parameter);
    }
}

// A quit, a key-up, an activation and an expose each produce no message. get_message sets the code
// to MSG_NONE but leaves the parameter at 99. Each event is taken from SDL's queue, so the final
// call finds nothing.
TEST_F(SDLTimerTest, OtherEventsMeanNothing) {
    SDLSystem* system = makeSystem();
    SDL_Event events[4] = {};
    events[0].type = SDL_QUIT;
    events[1].type = SDL_KEYUP;
    events[1].key.keysym.sym = SDLK_ESCAPE;
    events[2].type = SDL_ACTIVEEVENT;
    events[3].type = SDL_VIDEOEXPOSE;
    for (SDL_Event& event : events) {
        SCOPED_TRACE(static_cast<int>(event.type));
        ASSERT_EQ(SDL_PushEvent(&event), 0);
        int32_t code = -1;
        int32_t parameter = 99;
        EXPECT_FALSE(system->get_message(&code, &parameter));
        EXPECT_EQ(code, MSG_NONE);
        EXPECT_EQ(parameter, 99);
    }
    int32_t code = -1;
    int32_t parameter = 99;
    EXPECT_FALSE(system->get_message(&code, &parameter)) << "nothing is there";
    EXPECT_EQ(code, MSG_NONE);
}

TEST_F(SDLTimerTest, BurstsOfMotionBecomeOneMessage) {
    SDLSystem* system = makeSystem();
    pushMotion(10, 20);
    pushMotion(11, 21);
    pushMotion(12, 22);
    // Three motions in a row become one move carrying the last position.
    EXPECT_EQ(drain(system), (std::vector<Message>{{MSG_MOUSE_MOVE, pack_position(12, 22)}}));

    // The burst ends at the first other event.
    pushMotion(1, 2);
    pushMotion(3, 4);
    pushKey(SDLK_F1, 0);
    pushMotion(5, 6);
    EXPECT_EQ(drain(system), (std::vector<Message>{{MSG_MOUSE_MOVE, pack_position(3, 4)},
                                                   {MSG_HELP, 0},
                                                   {MSG_MOUSE_MOVE, pack_position(5, 6)}}));

    // Positions are SDL's unsigned 16-bit numbers, x in the high half.
    pushMotion(65535, 40000);
    // x = 65535 in the high half and y = 40000 (0x9C40) in the low half give 0xFFFF9C40. Read as
    // an int32_t this is negative, so positions are not read back as signed 16-bit values.
    EXPECT_EQ(drain(system), (std::vector<Message>{{MSG_MOUSE_MOVE, static_cast<int32_t>(0xFFFF9C40u)}}));
}

// pushMotion leaves the button state at 0. The drags therefore come from a left press remembered
// until its release, not from the state carried by the motion. The right button neither starts a
// drag nor ends one.
TEST_F(SDLTimerTest, MotionsBetweenALeftPressAndItsReleaseAreDrags) {
    SDLSystem* system = makeSystem();
    // Each motion is followed by a button event, so no two motions are adjacent and none merge.
    pushMotion(1, 1);
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, 2);
    pushMotion(3, 3);
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 4, 4);
    pushMotion(5, 5);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 6, 6);
    pushMotion(7, 7);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 8, 8);
    pushMotion(9, 9);
    EXPECT_EQ(drain(system), (std::vector<Message>{
                                 {MSG_MOUSE_MOVE, pack_position(1, 1)},
                                 {MSG_MOUSE_DOWN, pack_position(2, 2)},
                                 {MSG_MOUSE_DRAG, pack_position(3, 3)},
                                 {MSG_RIGHT_DOWN, pack_position(4, 4)},
                                 {MSG_MOUSE_DRAG, pack_position(5, 5)},
                                 {MSG_MOUSE_UP, pack_position(6, 6)},
                                 {MSG_MOUSE_MOVE, pack_position(7, 7)},
                                 {MSG_RIGHT_UP, pack_position(8, 8)},
                                 {MSG_MOUSE_MOVE, pack_position(9, 9)},
                             }));
}

TEST_F(SDLTimerTest, PostMessageFromAnotherThread) {
    SDLSystem* system = makeSystem();
    const int count = 2000;
    // The 2,000 messages carry distinct parameters, so none merge. All must arrive, in the order
    // posted, while this thread polls without sleeping. The 10-second deadline ends the loop if
    // some are lost.
    std::thread poster([&] {
        for (int i = 0; i < count; i++)
            system->post_message(MSG_MOUSE_MOVE, i);
    });
    std::vector<int32_t> received;
    const Uint32 start = SDL_GetTicks();
    while (static_cast<int>(received.size()) < count && SDL_GetTicks() - start < 10000) {
        int32_t code = 0;
        int32_t parameter = 0;
        if (system->get_message(&code, &parameter)) {
            EXPECT_EQ(code, MSG_MOUSE_MOVE);
            received.push_back(parameter);
        }
    }
    poster.join();
    ASSERT_EQ(static_cast<int>(received.size()), count);
    // Checked only after join, when the poster has finished posting.
    for (int i = 0; i < count; i++)
        ASSERT_EQ(received[i], i);
}

// A 20 ms timer posts its code with parameter 0 at least twice. Once it is stopped, any messages
// it already queued are drained, and after another 100 ms nothing new has come.
TEST_F(SDLTimerTest, TimersPostTheirCodeWhenMessagesAreTaken) {
    SDLSystem* system = makeSystem();
    system->start_timer(MSG_AUTOSCROLL_TIMER, 20);
    Message message;
    ASSERT_TRUE(nextMessage(system, &message, 2000));
    EXPECT_EQ(message, Message(MSG_AUTOSCROLL_TIMER, 0));
    ASSERT_TRUE(nextMessage(system, &message, 2000)) << "the timer repeats";
    EXPECT_EQ(message, Message(MSG_AUTOSCROLL_TIMER, 0));

    system->stop_timer(MSG_AUTOSCROLL_TIMER);
    SDL_Delay(60);
    drain(system); // messages already queued stay queued
    SDL_Delay(100);
    EXPECT_EQ(drain(system), std::vector<Message>());
}

// Stopping a code that has no timer does nothing. Of two timers with the same code, stop_timer
// removes the one started first. The 60-second one would fire long after this test ends, so only
// tick messages remain.
TEST_F(SDLTimerTest, StopTimerStopsTheFirstStartedOfItsCode) {
    SDLSystem* system = makeSystem();
    system->stop_timer(MSG_MOVIE_TIMER); // never started: nothing happens
    system->start_timer(MSG_AUTOSCROLL_TIMER, 20);
    system->start_timer(MSG_AUTOSCROLL_TIMER, 60000);
    system->start_timer(MSG_TICK_TIMER, 20);
    system->stop_timer(MSG_MOVIE_TIMER);
    system->stop_timer(MSG_AUTOSCROLL_TIMER);
    SDL_Delay(60);
    drain(system);
    SDL_Delay(150);
    // The fast timer of code 38 was started first and is gone; the slow one has not
    // fired yet, and the tick timer goes on.
    std::vector<Message> messages = drain(system);
    EXPECT_FALSE(messages.empty());
    for (const Message& message : messages)
        EXPECT_EQ(message, Message(MSG_TICK_TIMER, 0));
    // Stops the remaining slow timer and the tick timer so that neither outlives the test.
    system->stop_timer(MSG_AUTOSCROLL_TIMER);
    system->stop_timer(MSG_TICK_TIMER);
}

TEST_F(SDLTimerTest, TimersStartedAndStoppedInQuickSuccession) {
    // A stopped timer's entry must outlive a callback that SDL's thread is running.
    SDLSystem* system = makeSystem();
    // 1 ms timers are started and stopped 40 times. When i is a multiple of 3 there is no delay,
    // so the stop comes before SDL's thread can fire; otherwise the 11 ms delay lets callbacks
    // run. The test passes if nothing crashes.
    for (int i = 0; i < 40; i++) {
        system->start_timer(MSG_TICK_TIMER, 1);
        system->start_timer(MSG_SLIDE_TIMER, 1);
        SDL_Delay(i % 3 == 0 ? 0 : 11);
        system->stop_timer(MSG_TICK_TIMER);
        system->stop_timer(MSG_SLIDE_TIMER);
    }
    SDL_Delay(30);
    drain(system);
}

// The timers on the main thread's clock, read at chosen instants: each due one posts once
// however late it is read, and keeps its cadence; a stopped one is freed at once.
TEST(Timers, PostEachDueTimerOnceAndKeepTheirCadence) {
    // Collects the posted codes in order. The parameter is ignored here.
    struct Posted : QuietSystem {
        std::vector<int32_t> codes;
        void post_message(int32_t code, int32_t) override { codes.push_back(code); }
    } posted;
    Timers timers{};
    // 16 ms before the 32-bit clock wraps, so every row except 0 is read with a smaller raw tick
    // than start. Due times must be computed as unsigned differences.
    const Uint32 start = 0xFFFFFFF0u; // the clock wraps in between
    ASSERT_TRUE(Timers_start(&timers, MSG_TICK_TIMER, 50, start));
    ASSERT_TRUE(Timers_start(&timers, MSG_SLIDE_TIMER, 300, start));
    // With a period of 0 the timer would be due constantly, so it counts as 1 ms and fires on each
    // read from at = 1 on.
    ASSERT_TRUE(Timers_start(&timers, MSG_AUTOSCROLL_TIMER, 0, start)); // counts as 1 ms
    struct Row {
        Uint32 at; // after start
        std::vector<int32_t> codes;
        Uint32 slideIn;
    };
    // At each instant the timers that are due post once, in the order they were started. A late
    // read posts each due timer only once. The next due time keeps to multiples of the period from
    // start: at 320, the slide timer's next turn is 600, 280 ms away, and the tick timer's next is
    // 350.
    const Row rows[] = {
        {0, {}, 300},
        {1, {MSG_AUTOSCROLL_TIMER}, 299},
        {49, {MSG_AUTOSCROLL_TIMER}, 251},
        {50, {MSG_TICK_TIMER, MSG_AUTOSCROLL_TIMER}, 250},
        {99, {MSG_AUTOSCROLL_TIMER}, 201},
        {320, {MSG_TICK_TIMER, MSG_SLIDE_TIMER, MSG_AUTOSCROLL_TIMER}, 280}, // late: once each
        {349, {MSG_AUTOSCROLL_TIMER}, 251},
        {350, {MSG_TICK_TIMER, MSG_AUTOSCROLL_TIMER}, 250}, // on its cadence, not 50 after 320
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.at);
        posted.codes.clear();
        Timers_postDue(&timers, start + row.at, &posted);
        EXPECT_EQ(posted.codes, row.codes);
        // Gives the time left before the slide timer is due, capped by the last argument. With a
        // cap of 1000 this is the true figure; with a cap of 100 every row is capped, since the
        // figure is never below 201.
        EXPECT_EQ(Timers_untilDue(&timers, MSG_SLIDE_TIMER, start + row.at, 1000), row.slideIn);
        EXPECT_EQ(Timers_untilDue(&timers, MSG_SLIDE_TIMER, start + row.at, 100), 100u);
    }
    // A code with no running timer answers the cap.
    EXPECT_EQ(Timers_untilDue(&timers, MSG_MOVIE_TIMER, start, 100), 100u) << "none runs";

    // Stopped, each goes at once, the first started of its code first.
    ASSERT_TRUE(Timers_start(&timers, MSG_TICK_TIMER, 7, start));
    Timers_stop(&timers, MSG_MOVIE_TIMER); // never started: nothing happens
    // Stops the first-started tick timer, the 50 ms one. What remains is the slide timer, the 1 ms
    // timer and the 7 ms tick timer, a count of 3.
    Timers_stop(&timers, MSG_TICK_TIMER);
    EXPECT_EQ(Timers_count(&timers), 3);
    posted.codes.clear();
    // At 400 the 7 ms timer and the 1 ms timer are due. The slide timer waits until 600.
    Timers_postDue(&timers, start + 400, &posted);
    EXPECT_EQ(posted.codes.size(), 2u) << "the 7 ms tick timer and the 1 ms one";
    Timers_stop(&timers, MSG_SLIDE_TIMER);
    Timers_stop(&timers, MSG_AUTOSCROLL_TIMER);
    Timers_stop(&timers, MSG_TICK_TIMER);
    // Every stop removed its entry at once, so the count is 0 before Timers_clear.
    EXPECT_EQ(Timers_count(&timers), 0);
    Timers_clear(&timers);
}

// Classic SDL 1.2's timer thread wakes every millisecond while SDL's timers are on: the
// reader at rest keeps them off, its own timers running all the same.
TEST_F(SDLTimerTest, NoSDLTimerRuns) {
    // The display is opened, as at rest, and a 5 ms timer still delivers its tick. SDL's timer
    // subsystem must not have been initialised.
    SDLSystem* system = makeSystem();
    ASSERT_TRUE(system->init_display(64, 48));
    system->start_timer(MSG_TICK_TIMER, 5);
    Message message;
    ASSERT_TRUE(nextMessage(system, &message, 2000));
    EXPECT_EQ(message, Message(MSG_TICK_TIMER, 0));
    EXPECT_EQ(SDL_WasInit(SDL_INIT_TIMER), 0u);
    system->stop_timer(MSG_TICK_TIMER);
}

// The shutdown request is answered after the posted redraw.
TEST_F(SDLTimerTest, AShutdownAskedForComesBehindThePostedMessagesAndAgainWhenDropped) {
    SDLSystem* system = makeSystem();
    drain(system);
    system->post_message(MSG_REDRAW, 0);
    requestShutdown();
    const Message shutdown(MSG_SHUTDOWN, 0);
    int32_t code = 0;
    int32_t parameter = 0;
    ASSERT_TRUE(system->get_message(&code, &parameter));
    EXPECT_EQ(Message(code, parameter), Message(MSG_REDRAW, 0));
    // After the shutdown, the next get_message answers false, which ends a loop that drains until
    // false. The call after that answers the shutdown again while the request stands. Once the
    // request is cleared, both calls answer false.
    ASSERT_TRUE(system->get_message(&code, &parameter));
    EXPECT_EQ(Message(code, parameter), shutdown);
    // Once per run of messages: a core that drains until get_message answers false ends.
    EXPECT_FALSE(system->get_message(&code, &parameter));
    // Dropped while draining: the next turn of the main loop gets it again.
    ASSERT_TRUE(system->get_message(&code, &parameter));
    EXPECT_EQ(Message(code, parameter), shutdown);
    clearShutdownRequest();
    EXPECT_FALSE(system->get_message(&code, &parameter));
    EXPECT_FALSE(system->get_message(&code, &parameter));
}

// Down is pushed before the key under test. quit_pending looks past it to find a quit key, and it
// must report Escape and a plain Q as no quit.
TEST_F(SDLTimerTest, AQuitWaitingBehindOtherKeysOrASignalIsPending) {
    SDLSystem* system = makeSystem();
    const struct {
        const char* name;
        SDLKey sym;
        int mod;
        bool quits;
    } cases[] = {
        {"F10", SDLK_F10, 0, true}, {"Alt+Q", SDLK_q, KMOD_LALT, true}, {"Alt+X", SDLK_x, KMOD_RALT, true},
        {"Q", SDLK_q, 0, false},    {"Escape", SDLK_ESCAPE, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drain(system);
        pushKey(SDLK_DOWN, 0);
        pushKey(c.sym, c.mod);
        // quit_pending only looks. The drain that follows still delivers Down first and the quit
        // last, and afterwards nothing is pending.
        EXPECT_EQ(system->quit_pending(), c.quits);
        // Only a look: the keys come in their order.
        const std::vector<Message> keys = drain(system);
        ASSERT_FALSE(keys.empty());
        EXPECT_EQ(keys.front().first, MSG_NEXT_LINK);
        EXPECT_EQ(keys.back().first == MSG_QUIT, c.quits);
        EXPECT_FALSE(system->quit_pending());
    }
    // A shutdown request counts as a pending quit even with no event queued.
    requestShutdown();
    EXPECT_TRUE(system->quit_pending());
    clearShutdownRequest();
}

// With nothing queued, the wait would block. The request made 50 ms later on another thread must
// end it and leave MSG_SHUTDOWN for get_message.
TEST_F(SDLTimerTest, AShutdownAskedForEndsTheWait) {
    SDLSystem* system = makeSystem();
    drain(system);
    std::thread asker([] {
        SDL_Delay(50);
        requestShutdown();
    });
    system->wait_message();
    asker.join();
    int32_t code = 0;
    int32_t parameter = 0;
    ASSERT_TRUE(system->get_message(&code, &parameter));
    EXPECT_EQ(code, MSG_SHUTDOWN);
    clearShutdownRequest();
}

// 1 ms timers run for 25 ms, then the system is destroyed. The 60 ms pause gives SDL's thread time
// to fire any callback still registered.
TEST_F(SDLTimerTest, DestroyingTheSystemStopsItsTimers) {
    SDLSystem* system = makeSystem();
    system->start_timer(MSG_TICK_TIMER, 1);
    system->start_timer(MSG_SLIDE_TIMER, 1);
    SDL_Delay(25);
    destroy(system);
    // Under the address sanitizer a callback posting into the destroyed object fails.
    SDL_Delay(60);
}

// A tick posted at about 50 ms must not end the wait. The slide timer's code, posted 250 ms later,
// does, so the wait lasts at least 250 ms. Both messages are then delivered in the order posted.
TEST_F(SDLTimerTest, OnlyTheSlideTimerEndsTheWait) {
    SDLSystem* system = makeSystem();
    std::atomic<bool> tickPosted(false);
    std::thread poster([&] {
        SDL_Delay(50);
        system->post_message(MSG_TICK_TIMER, 0);
        tickPosted = true;
        SDL_Delay(250);
        system->post_message(MSG_SLIDE_TIMER, 0);
    });
    const Uint32 start = SDL_GetTicks();
    system->wait_message();
    const Uint32 waited = SDL_GetTicks() - start;
    poster.join();
    EXPECT_TRUE(tickPosted);
    EXPECT_GE(waited, 250u) << "the tick timer must not end the wait";
    EXPECT_EQ(drain(system), (std::vector<Message>{{MSG_TICK_TIMER, 0}, {MSG_SLIDE_TIMER, 0}}));
}

// wait_message only waits. The F2 key it saw is still there for get_message, which answers
// MSG_SAVE with parameter 0.
TEST_F(SDLTimerTest, WaitMessageLeavesTheEventForGetMessage) {
    SDLSystem* system = makeSystem();
    pushKey(SDLK_F2, 0);
    system->wait_message();
    EXPECT_EQ(drain(system), (std::vector<Message>{{MSG_SAVE, 0}}));

    // Events that were waiting together keep their order: a quick click is a press
    // before its release, two quick keys come as typed.
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 160, 89);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 160, 89);
    pushKey(SDLK_DOWN, 0);
    pushKey(SDLK_RETURN, 0);
    // Four events already waiting are left in place by one wait. They come out in the order
    // pushed; Return gives MSG_FOLLOW_LINK with the parameter 0 set in drain.
    system->wait_message();
    EXPECT_EQ(drain(system), (std::vector<Message>{{MSG_MOUSE_DOWN, pack_position(160, 89)},
                                                   {MSG_MOUSE_UP, pack_position(160, 89)},
                                                   {MSG_NEXT_LINK, SCROLL_LINE_DOWN},
                                                   {MSG_FOLLOW_LINK, 0}}));

    // The slide timer ends the wait too.
    system->start_timer(MSG_SLIDE_TIMER, 30);
    // Returns once the 30 ms slide timer has fired. Stopping the timer afterwards does not remove
    // the message already posted, which nextMessage then finds within 100 ms.
    system->wait_message();
    system->stop_timer(MSG_SLIDE_TIMER);
    Message message;
    ASSERT_TRUE(nextMessage(system, &message, 100));
    EXPECT_EQ(message, Message(MSG_SLIDE_TIMER, 0));
}

namespace {
// The screens the reader asked SDL to switch, in order.
std::vector<SDL_Surface*> toggledScreens;
} // namespace

// Stands in for SDL's full-screen switch in this test program: notes each call, then
// goes on to SDL's own.
extern "C" int SDL_WM_ToggleFullScreen(SDL_Surface* surface) {
    // Records the surface, then passes the call on. Defined in the test program, this definition
    // is used in place of SDL's own.
    toggledScreens.push_back(surface);
    using Toggle = int (*)(SDL_Surface*);
    // RTLD_NEXT finds the next definition after this one, SDL's. The static holds it after the
    // first call, and a missing symbol makes the call answer 0.
    static const Toggle sdl = reinterpret_cast<Toggle>(dlsym(RTLD_NEXT, "SDL_WM_ToggleFullScreen"));
    return sdl ? sdl(surface) : 0;
}

// Left Alt+Return yields no message either way and leaves the parameter alone. Before
// init_display, SDL's switch is not called at all.
TEST_F(SDLTimerTest, LeftAltReturnSwitchesOnlyAnOpenDisplay) {
    SDLSystem* system = makeSystem();
    toggledScreens.clear();
    int32_t code = -1;
    int32_t parameter = 7;
    // Before the display opens there is no screen: SDL is not asked.
    pushKey(SDLK_RETURN, KMOD_LALT);
    EXPECT_FALSE(system->get_message(&code, &parameter));
    EXPECT_EQ(code, MSG_NONE);
    EXPECT_EQ(toggledScreens, std::vector<SDL_Surface*>());

    ASSERT_TRUE(system->init_display(64, 48));
    pushKey(SDLK_RETURN, KMOD_LALT);
    EXPECT_FALSE(system->get_message(&code, &parameter));
    EXPECT_EQ(parameter, 7);
    // Once the display is open, the switch is called exactly once, with the current video surface.
    EXPECT_EQ(toggledScreens, std::vector<SDL_Surface*>{SDL_GetVideoSurface()});
    // The display turned them on; SDL keeps them past SDL_Quit for the next test.
    SDL_EnableKeyRepeat(0, 0);
    SDL_EnableUNICODE(0);
}
