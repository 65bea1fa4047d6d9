#include "Controller.h"

#include "MagazineConfig.h"
#include "Music.h"
#include "containr.h"

Controller the_controller;

namespace {

const int TICK_TIMER_PERIOD = 50; // ms between MSG_TICK_TIMER posts
// The animation tick runs when more than this many ms have passed: with the 50 ms
// timer's jitter a tick is never skipped for arriving a millisecond early.
const uint32_t TICK_SPACING = 48;

// --- Seams to units not built yet. Each answers "nothing there" and does nothing, so
// no behaviour is invented; the unit named in its comment replaces the body with the
// real call when it lands.

// Its failure leaves its own error text.
bool open_container() {
    return the_container.open();
}
// Writes visited.txt and destroys the members.
void close_container() {
    the_container.close();
}

// Its failure leaves the error text "Cannot load configuration".
bool load_magazine_configuration() {
    return load_configuration(&the_parameters);
}
uint32_t display_width() {
    return the_parameters.width;
}
uint32_t display_height() {
    return the_parameters.height;
}
// The visual-effects switch.
bool effects_on() {
    return the_parameters.effects != 0;
}
// ms of a page or shut-down fade.
int fade_duration() {
    return static_cast<int>(the_parameters.fading);
}
// Schemes, themes, slide-show lists, font styles, in that order; roots cleared.
void destroy_configuration() {
    destroy_registries(&the_parameters);
}

SampleHandle take_pending_sound() {
    SampleHandle sound = the_music.pending_sound;
    the_music.pending_sound = nullptr;
    return sound;
}
void clear_song_playing() {
    the_music.playing = 0;
}

// Article: current_article != nullptr.
bool article_shown() {
    return false;
}
// Article: current_article->needs_flip, and clearing it.
bool article_needs_flip() {
    return false;
}
void clear_needs_flip() {}
// Scrolling: Article::smooth_scroll_step of the current article.
bool smooth_scroll_step() {
    return false;
}
// Scrolling: Article::autoscroll_step of the current article.
void autoscroll_step() {}
// Scrolling: current_article->edge_waiting = 0.
void clear_edge_waiting() {}
// Screen areas: Area::tick on every area of the current article's chain, head first.
void tick_areas() {}
// Pictures: Image::tick on current_cursor when there is one.
void tick_cursor() {}

// History: ArticleHistory::clear of the_history.
void clear_history() {}
// Search: destroys the index.
void destroy_search_index(SearchIndex*) {}

// The idle animation: autoscroll, animated areas and cursor, then whatever they drew.
void animation_tick(Controller& controller) {
    controller.last_tick = the_system->get_ticks();
    autoscroll_step();
    tick_areas();
    tick_cursor();
    controller.page_update();
    controller.pending_sound_tail();
}

} // namespace

void Controller::run(System* system) {
    if (!system) return;
    the_system = system;
    // A failed start leaves its error text for the front end and tears nothing down;
    // the_system is still cleared, so nothing outlives the front end's object.
    if (!open_container() || !load_magazine_configuration() || !start()) {
        the_system = nullptr;
        return;
    }
    main_loop();
    tear_down();
}

bool Controller::start() {
    uint32_t width = display_width();
    uint32_t height = display_height();
    if (!the_system->init_display(static_cast<int>(width), static_cast<int>(height))) {
        the_system->set_error_message("Cannot setup display");
        return false;
    }
    auto_advance = false;
    draining = false;
    slideshow_running = false;
    // The stored position starts at the screen's centre; the real pointer is not moved.
    pointer_x = static_cast<int32_t>(width / 2);
    pointer_y = static_cast<int32_t>(height / 2);
    running_list = nullptr;
    search_index = nullptr;
    transition_allowed = 1;
    last_tick = the_system->get_ticks();
    the_system->start_timer(MSG_TICK_TIMER, TICK_TIMER_PERIOD);
    the_system->post_message(MSG_START, 0);
    return true;
}

void Controller::main_loop() {
    int32_t taken = MSG_NONE;
    while (taken != MSG_END_LOOP) {
        int32_t code = MSG_NONE;
        int32_t parameter = 0;
        if (the_system->get_message(&code, &parameter)) {
            taken = code;
            handle_message(code, parameter);
            continue;
        }
        bool acted = false;
        if (auto_advance) {
            handle_message(MSG_SCROLL, SCROLL_PIXEL_DOWN);
            acted = true;
        }
        if (tick_due() && article_shown() && !slideshow_running)
            animation_tick(*this);
        else if (!acted)
            the_system->wait_message();
    }
}

void Controller::tear_down() {
    the_system->stop_timer(MSG_TICK_TIMER);
    clear_history();
    // The running slide show's preloaded slide is released here once slide shows run.
    if (search_index) {
        destroy_search_index(search_index);
        search_index = nullptr;
    }
    close_container();
    destroy_configuration();
    the_system = nullptr;
}

bool Controller::tick_due() {
    return the_system->get_ticks() - last_tick > TICK_SPACING;
}

