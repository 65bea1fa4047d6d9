#include "Controller.h"

#include "Area.h"
#include "Article.h"
#include "File.h"
#include "History.h"
#include "Image.h"
#include "LinkRegion.h"
#include "MagazineConfig.h"
#include "Music.h"
#include "SearchIndex.h"
#include "Theme.h"
#include "containr.h"

#include <new>

Controller the_controller;

namespace {

const int TICK_TIMER_PERIOD = 50; // ms between MSG_TICK_TIMER posts
// The animation tick runs when more than this many ms have passed: with the 50 ms
// timer's jitter a tick is never skipped for arriving a millisecond early.
const uint32_t TICK_SPACING = 48;

// --- What the loop and the dispatcher take from the container, the magazine's
// configuration and the music state, each under the name of the step that uses it.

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

ImageList* find_slide_show(const char* name) {
    return static_cast<ImageList*>(Tree::find(the_parameters.slide_shows, name));
}
// Runs the search dialog over the index, building the index first when there is none
// (the front end calls create_search_index from inside build_search_index); a chosen
// article opens with the word's occurrences marked.
void search(Controller& controller) {
    if (!controller.search_index) {
        the_system->build_search_index(the_container.article_count);
        if (!controller.search_index) return;
    }
    char* word = nullptr;
    char* name = nullptr;
    if (the_system->search(controller.search_index, &word, &name)) {
        File* member = the_container.find_member(name);
        Article* article = member ? member->get_article() : nullptr;
        if (article) {
            article->highlight_matches(word);
            the_history.open(name);
            controller.flip_page();
            controller.drain_messages();
        }
    }
    delete[] word;
    delete[] name;
}

// Status texts go to the current article's status bar, when it has one.
void show_status(const char* text) {
    if (current_article) current_article->show_status(text);
}

void play_theme_sound(ThemeSound sound) {
    the_music.pending_sound = the_music.theme_sounds[sound];
}

// The keys move the focus to the link after (or before) the focused one in the view
// order, or to the first (or last) link in view when none has it; true when a link took
// it. A focused link that left the view has no neighbours, so nothing takes it then.
bool select_neighbour_link(bool forward) {
    Article* article = current_article;
    LinkRegion* focused = article->selected_link;
    LinkRegion* candidate;
    if (focused)
        candidate = forward ? focused->view_next : focused->view_previous;
    else
        candidate = forward ? article->first_visible_link : article->last_visible_link;
    return article->select_link(candidate, false);
}

// The idle animation: autoscroll, animated areas and cursor, then whatever they drew.
void animation_tick(Controller& controller) {
    controller.last_tick = the_system->get_ticks();
    current_article->autoscroll_step();
    for (Area* area = current_article->areas; area; area = area->next)
        area->tick();
    if (current_cursor) current_cursor->tick();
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
    heads_turn = true;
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
            // An input is answered with what its first slice decodes: the pictures it
            // leaves over arrive in later slices.
            DecodeSlice_begin(&decode_slice, FIRST_SLICE_MS);
            handle_message(code, parameter);
            DecodeSlice_end(&decode_slice);
            continue;
        }
        bool acted = false;
        if (auto_advance) {
            DecodeSlice_begin(&decode_slice, FIRST_SLICE_MS);
            handle_message(MSG_SCROLL, SCROLL_PIXEL_DOWN);
            DecodeSlice_end(&decode_slice);
            acted = true;
        }
        if (tick_due() && current_article && !slideshow_running)
            animation_tick(*this);
        else if (!acted && (pictures_wanted() || heads_deferred() || slide_waits()))
            decode_slice_in_background();
        else if (!acted)
            the_system->wait_message();
    }
    DecodeSlice_stop(&decode_slice);
}

bool Controller::slide_waits() const {
    return slideshow_running && running_list != nullptr && slide_arriving(running_list->current);
}

bool Controller::heads_deferred() const {
    return !slideshow_running && current_article != nullptr && current_article->heads_deferred;
}

