// Article: switching among the themes of its scheme (pictures, cursors, the column table,
// the chain of screen areas), activation when the article is shown, and its songs.
#include "Article.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

#include "Area.h"
#include "ButtonArea.h"
#include "Controller.h"
#include "File.h"
#include "HeldTotal.h"
#include "Image.h"
#include "LinkRegion.h"
#include "MagazineConfig.h"
#include "Markup.h"
#include "MovieArea.h"
#include "Music.h"
#include "Palette.h"
#include "Scheme.h"
#include "StringHelpers.h"
#include "Theme.h"
#include "Token.h"
#include "containr.h"

Article* current_article = nullptr;

bool article_shown() {
    return current_article != nullptr;
}

namespace {

// A movie is always opened with this flag.
const uint8_t MOVIE_OPEN_FLAG = 1;

// Picture names as a theme holds them: two absent names are equal, an absent and a
// present one differ, present ones compare exactly.
bool same_name(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return std::strcmp(a, b) == 0;
}

bool region_present(const AreaRect& region) {
    return region.width > 1;
}

int32_t screen_extent(uint32_t pixels) {
    return pixels > INT32_MAX ? INT32_MAX : static_cast<int32_t>(pixels);
}

// The two arrays of a column table of count columns.
uint64_t column_table_bytes(uint32_t count) {
    return HeldTotal_allocated_bytes(count * sizeof(uint32_t)) +
           HeldTotal_allocated_bytes(count * sizeof(int32_t));
}

uint32_t clamp_u32(int64_t value) {
    if (value < 0) return 0;
    if (value > UINT32_MAX) return UINT32_MAX;
    return static_cast<uint32_t>(value);
}

} // namespace

bool Article::switch_theme(uint32_t n) {
    if (n < 1 || n > THEME_NUMBER_COUNT || (usable_themes & (1u << n)) == 0) return false;
    if (n == current_theme) {
        // Shown again with the same theme: the areas pick up where they stopped. The
        // history has just put back a saved view, which may come from before another
        // entry of this article switched it to a theme with fewer columns.
        keep_view();
        for (Area* area = areas; area; area = area->next)
            area->start();
        return false;
    }
    const Theme* theme = themes[n];
    const Theme* shown = current_theme != 0 ? themes[current_theme] : nullptr;
    if (shown && background && same_name(theme->background, shown->background) &&
        same_name(theme->overlay, shown->overlay))
        the_controller.transition_allowed = 0; // the same picture shows: nothing to fade

    current_theme = n;
    page_height = static_cast<int32_t>(theme->page_region.height);

    // The old areas go first, with their buttons' pictures, and the old theme's other
    // pictures leave the screen: near the pictures' total they make way for the new
    // theme's instead of standing in their way.
    delete areas;
    areas = nullptr;
    page_area = nullptr;
    scrollbar_area = nullptr;
    statusbar_area = nullptr;
    for (Image* old : {thumb_images[0], thumb_images[1], thumb_images[2], background, overlay})
        if (old) old->set_aside();
    for (Image* old : cursors)
        if (old) old->set_aside();

    // Every picture of the new theme is taken before the old ones are given back: a
    // picture both themes use is then shared instead of decoded anew (and back on the
    // screen), and the picture in use as the cursor is replaced before it can be freed.
    Image* old_thumbs[3] = {thumb_images[0], thumb_images[1], thumb_images[2]};
    Image* old_background = background;
    Image* old_overlay = overlay;
    thumb_images[0] = member_picture(theme->thumb_begin);
    thumb_images[1] = member_picture(theme->thumb_middle);
    thumb_images[2] = member_picture(theme->thumb_end);
    thumb_colour = theme->thumb_colour;
    background = member_picture(theme->background);
    overlay = member_picture(theme->overlay);
    find_colour = theme->find_colour;
    overlay_x = static_cast<int32_t>(theme->overlay_x);
    overlay_y = static_cast<int32_t>(theme->overlay_y);

    Image* old_cursors[THEME_CURSOR_COUNT];
    for (int32_t i = 0; i < THEME_CURSOR_COUNT; i++) {
        old_cursors[i] = cursors[i];
        cursors[i] = member_picture(theme->cursor_names[i]);
        if (cursors[i] == nullptr) cursors[i] = member_picture(theme->cursor_names[CURSOR_NORMAL]);
    }
    if (cursors[CURSOR_NORMAL] == nullptr && current_cursor) {
        // Without a normal cursor the cursor is not changed; when it is one of ours it
        // stays ours, so the picture the front end shows is not freed under it.
        for (Image*& old : old_cursors) {
            if (old == current_cursor) {
                cursors[CURSOR_NORMAL] = old;
                old = nullptr;
                break;
            }
        }
    }
    if (cursors[CURSOR_NORMAL]) {
        cursors[CURSOR_NORMAL]->use_as_cursor();
        current_cursor = cursors[CURSOR_NORMAL];
    }
    for (Image* old : old_cursors)
        Image::release(old);
    for (Image* old : old_thumbs)
        Image::release(old);
    Image::release(old_background);
    Image::release(old_overlay);

    if (column_mode > 1) {
        build_column_table();
        recount_layout();
        keep_view_in_columns();
    }
    // Not in the else: a column table that could not be made leaves the continuous layout.
    if (column_mode < 2) keep_view_in_document();

    build_areas(theme);
    the_system->set_error_message("Out of memory");
    the_system->critical_check(areas != nullptr);
    the_system->critical_check(page_area != nullptr);
    the_system->set_error_message(nullptr);
    return areas != nullptr;
}

