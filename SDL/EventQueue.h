// The reader's own queue of SDL's events, filled as SDL gathers them, bounded, and never
// dropping a quit or the release of a kept press.
#pragma once

#include <SDL.h>

// The reader's own queue of SDL events. SDL 1.2 holds 127 events and drops the rest
// (sdl12-compat 128), and it takes the system's events in only when pumped: one pump
// after a slow page, with a key held meanwhile, brought more than that at once and lost
// the F10 behind them. The caught queue therefore gets SDL's events as SDL gathers them,
// through SDL's event filter, before its own queue could drop any; what reaches SDL's
// queue still (events pushed by a program, SDL_PushEvent) is moved here at each pump.
// Events keep their order, and a burst of pointer motions is kept as its last one.
//
// Past EVENT_QUEUE_INPUTS waiting events, further events are dropped, but not what must
// never be lost: a quit key (F10, Alt+Q, Alt+X) or the close box when none of its kind
// waits yet, and the release of a button whose press was kept, so that a press never
// stays pressed. The release of a press that was dropped goes with it. The room beyond
// the bound holds one of each kind of quit and one release a button, so nothing that
// must be kept ever finds the queue full.
//
// SDL may call its filter on another thread, so every operation below takes the
// module's lock; none holds it while it calls into SDL's events.
const int EVENT_QUEUE_INPUTS = 256;
const int EVENT_QUEUE_BUTTONS = 256; // SDL 1.2 numbers buttons in a byte
const int EVENT_QUEUE_SLOTS = EVENT_QUEUE_INPUTS + 2 + EVENT_QUEUE_BUTTONS;

// Zero-initialized (EventQueue queue{}) it is empty and knows of no press.
struct EventQueue {
    SDL_Event events[EVENT_QUEUE_SLOTS]; // a ring: count events from head on
    int head;
    int count;
    // By button: a press was kept whose release has not come yet; a press was dropped.
    bool pressKept[EVENT_QUEUE_BUTTONS];
    bool pressDropped[EVENT_QUEUE_BUTTONS];
};

// From now on SDL's events go into queue as SDL gathers them, not into SDL's queue; one
// queue at a time, the last one caught. SDL is started. False when SDL's filter or the
// lock could not be had: the events then wait in SDL's queue for EventQueue_pump.
bool EventQueue_catch(EventQueue* queue);
// When queue is the one caught, SDL's events go to SDL's queue again; before the queue
// goes away.
void EventQueue_release(EventQueue* queue);
// Appends a copy of event as the bound allows, or merges a motion into the motion at the
// tail; false when the event was dropped.
bool EventQueue_add(EventQueue* queue, const SDL_Event* event);
// Lets SDL gather what the system has for it (into queue, when it is caught) and moves
// every event SDL's queue holds into queue behind them. Main thread only, as SDL_PumpEvents.
void EventQueue_pump(EventQueue* queue);
// Takes the oldest event into *event; false when the queue is empty.
bool EventQueue_take(EventQueue* queue, SDL_Event* event);
// Whether a waiting event answers true to match.
bool EventQueue_holds(const EventQueue* queue, bool (*match)(const SDL_Event& event));
// How many events wait.
int EventQueue_size(const EventQueue* queue);
// How many events wait in the queue caught now (0 when none is); any thread.
int EventQueue_caughtSize();

// Whether the key asks the reader to quit: F10, Alt+Q or Alt+X.
bool isQuitKey(const SDL_keysym& key);
