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
