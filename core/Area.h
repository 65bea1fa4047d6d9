// Screen areas: the hot regions of a theme (the whole window for edge scrolling, the
// page with its links, the scroll bar, the title and status bars, the clock; buttons and
// the movie are their own unit). Each area is a rectangle that reacts to the pointer, to
// the animation tick and to a redraw.
//
// The areas of one article form a singly linked chain that Article::switch_theme builds
// and the article owns; deleting the head deletes the chain. Pointer messages reach the
// chain through dispatch_mouse, which keeps the capture state in three globals.
//
// Drawing with `alone` true brackets itself (begin_display, the article's background
// under the area, the area, end_display) and does nothing when begin_display fails; with
// `alone` false the area is part of a full redraw that the caller brackets and has
// painted the background for. Main thread only.
#pragma once

#include <cstdint>

#include "System.h"

class Image;
class LinkRegion;
struct AreaRect;

// The number an area hands to Article::set_autoscroll. The areas name it by what their
// edge does and pass it through unchanged; what each number scrolls in each layout is the
// scrolling's business (the edges and the scroll bar agree: 1 and 3 go back towards the
// start of the text, 2 and 4 forward).
enum AutoscrollDirection : int32_t {
    AUTOSCROLL_STOP = 0,
    AUTOSCROLL_BACK = 1,           // the left edge, and a press on the track before the thumb
    AUTOSCROLL_FORWARD = 2,        // the right edge, and a press on the track after the thumb
    AUTOSCROLL_TOP_BACK = 3,       // the top edge
    AUTOSCROLL_BOTTOM_FORWARD = 4, // the bottom edge
};

class Area {
public:
    int32_t x1, y1;       // top left corner, window pixels
    int32_t x2, y2;       // bottom right corner, inclusive
    Area* next = nullptr; // the rest of the chain; owned

    Area(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Deletes the rest of the chain. When this area holds the pointer capture, the capture
    // goes with it, so a press arriving after a theme switch finds no stale area.
    virtual ~Area();
    // The pointer is at (x, y); true when this area takes it. Base: inside the rectangle.
    virtual bool mouse_over(int32_t x, int32_t y);
    // The pointer moved while this area holds the button.
    virtual void mouse_drag(int32_t x, int32_t y);
    // The left button went down while this area had the pointer; true when it takes the
    // press. The position is the one remembered by mouse_over or mouse_drag.
    virtual bool mouse_down();
    // The button went up after a press this area took.
    virtual void mouse_up();
    // One animation tick.
    virtual void tick();
    // The movie timer fired; true when a new frame was drawn.
    virtual bool next_frame();
    // The article is being left.
    virtual void stop();
    // The article is shown again with the same theme.
    virtual void start();
    // Redraw (see `alone` above).
    virtual void draw(bool alone);
    // Keeps the pictures the area owns on the screen shown (see Image::keep_shown); the
    // pictures it borrows are the article's to keep.
    virtual void keep_pictures_shown();

    int32_t width() const { return x2 - x1 + 1; }
    int32_t height() const { return y2 - y1 + 1; }
    bool contains(int32_t x, int32_t y) const { return x1 <= x && x <= x2 && y1 <= y && y <= y2; }

    // Links area behind the last area of chain; a null area (or chain) changes nothing.
    static void append(Area* chain, Area* area);

    Area(const Area&) = delete;
    Area& operator=(const Area&) = delete;

protected:
    // The rectangle of a theme region: x2 = x + width - 1, y2 = y + height - 1.
    explicit Area(const AreaRect& region);
    // Opens the `alone` bracket: begin_display and the background under the area. False
    // when begin_display failed and nothing may be drawn.
    bool begin_draw(bool alone);
    // Closes it: end_display when alone, then marks the current article as drawn.
    void end_draw(bool alone);
    // A window coordinate worked out in 64 bits, kept within 32 (hostile sizes).
    static int32_t coordinate(int64_t value);
};

// Delivers one pointer message (MSG_MOUSE_MOVE to MSG_MOUSE_UP) to the chain; true when an
// area took it. Any other code answers false.
bool dispatch_mouse(Area* chain, int32_t code, int32_t x, int32_t y);

// The status bar's text for what is under the pointer (a link's or a button's
// description); owned, null at start, freed at program end.
extern char* hover_text;
// The area that took the pointer on the last move, or null; borrowed.
extern Area* captured_area;
// The captured area took the last press and the button is still down.
extern bool button_held;

// The whole window: pointing near an edge shows a direction cursor and scrolls, either at
// once (hover scrolling) or while the button is held in the zone.
class AutoscrollArea : public Area {
public:
    Image* cursor_up; // borrowed from the article; any may be null
    Image* cursor_down;
    Image* cursor_left;
    Image* cursor_right;
    int32_t edge_width;    // width of the four edge zones, pixels
    int32_t direction = 0; // the zone last pointed at, an AutoscrollDirection
    bool hover_scrolling;  // pointing into a zone scrolls without a press

