/*
 * Holds one configuration scheme's settings. The constructor sets defaults and the edition's
 * window title, then copies a named scheme's settings when the tag inherits one. apply_tag then
 * changes fields one tag at a time, each value read within its range. Background and song tags
 * without an id are numbered by two counters shared by every scheme; the constructor resets both,
 * so a scheme's tags must be applied before the next scheme is made.
 */
#include "Scheme.h"

#include "MagazineConfig.h"
#include "Markup.h"
#include "StringHelpers.h"
#include "containr.h"

// Each holds the number the next background or song tag without an id takes; valid values are 1 up
// to THEME_NUMBER_COUNT and 1 to 31.
int32_t scheme_theme_counter = 1;
int32_t scheme_song_counter = 1;

namespace {

const char* const EDITION_TITLES[2] = {
    "Lumivane",         // a plain data file
    "Lumivane Edition", // a scrambled one
};

const int32_t FIRST_SONG = 1;
const int32_t LAST_SONG = SONG_COUNT - 1;
const uint32_t MAX_PIXELS = 2048;
const uint32_t MAX_COLUMNS = 10;
const uint32_t MAX_COLUMN_SPACING = 100;
const uint32_t MAX_MILLISECONDS = 10000;
const uint32_t MAX_LINK_TOLERANCE = 200;
const uint32_t MAX_EDGE_WIDTH = 100;

// The bit must be below 32; song numbers here are 1 to 31. Setting bit 3 in an empty mask gives 8.
void set_bit(uint32_t& mask, int32_t bit, bool on) {
    uint32_t value = 1u << bit;
    mask = on ? (mask | value) : (mask & ~value);
}

} // namespace

// Any variant other than 1 gives the first title.
const char* edition_title(int32_t variant) {
    return EDITION_TITLES[variant == 1 ? 1 : 0];
}

Scheme::Scheme(char*& scheme_name, Tag* tag)
    : window_title(str_dup(edition_title(container_variant))), font_style(str_dup("?default")),
      align(str_dup("j")), html_header(str_dup("header.htm")), html_footer(str_dup("footer.htm")) {
    str_move(name, scheme_name);
    char* other = nullptr;
    // The inherited settings replace the defaults above, and this scheme's own tags are applied
    // after them.
    if (tag->get_lower(KW_INHERIT, other)) inherit(other);
    delete[] other;
    scheme_theme_counter = 1;
    scheme_song_counter = 1;
}

Scheme::~Scheme() {
    delete[] html_footer;
    delete[] html_header;
    delete[] align;
    delete[] font_style;
    delete[] window_title;
    for (char* song : song_files)
        delete[] song;
    for (char* theme : theme_names)
        delete[] theme;
}

void Scheme::inherit(const char* other_name) {
    const Scheme* other = static_cast<const Scheme*>(Tree::find_first(the_parameters.schemes, other_name));
    if (other == nullptr) return;
    // The loop covers index 0 and every index apply_tag can write, 1 to THEME_NUMBER_COUNT.
    for (int32_t n = 0; n <= THEME_NUMBER_COUNT; n++)
        str_assign(theme_names[n], other->theme_names[n]);
    for (int32_t n = 0; n < SONG_COUNT; n++)
        str_assign(song_files[n], other->song_files[n]);
    str_assign(window_title, other->window_title);
    str_assign(font_style, other->font_style);
    str_assign(align, other->align);
    str_assign(html_header, other->html_header);
    str_assign(html_footer, other->html_footer);
    loop_mask = other->loop_mask;
    page_width = other->page_width;
    columns = other->columns;
    column_spacing = other->column_spacing;
    line_step = other->line_step;
    page_overlap = other->page_overlap;
    scroll_speed = other->scroll_speed;
    edge_delay = other->edge_delay;
    paragraph_spacing = other->paragraph_spacing;
    first_line_indent = other->first_line_indent;
    autoscroll = other->autoscroll;
    rule_colour = other->rule_colour;
    link_colour = other->link_colour;
    selected_colour = other->selected_colour;
    visited_colour = other->visited_colour;
    // noloop_mask, edge_width and link_tolerance belong to each scheme alone.
}

