// Messages, the queue, timers and the translation of keys and the mouse.
#include "SDLTimer.h"

#include "Config.h"
#include "Platform.h"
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

// --- Timers

namespace {

bool isDue(const TimerEntry* entry, Uint32 now) {
    // Readings wrap after 49 days: only their difference counts.
    return static_cast<Sint32>(now - entry->due) >= 0;
}

} // namespace

bool Timers_start(Timers* timers, int32_t code, int32_t period, Uint32 now) {
    if (!timers->entries) timers->entries = Vector_new();
    if (!timers->entries) return false;
    TimerEntry* entry = new (std::nothrow) TimerEntry;
    if (!entry) return false;
    entry->code = code;
    entry->period = period < 1 ? 1u : static_cast<Uint32>(period);
    entry->due = now + entry->period;
    if (Vector_add(timers->entries, entry)) return true;
    delete entry;
    return false;
}

void Timers_stop(Timers* timers, int32_t code) {
    for (int i = 0; i < Timers_count(timers); i++) {
        if (static_cast<TimerEntry*>(Vector_get(timers->entries, i))->code == code) {
            delete static_cast<TimerEntry*>(Vector_remove(timers->entries, i));
            return;
        }
    }
}

void Timers_postDue(Timers* timers, Uint32 now, System* system) {
    for (int i = 0; i < Timers_count(timers); i++) {
        TimerEntry* entry = static_cast<TimerEntry*>(Vector_get(timers->entries, i));
        if (!isDue(entry, now)) continue;
        system->post_message(entry->code, 0);
        entry->due += ((now - entry->due) / entry->period + 1) * entry->period;
    }
}

Uint32 Timers_untilDue(const Timers* timers, int32_t code, Uint32 now, Uint32 most) {
    for (int i = 0; i < Timers_count(timers); i++) {
        const TimerEntry* entry = static_cast<const TimerEntry*>(Vector_get(timers->entries, i));
        if (entry->code != code) continue;
        if (isDue(entry, now)) return 0;
        return entry->due - now < most ? entry->due - now : most;
    }
    return most;
}

int Timers_count(const Timers* timers) {
    return timers->entries ? Vector_size(timers->entries) : 0;
}

void Timers_clear(Timers* timers) {
    if (!timers->entries) return;
    for (int i = 0; i < Vector_size(timers->entries); i++)
        delete static_cast<TimerEntry*>(Vector_get(timers->entries, i));
    Vector_delete(timers->entries);
    timers->entries = nullptr;
}

// --- Shutdown asked for by the system

namespace {

// Set from a signal handler, where nothing but a lock-free atomic may be touched.
std::atomic<bool> shutdownAsked{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
// MSG_SHUTDOWN was answered and get_message has not answered false since; main thread only.
bool shutdownDelivered = false;

// How often wait_message looks for an event or a shutdown where it cannot watch the
// display, or a key is held, as SDL_WaitEvent itself does.
const Uint32 WAIT_POLL_MS = 10;
// The longest wait_message sleeps while it watches the display: what the display does not
// show (a signal, events pushed by another thread) waits no longer than this.
const Uint32 WAIT_WATCH_MS = 100;

// Whether SDL holds any key down.
bool keyHeld() {
    int count = 0;
    const Uint8* keys = SDL_GetKeyState(&count);
    for (int i = 0; keys && i < count; i++)
        if (keys[i]) return true;
    return false;
}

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

uint32_t SDLSystem::get_ticks() {
    return SDL_GetTicks();
}

void SDLSystem::start_timer(int code, int period) {
    if (verbose()) printf("start_timer, msg: %i, periode %i\n", code, period);
    Timers_start(&_timers, code, period, SDL_GetTicks());
}

void SDLSystem::stop_timer(int code) {
    if (verbose()) printf("stop_timer, msg: %i\n", code);
    Timers_stop(&_timers, code);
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
    if (code == MSG_SLIDE_TIMER) _slidePosted.store(true);
}

void SDLSystem::wait_message() {
    // SDL_WaitEvent's loop, but asleep until the display has something for SDL (not a poll
    // every 10 ms, which cost a still page a few per cent of a core), and ended too when the
    // system asks the reader to stop: a signal cannot post into SDL's queue, whose lock is
    // no place for a signal handler. The events stay in the reader's queue, in their
    // order, for get_message.
    for (;;) {
        EventQueue_pump(&_events);
        if (EventQueue_size(&_events) != 0) return;
        if (shutdownDue()) return;
        if (_slidePosted.exchange(false)) return;
        // The timers post only as the wait ends, so that a page at rest heaps up no tick
        // after tick in the queue.
        Uint32 sleep = Timers_untilDue(&_timers, MSG_SLIDE_TIMER, SDL_GetTicks(), WAIT_WATCH_MS);
        if (sleep == 0) {
            Timers_postDue(&_timers, SDL_GetTicks(), this);
            _slidePosted.store(false);
            return;
        }
        // A held key repeats within SDL 1.2's pump, with nothing from the display; a
        // pointer or key pushed by another thread, or a signal, arrives unseen by the watch.
        if (keyHeld()) sleep = sleep < WAIT_POLL_MS ? sleep : WAIT_POLL_MS;
        if (!_platform->waitForEvents(static_cast<int>(sleep)))
            SDL_Delay(sleep < WAIT_POLL_MS ? sleep : WAIT_POLL_MS);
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
    Timers_postDue(&_timers, SDL_GetTicks(), this);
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
