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
};
