// Article: one laid-out article with everything needed to show it. The formatter makes
// it, applies its scheme, adds its lines (sorted by bottom) and its link regions, and
// finishes the layout, which switches to the first usable theme.
//
// Document coordinates have their origin at the top left corner of the page; every
// token carries its position in them.
#pragma once

#include <cstdint>

#include "File.h"
#include "Formatter.h"
#include "HeldTotal.h"
#include "Music.h"
#include "Scheme.h"
#include "Theme.h"
#include "Token.h"

class Area;
class File;
class Image;
class LinkRegion;
class PageArea;
class ScrollbarArea;
class StatusbarArea;

// A picture met by the HTML body writer, to be copied beside the saved page.
struct SavedPicture {
    SavedPicture* next = nullptr;
    char* name = nullptr; // owned member name
};
// Frees every entry of the list and leaves it empty.
void clear_saved_pictures(SavedPicture*& list);

// What one save may write, so that a small data file naming members of packed zeros
// cannot fill the disk with one key. A picture member is copied only if it could be shown
// (PICTURE_SIZE_LIMIT).
// A page header or footer is HTML text around the article: a few kilobytes in practice.
constexpr uint32_t SAVED_FRAME_SIZE_LIMIT = 1u << 20;
// The page and its copies together; real pages with their pictures take a few megabytes.
constexpr uint32_t SAVE_TOTAL_LIMIT = 256u << 20;
struct SaveLimits {
    uint32_t picture = PICTURE_SIZE_LIMIT;   // one picture member copied
    uint32_t frame = SAVED_FRAME_SIZE_LIMIT; // the header or the footer member
    uint32_t total = SAVE_TOTAL_LIMIT;       // the page, then every copy tried
};

// What the laid-out articles may hold together (the back list, the ring of closed
// articles, the members' cached articles): twice what one may hold, so that the article
// shown and the one opened always fit. Real articles hold a few megabytes laid out, so
// a real magazine keeps every article it has shown. Past it, articles not on the screen
// give their layout up, the least recently shown first.
constexpr uint64_t LAYOUTS_TOTAL_LIMIT = 2 * ARTICLE_LAYOUT_LIMIT;
// The total of the laid-out articles; tests lower its limit.
extern HeldTotal layouts_total;
// The hits one search marks in an article, the first ones: a word of megabytes of one
// letter holds a hit at every letter, and the hits would hold many times what the layout
// may. Each hit takes 64 bytes, so these hold as much as one layout may.
constexpr uint32_t SEARCH_HITS_LIMIT = 1u << 20;
// Makes room in layouts_total for bytes more of layout, made already: an article is never
// refused for the total, so when they cannot fit beside the article shown, every other
// layout makes way.
void make_layout_room(uint64_t bytes);

