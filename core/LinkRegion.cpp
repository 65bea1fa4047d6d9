/*
 * Builds, draws and queries the link regions of a laid-out article. Their token and rectangle
 * arrays grow through one shared template. Placement turns a document y into the screen corner of
 * the document, either through the scroll offset or, in the column layouts, through the column
 * table and the column step. find_link_after and find_link_below give each region its view_x and
 * view_y sort keys. find_link_at hit-tests along the view_next order, and update_visited_links
 * walks the next chain to recolour the links to visited articles.
 */
#include "LinkRegion.h"

#include <cstring>
#include <new>

#include "Article.h"
#include "File.h"
#include "HeldTotal.h"
#include "Music.h"
#include "Palette.h"
#include "containr.h"

namespace {

const uint32_t ARRAY_STEP = 8;

// Grows array (count entries used): ARRAY_STEP entries at first, then by doubling, so
// that a link over a whole long article is built in linear time. False, and nothing
// changed, when the new array cannot be had.
template <typename T>
bool grow(T*& array, uint32_t count, uint32_t& capacity) {
    // The grown array is capacity * 2 entries, so this refusal keeps its byte size within 32 bits;
    // for a 16-byte LinkRect the largest capacity that may still grow is UINT32_MAX / 2 / 16 =
    // 134217727.
    if (capacity > UINT32_MAX / 2 / sizeof(T)) {
        return false;
    }
    // A capacity of 0 jumps to 8, then 8 gives 16 and 16 gives 32.
    uint32_t larger = capacity < ARRAY_STEP ? ARRAY_STEP : capacity * 2;
    T* bigger = new (std::nothrow) T[larger];
    if (!bigger) {
        return false;
    }
    if (count) {
        std::memcpy(bigger, array, count * sizeof(T));
    }
    // The old array is freed only once its entries are copied, so a failed allocation leaves array
    // and capacity exactly as they were.
    delete[] array;
    array = bigger;
    capacity = larger;
    return true;
}

// The largest int32_t, left in view_y when a link has no rectangle in view.
const int32_t NOT_IN_VIEW = 0x7FFFFFFF;

// Saturates the 64-bit sums of offsets so that a far-scrolled position stops at the int32_t limits
// instead of wrapping.
int32_t clamp32(int64_t value) {
    if (value < INT32_MIN) return INT32_MIN;
    if (value > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(value);
}

// The column a document y falls in: the last whose top is at most y, 0 when none. The
// tops rise from column to column.
uint32_t column_of(const int32_t* tops, uint32_t count, int64_t y) {
    // Example: with tops {0, 500, 1000} and y 700, mid 1 moves lo to 2 and mid 2 moves hi to 2, so
    // lo ends at 2 and column 1 is returned. A y above tops[0] ends with lo 0 and falls into
    // column 0.
    uint32_t lo = 0, hi = count; // the first column whose top is above y lies in [lo, hi]
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (tops[mid] <= y)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo > 0 ? lo - 1 : 0;
}

// Where the document's corner lies on screen for a piece of the link at document y.
struct Placement {
    int32_t page_x, page_y, step, scroll_y;
    const int32_t* tops; // null: the continuous and paged layouts
    uint32_t first_column, count;

    // In the column layouts, column c is shifted across by (c - first_column) * step and raised by
    // its own top. For example, page_x 10, step 300, first_column 2 and c 3 give x 310; a column
    // before first_column lands left of the page.
    void origin(int64_t y, int32_t& x_out, int32_t& y_out) const {
        if (!tops) {
            x_out = page_x;
            y_out = clamp32(int64_t(page_y) - scroll_y);
            return;
        }
        uint32_t c = column_of(tops, count, y);
        x_out = clamp32(int64_t(page_x) + (int64_t(c) - first_column) * step);
        y_out = clamp32(int64_t(page_y) - tops[c]);
    }
};

} // namespace

LinkRegion::~LinkRegion() {
    delete[] tokens;
    delete[] rects;
    delete[] target;
    delete[] description;
    // The chain of an article with thousands of links is taken apart here, one region
    // after the other, never one level of recursion per link.
    LinkRegion* rest = next;
    next = nullptr;
    while (rest) {
        LinkRegion* following = rest->next;
        rest->next = nullptr;
        delete rest;
        rest = following;
    }
}

void LinkRegion::add_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (rect_count == rect_capacity && !grow(rects, rect_count, rect_capacity)) {
        return;
    }
    rects[rect_count++] = LinkRect{x1, y1, x2, y2};
}

void LinkRegion::add_token(Token* token) {
    if (token_count == token_capacity && !grow(tokens, token_count, token_capacity)) {
        return;
    }
    tokens[token_count++] = token;
}

uint64_t LinkRegion::held_bytes() const {
    uint64_t bytes = HeldTotal_allocated_bytes(sizeof(LinkRegion));
    if (tokens) bytes += HeldTotal_allocated_bytes(token_capacity * sizeof *tokens);
    if (rects) bytes += HeldTotal_allocated_bytes(rect_capacity * sizeof *rects);
    if (target) bytes += HeldTotal_allocated_bytes(std::strlen(target) + 1);
    if (description) bytes += HeldTotal_allocated_bytes(std::strlen(description) + 1);
    return bytes;
}

