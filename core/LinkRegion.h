// Link regions: the clickable links of a laid-out article. The formatter makes them from
// its link records once the lines are placed; each region knows what following it does,
// the tokens it is drawn with (owned by the article's lines) and its hot rectangles in
// document coordinates, one per line it touches.
#pragma once

#include <cstdint>

#include "System.h"
#include "Token.h"

// Flag bits of a link record; a region keeps LINK_NO_CURSOR and LINK_NO_SOUND.
enum LinkFlags : uint32_t {
    LINK_NO_CURSOR = 0x2,    // `ns`: the normal cursor instead of the link cursors
    LINK_UNDERLINE = 0x4,    // `u`: a plain underline in the text's own colour
    LINK_NO_UNDERLINE = 0x8, // `nu`: no underline at all
    LINK_NO_SOUND = 0x10,    // `nosound`: hovering makes no link sound
    LINK_HOT_SPOT = 0x20,    // a link of an image map
};

// What following a link does, when the link names no command word: the codes of the
// command words "a", "e" and "r".
enum LinkCommand : int32_t {
    LINK_COMMAND_ARTICLE = 1,
    LINK_COMMAND_EXTERNAL = 3,
    LINK_COMMAND_ARTICLE_NO_PUSH = 16, // an article without a history entry
};

// A hot rectangle, both ends inclusive, in document coordinates.
struct LinkRect {
    int32_t x1;
    int32_t y1;
    int32_t x2;
    int32_t y2;
};

class LinkRegion {
public:
    int32_t command = 0;          // the command code run when the link is followed
    uint32_t flags = 0;           // LINK_NO_CURSOR, LINK_NO_SOUND
    int32_t effect = 0;           // non-zero: the page change may fade
    int32_t song = -1;            // selected when followed; -1 none
    SampleHandle sound = nullptr; // made pending when followed; the member's, not owned
    LinkFrame hotspot;            // an image-map link's rectangle inside its picture; width 0 otherwise
    uint32_t token_count = 0;
    uint32_t token_capacity = 0;
    uint32_t rect_count = 0;
    uint32_t rect_capacity = 0;
    int32_t view_x = 0; // sort key in the view order of the links in view
    int32_t view_y = 0;
    char* target = nullptr;          // owned: member name, address or command parameter
    char* description = nullptr;     // owned: the status-bar text
    LinkRegion* next = nullptr;      // owned: the rest of the article's chain
    LinkRegion* view_next = nullptr; // neighbours in the view order
    LinkRegion* view_previous = nullptr;
    uint32_t selected_colour = 0; // colour of its tokens in the focus look
    uint32_t visited_colour = 0;  // once the target article is visited
    Token** tokens = nullptr;     // the tokens it is drawn with; the lines own them
    LinkRect* rects = nullptr;    // owned

    LinkRegion() = default;
    // Frees its arrays and texts and deletes the rest of the chain.
    ~LinkRegion();
    LinkRegion(const LinkRegion&) = delete;
    LinkRegion& operator=(const LinkRegion&) = delete;

    // Appends a rectangle; the array grows by 8 entries at first, then doubles, and when
    // it cannot grow, the rectangle is dropped.
    void add_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Appends a token the same way.
    void add_token(Token* token);
    // What this region alone takes from the allocator, its arrays and texts included.
    uint64_t held_bytes() const;

    // Draws the link into the page rectangle at (page_x, page_y), in its focus look or
    // its normal one: the background and search hits under each rectangle first, then its
    // tokens. In the column layouts (column_mode 2 or more, with a column table) every
    // piece is placed in the shown column its document y falls in; pieces of columns not
    // shown fall outside the page and are clipped. The caller brackets the drawing.
    void draw(bool focus_look, int32_t page_x, int32_t page_y, int32_t page_width, int32_t page_height,
              int32_t column_step, int32_t scroll_y, const int32_t* column_tops, uint32_t first_column,
              uint32_t column_mode, uint32_t column_count);
    // Repaints the background and the search hits under one rectangle, the document's
    // corner drawn at (origin_x, origin_y).
    void redraw_rect(const LinkRect& rect, int32_t origin_x, int32_t origin_y);
    // Follows the link: its song, its sound, then its command on the article shown. True
    // when the command opened an article; the link may be gone then (it belonged to the
    // article that was replaced), so the caller touches it no more.
    bool follow();
};

// The link's sort key for the continuous and paged layouts: among its rectangles that
// reach below top and begin above bottom, the one that ends highest gives view_y (its
// bottom) and view_x (its left). False, with view_y 0x7FFFFFFF, when none does.
bool find_link_after(LinkRegion* link, int32_t top, int32_t bottom);
// The key for the column layouts, columns first .. last shown of count, each starting at
// its tops entry: view_y is the height inside the rectangle's column measured from the
// first shown column's top, view_x its position across the page (step per column).
bool find_link_below(LinkRegion* link, uint32_t first, uint32_t last, const int32_t* tops, uint32_t count,
                     int32_t step);
// From first along the view order, the first link with a rectangle holding (x, y), in
// document coordinates; null when none.
LinkRegion* find_link_at(LinkRegion* first, int32_t x, int32_t y);
