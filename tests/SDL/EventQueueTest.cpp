// The reader's queue of SDL's events, driven through an SDLSystem: its bound and what it
// keeps past it, the order across SDL's queue and its own, and what counts as an input.
#include "EventQueue.h"
#include "PushedEvents.h"
#include "SystemFixture.h"

#include <algorithm>

using EventQueueTest = SystemFixture;

// A slow page asks input_pending between its slices while a key is held: the keys leave
// SDL's queue (127 events in classic SDL 1.2) as they come, so the F10 pressed behind
// more of them than either queue holds is still answered.
TEST_F(EventQueueTest, F10BehindAFullQueueIsAnswered) {
    SDLSystem* system = makeSystem();
    const int held = EVENT_QUEUE_INPUTS + 44;
    for (int i = 0; i < held; i++) {
        ASSERT_NO_FATAL_FAILURE(pushKey(SDLK_DOWN, 0)) << "key " << i;
        EXPECT_TRUE(system->input_pending());
    }
    ASSERT_NO_FATAL_FAILURE(pushKey(SDLK_F10, 0));
    EXPECT_TRUE(system->quit_pending());
    std::vector<Message> expected(EVENT_QUEUE_INPUTS, {MSG_NEXT_LINK, SCROLL_LINE_DOWN});
    expected.push_back({MSG_QUIT, 0});
    EXPECT_EQ(drain(system), expected) << "the keys past the bound are dropped, F10 is not";
    EXPECT_FALSE(system->input_pending());
}

// Past the bound only what must not be lost is kept: the release of a kept press, one
// quit key and one close box; a dropped press goes with its release.
TEST_F(EventQueueTest, PastTheBoundPressesAreStillReleasedAndOneQuitOfEachKindKept) {
    SDLSystem* system = makeSystem();
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1);
    for (int i = 1; i < EVENT_QUEUE_INPUTS; i++) {
        ASSERT_NO_FATAL_FAILURE(pushKey(SDLK_DOWN, 0)) << "key " << i;
        system->input_pending();
    }
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 2, 2); // dropped
    pushKey(SDLK_UP, 0);                                     // dropped
    pushMotion(3, 3);                                        // dropped
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 4, 4);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 5, 5); // its press was dropped
    system->input_pending();
    pushKey(SDLK_F10, 0);
    pushKey(SDLK_q, KMOD_LALT); // a quit key waits already
    SDL_Event close = {};
    close.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&close), 0);
    ASSERT_EQ(SDL_PushEvent(&close), 0); // so does a close box
    system->input_pending();

    std::vector<Message> expected = {{MSG_MOUSE_DOWN, pack_position(1, 1)}};
    expected.insert(expected.end(), EVENT_QUEUE_INPUTS - 1, {MSG_NEXT_LINK, SCROLL_LINE_DOWN});
    expected.push_back({MSG_MOUSE_UP, pack_position(4, 4)});
    expected.push_back({MSG_QUIT, 0});
    // The close box means nothing to the core: get_message answers false for it.
    EXPECT_EQ(drain(system), expected);
    EXPECT_FALSE(system->input_pending()) << "a second close box was kept";

    // Taken, the queue has room again and the dropped press is forgotten: a click comes whole.
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 6, 6);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 7, 7);
    EXPECT_EQ(drain(system), (std::vector<Message>{{MSG_RIGHT_DOWN, pack_position(6, 6)},
                                                   {MSG_RIGHT_UP, pack_position(7, 7)}}));
}

// Events already in the reader's queue come before those still in SDL's, a burst of
// motions split between the two is one message, and wait_message sees them.
TEST_F(EventQueueTest, OrderIsKeptAcrossTheTwoQueues) {
    SDLSystem* system = makeSystem();
    pushKey(SDLK_F1, 0);
    pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1);
    pushMotion(2, 2);
    EXPECT_TRUE(system->input_pending());
    pushMotion(3, 3);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 4, 4);
    pushKey(SDLK_F2, 0);
    {
        ShutdownGuard guard;
        system->wait_message();
    }
    EXPECT_FALSE(shutdownRequested()) << "wait_message did not see the reader's queue";
    clearShutdownRequest();
    EXPECT_EQ(drain(system), (std::vector<Message>{{MSG_HELP, 0},
                                                   {MSG_MOUSE_DOWN, pack_position(1, 1)},
                                                   {MSG_MOUSE_DRAG, pack_position(3, 3)},
                                                   {MSG_MOUSE_UP, pack_position(4, 4)},
                                                   {MSG_SAVE, 0}}));
}

// Pointer motion alone is no input; a key, a press, a release or the close box is, and
// input_pending leaves it for get_message.
TEST_F(EventQueueTest, InputPendingCountsInputsNotMotion) {
    SDLSystem* system = makeSystem();
    EXPECT_FALSE(system->input_pending());
    pushMotion(5, 5);
    EXPECT_FALSE(system->input_pending());
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 6, 6);
    EXPECT_TRUE(system->input_pending());
    EXPECT_TRUE(system->input_pending());
    EXPECT_EQ(drain(system), (std::vector<Message>{{MSG_MOUSE_MOVE, pack_position(5, 5)},
                                                   {MSG_RIGHT_UP, pack_position(6, 6)}}));
    EXPECT_FALSE(system->input_pending());
}

// SDL fills its queue from the system's only when pumped, and one pump after a slow page
// brings every key typed meanwhile at once: the events SDL makes itself go to the reader's
// queue as SDL makes them, whatever SDL's queue holds. Here SDL's queue is full of pushed
// keys and SDL makes a pointer motion (a warp, under the dummy driver).
TEST_F(EventQueueTest, EventsSDLMakesReachTheReadersQueueWhenSDLsIsFull) {
    SDLSystem* system = makeSystem();
    ASSERT_TRUE(system->init_display(64, 48));
    drain(system);
    SDL_Event key = {};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_DOWN;
    int pushed = 0;
    while (pushed < 1000 && SDL_PushEvent(&key) == 0)
        pushed++;
    ASSERT_LT(pushed, 1000) << "SDL's queue never filled";
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    const Uint16 toX = static_cast<Uint16>(x > 20 ? 10 : 30);
    const Uint16 toY = static_cast<Uint16>(y > 20 ? 11 : 31);
    SDL_WarpMouse(toX, toY);
    const std::vector<Message> messages = drain(system);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), Message(MSG_NEXT_LINK, SCROLL_LINE_DOWN)), pushed);
    const Message motion(MSG_MOUSE_MOVE, pack_position(toX, toY));
    EXPECT_EQ(std::count(messages.begin(), messages.end(), motion), 1) << "the motion SDL made was dropped";
    SDL_EnableKeyRepeat(0, 0);
    SDL_EnableUNICODE(0);
}