void Controller::decode_slice_in_background() {
    DecodeSlice_begin(&decode_slice, LATER_SLICE_MS);
    // The heads the page still lacks and the pictures it still wants take turns at the
    // slice's start, so that each goes on whatever the other costs; the one after has what
    // the slice has left.
    const bool heads_first = heads_turn;
    heads_turn = !heads_turn;
    bool arrived = false;
    for (int turn = 0; turn < 2 && DecodeSlice_open(&decode_slice); ++turn) {
        if ((turn == 0) == heads_first)
            arrived = (heads_deferred() && the_history.lay_out_shown()) || arrived;
        else
            arrived = decode_wanted_pictures(&decode_slice) || arrived;
    }
    DecodeSlice_end(&decode_slice);
    // A slide whose picture failed starts its time all the same.
    if (!arrived && !slide_waits()) return;
    // What arrived is drawn in place, on the screen shown: no fade, no new screen of the
    // pictures' total, and the pictures still to come stay wanted.
    decode_slice.redrawing = true;
    if (slideshow_running) {
        SlideEntry* slide = running_list != nullptr ? running_list->current : nullptr;
        if (slide != nullptr) redraw_slide(slide);
    } else if (current_article) {
        current_article->redraw();
        the_system->flip(FLIP_COPY, 0, 0);
        current_article->needs_flip = false;
    }
    decode_slice.redrawing = false;
}

void Controller::tear_down() {
    the_system->stop_timer(MSG_TICK_TIMER);
    the_history.clear();
    // Every list, not only the running one, gives back its preloaded slide while the
    // members are still there: a show left by a shut-down keeps its preload when another
    // starts, and the registry is destroyed only after the container has closed.
    Tree::walk_in_order(the_parameters.slide_shows,
                        [](Tree* list) { static_cast<ImageList*>(list)->stop(); });
    delete search_index;
    search_index = nullptr;
    close_container();
    destroy_configuration();
    the_system = nullptr;
}

void Controller::create_search_index() {
    // Built once: a second request keeps the index there is.
    if (search_index || !the_container.members) return;
    SearchIndex* index = new (std::nothrow) SearchIndex(count_articles(the_container.members));
    if (!index) return;
    int progress = 0;
    if (!index->valid || !index_articles(the_container.members, index, progress)) {
        delete index;
        return;
    }
    index->finish();
    search_index = index;
}

bool Controller::tick_due() {
    return the_system->get_ticks() - last_tick > TICK_SPACING;
}