void Scheme::apply_tag(Tag* tag) {
    uint32_t number = 0;
    switch (tag->keyword) {
    case KW_BACKGROUND:
        // With id 5, the theme goes to entry 5 and the counter moves to 6, so a following
        // background without an id takes 6. At THEME_NUMBER_COUNT the counter stays, so later
        // backgrounds without an id overwrite that last entry.
        if (tag->get_uint(KW_ID, &number, 1, THEME_NUMBER_COUNT)) {
            scheme_theme_counter = static_cast<int32_t>(number);
        }
        tag->get_lower(KW_THEME, theme_names[scheme_theme_counter]);
        if (scheme_theme_counter < THEME_NUMBER_COUNT) scheme_theme_counter++;
        break;
    case KW_FONT:
        tag->get_lower(KW_STYLE, font_style);
        break;
    case KW_HR:
        tag->get_colour(KW_COLOR, &rule_colour);
        break;
    case KW_HTML:
        tag->get_lower(KW_HEADER, html_header);
        tag->get_lower(KW_FOOTER, html_footer);
        break;
    case KW_LINK:
        tag->get_colour(KW_COLOR, &link_colour);
        tag->get_colour(KW_SELCOLOR, &selected_colour);
        tag->get_colour(KW_VISCOLOR, &visited_colour);
        tag->get_uint(KW_TOLERANCE, &link_tolerance, 1, MAX_LINK_TOLERANCE);
        break;
    case KW_P:
        tag->get_int(KW_FL, &first_line_indent, -static_cast<int32_t>(MAX_PIXELS),
                     static_cast<int32_t>(MAX_PIXELS));
        // The short form sp is read only when spacing is not taken.
        if (!tag->get_uint(KW_SPACING, &paragraph_spacing, 0, MAX_PIXELS)) {
            tag->get_uint(KW_SP, &paragraph_spacing, 0, MAX_PIXELS);
        }
        tag->get_lower(KW_ALIGN, align);
        break;
    case KW_PAGE:
        tag->get_uint(KW_WIDTH, &page_width, 1, MAX_PIXELS);
        tag->get_uint(KW_COLUMNS, &columns, 0, MAX_COLUMNS);
        tag->get_uint(KW_COLSPACING, &column_spacing, 0, MAX_COLUMN_SPACING);
        break;
    case KW_SCROLL:
        tag->get_uint(KW_LINE, &line_step, 1, MAX_PIXELS);
        tag->get_uint(KW_PAGE, &page_overlap, 1, MAX_PIXELS);
        tag->get_uint(KW_SPEED, &scroll_speed, 0, MAX_MILLISECONDS);
        // The scroll tag's tolerance sets edge_width, while the link tag's sets link_tolerance.
        tag->get_uint(KW_TOLERANCE, &edge_width, 1, MAX_EDGE_WIDTH);
        tag->get_uint(KW_EDGEDELAY, &edge_delay, 0, MAX_MILLISECONDS);
        // Any scroll tag without autoscroll turns it off.
        autoscroll = tag->has(KW_AUTOSCROLL) ? 1 : 0;
        break;
    case KW_SONG:
        // For song id 3: the file goes to entry 3, bits 3 of both masks follow the presence of
        // loop and noloop, and the counter moves to 4. A later tag for the same song without loop
        // clears its bit.
        if (tag->get_uint(KW_ID, &number, FIRST_SONG, LAST_SONG)) {
            scheme_song_counter = static_cast<int32_t>(number);
        }
        tag->get_lower(KW_FILE, song_files[scheme_song_counter]);
        set_bit(loop_mask, scheme_song_counter, tag->has(KW_LOOP));
        set_bit(noloop_mask, scheme_song_counter, tag->has(KW_NOLOOP));
        if (scheme_song_counter < LAST_SONG) scheme_song_counter++;
        break;
    case KW_WINDOW:
        // Read with get_string rather than get_lower, so the title keeps its case.
        tag->get_string(KW_TITLE, window_title);
        break;
    default:
        break;
    }
}