void LinkRegion::draw(bool focus_look, int32_t page_x, int32_t page_y, int32_t page_width,
                      int32_t page_height, int32_t column_step, int32_t scroll_y, const int32_t* column_tops,
                      uint32_t first_column, uint32_t column_mode, uint32_t column_count) {
    // Without a usable column table the placement gets null tops and takes the continuous path.
    const bool columns = column_mode >= 2 && column_count > 0 && column_tops;
    const Placement place{page_x,       page_y,      column_step, scroll_y, columns ? column_tops : nullptr,
                          first_column, column_count};
    // All drawing is clipped to the page rectangle, and the clip region is set back to zero after
    // the loops.
    the_system->set_region(page_x, page_y, page_width, page_height);
    int32_t x, y;
    for (uint32_t i = 0; i < rect_count; i++) {
        // A rectangle covers one line, so its top y decides its column.
        place.origin(rects[i].y1, x, y);
        redraw_rect(rects[i], x, y);
    }
    for (uint32_t i = 0; i < token_count; i++) {
        Token* token = tokens[i];
        if (!token) continue;
        place.origin(token->y, x, y);
        int32_t at_x = clamp32(int64_t(x) + token->x);
        int32_t at_y = clamp32(int64_t(y) + token->y);
        if (focus_look) {
            // link_frame holds the image-map rectangle only while this one token is drawn, and its
            // width goes back to 0 right after.
            link_frame = hotspot;
            token->draw_in_colour(at_x, at_y, selected_colour);
            link_frame.width = 0;
        } else {
            // The normal look uses default_colour, the value that update_visited_links switches to
            // the visited colour.
            token->draw(at_x, at_y, resolve_colour(&the_palette, token->default_colour));
        }
    }
    the_system->set_region(0, 0, 0, 0);
}

void LinkRegion::redraw_rect(const LinkRect& rect, int32_t origin_x, int32_t origin_y) {
    if (!current_article) return;
    // Both ends are inclusive, so x1 10 and x2 19 give a width of 10.
    current_article->draw_highlights(origin_x, origin_y, rect.x1, rect.y1,
                                     clamp32(int64_t(rect.x2) - rect.x1 + 1),
                                     clamp32(int64_t(rect.y2) - rect.y1 + 1));
}

bool LinkRegion::follow() {
    // The song and the sound take effect even when no article is shown and false is returned.
    if (song != -1) the_music.select_song(song);
    if (sound) the_music.pending_sound = sound;
    if (!current_article) return false;
    return current_article->run_command(command, target, effect);
}

bool find_link_after(LinkRegion* link, int32_t top, int32_t bottom) {
    // The key is reset first, so a false result always leaves NOT_IN_VIEW.
    link->view_y = NOT_IN_VIEW;
    const LinkRect* best = nullptr;
    for (uint32_t i = 0; i < link->rect_count; i++) {
        const LinkRect& rect = link->rects[i];
        // Only rectangles that overlap the band strictly count, and among them the one with the
        // smallest bottom wins; on a tie the earlier one stays. For example, top 100 and bottom
        // 400 with rectangles ending at 120 and 320 give view_y 120.
        if (top < rect.y2 && rect.y1 < bottom && (!best || rect.y2 < best->y2)) best = &rect;
    }
    if (!best) return false;
    link->view_y = best->y2;
    link->view_x = best->x1;
    return true;
}

bool find_link_below(LinkRegion* link, uint32_t first, uint32_t last, const int32_t* tops, uint32_t count,
                     int32_t step) {
    link->view_y = NOT_IN_VIEW;
    if (!tops || count == 0 || first >= count) return false;
    bool found = false;
    int64_t best_key = 0;
    for (uint32_t i = 0; i < link->rect_count; i++) {
        const LinkRect& rect = link->rects[i];
        uint32_t c = column_of(tops, count, rect.y1);
        if (c < first || c > last) continue;
        // The key is the bottom measured from the first shown column's top. For example, tops {0,
        // 800, 1600}, first 0 and a rectangle ending at 1000 in column 1 give key 200 and view_x
        // step + x1.
        int64_t key = int64_t(rect.y2) - (int64_t(tops[c]) - tops[first]);
        if (found && key >= best_key) continue;
        found = true;
        best_key = key;
        link->view_y = clamp32(key);
        link->view_x = clamp32((int64_t(c) - first) * step + rect.x1);
    }
    return found;
}

LinkRegion* find_link_at(LinkRegion* first, int32_t x, int32_t y) {
    // Only links strung on the view order are tested, and the first rectangle that holds the point
    // decides.
    for (LinkRegion* link = first; link; link = link->view_next) {
        for (uint32_t i = 0; i < link->rect_count; i++) {
            const LinkRect& rect = link->rects[i];
            if (rect.x1 <= x && x <= rect.x2 && rect.y1 <= y && y <= rect.y2) return link;
        }
    }
    return nullptr;
}

void update_visited_links(LinkRegion* first) {
    for (LinkRegion* link = first; link; link = link->next) {
        // Only links that open an article can count as visited.
        if (link->command != LINK_COMMAND_ARTICLE && link->command != LINK_COMMAND_ARTICLE_NO_PUSH) continue;
        const File* member = static_cast<const File*>(Tree::find_path(the_container.members, link->target));
        if (!member || !member->visited) continue;
        for (uint32_t i = 0; i < link->token_count; i++) {
            Token* token = link->tokens[i];
            // Tokens with no colour of their own keep theirs; with no visited colour the token's
            // own colour is restored.
            if (!token || token->colour == COLOUR_NONE) continue;
            token->default_colour =
                link->visited_colour != COLOUR_NONE ? link->visited_colour : token->colour;
        }
    }
}