void Controller::page_update() {
    if (!current_article) return;
    if (current_article->smooth_scroll_step()) {
        // The scroll runs to its end here; its sound belongs to its start.
        pending_sound_tail();
        while (current_article->smooth_scroll_step()) {
        }
    } else if (current_article->needs_flip) {
        the_system->flip(FLIP_COPY, 0, 0);
        current_article->needs_flip = false;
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
    if (current_article) current_article->needs_flip = false;
}

void Controller::start_slideshow(const char* list_name, int32_t follow_up_code) {
    the_system->show_cursor(false);
    running_list = find_slide_show(list_name);
    follow_up = follow_up_code;
    if (running_list && running_list->next_slide())
        slideshow_running = true;
    else
        the_system->post_message(follow_up_code, 0);
}

void Controller::end_slide(int32_t code) {
    the_system->stop_timer(MSG_SLIDE_TIMER);
    if (code != MSG_SLIDE_TIMER && running_list) {
        running_list->stop();
        running_list = nullptr;
    }
    drain_messages();
    if (running_list && running_list->next_slide()) return;
    // Posted even when a request carried out while draining met this filter and ended
    // the show already: the follow-up that one posted was drained away above.
    slideshow_running = false;
    the_system->post_message(follow_up, 0);
}

void Controller::drain_messages() {
    draining = true;
    int32_t code;
    int32_t parameter;
    while (the_system->get_message(&code, &parameter)) {
        // A quit carried out from the drain ends in MSG_END_LOOP, which is the main
        // loop's: left for it, and the drain ends (each drain of a nested one in turn).
        if (code == MSG_END_LOOP) {
            the_system->post_message(MSG_END_LOOP, 0);
            break;
        }
        handle_message(code, parameter);
    }
    draining = false;
    handle_message(MSG_MOUSE_MOVE, pack_position(pointer_x, pointer_y));
}

void Controller::handle_message(int32_t code, int32_t parameter) {
    int32_t x = position_x(parameter);
    int32_t y = position_y(parameter);

    // While draining, the reader's requests that do not depend on where the old page
    // stood (MSG_SONG to MSG_PRINT), a quit and the autoscroll timer still count; clicks,
    // keys and scrolls aimed at the old page are dropped.
    if (draining) {
        if ((code >= MSG_SONG && code <= MSG_PRINT) || code == MSG_QUIT || code == MSG_SHUTDOWN ||
            code == MSG_AUTOSCROLL_TIMER) {
            draining = false;
            handle_message(code, parameter);
            draining = true;
        } else if (code == MSG_MOUSE_MOVE || code == MSG_MOUSE_DRAG) {
            pointer_x = x;
            pointer_y = y;
        }
        return;
    }

    // A slide show owns the screen: clicks, the wheel and the animation tick change
    // nothing, a quit shuts down at once, and any other input ends the show.
    if (slideshow_running) {
        switch (code) {
        case MSG_MOUSE_DOWN:
        case MSG_RIGHT_DOWN:
        case MSG_WHEEL:
        case MSG_TICK_TIMER:
            break;
        case MSG_QUIT:
        case MSG_SHUTDOWN:
        case MSG_RANDOM_SONG:
        case MSG_AUTOSCROLL_TIMER: {
            // A quit ends the show and shuts down without the closing show.
            int32_t carried = code == MSG_QUIT ? MSG_SHUTDOWN : code;
            slideshow_running = false;
            handle_message(carried, parameter);
            if (carried != MSG_SHUTDOWN) slideshow_running = true;
            break;
        }
        case MSG_MOUSE_MOVE:
        case MSG_MOUSE_DRAG:
            pointer_x = x;
            pointer_y = y;
            break;
        default:
            end_slide(code);
            break;
        }
        return;
    }

    switch (code) {
    case MSG_SCROLL:
        if (!current_article) break;
        current_article->scroll_command(parameter);
        page_update();
        pending_sound_tail();
        break;
    case MSG_NEXT_LINK:
    case MSG_PREV_LINK:
        if (!current_article) break;
        if (select_neighbour_link(code == MSG_NEXT_LINK))
            play_theme_sound(SOUND_LINK);
        else
            current_article->scroll_command(parameter);
        page_update();
        pending_sound_tail();
        break;
    case MSG_AUTO_ADVANCE:
        auto_advance = parameter != 0;
        break;
    case MSG_FOLLOW_LINK:
        // The link belongs to the article it may replace: nothing of it is used after.
        if (current_article && current_article->selected_link && current_article->selected_link->follow()) {
            flip_page();
            drain_messages();
        }
        break;
    case MSG_COPY_LINK: {
        if (!current_article || !current_article->selected_link) break;
        // The reader is told only what the front end answered: a link without a target
        // copies nothing and says nothing.
        const char* target = current_article->selected_link->target;
        if (!target) break;
        show_status(the_system->put_to_clipboard(target) ? "Link copied to clipboard"
                                                         : "No clipboard: the link was not copied");
        break;
    }
    case MSG_BACK:
        // Backspace and Escape (1) quit from the first article; a right click (0) does not.
        if (parameter != 1 && !the_history.can_go_back()) break;
        if (the_history.back()) {
            current_article->activate();
            play_theme_sound(SOUND_BACK);
            flip_page();
            drain_messages();
        } else {
            handle_message(MSG_QUIT, 0);
        }
        break;
    case MSG_QUIT:
        play_theme_sound(SOUND_QUIT);
        start_slideshow(the_parameters.close, MSG_SHUTDOWN);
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
    case MSG_RELOAD:
        if (the_history.reload()) {
            page_update();
            pending_sound_tail();
        }
        break;
    case MSG_MOUSE_MOVE:
    case MSG_MOUSE_DRAG:
        pointer_x = x;
        pointer_y = y;
        the_system->move_cursor(x, y);
        [[fallthrough]];
    case MSG_MOUSE_DOWN:
    case MSG_MOUSE_UP:
        if (!current_article) break;
        current_article->mouse_event(code, x, y);
        page_update();
        pending_sound_tail();
        break;
    case MSG_RIGHT_DOWN:
        if (current_article && current_article->cursors[CURSOR_BACK])
            current_article->cursors[CURSOR_BACK]->use_as_cursor();
        break;
    case MSG_RIGHT_UP:
        if (the_history.can_go_back()) {
            handle_message(MSG_BACK, 0);
            break;
        }
        // Nothing to go back to, so the view stays; the back pointer the press showed would
        // stay with it until the mouse moved. A motion where the pointer stands gives the
        // cursor the view has there.
        handle_message(MSG_MOUSE_MOVE, parameter);
        break;
    case MSG_WHEEL:
        if (!current_article) break;
        current_article->wheel(parameter);
        page_update();
        pending_sound_tail();
        break;
    case MSG_SONG:
        the_music.select_song(parameter);
        break;
    case MSG_STOP_SONG:
        the_system->stop_song(effects_on());
        clear_song_playing();
        break;
    case MSG_VOLUME:
        the_system->volume_control(parameter < 0 ? -1 : +1);
        break;
    case MSG_RANDOM_SONG:
        the_music.select_song(SONG_RANDOM);
        break;
    case MSG_PLAY_MODE:
        // Compared unsigned: a negative mode is out of range as well.
        the_music.playback_mode = static_cast<uint32_t>(parameter) <= PLAY_RANDOM ? parameter : PLAY_CYCLIC;
        if (parameter == PLAY_LOOPING)
            show_status("Looping playback selected");
        else if (parameter == PLAY_RANDOM)
            show_status("Random playback selected");
        else
            show_status("Cyclic playback selected");
        break;
    case MSG_THEME: {
        if (!current_article) break;
        Article* article = current_article;
        if (article->cursors[CURSOR_BUSY]) article->cursors[CURSOR_BUSY]->use_as_cursor();
        if (article->statusbar_area) {
            article->statusbar_area->set_text("Loading. Please wait...");
            the_system->flip(FLIP_COPY, 0, 0);
            article->needs_flip = false;
        }
        if (article->switch_theme(static_cast<uint32_t>(parameter))) {
            article->activate();
            flip_page();
        } else {
            article->show_status(nullptr);
            article->flip_if_drawn();
        }
        break;
    }
    case MSG_HELP:
        if (the_history.open(the_parameters.help)) {
            flip_page();
            drain_messages();
        }
        break;
    case MSG_SEARCH:
        search(*this);
        break;
    case MSG_SAVE:
        if (!current_article) break;
        current_article->save_as_html();
        page_update();
        pending_sound_tail();
        break;
    case MSG_TOGGLE_EFFECTS: {
        bool was_on = effects_on();
        the_parameters.effects = was_on ? 0 : 1;
        show_status(was_on ? "Visual effects disabled" : "Visual effects enabled");
        break;
    }
    case MSG_REDRAW:
        if (current_article) current_article->redraw();
        page_update();
        pending_sound_tail();
        break;
    case MSG_PRINT:
        if (!current_article) break;
        show_status("Sending article to printer...");
        current_article->flip_if_drawn();
        show_status(the_system->print(current_article->title) ? "Article sent to printer"
                                                              : "Printing is not available");
        current_article->flip_if_drawn();
        break;
    case MSG_START: {
        the_system->clear_display();
        File* member = the_container.find_member(the_parameters.main);
        Article* main_article = member ? member->get_article() : nullptr;
        if (!main_article) {
            drain_messages();
            the_system->set_error_message("No main article");
            handle_message(MSG_SHUTDOWN, 0);
            break;
        }
        main_article->apply_songs();
        start_slideshow(the_parameters.open, MSG_SHOW_MAIN);
        if (the_parameters.immsong) the_music.select_song(the_parameters.start_song);
        break;
    }
    case MSG_SHOW_MAIN:
        the_history.open(the_parameters.main);
        // The main article opens without its enter sound.
        the_music.pending_sound = nullptr;
        if (!the_parameters.immsong) the_music.select_song(the_parameters.start_song);
        flip_page();
        the_system->show_cursor(true);
        drain_messages();
        break;
    case MSG_AUTOSCROLL_TIMER:
        the_system->stop_timer(MSG_AUTOSCROLL_TIMER);
        if (current_article) current_article->edge_waiting = false;
        break;
    case MSG_RESTORE_VIEW:
        if (current_article) current_article->redraw();
        flip_page();
        the_system->show_cursor(true);
        // The page was shown while the cursor was off, and switching it on draws
        // nothing: a pointer motion where the pointer stands draws the cursor the view
        // has there now, as the main article's drain does.
        handle_message(MSG_MOUSE_MOVE, pack_position(pointer_x, pointer_y));
        break;
    case MSG_MOVIE_TIMER: {
        if (!current_article) break;
        bool drawn = false;
        for (Area* area = current_article->areas; area; area = area->next)
            drawn = area->next_frame() || drawn;
        if (drawn) current_article->needs_flip = true;
        page_update();
        pending_sound_tail();
        break;
    }

    // MSG_SLIDE_FAILED, MSG_END_LOOP (the loop's own test), MSG_TICK_TIMER (it only
    // wakes the loop), MSG_SLIDE_TIMER outside a show and unknown codes do nothing.
    default:
        break;
    }
}