class Article {
public:
    bool broken = false;     // cannot be shown (no scheme, no usable theme)
    bool needs_flip = false; // something was drawn into the back buffer since the last flip
    File* file;              // the member it was laid out from; not owned
    char* title = nullptr;   // owned texts; title and author may be none
    char* author = nullptr;
    char* window_title = nullptr;
    char* movie = nullptr;                   // replaces the theme's movie file
    Image* cursors[THEME_CURSOR_COUNT] = {}; // the current theme's, by ThemeCursor; one reference each
    char* songs[SONG_COUNT] = {};            // song member names copied from the scheme
    uint32_t loop_mask = 0;                  // bit n: song n loops
    uint32_t noloop_mask = 0;                // bit n: song n never loops
    uint32_t find_colour = 0;
    int32_t highlight_state = 0;
    // The word the search marked and the hits it may mark, kept with the marks (owned):
    // a layout that made way marks them again when it is laid out again.
    char* highlight_word = nullptr;
    uint32_t highlight_hits_limit = 0;
    bool saveable = true;        // false when the article tag carries nosave
    char* html_header = nullptr; // owned member names of the HTML frame
    char* html_footer = nullptr;
    SavedPicture* saved_pictures = nullptr; // owned; filled and emptied within one save
    ArticleLine* lines = nullptr;           // owned, sorted by bottom
    uint32_t line_count = 0;
    uint32_t line_capacity = 0; // 0 when not even the first array could be made
    // Set by the formatter while it lays the article out: add_line then only appends, and
    // finish_layout puts the lines into the order add_line keeps otherwise. The lines of
    // table cells side by side would each be moved past the lines beside them.
    bool lines_in_arrival_order = false;
    Token* dropped_tokens = nullptr; // lines that found no room (out of memory), freed with the article
    // What the layout holds, as the allocator hands it out: the line array, the tokens
    // of the lines (dropped ones too), the link regions, the column table and the search
    // hits, each counted where the article takes it.
    uint64_t layout_bytes = 0;
    // Its place in layouts_total, held once File::get_article has laid it out.
    HeldEntry layout_entry;
    // The layout made way (give_up_layout): File::get_article lays the member out into
    // this article again before it is shown.
    bool layout_given_up = false;
    // Its layout left out pictures whose heads the slice had no time for: the main loop lays
    // it out again, at the view it shows, while it is shown (ArticleHistory::lay_out_shown).
    bool heads_deferred = false;
    LinkRegion* links = nullptr; // owned chain, in creation order
    LinkRegion* selected_link = nullptr;
    LinkRegion* first_visible_link = nullptr;
    LinkRegion* last_visible_link = nullptr;
    int32_t link_tolerance = 0;
    uint32_t usable_themes = 0; // bit n (1-9): theme n exists and its background is a member
    uint32_t current_theme = 0; // 0 before the first switch
    int32_t page_width = 0;     // the scheme's page width
    int32_t page_height = 0;    // the current theme's page region height
    int32_t overlay_x = 0;      // screen position of the overlay picture
    int32_t overlay_y = 0;
    Image* background = nullptr; // the current theme's pictures, one reference each; may be none
    Image* overlay = nullptr;
    Theme* themes[THEME_NUMBER_COUNT + 1] = {}; // by theme number; not owned
    Area* areas = nullptr;         // owned chain of the current theme; its head scrolls at the edges
    PageArea* page_area = nullptr; // into the chain
    ScrollbarArea* scrollbar_area = nullptr; // into the chain; may be none
    StatusbarArea* statusbar_area = nullptr; // into the chain; may be none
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
    int32_t smooth_from_y = 0;             // the smooth scroll's state
    int32_t smooth_to_y = 0;
    int32_t smooth_from_shift = 0;
    int32_t smooth_to_shift = 0;
    uint32_t smooth_first_line = 0;
    uint32_t smooth_first_column = 0;
    uint32_t smooth_columns = 0;
    int32_t smooth_duration = 0; // ms
    uint32_t smooth_start = 0;
    bool smoothing = false;
    Image* thumb_images[3] = {}; // the scroll-bar thumb's begin, middle and end; one reference each
    uint32_t thumb_colour = 0;
    bool autoscroll_on_hover = false;
    bool edge_waiting = false; // the edge delay is running
    int32_t edge_tolerance = 0;
    int32_t autoscroll_direction = 0;
    int32_t edge_delay = 0;
    int32_t autoscroll_countdown = 0; // ticks to the next automatic step

    explicit Article(File* member);
    ~Article();
    Article(const Article&) = delete;
    Article& operator=(const Article&) = delete;

