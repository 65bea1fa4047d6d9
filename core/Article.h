// Article: one laid-out article with everything needed to show it. The formatter makes
// it, applies its scheme, adds its lines (sorted by bottom) and its link regions, and
// finishes the layout, which switches to the first usable theme.
//
// Document coordinates have their origin at the top left corner of the page; every
// token carries its position in them.
#pragma once

#include <cstdint>

#include "Music.h"
#include "Scheme.h"
#include "Token.h"

class File;
class LinkRegion;
class Theme;

class Article {
public:
    bool broken = false;     // cannot be shown (no scheme, no usable theme)
    bool needs_flip = false; // something was drawn into the back buffer since the last flip
    File* file;              // the member it was laid out from; not owned
    char* title = nullptr;   // owned texts; title and author may be none
    char* author = nullptr;
    char* window_title = nullptr;
    char* movie = nullptr;        // replaces the theme's movie file
    char* songs[SONG_COUNT] = {}; // song member names copied from the scheme
    uint32_t loop_mask = 0;       // bit n: song n loops
    uint32_t noloop_mask = 0;     // bit n: song n never loops
    uint32_t find_colour = 0;
    int32_t highlight_state = 0;
    bool saveable = true;        // false when the article tag carries nosave
    char* html_header = nullptr; // owned member names of the HTML frame
    char* html_footer = nullptr;
    ArticleLine* lines = nullptr; // owned, sorted by bottom
    uint32_t line_count = 0;
    uint32_t line_capacity = 0;  // 0 when not even the first array could be made
    LinkRegion* links = nullptr; // owned chain, in creation order
    LinkRegion* selected_link = nullptr;
    LinkRegion* first_visible_link = nullptr;
    LinkRegion* last_visible_link = nullptr;
    int32_t link_tolerance = 0;
    uint32_t usable_themes = 0;                 // bit n (1-9): theme n exists and its background is a member
    uint32_t current_theme = 0;                 // 0 before the first switch
    int32_t page_width = 0;                     // the scheme's page width
    int32_t page_height = 0;                    // the current theme's page region height
    Theme* themes[THEME_NUMBER_COUNT + 1] = {}; // by theme number; not owned
    int32_t scroll_y = 0;
    uint32_t document_height = 0; // bottom of the last line
    uint32_t first_line = 0;
    int32_t line_step = 0;
    int32_t page_overlap = 0;
    int32_t column_shift = 0;
    int32_t column_spacing = 0;
    int32_t column_width = 0; // width of one newspaper column (the page width otherwise)
    uint32_t first_column = 0;
    uint32_t column_mode = 0;              // 0 continuous, 1 paged, n >= 2 newspaper columns
    uint32_t column_count = 0;             // columns the text was cut into; 0 without a column table
    uint32_t* column_first_line = nullptr; // owned: index of the first line of each column
    int32_t* column_top = nullptr;         // owned: document y of the top of each column
    int32_t smooth_duration = 0;
    bool autoscroll_on_hover = false;
    int32_t edge_tolerance = 0;
    int32_t edge_delay = 0;

    explicit Article(File* member);
    ~Article();
    Article(const Article&) = delete;
    Article& operator=(const Article&) = delete;

    // Stores a finished line (taking the token chain over) so that lines stay sorted by
    // bottom, then commits its tokens' positions. Without room the chain is deleted.
    void add_line(Token* chain, uint32_t top, uint32_t height);
    // Copies the named scheme's settings and finds its themes; answers whether theme 1
    // exists. False, and nothing changed, without such a scheme.
    bool apply_scheme(const char* name);
    // Sets the document height and switches to the first usable theme; broken when none.
    void finish_layout();
    // Makes theme n current; false when it cannot be used or is current already.
    // So far only the layout's side of a switch: the number, the page height and the
    // column table. The pictures, cursors and screen areas come with the drawing.
    bool switch_theme(uint32_t n);

private:
    void build_column_table();
};
