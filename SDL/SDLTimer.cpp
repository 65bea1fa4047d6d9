// Messages, the queue, timers and the translation of keys and the mouse.
#include "SDLTimer.h"

#include "Config.h"
#include "SDL_System.h"
#include "Vector/Vector.h"
#include "WinAssert.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

// --- Queue

Queue* Queue_new() {
    Queue* queue = new (std::nothrow) Queue;
    if (queue) {
        queue->head = nullptr;
        queue->tail = nullptr;
    }
    return queue;
}

bool Queue_push(Queue* queue, void* payload) {
    QueueNode* node = new (std::nothrow) QueueNode;
    if (!node) return false;
    node->payload = payload;
    node->next = nullptr;
    if (queue->tail)
        queue->tail->next = node;
    else
        queue->head = node;
    queue->tail = node;
    return true;
}

void* Queue_pop(Queue* queue) {
    QueueNode* node = queue->head;
    if (!node) return nullptr;
    queue->head = node->next;
    if (!queue->head) queue->tail = nullptr;
    void* payload = node->payload;
    delete node;
    return payload;
}

void* Queue_peek(Queue* queue) {
    return queue->head ? queue->head->payload : nullptr;
}

// --- The reader's queue of SDL events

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

// --- Timers

namespace {

// The running timers in the order they were started. Changed by the main thread only,
// always under registryLock, which SDL's timer thread takes to look an entry up.
Vector* timerVector = nullptr;
SDL_mutex* registryLock = nullptr;
// SDL 1.2 calls back without its own lock held, so SDL_RemoveTimer can return while a
// callback for that timer is about to start. The callback therefore gets a serial number,
// never the entry: once the entry has left timerVector no callback finds it, and the
// entry is freed as soon as it is stopped. Slide shows, autoscroll and movies stop
// timers thousands of times in a session.
uintptr_t lastSerial = 0;
std::atomic<int> liveEntries{0};
// Callbacks that found their entry and have not finished posting. A callback counts
// itself while it holds registryLock, so a stopper that took its entries out under that
// lock and then sees none running knows that none can still post for them.
std::atomic<int> callbacksRunning{0};

void freeEntry(TimerEntry* entry) {
    delete entry;
    liveEntries.fetch_sub(1);
}

void freeTimersAtExit() {
    // Shutting SDL's timer part down joins its thread; main's SDL_Quit, which runs
    // later, then has nothing left to do for it.
    if (SDL_WasInit(SDL_INIT_TIMER)) SDL_QuitSubSystem(SDL_INIT_TIMER);
    if (timerVector) {
        for (int i = 0; i < Vector_size(timerVector); i++)
            freeEntry(static_cast<TimerEntry*>(Vector_get(timerVector, i)));
        Vector_delete(timerVector);
        timerVector = nullptr;
    }
    if (registryLock) SDL_DestroyMutex(registryLock);
    registryLock = nullptr;
}

bool makeRegistry() {
    if (timerVector) return true;
    if (!registryLock) registryLock = SDL_CreateMutex();
    if (!registryLock) return false;
    timerVector = Vector_new();
    if (!timerVector) return false;
    std::atexit(freeTimersAtExit);
    return true;
}

// Takes the entry at index out of the registry (under its lock), stops its SDL timer and
// frees it.
void removeAndFree(int index) {
    SDL_mutexP(registryLock);
    TimerEntry* entry = static_cast<TimerEntry*>(Vector_remove(timerVector, index));
    SDL_mutexV(registryLock);
    SDL_RemoveTimer(entry->id);
    freeEntry(entry);
}

} // namespace

Uint32 timerCallback(Uint32 interval, void* param) {
    const uintptr_t serial = reinterpret_cast<uintptr_t>(param);
    System* system = nullptr;
    int32_t code = 0;
    SDL_mutexP(registryLock);
    for (int i = 0; timerVector && i < Vector_size(timerVector); i++) {
        const TimerEntry* entry = static_cast<const TimerEntry*>(Vector_get(timerVector, i));
        if (entry->serial == serial) {
            system = entry->system;
            code = entry->code;
            callbacksRunning.fetch_add(1);
            break;
        }
    }
    SDL_mutexV(registryLock);
    // Posted without registryLock: the search dialog holds the queue's lock for as long as
    // it runs, and the main thread must still be able to stop timers meanwhile.
    if (system) {
        system->post_message(code, 0);
        callbacksRunning.fetch_sub(1);
    }
    return interval;
}

