#include "Article.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Area.h"
#include "File.h"
#include "HeldTotal.h"
#include "Image.h"
#include "LinkRegion.h"
#include "MagazineConfig.h"
#include "StringHelpers.h"
#include "Theme.h"
#include "Tree.h"
#include "containr.h"

namespace {

const uint32_t FIRST_LINE_CAPACITY = 64;

uint64_t line_array_bytes(uint32_t capacity) {
    return HeldTotal_allocated_bytes(capacity * sizeof(ArticleLine));
}

uint64_t chain_bytes(const Token* chain) {
    uint64_t bytes = 0;
    for (const Token* token = chain; token; token = token->next)
        bytes += token->held_bytes();
    return bytes;
}

void replace_text(char*& holder, const char* text) {
    char* copy = str_dup(text);
    delete[] holder;
    holder = copy;
}

} // namespace

HeldTotal layouts_total{LAYOUTS_TOTAL_LIMIT};

namespace {

bool give_up_layout_of(void* owner) {
    Article* article = static_cast<Article*>(owner);
    // The article on screen is drawn from its layout: it never makes way.
    if (article == current_article) return false;
    article->give_up_layout();
    return true;
}

} // namespace

void make_layout_room(uint64_t bytes) {
    const uint64_t beside_shown =
        layouts_total.shown < layouts_total.limit ? layouts_total.limit - layouts_total.shown : 0;
    HeldTotal_make_room(&layouts_total, bytes < beside_shown ? bytes : beside_shown);
}

Article::Article(File* member) : file(member) {
    window_title = str_dup(edition_title(container_variant));
    layout_entry.owner = this;
    layout_entry.give_up = give_up_layout_of;
    start_layout();
}

Article::~Article() {
    HeldTotal_let_go(&layouts_total, &layout_entry);
    free_layout();
    for (Image*& cursor : cursors) {
        Image::release(cursor);
        cursor = nullptr;
    }
    if (file && file->article == this) {
        file->article = nullptr;
        file->cached = false;
    }
    delete areas;
    Image::release(background);
    Image::release(overlay);
    for (Image* thumb : thumb_images) {
        Image::release(thumb);
    }
    delete[] html_header;
    delete[] html_footer;
    clear_saved_pictures(saved_pictures);
    for (char*& song : songs) {
        delete[] song;
    }
    delete[] highlight_word;
    delete[] movie;
    delete[] window_title;
    delete[] author;
    delete[] title;
}

void Article::free_layout() {
    for (uint32_t i = 0; i < line_count; ++i) {
        delete lines[i].tokens;
    }
    delete[] lines;
    lines = nullptr;
    line_count = 0;
    line_capacity = 0;
    delete dropped_tokens;
    dropped_tokens = nullptr;
    delete links;
    links = nullptr;
    selected_link = first_visible_link = last_visible_link = nullptr;
    // The page area points at the link last under the pointer.
    if (page_area) {
        page_area->link = nullptr;
        page_area->pressed_on_link = false;
    }
    delete[] column_first_line;
    delete[] column_top;
    column_first_line = nullptr;
    column_top = nullptr;
    column_count = 0;
    document_height = 0;
    // The marks go with the lines, but not the search: finish_layout marks them again.
    smoothing = false;
    layout_bytes = 0;
}

namespace {

// A link's place in the chain, -1 for none: a place survives the article being laid out
// again, a pointer into its links would not.
int32_t link_place(const LinkRegion* chain, const LinkRegion* link) {
    int32_t place = 0;
    for (const LinkRegion* at = link ? chain : nullptr; at; at = at->next, ++place)
        if (at == link) return place;
    return -1;
}

LinkRegion* link_at(LinkRegion* chain, int32_t place) {
    LinkRegion* link = place >= 0 ? chain : nullptr;
    for (int32_t at = 0; link && at < place; ++at)
        link = link->next;
    return link;
}

} // namespace

