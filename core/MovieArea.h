// The movie of a theme: an area that plays a movie through the System's movie operations,
// a frame on every MSG_MOVIE_TIMER. The movie opens when the area is made and when the
// article is shown again, and closes when the article is left and when the area goes. A
// front end without movies answers no movie: the area then draws nothing and starts no
// timer. Main thread only.
#pragma once

#include <cstdint>

#include "Area.h"
#include "System.h"

struct AreaRect;

class MovieArea : public Area {
public:
    char* name;                  // owned: the movie file handed to open_movie
    MovieHandle movie = nullptr; // the open movie, or null
    uint8_t open_flag;

    // Over the region, opening the named movie at once.
    MovieArea(const AreaRect& region, const char* movie_name, uint8_t flag);
    // Closes the movie as stop() does, then frees the name.
    ~MovieArea() override;
    // Shows the next frame; false without a movie.
    bool next_frame() override;
    // Closes the movie (close_movie is called even without one) and stops its timer.
    void stop() override;
    // Opens the movie again when it is not open.
    void start() override;
    // The movie's current frame over the rectangle; no background, and no flip is asked.
    void draw(bool alone) override;

private:
    void open();
};