void stopTimersOf(System* system) {
    if (!timerVector) return;
    for (int i = 0; i < Vector_size(timerVector);) {
        if (static_cast<TimerEntry*>(Vector_get(timerVector, i))->system == system)
            removeAndFree(i);
        else
            i++;
    }
    // The system is about to be destroyed: wait until no callback that found one of its
    // timers is still posting into it.
    while (callbacksRunning.load() != 0)
        SDL_Delay(1);
}

int liveTimerEntries() {
    return liveEntries.load();
}

// --- Shutdown asked for by the system

namespace {

// Set from a signal handler, where nothing but a lock-free atomic may be touched.
std::atomic<bool> shutdownAsked{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
// MSG_SHUTDOWN was answered and get_message has not answered false since; main thread only.
bool shutdownDelivered = false;

// How often wait_message looks for an event or a shutdown, as SDL_WaitEvent itself does.
const Uint32 WAIT_POLL_MS = 10;

bool shutdownDue() {
    return shutdownAsked.load() && !shutdownDelivered;
}

} // namespace

void requestShutdown() {
    shutdownAsked.store(true);
}

bool shutdownRequested() {
    return shutdownAsked.load();
}

void clearShutdownRequest() {
    shutdownAsked.store(false);
    shutdownDelivered = false;
}

int32_t pointerMotionCode(Uint8 buttons, bool leftPressPending) {
    return buttons == SDL_BUTTON_LMASK || leftPressPending ? MSG_MOUSE_DRAG : MSG_MOUSE_MOVE;
}

bool isQuitKey(const SDL_keysym& key) {
    const bool alt = (key.mod & KMOD_ALT) != 0;
    return key.sym == SDLK_F10 || ((key.sym == SDLK_q || key.sym == SDLK_x) && alt);
}

uint32_t SDLSystem::get_ticks() {
    return SDL_GetTicks();
}

void SDLSystem::start_timer(int code, int period) {
    if (verbose()) printf("start_timer, msg: %i, periode %i\n", code, period);
    if (!makeRegistry()) return;
    TimerEntry* entry = new (std::nothrow) TimerEntry;
    if (!entry) return;
    liveEntries.fetch_add(1);
    entry->code = code;
    entry->period = period;
    entry->id = nullptr;
    entry->system = this;
    entry->serial = ++lastSerial;
    // Registered before the timer starts: SDL's thread may call back at once.
    SDL_mutexP(registryLock);
    bool added = Vector_add(timerVector, entry);
    SDL_mutexV(registryLock);
    if (!added) {
        freeEntry(entry);
        return;
    }
    // A failing SDL_AddTimer answers null; the entry is kept all the same, and
    // SDL_RemoveTimer later ignores that id. Only the main thread reads the id.
    entry->id =
        SDL_AddTimer(static_cast<Uint32>(period), timerCallback, reinterpret_cast<void*>(entry->serial));
}

void SDLSystem::stop_timer(int code) {
    if (verbose()) printf("stop_timer, msg: %i\n", code);
    // The core starts its tick timer first, so the registry exists by any stop.
    WIN_ASSERT(timerVector != NULL);
    if (!timerVector) return;
    for (int i = 0; i < Vector_size(timerVector); i++) {
        if (static_cast<TimerEntry*>(Vector_get(timerVector, i))->code == code) {
            removeAndFree(i);
            return;
        }
    }
}

// --- Messages

void SDLSystem::post_message(int32_t code, int32_t parameter) {
    MessagePair* pair = new (std::nothrow) MessagePair{code, parameter};
    if (!pair) return;
    SDL_mutexP(_queueMutex);
    bool queued = Queue_push(_queue, pair);
    SDL_mutexV(_queueMutex);
    if (!queued) {
        delete pair;
        return;
    }
    if (code == MSG_SLIDE_TIMER) {
        // wait_message sleeps in SDL's event queue, so the slide timer wakes it with a
        // pointer motion that goes nowhere.
        int x = 0;
        int y = 0;
        SDL_Event event;
        event.type = SDL_MOUSEMOTION;
        event.motion.which = 0;
        event.motion.state = SDL_GetMouseState(&x, &y);
        event.motion.x = static_cast<Uint16>(x);
        event.motion.y = static_cast<Uint16>(y);
        event.motion.xrel = 0;
        event.motion.yrel = 0;
        SDL_PushEvent(&event);
    }
}

void SDLSystem::wait_message() {
    // SDL_WaitEvent's own loop, which also ends when the system asks the reader to stop: a
    // signal cannot post into SDL's queue, whose lock is no place for a signal handler.
    // The events stay in the reader's queue, in their order, for get_message.
    for (;;) {
        EventQueue_pump(&_events);
        if (EventQueue_size(&_events) != 0) return;
        if (shutdownDue()) return;
        SDL_Delay(WAIT_POLL_MS);
    }
}

namespace {
bool isQuitKeyDown(const SDL_Event& event) {
    return event.type == SDL_KEYDOWN && isQuitKey(event.key.keysym);
}

bool isInput(const SDL_Event& event) {
    return event.type == SDL_KEYDOWN || event.type == SDL_MOUSEBUTTONDOWN ||
           event.type == SDL_MOUSEBUTTONUP || event.type == SDL_QUIT;
}
} // namespace

bool SDLSystem::quit_pending() {
    if (shutdownRequested()) return true;
    // Every waiting key is looked at, however many the user typed ahead; they stay queued
    // for get_message, in order.
    EventQueue_pump(&_events);
    return EventQueue_holds(&_events, isQuitKeyDown);
}

bool SDLSystem::input_pending() {
    if (shutdownRequested()) return true;
    EventQueue_pump(&_events);
    return EventQueue_holds(&_events, isInput);
}

bool SDLSystem::takeEvent(SDL_Event* event) {
    // SDL_PollEvent pumps too: what the filter takes meanwhile goes behind what SDL's
    // queue held already.
    return EventQueue_take(&_events, event) || SDL_PollEvent(event) || EventQueue_take(&_events, event);
}

bool SDLSystem::get_message(int32_t* code, int32_t* parameter) {
    SDL_mutexP(_queueMutex);
    MessagePair* pair = static_cast<MessagePair*>(Queue_pop(_queue));
    if (pair) {
        // A run of equal pairs, such as a backlog of tick timers, is delivered once.
        for (;;) {
            MessagePair* next = static_cast<MessagePair*>(Queue_peek(_queue));
            if (!next || next->code != pair->code || next->parameter != pair->parameter) break;
            delete static_cast<MessagePair*>(Queue_pop(_queue));
        }
    }
    SDL_mutexV(_queueMutex);
    if (pair) {
        *code = pair->code;
        *parameter = pair->parameter;
        delete pair;
        return true;
    }
    if (shutdownDue()) {
        shutdownDelivered = true;
        *code = MSG_SHUTDOWN;
        *parameter = 0;
        return true;
    }
    if (translateEvent(code, parameter)) return true;
    // A shutdown dropped since (the core drops most messages while it drains) comes again.
    shutdownDelivered = false;
    return false;
}

bool SDLSystem::translateEvent(int32_t* code, int32_t* parameter) {
    EventQueue_pump(&_events);
    SDL_Event event;
    if (!EventQueue_take(&_events, &event)) {
        *code = MSG_NONE;
        return false;
    }
    switch (event.type) {
    case SDL_KEYDOWN:
        return translateKey(event.key.keysym, code, parameter);
    case SDL_MOUSEMOTION: {
        *code = pointerMotionCode(SDL_GetMouseState(nullptr, nullptr), _leftPressPending);
        // The reader's queue keeps a burst of motions as its last one, so a slow page
        // does not lag behind the pointer.
        *parameter = pack_position(event.motion.x, event.motion.y);
        return true;
    }
    case SDL_MOUSEBUTTONDOWN:
        switch (event.button.button) {
        case SDL_BUTTON_LEFT:
            _leftPressPending = true;
            *code = MSG_MOUSE_DOWN;
            *parameter = pack_position(event.button.x, event.button.y);
            return true;
        case SDL_BUTTON_RIGHT:
            *code = MSG_RIGHT_DOWN;
            *parameter = pack_position(event.button.x, event.button.y);
            return true;
        case SDL_BUTTON_WHEELUP:
            *code = MSG_WHEEL;
            *parameter = 1;
            return true;
        case SDL_BUTTON_WHEELDOWN:
            *code = MSG_WHEEL;
            *parameter = -1;
            return true;
        default:
            break;
        }
        break;
    case SDL_MOUSEBUTTONUP:
        switch (event.button.button) {
        case SDL_BUTTON_LEFT:
            _leftPressPending = false;
            *code = MSG_MOUSE_UP;
            *parameter = pack_position(event.button.x, event.button.y);
            return true;
        case SDL_BUTTON_RIGHT:
            *code = MSG_RIGHT_UP;
            *parameter = pack_position(event.button.x, event.button.y);
            return true;
        default:
            break;
        }
        break;
    default:
        // Key releases, the close box, activation, exposure: nothing for the core.
        break;
    }
    *code = MSG_NONE;
    return false;
}

namespace {
// A message whose parameter the core ignores: the caller's parameter stays as it was.
bool message(int32_t* code, int32_t newCode) {
    *code = newCode;
    return newCode != MSG_NONE;
}

bool message(int32_t* code, int32_t* parameter, int32_t newCode, int32_t newParameter) {
    *code = newCode;
    *parameter = newParameter;
    return true;
}
} // namespace

bool SDLSystem::translateKey(const SDL_keysym& key, int32_t* code, int32_t* parameter) {
    const bool ctrl = (key.mod & KMOD_CTRL) != 0;
    const bool shift = (key.mod & KMOD_SHIFT) != 0;
    const bool leftAlt = (key.mod & KMOD_LALT) != 0;

    if (key.sym == SDLK_ESCAPE || key.sym == SDLK_BACKSPACE) return message(code, parameter, MSG_BACK, 1);
    if (isQuitKey(key)) return message(code, MSG_QUIT);
    // "+" is a shifted key on most layouts (Shift+"=" on a US keyboard), whose symbol is
    // the unshifted key's: the character typed, which SDL's Unicode translation gives,
    // decides. It is on from the moment the display opens.
    if (key.unicode == '+') return message(code, parameter, MSG_VOLUME, 1);

    switch (key.sym) {
    case SDLK_RETURN:
        if (ctrl) return message(code, MSG_COPY_LINK);
        if (leftAlt) {
            // Before the display opens there is no screen to switch; SDL 1.2 over SDL 2
            // (sdl12-compat) reads through the pointer it is given.
            if (_screen) SDL_WM_ToggleFullScreen(_screen);
            return message(code, MSG_NONE);
        }
        return message(code, MSG_FOLLOW_LINK);
    case SDLK_SPACE:
        return message(code, parameter, MSG_SCROLL, SCROLL_PIXEL_DOWN);
    case SDLK_PLUS:
    case SDLK_KP_PLUS:
        return message(code, parameter, MSG_VOLUME, 1);
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
        return message(code, parameter, MSG_VOLUME, -1);
    case SDLK_0:
        return message(code, MSG_STOP_SONG);
    case SDLK_1:
    case SDLK_2:
    case SDLK_3:
    case SDLK_4:
    case SDLK_5:
    case SDLK_6:
    case SDLK_7:
    case SDLK_8:
        return message(code, parameter, ctrl ? MSG_THEME : MSG_SONG, key.sym - SDLK_0);
    case SDLK_9:
        return ctrl ? message(code, parameter, MSG_THEME, 9) : message(code, MSG_NONE);
    case SDLK_c:
        return message(code, parameter, MSG_PLAY_MODE, 1);
    case SDLK_l:
        return message(code, parameter, MSG_PLAY_MODE, 0);
    case SDLK_r:
        return message(code, parameter, MSG_PLAY_MODE, 2);
    case SDLK_p:
        return message(code, ctrl ? MSG_PRINT : MSG_NONE);
    case SDLK_UP:
        return shift ? message(code, parameter, MSG_SCROLL, SCROLL_PAGE_UP)
                     : message(code, parameter, MSG_PREV_LINK, SCROLL_LINE_UP);
    case SDLK_DOWN:
        return shift ? message(code, parameter, MSG_SCROLL, SCROLL_PAGE_DOWN)
                     : message(code, parameter, MSG_NEXT_LINK, SCROLL_LINE_DOWN);
    case SDLK_RIGHT:
        return ctrl ? message(code, MSG_FOLLOW_LINK) : message(code, parameter, MSG_SCROLL, SCROLL_RIGHT);
    case SDLK_LEFT:
        return ctrl ? message(code, parameter, MSG_BACK, 0)
                    : message(code, parameter, MSG_SCROLL, SCROLL_LEFT);
    case SDLK_PAGEUP:
        return message(code, parameter, MSG_SCROLL, ctrl ? SCROLL_HOME : SCROLL_PAGE_UP);
    case SDLK_PAGEDOWN:
        return message(code, parameter, MSG_SCROLL, ctrl ? SCROLL_END : SCROLL_PAGE_DOWN);
    case SDLK_HOME:
        return message(code, parameter, MSG_SCROLL, SCROLL_HOME);
    case SDLK_END:
        return message(code, parameter, MSG_SCROLL, SCROLL_END);
    case SDLK_F1:
        return message(code, MSG_HELP);
    case SDLK_F2:
        return message(code, MSG_SAVE);
    case SDLK_F3:
        return message(code, parameter, MSG_SONG, 0);
    case SDLK_F4:
        // In memory only: the configuration file is written by the configuration
        // window alone, before the magazine runs.
        _config->setEffects(!_config->getEffects());
        return message(code, MSG_TOGGLE_EFFECTS);
    case SDLK_F7:
        return message(code, MSG_SEARCH);
    case SDLK_F12:
        return message(code, MSG_RELOAD);
    default:
        return message(code, MSG_NONE);
    }
}