void Article::take_layout(Article& laid) {
    const int32_t chosen = link_place(links, selected_link);
    const int32_t hovered = page_area ? link_place(links, page_area->link) : -1;
    std::swap(lines, laid.lines);
    std::swap(line_count, laid.line_count);
    std::swap(line_capacity, laid.line_capacity);
    std::swap(dropped_tokens, laid.dropped_tokens);
    std::swap(links, laid.links);
    std::swap(column_first_line, laid.column_first_line);
    std::swap(column_top, laid.column_top);
    std::swap(column_count, laid.column_count);
    std::swap(document_height, laid.document_height);
    std::swap(layout_bytes, laid.layout_bytes);
    heads_deferred = laid.heads_deferred;
    laid.free_layout();
    selected_link = link_at(links, chosen);
    first_visible_link = last_visible_link = nullptr;
    // A press held meanwhile is followed on its release, as on the layout it began on.
    if (page_area) page_area->link = link_at(links, hovered);
    smoothing = false;

    // The columns are cut at this article's page height, which a theme switched meanwhile
    // may have changed.
    if (column_mode > 1) build_column_table();
    if (column_mode < 2) {
        const uint32_t top = static_cast<uint32_t>(std::max(scroll_y, 0));
        uint32_t d = 0;
        while (d < line_count && lines[d].bottom < top)
            d++;
        first_line = d;
    }
    keep_view();
    if (highlight_state != 0 && highlight_word) {
        const int32_t marks = highlight_state;
        highlight_matches(highlight_word, highlight_hits_limit);
        highlight_state = marks;
    }
    if (links) update_visited_links(links);
    collect_links();
    if (scrollbar_area) {
        uint32_t visible = 0;
        uint32_t largest = 0;
        scroll_extent(visible, largest);
        scrollbar_area->set_range(visible, largest, scroll_y);
    }
}

void Article::give_up_layout() {
    free_layout();
    layout_given_up = true;
}

void Article::start_layout() {
    free_layout();
    layout_given_up = false;
    heads_deferred = false;
    lines = new (std::nothrow) ArticleLine[FIRST_LINE_CAPACITY];
    line_capacity = lines ? FIRST_LINE_CAPACITY : 0;
    if (lines) layout_bytes += line_array_bytes(line_capacity);
}

void Article::recount_layout() {
    // Before it is first held, File::get_article counts it whole.
    if (!layout_entry.held) return;
    if (layout_bytes > layout_entry.bytes) {
        // Used first, so that it cannot make way for its own growth.
        HeldTotal_use(&layouts_total, &layout_entry);
        make_layout_room(layout_bytes - layout_entry.bytes);
    }
    HeldTotal_hold(&layouts_total, &layout_entry, layout_bytes);
}

void Article::add_line(Token* chain, uint32_t top, uint32_t height) {
    layout_bytes += chain_bytes(chain);
    if (line_count >= line_capacity) {
        // Only when memory ran out. The line is dropped, but its tokens live as long as
        // the article: link records may already name them.
        if (chain) {
            Token* last = chain;
            while (last->next)
                last = last->next;
            last->next = dropped_tokens;
            dropped_tokens = chain;
        }
        return;
    }
    lines[line_count].tokens = chain;
    lines[line_count].top = top;
    lines[line_count].bottom = top + height;
    ++line_count;
    if (!lines_in_arrival_order) place_last_line(line_count - 1);

    if (line_count == line_capacity) {
        // Doubling rather than a fixed step: a long article is then stored in linear time.
        uint32_t larger = line_capacity <= UINT32_MAX / 2 / sizeof(ArticleLine) ? line_capacity * 2 : 0;
        ArticleLine* grown = larger ? new (std::nothrow) ArticleLine[larger] : nullptr;
        if (grown) {
            std::memcpy(grown, lines, line_count * sizeof(ArticleLine));
            delete[] lines;
            layout_bytes += line_array_bytes(larger) - line_array_bytes(line_capacity);
            lines = grown;
            line_capacity = larger;
        }
    }
    for (Token* token = chain; token; token = token->next) {
        token->commit_position();
    }
}

void Article::place_last_line(uint32_t count) {
    // lines[0..count) are sorted; lines[count] joins them.
    if (count == 0 || lines[count].bottom >= lines[count - 1].bottom) return;
    ArticleLine line = lines[count];
    // The first line whose bottom is at least the new one: a new line goes in front of
    // lines with an equal bottom (one as low as the lowest goes behind it, above).
    uint32_t lo = 0, hi = count - 1;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (lines[mid].bottom >= line.bottom) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    std::memmove(&lines[lo + 1], &lines[lo], (count - lo) * sizeof(ArticleLine));
    lines[lo] = line;
}

