/*
 * Opens a theme's movie through the System and drives it by MSG_MOVIE_TIMER: open() gets the movie
 * and its frame rate and starts the timer at that rate, each next_frame() advances and draws one
 * frame, and stop() closes it and stops the timer. start() only calls open(), so a movie already
 * open is kept and its timer is not restarted.
 */
#include "MovieArea.h"

#include "StringHelpers.h"
#include "Theme.h"

namespace {

const uint32_t MS_PER_SECOND = 1000;

} // namespace

MovieArea::MovieArea(const AreaRect& region, const char* movie_name, uint8_t flag)
    : Area(region), name(str_dup(movie_name)), open_flag(flag) {
    open();
}

MovieArea::~MovieArea() {
    stop();
    delete[] name;
}

void MovieArea::open() {
    // Already open: returning here keeps start() from opening the movie a second time.
    if (movie) return;
    int frame_rate = 0;
    movie = the_system->open_movie(name, open_flag, &frame_rate);
    // A movie that reports no frame rate gets no timer: it would have no period.
    if (movie && frame_rate != 0)
        the_system->start_timer(MSG_MOVIE_TIMER,
                                static_cast<int>(MS_PER_SECOND / static_cast<uint32_t>(frame_rate)));
}

bool MovieArea::next_frame() {
    if (!movie) return false;
    the_system->next_movie_frame(movie);
    draw(true);
    return true;
}

void MovieArea::stop() {
    the_system->close_movie(movie);
    movie = nullptr;
    the_system->stop_timer(MSG_MOVIE_TIMER);
}

void MovieArea::start() {
    open();
}

void MovieArea::draw(bool alone) {
    // Drawn alone, the frame is bracketed by begin_display and end_display; when begin_display
    // refuses, nothing is drawn.
    if (alone && !the_system->begin_display()) return;
    the_system->draw_movie(movie, x1, y1, width(), height());
    if (alone) the_system->end_display();
}