void Controller::page_update() {
    if (!article_shown()) return;
    if (smooth_scroll_step()) {
        // The scroll runs to its end here; its sound belongs to its start.
        pending_sound_tail();
        while (smooth_scroll_step()) {
        }
    } else if (article_needs_flip()) {
        the_system->flip(FLIP_COPY, 0, 0);
        clear_needs_flip();
    }
}

void Controller::pending_sound_tail() {
    SampleHandle sound = take_pending_sound();
    if (sound) the_system->play_sound(sound);
}

void Controller::flip_page() {
    pending_sound_tail();
    if (effects_on() && transition_allowed)
        the_system->flip(FLIP_FADE, 0, fade_duration());
    else
        the_system->flip(FLIP_COPY, 0, 0);
    transition_allowed = 1;
    if (article_shown()) clear_needs_flip();
}

void Controller::drain_messages() {
    draining = true;
    int32_t code;
    int32_t parameter;
    while (the_system->get_message(&code, &parameter))
        handle_message(code, parameter);
    draining = false;
    handle_message(MSG_MOUSE_MOVE, pack_position(pointer_x, pointer_y));
}

void Controller::handle_message(int32_t code, int32_t parameter) {
    int32_t x = position_x(parameter);
    int32_t y = position_y(parameter);

    // While draining, the reader's requests that do not depend on where the old page
    // stood (MSG_SONG to MSG_PRINT) and the autoscroll timer still count; clicks, keys
    // and scrolls aimed at the old page are dropped.
    if (draining) {
        if ((code >= MSG_SONG && code <= MSG_PRINT) || code == MSG_AUTOSCROLL_TIMER) {
            draining = false;
            handle_message(code, parameter);
            draining = true;
        } else if (code == MSG_MOUSE_MOVE || code == MSG_MOUSE_DRAG) {
            pointer_x = x;
            pointer_y = y;
        }
        return;
    }

    // The slide-show filter comes here once slide shows run (only they set
    // slideshow_running).

    switch (code) {
    case MSG_AUTO_ADVANCE:
        auto_advance = parameter != 0;
        break;
    case MSG_SHUTDOWN: {
        bool effects = effects_on();
        the_system->stop_song(effects);
        clear_song_playing();
        if (effects)
            the_system->flip(FLIP_FADE, FLIP_CLEAR_BUFFER, fade_duration());
        else
            the_system->clear_display();
        the_system->post_message(MSG_END_LOOP, 0);
        break;
    }
    case MSG_MOUSE_MOVE:
    case MSG_MOUSE_DRAG:
        pointer_x = x;
        pointer_y = y;
        the_system->move_cursor(x, y);
        [[fallthrough]];
    case MSG_MOUSE_DOWN:
    case MSG_MOUSE_UP:
        // Article::mouse_event, the page update and the pending-sound tail come with
        // the screen areas.
        break;
    case MSG_RIGHT_UP:
        handle_message(MSG_BACK, 0);
        break;
    case MSG_STOP_SONG:
        the_system->stop_song(effects_on());
        clear_song_playing();
        break;
    case MSG_VOLUME:
        the_system->volume_control(parameter < 0 ? -1 : +1);
        break;
    case MSG_AUTOSCROLL_TIMER:
        the_system->stop_timer(MSG_AUTOSCROLL_TIMER);
        if (article_shown()) clear_edge_waiting();
        break;

    // Actions of units still to come, each filled where its unit is built:
    case MSG_SCROLL:         // scrolling
    case MSG_WHEEL:          // scrolling
    case MSG_NEXT_LINK:      // link regions
    case MSG_PREV_LINK:      // link regions
    case MSG_FOLLOW_LINK:    // link regions
    case MSG_COPY_LINK:      // link regions, status bar
    case MSG_BACK:           // history
    case MSG_RELOAD:         // history
    case MSG_HELP:           // history
    case MSG_SHOW_MAIN:      // history, songs
    case MSG_START:          // songs and slide shows, history
    case MSG_QUIT:           // songs and slide shows
    case MSG_SONG:           // songs
    case MSG_RANDOM_SONG:    // songs
    case MSG_PLAY_MODE:      // songs, status bar
    case MSG_RIGHT_DOWN:     // article cursors
    case MSG_THEME:          // article themes
    case MSG_SEARCH:         // search index and dialog
    case MSG_SAVE:           // HTML export
    case MSG_TOGGLE_EFFECTS: // configuration, status bar
    case MSG_REDRAW:         // article drawing
    case MSG_PRINT:          // article, status bar
    case MSG_RESTORE_VIEW:   // article drawing
    case MSG_MOVIE_TIMER:    // movie areas
        break;

    // MSG_SLIDE_FAILED, MSG_END_LOOP (the loop's own test), MSG_TICK_TIMER (it only
    // wakes the loop), MSG_SLIDE_TIMER outside a show and unknown codes do nothing.
    default:
        break;
    }
}
