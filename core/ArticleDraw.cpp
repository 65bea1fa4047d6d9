// Article: drawing the background and overlay, the text of the page in its three layouts,
// the full repaint, the search hits under a restored rectangle, and the hand-off of
// pointer messages to the chain of screen areas.
#include "Article.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "Area.h"
#include "Image.h"
#include "MagazineConfig.h"
#include "Markup.h"
#include "Palette.h"
#include "SearchHits.h"
#include "StringHelpers.h"
#include "Theme.h"
#include "Token.h"

namespace {

// What the search hits in front of a line's tokens take.
uint64_t hit_bytes(const ArticleLine& line) {
    uint64_t bytes = 0;
    for (const Token* token = line.tokens; token && token->kind == TOKEN_HIGHLIGHT; token = token->next)
        bytes += token->held_bytes();
    return bytes;
}

int32_t clamp32(int64_t value) {
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

int32_t screen_width() {
    return clamp32(the_parameters.width);
}
int32_t screen_height() {
    return clamp32(the_parameters.height);
}

// The page's rectangle on the screen, as draw_text clips to it.
struct PageRect {
    int64_t left, top, right, bottom; // right and bottom exclusive
};

// Draws every token of a line with its corner at (origin + token x, offset + token y),
// in its drawing colour resolved against the palette shown. A picture wholly outside the
// page (a line drawn just above the view) is left out: it would show nothing, and drawing
// it would decode it, taking room in the pictures' total from those that show.
void draw_line(const ArticleLine& line, int64_t origin, int64_t offset, const PageRect& page) {
    for (Token* token = line.tokens; token; token = token->next) {
        const int64_t x = origin + token->x;
        const int64_t y = offset + token->y;
        if (token->kind == TOKEN_IMAGE &&
            (x >= page.right || x + token->width <= page.left || y >= page.bottom ||
             y + int64_t(token->ascent) + token->descent <= page.top))
            continue;
        token->draw(clamp32(x), clamp32(y), resolve_colour(&the_palette, token->default_colour));
    }
}

} // namespace

void Article::draw_background(int32_t x, int32_t y, int32_t width, int32_t height, bool alone) {
    if (alone && !the_system->begin_display()) return;
    // A picture without room for its pixels is left out.
    ImageHandle background_pixels = background ? background->drawn() : nullptr;
    if (background_pixels) {
        the_system->blt(background_pixels, x, y, x, y, width, height);
        needs_flip = true;
    }
    ImageHandle overlay_pixels = overlay ? overlay->drawn() : nullptr;
    if (overlay_pixels) {
        // The part of the overlay inside the rectangle, and never beyond the background
        // picture; an empty part (an overlay right of or below the background, or a
        // rectangle beside the overlay) draws nothing rather than a negative size.
        const int64_t left = std::max<int64_t>(x, overlay_x);
        const int64_t top = std::max<int64_t>(y, overlay_y);
        int64_t right = std::min<int64_t>(int64_t(overlay_x) + overlay->width - 1, int64_t(x) + width - 1);
        int64_t bottom = std::min<int64_t>(int64_t(overlay_y) + overlay->height - 1, int64_t(y) + height - 1);
        if (background) {
            right = std::min<int64_t>(right, int64_t(background->width) - 1);
            bottom = std::min<int64_t>(bottom, int64_t(background->height) - 1);
        }
        if (right >= left && bottom >= top) {
            the_system->blt(overlay_pixels, clamp32(left), clamp32(top), clamp32(left - overlay_x),
                            clamp32(top - overlay_y), clamp32(right - left + 1), clamp32(bottom - top + 1));
            needs_flip = true;
        }
    }
    if (alone) the_system->end_display();
}

void Article::draw_text(int32_t x, int32_t y, int32_t width, int32_t height) {
    // Drawn again for pictures that arrived, the page stays the screen shown.
    if (!decode_slice.redrawing) HeldTotal_new_screen(&pictures_total);
    keep_theme_pictures_shown();
    the_system->set_region(x, y, width, height);
    const PageRect page{x, y, int64_t(x) + width, int64_t(y) + height};
    int64_t origin = int64_t(x) - column_shift;
    if (column_mode < 2) {
        const int64_t bottom = int64_t(scroll_y) + height;
        const int64_t offset = int64_t(y) - scroll_y;
        // Lines are sorted by bottom, not by top: a floating picture's line comes after
        // text lines beside it that may start below the page, so every line to the end
        // is tested rather than stopping at the first one below.
        for (uint32_t i = first_line; i < line_count; i++) {
            if (lines[i].top < bottom) draw_line(lines[i], origin, offset, page);
        }
    } else if (first_column < column_count) {
        // Column j runs from its first line up to (not including) the first line of
        // column j + 1; each column is drawn with its own top at the top of the page.
        const uint32_t none = UINT32_MAX;
        uint32_t j = first_column;
        uint32_t drawn = 1;
        uint32_t limit = j + 1 < column_count ? column_first_line[j + 1] : none;
        int64_t offset = int64_t(y) - column_top[j];
        uint32_t i = first_line;
        while (i < line_count) {
            if (i < limit) {
                draw_line(lines[i], origin, offset, page);
                i++;
                continue;
            }
            if (drawn == column_mode) break;
            drawn++;
            j++;
            origin += int64_t(column_width) + column_spacing;
            offset = int64_t(y) - lines[i].top;
            limit = j + 1 < column_count ? column_first_line[j + 1] : none;
        }
    }
    the_system->set_region(0, 0, 0, 0);
}

void Article::redraw() {
    if (!the_system->begin_display()) return;
    draw_background(0, 0, screen_width(), screen_height(), false);
    for (Area* area = areas; area; area = area->next)
        area->draw(false);
    if (selected_link) draw_selected_link(true);
    the_system->end_display();
}

void Article::highlight_matches(const char* word, uint32_t hits_limit) {
    // A second search replaces the hits of the first.
    if (highlight_state != 0) {
        for (uint32_t i = 0; i < line_count; i++) {
            layout_bytes -= hit_bytes(lines[i]);
            remove_highlights(&lines[i]);
        }
    }
    SkipTable table;
    make_skip_table(&table, word);
    uint32_t hits_left = hits_limit;
    for (uint32_t i = 0; i < line_count && hits_left > 0; i++) {
        add_highlights(lines[i].tokens, &lines[i], table, find_colour, &hits_left);
        layout_bytes += hit_bytes(lines[i]);
    }
    highlight_state = 1;
    recount_layout();
    // Kept to mark the hits again should the layout make way (the word may be the one
    // kept); a word without hits leaves nothing to mark, and may be megabytes long.
    if (hits_left == hits_limit) {
        delete[] highlight_word;
        highlight_word = nullptr;
    } else if (word != highlight_word) {
        str_assign(highlight_word, word);
    }
    highlight_hits_limit = hits_limit;
}

void Article::expire_highlights() {
    if (highlight_state == 1) {
        highlight_state = 2;
    } else if (highlight_state == 2) {
        highlight_state = 0;
        delete[] highlight_word;
        highlight_word = nullptr;
        for (uint32_t i = 0; i < line_count; i++) {
            layout_bytes -= hit_bytes(lines[i]);
            remove_highlights(&lines[i]);
        }
        recount_layout();
    }
}

void Article::draw_highlights(int32_t origin_x, int32_t origin_y, int32_t x, int32_t y, int32_t width,
                              int32_t height) {
    draw_background(clamp32(int64_t(origin_x) + x), clamp32(int64_t(origin_y) + y), width, height, false);
    if (highlight_state != 2) return;
    const int64_t right = int64_t(x) + width;
    const int64_t bottom = int64_t(y) + height;
    for (uint32_t i = first_line; i < line_count; i++) {
        if (lines[i].top >= bottom) continue; // sorted by bottom: a later line may start higher
        for (Token* hit = lines[i].tokens; hit && hit->kind == TOKEN_HIGHLIGHT; hit = hit->next) {
            // Only a hit whose own rectangle meets the restored one is drawn again.
            if (int64_t(hit->x) + hit->width > x && hit->x < right && int64_t(hit->y) + hit->ascent > y &&
                hit->y < bottom)
                hit->draw(clamp32(int64_t(origin_x) + hit->x), clamp32(int64_t(origin_y) + hit->y),
                          resolve_colour(&the_palette, hit->default_colour));
        }
    }
}

void Article::mouse_event(int32_t code, int32_t x, int32_t y) {
    bool taken = false;
    if (areas) {
        taken = dispatch_mouse(areas, code, x, y);
        // A button's command may have opened another article inside the release: this
        // one is off screen then (and may be gone), and must not draw onto the new page.
        if (current_article != this) {
            if (code == MSG_MOUSE_UP) the_system->post_message(MSG_MOUSE_MOVE, pack_position(x, y));
            return;
        }
        if (statusbar_area) statusbar_area->set_text(hover_text);
    }
    // After a release the areas see the pointer again, so hover looks come back.
    if (code == MSG_MOUSE_UP) the_system->post_message(MSG_MOUSE_MOVE, pack_position(x, y));
    if (!taken && code == MSG_MOUSE_MOVE && cursors[CURSOR_NORMAL]) cursors[CURSOR_NORMAL]->use_as_cursor();
}

void Article::show_status(const char* text) {
    if (statusbar_area) statusbar_area->set_text(text);
}

void Article::flip_if_drawn() {
    if (needs_flip) the_system->flip(FLIP_COPY, 0, 0);
    needs_flip = false;
}
