// Pixel work that SDL 1.2 does not do for us: a picture scaled by area averaging and
// blended by its alpha, and the timed cross-fade between the screen and the back buffer.
// Plain functions over surfaces the caller owns; main thread only.
//
// Every function works on 32-bit surfaces (the back buffer, the screen and the pictures of
// create_image all are); given anything else it leaves the surfaces as they are, and
// fade shows the final picture at once.
#pragma once

#include <SDL.h>

// The average colour of the picture's source rectangle [left, right) x [top, bottom),
// whose edges may be fractional: every pixel counts by the part of it that the rectangle
// covers. Answered as a pixel value in the picture's format (alpha averaged too); 0 when
// the rectangle covers no pixel of the picture.
Uint32 averageArea(SDL_Surface* picture, long double left, long double top, long double right,
                   long double bottom);

// Draws the whole picture scaled into (x, y, width, height) of target, each target pixel
// the averageArea of the source it covers, blended over target by that average's alpha
// (and the picture's surface alpha). Target pixels outside target are skipped; target's
// clip rectangle is not looked at. Nothing for a width or height below 1.
void stretchBlit(SDL_Surface* picture, SDL_Surface* target, int x, int y, int width, int height);

// Cross-fades `from` (the screen) into `to` (the back buffer) over duration milliseconds,
// writing `from`'s pixels directly and updating it after every pass when it is the video
// surface; blocks until the last pass, which leaves `from` showing exactly `to`. Nothing
// when a surface is null or the two differ in size.
void fade(SDL_Surface* to, SDL_Surface* from, Uint32 duration);

// The two halves of fade, for callers that drive the passes themselves (benchmarks and
// tests). fadePrepare stores from - to per pixel and channel in the fade buffer, which is
// kept for later fades of the same size; false, with nothing stored, when the surfaces
// cannot be faded (see fade) or memory runs out.
bool fadePrepare(SDL_Surface* to, SDL_Surface* from);
// One pass over the prepared pair: from = to + (difference x weight) / 256 per channel,
// weight 256 showing the old `from`, 0 exactly `to`. Does not update the screen.
void fadeStep(SDL_Surface* to, SDL_Surface* from, int weight);