    // Stores a finished line (taking the token chain over) so that lines stay sorted by
    // bottom, then commits its tokens' positions. Without room the chain is deleted.
    void add_line(Token* chain, uint32_t top, uint32_t height);
    // Frees the layout (the lines with their tokens and search hits, the link regions and
    // the column table) and marks it given up; the article keeps its settings, its theme
    // with its pictures and areas, and the view. Done when it makes way in layouts_total,
    // which has counted it out; never for the article on screen.
    void give_up_layout();
    // Takes the layout of laid, the same member laid out anew into an article of its own
    // (its lines, links, column table and what they hold), which gets this one's to free.
    // The view stays as the user left it, and every area is as a fresh layout of that view
    // leaves it: the first line in view, the columns, the focused, hovered and pressed
    // links by their places in the chain, the visited links, the search marks and the
    // scroll bar's range. Not drawn, nor counted anew in layouts_total (recount_layout).
    void take_layout(Article& laid);
    // Starts a layout anew, for the formatter: whatever is left of the last one is freed
    // and the first line array is made.
    void start_layout();
    // The layout changed size after it was held (a column table, search hits): counted
    // anew in layouts_total, with room made for its growth.
    void recount_layout();
    // Copies the named scheme's settings and finds its themes; answers whether theme 1
    // exists. False, and nothing changed, without such a scheme.
    bool apply_scheme(const char* name);
    // Sorts lines that came in arrival order (as add_line would have stored them), sets the
    // document height and switches to the first usable theme; broken when none.
    void finish_layout();
    // The view back within the document, or its columns, after the layout under it changed.
    void keep_view();
    // Makes theme n current: its pictures and cursors (a missing cursor takes the normal
    // one), the column table and a new chain of areas. False, with nothing changed, for a
    // theme it cannot use; false also for the theme shown, whose areas are restarted.
    bool switch_theme(uint32_t n);
    // The article becomes the one shown: visited, the theme's palette and sounds, the
    // songs, its links, the window title, and the whole screen drawn (not flipped).
    void activate();
    // Songs 1 to 31 of the music state become the article's; song 0 stays.
    void apply_songs();
    // Repaints the background and overlay in a screen rectangle; alone brackets the drawing.
    void draw_background(int32_t x, int32_t y, int32_t width, int32_t height, bool alone);
    // Draws the page's text with the page at (x, y), clipped to it, in the layout of the
    // column mode. Each page drawn begins a screen of the pictures' total: the pictures
    // scrolled out of view may make way from then on, the theme's stay with it.
    void draw_text(int32_t x, int32_t y, int32_t width, int32_t height);
    // The whole screen again, not flipped.
    void redraw();
    // Hands a pointer message (screen coordinates) to the chain of areas.
    void mouse_event(int32_t code, int32_t x, int32_t y);
    // Ages the search hits at each opening: hits just made are shown once, then removed.
    void expire_highlights();
    // Repaints the background of a document rectangle, drawn with the document's corner at
    // the origin, and the search hits that meet it.
    void draw_highlights(int32_t origin_x, int32_t origin_y, int32_t x, int32_t y, int32_t width,
                         int32_t height);

    // Shows text in the status bar, when the article has one (null or "" empties it).
    void show_status(const char* text);
    // Puts what was drawn since the last flip on screen at once, outside the dispatcher's
    // page updates (a status text while something slow happens).
    void flip_if_drawn();

    // Links. Rebuilds the view order of the links in view (by view_y, then view_x) and
    // its two ends; called whenever the view moves.
    void collect_links();
    // The link in view under a page point, which takes the focus (drawn, described in the
    // status bar, with the link sound unless it is silent); null when there is none.
    // Leaving a link keeps the focus where it was.
    LinkRegion* hover_link(int32_t x, int32_t y);
    // Whether a page point lies in one of the link's rectangles.
    bool is_link_at(LinkRegion* link, int32_t x, int32_t y);
    // Gives the focus to link, a link in view. keep: the page was just repainted, so the
    // old focus needs no redrawing. False when no link is in view or link is null; true
    // (nothing changed) when drawing is refused.
    bool select_link(LinkRegion* link, bool keep);
    // Draws the focused link, if any, in its focus look or its normal one.
    void draw_selected_link(bool focus_look);

