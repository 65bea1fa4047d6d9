// The message queue, the timers on the main thread's clock, and the pieces of input
// translation that need no SDLSystem. The queue of SDL's events is EventQueue's.
//
// Queue is a plain first-in first-out list of untyped payloads. It has no lock of
// its own: SDLSystem guards its queue with one SDL mutex, which the search dialog
// also holds to keep messages from other threads out while it runs.
#pragma once

#include "EventQueue.h"

#include <SDL.h>

#include <cstdint>

class System;
struct Vector;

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

// The payload of the message queue, allocated by post_message and freed by
// whoever takes it out.
struct MessagePair {
    int32_t code;
    int32_t parameter;
};

// The timers of one SDLSystem. They keep no thread: classic SDL 1.2's timer thread wakes
// every millisecond (about 660 times a second) for as long as SDL's timers are on, which
// cost the reader a tenth of a core at rest. A timer is its period and the reading of
// SDL's clock when it is next due; the main thread posts the message of every timer that
// has come due whenever it looks for messages, once however many periods went by (the
// queue delivered such a run of equal messages once all the same).
struct TimerEntry {
    int32_t code;
    Uint32 period; // milliseconds, at least 1
    Uint32 due;    // SDL_GetTicks reading
};

// Zero-initialized (Timers timers{}) it holds no timer. Main thread only.
struct Timers {
    Vector* entries; // TimerEntry*, in the order started; null before the first start
};

// Starts a timer of code, first due period milliseconds after now (a period below 1
// counts as 1); false (nothing started) when memory is short.
bool Timers_start(Timers* timers, int32_t code, int32_t period, Uint32 now);
// Stops and frees the first-started timer of code; unknown codes are ignored.
void Timers_stop(Timers* timers, int32_t code);
// Posts (code, 0) into system for every timer due at now, in the order started, and
// makes each due again at the first of its periods after now.
void Timers_postDue(Timers* timers, Uint32 now, System* system);
// Milliseconds from now until the first timer of code is due, 0 when it is due, most
// when none runs or it is due later than that.
Uint32 Timers_untilDue(const Timers* timers, int32_t code, Uint32 now, Uint32 most);
// How many timers run.
int Timers_count(const Timers* timers);
// Stops and frees every timer.
void Timers_clear(Timers* timers);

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