void Article::keep_theme_pictures_shown() {
    for (Image* picture : {thumb_images[0], thumb_images[1], thumb_images[2], background, overlay})
        if (picture) picture->keep_shown();
    for (Image* picture : cursors)
        if (picture) picture->keep_shown();
    // The pointer may be another article's, when this theme has none.
    if (current_cursor) current_cursor->keep_shown();
    for (Area* area = areas; area; area = area->next)
        area->keep_pictures_shown();
}

void Article::build_column_table() {
    if (column_count != 0) {
        delete[] column_first_line;
        delete[] column_top;
        layout_bytes -= column_table_bytes(column_count);
    }
    column_first_line = nullptr;
    column_top = nullptr;
    column_count = 0;

    // A line that reaches below the column's limit starts the next column. 64-bit limits:
    // top + page height must not wrap in a hostile, very tall article.
    const uint64_t height = page_height > 0 ? static_cast<uint64_t>(page_height) : 0;
    uint32_t count = 1;
    uint64_t limit = height;
    for (uint32_t i = 0; i < line_count; i++) {
        if (lines[i].bottom > limit) {
            count++;
            limit = lines[i].top + height;
        }
    }
    column_first_line = new (std::nothrow) uint32_t[count];
    column_top = new (std::nothrow) int32_t[count];
    if (column_first_line == nullptr || column_top == nullptr) {
        // The article falls back to the continuous layout.
        delete[] column_first_line;
        delete[] column_top;
        column_first_line = nullptr;
        column_top = nullptr;
        column_mode = 0;
        return;
    }
    for (uint32_t k = 0; k < count; k++) {
        column_first_line[k] = 0;
        column_top[k] = 0;
    }
    column_top[0] = line_count ? static_cast<int32_t>(lines[0].top) : 0;
    uint32_t k = 0;
    limit = height;
    for (uint32_t i = 0; i < line_count; i++) {
        if (lines[i].bottom > limit) {
            k++;
            column_first_line[k] = i;
            column_top[k] = static_cast<int32_t>(lines[i].top);
            limit = lines[i].top + height;
        }
    }
    column_count = count;
    layout_bytes += column_table_bytes(count);
}

void Article::keep_view_in_columns() {
    // A switch keeps the first column shown, but the new table may have fewer columns than
    // the old one (a taller page): it is brought back into 0 .. count - mode, the range the
    // column commands and the scroll bar use. Its first line and top always come from the
    // table now in use: under another page height the same column number starts at
    // another line, and the old ones would leave the first column drawn empty.
    if (column_mode < 2 || column_count == 0) {
        // The table could not be made: the continuous layout has no columns to shift.
        first_column = 0;
        column_shift = 0;
        return;
    }
    uint32_t last = column_count > column_mode ? column_count - column_mode : 0;
    if (first_column > last) first_column = last;
    first_line = column_first_line[first_column];
    scroll_y = column_top[first_column];
    column_shift = 0;
}

void Article::scroll_extent(uint32_t& visible, uint32_t& largest) const {
    int64_t last = 0;
    const int64_t height = page_height;
    if (column_mode == 0) {
        visible = clamp_u32(height);
        last = static_cast<int64_t>(document_height) - height + 1;
    } else if (column_mode == 1) {
        visible = clamp_u32(height);
        last = height > 0 ? height * (document_height / height) : 0;
    } else {
        visible = clamp_u32(int64_t(column_mode) * height);
        last = column_count > column_mode ? column_top[column_count - column_mode] : 0;
    }
    largest = clamp_u32(last);
}

