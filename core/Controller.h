// The core's driver: the main loop that takes one message at a time from the System and
// the dispatcher that carries each one out.
//
// `Controller::run` is the core's one entry point. It opens the magazine and the display,
// turns the loop until MSG_END_LOOP, then tears everything down in a fixed order. While
// the queue is drained after a page change, or a slide show owns the screen, the
// dispatcher filters what it carries out.
#pragma once

#include <cstdint>

#include "System.h"

class ImageList;

struct Controller {
    bool auto_advance = false;      // the idle loop scrolls one pixel per turn
    bool slideshow_running = false; // a slide show owns the screen
    bool draining = false;          // the queue is emptied after a page change
    int32_t follow_up = 0;          // posted (with 0) when the running slide show ends
    // Non-zero: the next page flip may fade. The dispatcher sets it to 1 after every flip
    // it makes; links and commands clear it or set it to a link's effect.
    int32_t transition_allowed = 0;
    uint32_t last_tick = 0;              // get_ticks reading of the last animation tick
    int32_t pointer_x = 0;               // last known pointer position
    int32_t pointer_y = 0;               // only its low 16 bits travel in a message
    ImageList* running_list = nullptr;   // borrowed from the configuration's registry
    SearchIndex* search_index = nullptr; // owned; built on the first search
    bool heads_turn = true;              // the next background slice reads heads first

    // Runs the magazine on system until the reader quits; a null system returns at once.
    // the_system is the argument for the whole run and null again afterwards.
    void run(System* system);
    // Carries out one message, through the draining and slide-show filters.
    void handle_message(int32_t code, int32_t parameter);
    // Shows the finished back buffer: plays the pending sound, then fades when effects
    // are on and the transition is allowed, else copies.
    void flip_page();
    // Carries out only the harmless messages queued while a page was loading and a quit,
    // then re-sends the pointer position so hovering matches the new page. Stops at
    // MSG_END_LOOP, which it posts again for the main loop.
    void drain_messages();
    // Switches the cursor off and runs the named slide show; follow_up_code is posted
    // when it ends, or at once when the list is missing or shows nothing.
    void start_slideshow(const char* list_name, int32_t follow_up_code);
    // Ends the slide on screen because code arrived during a slide show: MSG_SLIDE_TIMER
    // moves on to the next slide, any other code abandons the show. When no slide
    // follows, the show is over and its follow-up is posted.
    void end_slide(int32_t code);
    // Builds the search index over every article into search_index (null when the
    // container has no members, the index cannot be made, or the front end stops the
    // filling). The front end calls it from inside its first build_search_index.
    void create_search_index();
    // More than 48 ms of get_ticks since the last animation tick (unsigned, so the
    // clock may wrap).
    bool tick_due();

    // The steps of run, public so each can be driven on its own.
    // Opens the display at the configured size and starts the tick timer and MSG_START;
    // false (with "Cannot setup display") when the display does not open.
    bool start();
    // Takes messages until MSG_END_LOOP has been taken; idle turns auto-advance, tick,
    // or sleep in wait_message.
    void main_loop();
    // A slice of decoding the pictures the screen shown still wants, and of reading the
    // heads its page left for later (laid out again at the view shown), with no input
    // waiting; the screen is drawn again in place when any arrived.
    void decode_slice_in_background();
    // The article shown (not under a slide show) waits for heads its layout left for later.
    bool heads_deferred() const;
    // The slide shown waits for its picture, with its time not started.
    bool slide_waits() const;
    // Releases what the run built, in order, and clears the_system.
    void tear_down();
    // Finishes a running smooth scroll, else flips a changed page.
    void page_update();
    // Plays the pending sound once.
    void pending_sound_tail();
};

extern Controller the_controller;
