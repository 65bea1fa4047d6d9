// The reader's queue of SDL's events: the filter that fills it, its bound and what it keeps.
#include "EventQueue.h"

namespace {

// How many events one look at SDL's queue takes at a time.
const int PUMP_BATCH = 32;

// Guards every queue and caughtQueue: SDL may run its filter on a thread of its own.
// Made by the first catch on the main thread and kept for the program's life.
SDL_mutex* eventLock = nullptr;
// The queue SDL's filter fills; null while SDL's events go to SDL's queue.
EventQueue* caughtQueue = nullptr;

class EventLockHold {
public:
    EventLockHold() {
        if (eventLock) SDL_mutexP(eventLock);
    }
    ~EventLockHold() {
        if (eventLock) SDL_mutexV(eventLock);
    }
    EventLockHold(const EventLockHold&) = delete;
    EventLockHold& operator=(const EventLockHold&) = delete;
};

enum QuitKind { NOT_A_QUIT, QUIT_KEY, CLOSE_BOX };

QuitKind quitKind(const SDL_Event& event) {
    if (event.type == SDL_QUIT) return CLOSE_BOX;
    if (event.type == SDL_KEYDOWN && isQuitKey(event.key.keysym)) return QUIT_KEY;
    return NOT_A_QUIT;
}

SDL_Event* slotAt(EventQueue* queue, int index) {
    return &queue->events[(queue->head + index) % EVENT_QUEUE_SLOTS];
}

bool append(EventQueue* queue, const SDL_Event* event) {
    // Never full for what must be kept (see the header); anything else is refused below
    // the slots already.
    if (queue->count >= EVENT_QUEUE_SLOTS) return false;
    *slotAt(queue, queue->count) = *event;
    queue->count++;
    return true;
}

bool waits(EventQueue* queue, QuitKind kind) {
    for (int i = 0; i < queue->count; i++)
        if (quitKind(*slotAt(queue, i)) == kind) return true;
    return false;
}

// EventQueue_add with the lock held.
bool addHeld(EventQueue* queue, const SDL_Event* event) {
    if (event->type == SDL_MOUSEMOTION && queue->count > 0) {
        SDL_Event* tail = slotAt(queue, queue->count - 1);
        if (tail->type == SDL_MOUSEMOTION) {
            *tail = *event;
            return true;
        }
    }
    const bool withinBound = queue->count < EVENT_QUEUE_INPUTS;
    if (event->type == SDL_MOUSEBUTTONDOWN || event->type == SDL_MOUSEBUTTONUP) {
        const Uint8 button = event->button.button;
        if (event->type == SDL_MOUSEBUTTONDOWN) {
            const bool kept = withinBound && append(queue, event);
            queue->pressKept[button] = kept || queue->pressKept[button];
            queue->pressDropped[button] = !kept;
            return kept;
        }
        if (queue->pressKept[button]) {
            queue->pressKept[button] = false;
            queue->pressDropped[button] = false;
            return append(queue, event);
        }
        if (queue->pressDropped[button]) {
            queue->pressDropped[button] = false;
            return false;
        }
        return withinBound && append(queue, event);
    }
    const QuitKind kind = quitKind(*event);
    if (!withinBound && kind != NOT_A_QUIT && !waits(queue, kind)) return append(queue, event);
    return withinBound && append(queue, event);
}

// SDL's event filter: the event goes to the caught queue (or is dropped there), never to
// SDL's own queue. A close box so taken leaves the window open, as the reader wants.
int SDLCALL catchEvent(const SDL_Event* event) {
    EventLockHold hold;
    if (!caughtQueue) return 1;
    addHeld(caughtQueue, event);
    return 0;
}

// Moves what SDL's queue holds into queue, without pumping.
void moveQueued(EventQueue* queue) {
    SDL_Event batch[PUMP_BATCH];
    for (;;) {
        const int found = SDL_PeepEvents(batch, PUMP_BATCH, SDL_GETEVENT, SDL_ALLEVENTS);
        if (found > 0) {
            EventLockHold hold;
            for (int i = 0; i < found; i++)
                addHeld(queue, &batch[i]);
        }
        if (found < PUMP_BATCH) return;
    }
}

} // namespace

bool EventQueue_catch(EventQueue* queue) {
    if (!eventLock) eventLock = SDL_CreateMutex();
    if (!eventLock) return false;
    // Caught before what waits is moved, so that no moment shows both queues empty.
    {
        EventLockHold hold;
        caughtQueue = queue;
    }
    // Setting a filter empties SDL's queue (classic SDL 1.2 drops what it holds): what
    // waits there comes first.
    moveQueued(queue);
    SDL_SetEventFilter(catchEvent);
    return SDL_GetEventFilter() == catchEvent;
}

void EventQueue_release(EventQueue* queue) {
    {
        EventLockHold hold;
        if (caughtQueue != queue) return;
        caughtQueue = nullptr;
    }
    SDL_SetEventFilter(nullptr);
}

bool EventQueue_add(EventQueue* queue, const SDL_Event* event) {
    EventLockHold hold;
    return addHeld(queue, event);
}

void EventQueue_pump(EventQueue* queue) {
    SDL_PumpEvents();
    moveQueued(queue);
}

bool EventQueue_take(EventQueue* queue, SDL_Event* event) {
    EventLockHold hold;
    if (queue->count == 0) return false;
    *event = queue->events[queue->head];
    queue->head = (queue->head + 1) % EVENT_QUEUE_SLOTS;
    queue->count--;
    return true;
}

bool EventQueue_holds(const EventQueue* queue, bool (*match)(const SDL_Event& event)) {
    EventLockHold hold;
    for (int i = 0; i < queue->count; i++)
        if (match(queue->events[(queue->head + i) % EVENT_QUEUE_SLOTS])) return true;
    return false;
}

int EventQueue_caughtSize() {
    if (!eventLock) return 0;
    EventLockHold hold;
    return caughtQueue ? caughtQueue->count : 0;
}

int EventQueue_size(const EventQueue* queue) {
    EventLockHold hold;
    return queue->count;
}

bool isQuitKey(const SDL_keysym& key) {
    const bool alt = (key.mod & KMOD_ALT) != 0;
    return key.sym == SDLK_F10 || ((key.sym == SDLK_q || key.sym == SDLK_x) && alt);
}