void Article::sort_arrived_lines() {
    lines_in_arrival_order = false;
    if (line_count < 2) return;
    // The order place_last_line gives, line by line, in n log n: by bottom; of equal
    // bottoms, those that came after a lower line first, latest first, then those that
    // came while they were the lowest, in arrival order. One 64-bit key a line: the bottom
    // above, that rank below (line_count is far below 2^31).
    uint64_t* keys = new (std::nothrow) uint64_t[line_count];
    ArticleLine* sorted = new (std::nothrow) ArticleLine[line_count];
    if (!keys || !sorted) {
        delete[] keys;
        delete[] sorted;
        for (uint32_t i = 1; i < line_count; ++i)
            place_last_line(i);
        return;
    }
    uint32_t lowest = lines[0].bottom;
    for (uint32_t i = 0; i < line_count; ++i) {
        const uint32_t bottom = lines[i].bottom;
        const bool after_lower = bottom < lowest;
        const uint64_t rank = after_lower ? uint64_t(line_count) - 1 - i : uint64_t(line_count) + i;
        keys[i] = uint64_t(bottom) << 32 | rank;
        if (bottom > lowest) lowest = bottom;
    }
    std::sort(keys, keys + line_count);
    for (uint32_t k = 0; k < line_count; ++k) {
        const uint64_t rank = keys[k] & 0xFFFFFFFFu;
        const uint64_t i = rank >= line_count ? rank - line_count : uint64_t(line_count) - 1 - rank;
        sorted[k] = lines[i];
    }
    std::memcpy(lines, sorted, line_count * sizeof(ArticleLine));
    delete[] keys;
    delete[] sorted;
}

bool Article::apply_scheme(const char* name) {
    Scheme* scheme = static_cast<Scheme*>(Tree::find(the_parameters.schemes, name));
    if (!scheme) {
        return false;
    }
    for (int32_t i = 0; i < SONG_COUNT; ++i) {
        replace_text(songs[i], scheme->song_files[i]);
    }
    replace_text(window_title, scheme->window_title);
    replace_text(html_header, scheme->html_header);
    replace_text(html_footer, scheme->html_footer);

    loop_mask = scheme->loop_mask;
    noloop_mask = scheme->noloop_mask;
    page_width = static_cast<int32_t>(scheme->page_width);
    column_mode = scheme->columns;
    column_spacing = static_cast<int32_t>(scheme->column_spacing);
    if (column_mode > 1) {
        // Spacing that leaves no room gives columns of no width, not a width that wrapped
        // round to four billion.
        int64_t room = static_cast<int64_t>(scheme->page_width) -
                       static_cast<int64_t>(column_mode - 1) * scheme->column_spacing;
        column_width = room > 0 ? static_cast<int32_t>(room / column_mode) : 0;
    } else {
        column_width = page_width;
    }

    line_step = static_cast<int32_t>(scheme->line_step);
    page_overlap = static_cast<int32_t>(scheme->page_overlap);
    smooth_duration = static_cast<int32_t>(scheme->scroll_speed);
    autoscroll_on_hover = scheme->autoscroll != 0;
    edge_delay = static_cast<int32_t>(scheme->edge_delay);
    edge_tolerance = static_cast<int32_t>(scheme->edge_width);
    link_tolerance = static_cast<int32_t>(scheme->link_tolerance);

    for (int32_t n = 1; n <= THEME_NUMBER_COUNT; ++n) {
        Theme* theme = static_cast<Theme*>(Tree::find(the_parameters.themes, scheme->theme_names[n]));
        themes[n] = theme;
        if (theme && Tree::find_path(the_container.members, theme->background)) {
            usable_themes |= 1u << n;
        }
    }
    return themes[1] != nullptr;
}

void Article::finish_layout() {
    if (lines_in_arrival_order) sort_arrived_lines();
    document_height = line_count ? lines[line_count - 1].bottom : 0;
    if (current_theme != 0) {
        // Laid out again after its layout made way: the theme shown stays, with a column
        // table made for the new lines, and the search's marks as they were.
        if (column_mode > 1) build_column_table();
        if (highlight_state != 0 && highlight_word) {
            const int32_t marks = highlight_state;
            highlight_matches(highlight_word, highlight_hits_limit);
            highlight_state = marks;
        }
        return;
    }
    for (uint32_t n = 1; n <= static_cast<uint32_t>(THEME_NUMBER_COUNT); ++n) {
        if (switch_theme(n)) {
            return;
        }
    }
    broken = true;
}
