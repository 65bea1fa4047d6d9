// The message queue between SDL's timer thread and the main loop, the timer
// registry, and the pieces of input translation that need no SDLSystem.
//
// Queue is a plain first-in first-out list of untyped payloads. It has no lock of
// its own: SDLSystem guards its queue with one SDL mutex, which the search dialog
// also holds to keep timer messages out while it runs.
#pragma once

#include <SDL.h>

#include <cstdint>

class System;

struct QueueNode {
    void* payload;
    QueueNode* next;
};

struct Queue {
    QueueNode* head; // null when empty
    QueueNode* tail; // null when empty
};

// A new empty queue, or null when memory is short.
Queue* Queue_new();
// Appends payload at the tail; the queue keeps the pointer, never the payload's
// ownership. False (and nothing appended) when no node could be allocated.
bool Queue_push(Queue* queue, void* payload);
// Removes the head and answers its payload; null when empty.
void* Queue_pop(Queue* queue);
// The head payload without removing it; null when empty.
void* Queue_peek(Queue* queue);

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

// The payload of the message queue, allocated by post_message and freed by
// whoever takes it out.
struct MessagePair {
    int32_t code;
    int32_t parameter;
};

// One running timer. SDL's timer thread never holds it: the callback gets the serial
// number and looks the entry up in the registry under its lock, so a stopped timer's
// entry can be freed at once although SDL may still call back for it.
struct TimerEntry {
    int32_t code;
    int32_t period; // milliseconds
    SDL_TimerID id;
    System* system;   // posts the timer's messages
    uintptr_t serial; // handed to SDL as the callback's parameter; never used twice
};

// The SDL timer callback: posts (code, 0) for the running timer whose serial number is
// param, nothing once that timer is stopped; keeps the period.
Uint32 timerCallback(Uint32 interval, void* param);

// Stops every timer still registered for system and frees it; used when the system goes
// away, and returns only when no callback can still post into it.
void stopTimersOf(System* system);

// Timer entries allocated now: one per running timer, since a stopped timer's entry is
// freed when it stops.
int liveTimerEntries();

// The system asks the reader to end (a signal): get_message answers MSG_SHUTDOWN once its
// queue is empty, and again after it has answered false in between, in case the core
// dropped it while draining; a wait_message in progress ends. Async-signal-safe: it only
// sets a lock-free flag.
void requestShutdown();
// Whether requestShutdown was called (also async-signal-safe).
bool shutdownRequested();
// Forgets the request; for tests, which ask several times in one process.
void clearShutdownRequest();

// MSG_MOUSE_DRAG when exactly the left button is held (buttons is SDL's button
// mask) or a left press has not been released yet, else MSG_MOUSE_MOVE.
int32_t pointerMotionCode(Uint8 buttons, bool leftPressPending);

// Whether the key asks the reader to quit: F10, Alt+Q or Alt+X.
bool isQuitKey(const SDL_keysym& key);