    // Commands. Carries out a command code with its parameter (may be null) and the page
    // change's fade permission: most codes post a message, "a" and "r" open an article,
    // "e" an external link, "i" a slide show. True only when an article was opened; this
    // article may then be off screen, and the parameter's owner gone.
    bool run_command(int32_t code, const char* parameter, int32_t effect);
    // Writes the article as an HTML file into the save folder, with copies of its
    // pictures; tells the reader through the status bar and the save sound. What is
    // left out for the limits is reported, a line for each member; tests lower them.
    void save_as_html(const SaveLimits& limits = SaveLimits());
    // Writes the HTML body for the mark-up text into the System's current file and fills
    // saved_pictures; takes the new[] buffer over and frees it.
    void write_html_body(char* text, uint32_t length);

    // Scrolling. Each move repaints the page, tells the scroll bar, collects the links in
    // view and leaves the line or page sound pending; needs_flip tells that it moved.
    //
    // Scrolls the continuous or paged view to document row y (clamped to the layout's
    // range, snapped to a page when paged), at once or as a smooth scroll.
    void scroll_to(int32_t y, bool smooth);
    // Starts the smooth scroll whose targets are set, or jumps there when visual effects
    // are off or the scheme's speed is 0.
    void start_smooth_scroll();
    // One frame of a running smooth scroll, flipped at once; false (after the last frame)
    // when none runs. The Controller repeats it until it answers false.
    bool smooth_scroll_step();
    // The scroll bar's drag target: document row y, or the column nearest it.
    void scroll_to_column(int32_t y);
    // One ScrollCommand (1-9) in the article's layout, with the link focus that follows it;
    // other values do nothing.
    void scroll_command(int32_t command);
    // The mouse wheel: +1 a notch up, -1 down; +4095 and -4095 a page. Continuous notches
    // are flipped and heard one by one.
    void wheel(int32_t notches);
    // Automatic scrolling in an AutoscrollDirection (0 stops it), with the edge delay
    // when an edge is entered.
    void set_autoscroll(int32_t direction);
    // One animation tick of automatic scrolling: posts MSG_SCROLL when its countdown ends.
    void autoscroll_step();
    // A page point (x, y) into the document: y gains the answered offset, and in the
    // column layouts x becomes the position inside the column the point lies in.
    int32_t column_offset(int32_t& x, int32_t& y) const;
    // Search hits: marks every occurrence of the word (case ignored) in the theme's find
    // colour, replacing the marks of an earlier search; they show at the next opening. At
    // most hits_limit are marked, the first ones (tests lower it). The hits count in the
    // layout while they are held.
    void highlight_matches(const char* word, uint32_t hits_limit = SEARCH_HITS_LIMIT);

private:
    // Frees what the layout holds and counts it as empty.
    void free_layout();
    // Moves lines[count] into its place among the sorted lines[0..count).
    void place_last_line(uint32_t count);
    // The lines that came in arrival order into the order place_last_line gives.
    void sort_arrived_lines();
    void build_column_table();
    void keep_view_in_columns();
    // After a page height change: the continuous and paged view back inside the document.
    void keep_view_in_document();
    void build_areas(const Theme* theme);
    // The scroll bar's visible extent and largest position for the layout and the theme.
    void scroll_extent(uint32_t& visible, uint32_t& largest) const;
    // The theme's pictures (background, overlay, thumb, cursors, buttons) and the pointer
    // keep their pixels on the screen shown.
    void keep_theme_pictures_shown();

    // Scrolling's parts (ArticleScroll.cpp).
    bool in_columns() const;
    int32_t column_step() const;
    uint32_t last_first_column() const;
    int64_t largest_scroll() const;
    void repaint_page();
    void tell_scrollbar(int32_t position);
    void show_moved_view();
    bool focus_in_view() const;
    void drop_focus();
    void keep_focus();
    void focus_after_move(LinkRegion* first, LinkRegion* second);
    void edge_focus(LinkRegion* link);
    void animate_columns(uint32_t n, bool to_left);
    void column_command(int32_t command);
    void line_command(bool down);
    void page_command(bool down);
};

// The article on screen, or null.
extern Article* current_article;

// Gives the tokens of every link of the chain that leads to a visited article their
// visited colour (their own colour when the link has none); tokens without a colour of
// their own stay as they are.
void update_visited_links(LinkRegion* first);