    // Covers the configured display, (0, 0) to (width - 1, height - 1).
    AutoscrollArea(Image* up, Image* down, Image* left, Image* right, int32_t edge, bool hover);
    bool mouse_over(int32_t x, int32_t y) override;
    bool mouse_down() override;
    void mouse_up() override;
};

// The article page: links under the pointer, and their clicks.
class PageArea : public Area {
public:
    bool pressed_on_link = false; // a press was taken and the pointer is still on the link
    LinkRegion* link = nullptr;   // under the pointer at the last successful mouse_over; borrowed
    Image* cursor_normal;         // borrowed from the article; any may be null
    Image* cursor_link_up;
    Image* cursor_link_down;

    PageArea(int32_t left, int32_t top, int32_t right, int32_t bottom, Image* normal, Image* link_up,
             Image* link_down);
    bool mouse_over(int32_t x, int32_t y) override;
    void mouse_drag(int32_t x, int32_t y) override;
    bool mouse_down() override;
    void mouse_up() override;
    void draw(bool alone) override;
};

// The thumb of a scroll bar; the track is part of the background picture.
class ScrollbarArea : public Area {
public:
    Image* hover_cursor; // borrowed from the article; any of these may be null
    Image* press_cursor;
    Image* begin_picture; // the thumb's first cap, stretched middle and last cap
    Image* middle_picture;
    Image* end_picture;
    uint32_t thumb_colour;      // fill of a thumb without pictures; palette references allowed
    uint32_t range = 0;         // the largest document position (0: everything is visible)
    uint32_t visible = 0;       // the visible extent of the document
    int32_t thumb_position = 0; // offset of the thumb from the start of the track
    uint32_t travel = 0;        // track length - thumb length
    uint32_t thumb_length = 0;
    int32_t pointer_along = 0; // pointer along the track, remembered by mouse_over and mouse_drag
    int32_t grab_offset = 0;   // where inside the thumb the drag began
    bool horizontal;
    bool dragging = false;

    // The thumb is placed for document position `position`.
    ScrollbarArea(const AreaRect& region, Image* hover, Image* press, Image* begin, Image* middle, Image* end,
                  uint32_t colour, uint32_t visible_extent, uint32_t largest, int32_t position, bool across);
    // The document's range changed (laid out again): the thumb's length and place follow,
    // as built for it. Not drawn.
    void set_range(uint32_t visible_extent, uint32_t largest, int32_t position);
    // Moves the thumb to show document position p; redraws only when the thumb moved.
    void set_position(int32_t p);
    bool mouse_over(int32_t x, int32_t y) override;
    void mouse_drag(int32_t x, int32_t y) override;
    bool mouse_down() override;
    void mouse_up() override;
    void draw(bool alone) override;

private:
    // The thumb offset that shows document position p, within 0 .. travel.
    int32_t thumb_for(int64_t p) const;
    int32_t along(int32_t x, int32_t y) const { return horizontal ? x - x1 : y - y1; }
};

// One line of text in a region's font style: left and right aligned, or centred when only
// one of the two is there.
class TitlebarArea : public Area {
public:
    char* left_text = nullptr;  // owned; null or "" when none
    char* right_text = nullptr; // owned
    FontHandle font = nullptr;  // never freed (fonts live until exit); null without a style
    uint32_t colour = 0;        // the style's colour; palette references allowed

    // The texts are copied. The font style is the region's, else "?default".
    TitlebarArea(const AreaRect& region, const char* left, const char* right);
    ~TitlebarArea() override;
    void draw(bool alone) override;
};

// The status line: its text is the left text.
class StatusbarArea : public TitlebarArea {
public:
    explicit StatusbarArea(const AreaRect& region);
    // Shows text (null or "" empties the line and forgets the hover text too); redraws
    // only when the text changed.
    void set_text(const char* text);
};

// The value of get_ticks as hours and minutes.
class ClockArea : public TitlebarArea {
public:
    // Computes its first text at once.
    explicit ClockArea(const AreaRect& region);
    // Recomputes the text from get_ticks: "%2u:%02u", hours never wrapped.
    void update();
    // update and redraw, on every tick.
    void tick() override;
};