void Article::build_areas(const Theme* theme) {
    areas = new (std::nothrow) AutoscrollArea(cursors[CURSOR_UP], cursors[CURSOR_DOWN], cursors[CURSOR_LEFT],
                                              cursors[CURSOR_RIGHT], edge_tolerance, autoscroll_on_hover);
    if (areas == nullptr) return;

    // The page is as wide as the scheme says; the theme's page region gives the rest.
    const AreaRect& page = theme->page_region;
    int32_t left = static_cast<int32_t>(page.x);
    int32_t top = static_cast<int32_t>(page.y);
    page_area = new (std::nothrow)
        PageArea(left, top, left + page_width - 1, top + page_height - 1, cursors[CURSOR_NORMAL],
                 cursors[CURSOR_LINK_UP], cursors[CURSOR_LINK_DOWN]);
    Area::append(areas, page_area);

    if (region_present(theme->scroll_region)) {
        uint32_t visible = 0;
        uint32_t largest = 0;
        scroll_extent(visible, largest);
        scrollbar_area = new (std::nothrow)
            ScrollbarArea(theme->scroll_region, cursors[CURSOR_SCROLL_UP], cursors[CURSOR_SCROLL_DOWN],
                          thumb_images[0], thumb_images[1], thumb_images[2], thumb_colour, visible, largest,
                          scroll_y, theme->horizontal != 0);
        Area::append(areas, scrollbar_area);
    }
    if (region_present(theme->title_region))
        Area::append(areas, new (std::nothrow) TitlebarArea(theme->title_region, title, author));
    if (region_present(theme->status_region)) {
        statusbar_area = new (std::nothrow) StatusbarArea(theme->status_region);
        Area::append(areas, statusbar_area);
    }
    if (region_present(theme->clock_region))
        Area::append(areas, new (std::nothrow) ClockArea(theme->clock_region));
    if (theme->buttons)
        build_buttons(theme->buttons, areas, cursors[CURSOR_BUTTON_UP], cursors[CURSOR_BUTTON_DOWN]);
    // Every theme has a movie region (1 by 1 and "?default" unless it says otherwise).
    const AreaRect& movie_region = theme->movie_region;
    if (movie_region.width != 0 && movie_region.height != 0 && movie_region.font_style &&
        movie_region.font_style[0]) {
        const char* name = movie && movie[0] ? movie : movie_region.font_style;
        Area::append(areas, new (std::nothrow) MovieArea(movie_region, name, MOVIE_OPEN_FLAG));
    }
}

void Article::activate() {
    file->visited = true;
    const Theme* theme = themes[current_theme];
    the_palette = theme->palette;
    if (highlight_state != 0) {
        for (uint32_t i = 0; i < line_count; i++) {
            for (Token* hit = lines[i].tokens; hit && hit->kind == TOKEN_HIGHLIGHT; hit = hit->next) {
                if (hit->colour != COLOUR_NONE)
                    hit->default_colour = find_colour != COLOUR_NONE ? find_colour : hit->colour;
            }
        }
    }
    for (int32_t i = 0; i < THEME_SOUND_COUNT; i++)
        the_music.theme_sounds[i] = member_sound(theme->sound_names[i]);
    apply_songs();
    collect_links();
    autoscroll_direction = 0;
    the_system->set_window_title(window_title);
    if (links) update_visited_links(links);
    if (the_system->begin_display()) {
        draw_background(0, 0, screen_extent(the_parameters.width), screen_extent(the_parameters.height),
                        false);
        for (Area* area = areas; area; area = area->next)
            area->draw(false);
        if (selected_link) draw_selected_link(true);
        the_system->end_display();
    }
    if (statusbar_area) statusbar_area->set_text("");
    if (scrollbar_area) scrollbar_area->set_position(scroll_y);
}

void Article::apply_songs() {
    // Song 0 is the reader's own song file and stays.
    for (int32_t n = 1; n < SONG_COUNT; n++) {
        char* copy = str_dup(songs[n]);
        delete[] the_music.song_names[n];
        the_music.song_names[n] = copy;
        the_music.loop_flags[n] = (loop_mask >> n) & 1;
        the_music.noloop_flags[n] = (noloop_mask >> n) & 1;
    }
}
