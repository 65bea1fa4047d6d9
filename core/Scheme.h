// Schemes: named bundles of article-wide settings (themes 1 to 9, songs, window title,
// starting font style, paragraph layout, link colours, HTML frame, columns, scrolling),
// declared in `scheme` blocks of config.txt and shared by the articles that name them.
#pragma once

#include <cstdint>

#include "Music.h"
#include "Tree.h"

struct Tag;

// Theme numbers run from 1 to THEME_NUMBER_COUNT.
const int32_t THEME_NUMBER_COUNT = 9;

// The default window title for a data file of that container variant (0 plain,
// 1 scrambled).
const char* edition_title(int32_t variant);

// The running numbers of a scheme block: the next theme number for a `background`
// sub-tag (1 to 9) and the next song number for a `song` sub-tag (1 to 31). Shared by
// all schemes; every Scheme construction sets both to 1.
extern int32_t scheme_theme_counter;
extern int32_t scheme_song_counter;

class Scheme : public Tree {
public:
    char* theme_names[THEME_NUMBER_COUNT + 1] = {}; // by theme number; entry 0 unused
    char* song_files[SONG_COUNT] = {};              // member names; entry 0 never set here
    char* window_title;
    char* font_style;
    char* align; // by its first letter: 'l' left, 'r' right, 'c' or 'b' centred, else justified
    char* html_header;
    char* html_footer;
    uint32_t loop_mask = 0;   // bit n: song n repeats
    uint32_t noloop_mask = 0; // bit n: song n never repeats in looping playback
    uint32_t page_width = 0;
    uint32_t columns = 0; // 0 continuous, 1 paged, 2 to 10 newspaper columns
    uint32_t column_spacing = 0;
    uint32_t line_step = 20;
    uint32_t page_overlap = 20;
    uint32_t scroll_speed = 200; // ms of a smooth scroll; 0 moves at once
    uint32_t edge_delay = 500;
    uint32_t paragraph_spacing = 0;
    uint32_t edge_width = 5;
    uint32_t link_tolerance = 5;
    int32_t first_line_indent = 0; // negative: the following lines are indented instead
    uint8_t autoscroll = 0;
    uint32_t rule_colour = 0xEFEFEF;
    uint32_t link_colour = 0xEFEFEF;
    uint32_t selected_colour = 0x7FFFFFFF; // none
    uint32_t visited_colour = 0x7FFFFFFF;  // none

    // Takes the name over from its holder (left null), sets the defaults, inherits when
    // the `scheme` tag says so, and sets both running counters to 1.
    Scheme(char*& name, Tag* tag);
    ~Scheme() override;

    // Copies the earlier scheme of that name, all but noloop_mask, edge_width and
    // link_tolerance; nothing without one.
    void inherit(const char* name);
    // Applies one sub-tag of the scheme's block; other tags are ignored.
    void apply_tag(Tag* tag);
};
