// Article: the links in view and the link focus. The view order is rebuilt whenever the
// view moves; the focus moves only to links in view, by the pointer, the keys or a scroll.
#include "Article.h"

#include "Area.h"
#include "LinkRegion.h"
#include "Music.h"
#include "Theme.h"

namespace {

int32_t clamp32(int64_t value) {
    if (value < INT32_MIN) return INT32_MIN;
    if (value > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(value);
}

// Whether a comes before b in the view order: higher up, or as high and further left.
bool sorts_before(const LinkRegion* a, const LinkRegion* b) {
    return a->view_y < b->view_y || (a->view_y == b->view_y && a->view_x < b->view_x);
}

// Puts link into the view list first .. last, ordered by view_y, then view_x. Links come
// in creation order, which is nearly the view order, so the search usually stops at once.
void insert_in_view(LinkRegion* link, LinkRegion*& first, LinkRegion*& last) {
    LinkRegion* before = nullptr; // link goes behind this one; null: at the front
    if (first && link->view_y < last->view_y) {
        // In front of the first entry that does not sort before it: equal keys stay behind.
        LinkRegion* after = first;
        while (after && sorts_before(after, link))
            after = after->view_next;
        before = after ? after->view_previous : last;
    } else {
        // Behind the last entry that it does not sort before: equal keys stay in front.
        before = last;
        while (before && sorts_before(link, before))
            before = before->view_previous;
    }
    LinkRegion* after = before ? before->view_next : first;
    link->view_previous = before;
    link->view_next = after;
    if (before)
        before->view_next = link;
    else
        first = link;
    if (after)
        after->view_previous = link;
    else
        last = link;
}

} // namespace

void Article::collect_links() {
    if (selected_link) selected_link->view_next = selected_link->view_previous = nullptr;
    LinkRegion* first = nullptr;
    LinkRegion* last = nullptr;
    const bool columns = column_mode >= 2;
    const bool column_table = column_count > 0 && column_top;
    const int32_t top = clamp32(int64_t(scroll_y) + link_tolerance);
    const int32_t bottom = clamp32(int64_t(scroll_y) + page_height - link_tolerance - 1);
    const int32_t step = clamp32(int64_t(column_width) + column_spacing);
    // A column layout without its table shows no text, so no link is in view.
    if (!columns || column_table) {
        for (LinkRegion* link = links; link; link = link->next) {
            bool in_view = columns ? find_link_below(link, first_column, first_column + column_mode - 1,
                                                     column_top, column_count, step)
                                   : find_link_after(link, top, bottom);
            if (!in_view) continue;
            link->view_y = clamp32(int64_t(link->view_y) - scroll_y);
            insert_in_view(link, first, last);
        }
    }
    first_visible_link = first;
    last_visible_link = last;
}

LinkRegion* Article::hover_link(int32_t x, int32_t y) {
    column_offset(x, y);
    LinkRegion* link = first_visible_link ? find_link_at(first_visible_link, x, y) : nullptr;
    if (link && link != selected_link) {
        if (!(link->flags & LINK_NO_SOUND)) the_music.pending_sound = the_music.theme_sounds[SOUND_LINK];
        if (the_system->begin_display()) {
            draw_selected_link(false);
            selected_link = link;
            draw_selected_link(true);
            the_system->end_display();
            show_status(link->description);
            needs_flip = true;
        }
    }
    return link;
}

bool Article::is_link_at(LinkRegion* link, int32_t x, int32_t y) {
    if (!link) return false;
    column_offset(x, y);
    for (uint32_t i = 0; i < link->rect_count; i++) {
        const LinkRect& rect = link->rects[i];
        if (rect.x1 <= x && x <= rect.x2 && rect.y1 <= y && y <= rect.y2) return true;
    }
    return false;
}

bool Article::select_link(LinkRegion* link, bool keep) {
    if (!first_visible_link || !link) return false;
    if (!the_system->begin_display()) return true;
    if (!keep) draw_selected_link(false);
    selected_link = link;
    draw_selected_link(true);
    the_system->end_display();
    show_status(link->description);
    needs_flip = true;
    return true;
}

void Article::draw_selected_link(bool focus_look) {
    if (!selected_link) return;
    const Theme* theme = themes[current_theme];
    int32_t page_x = theme ? clamp32(theme->page_region.x) : 0;
    int32_t page_y = theme ? clamp32(theme->page_region.y) : 0;
    selected_link->draw(focus_look, page_x, page_y, page_width, page_height,
                        clamp32(int64_t(column_width) + column_spacing), scroll_y, column_top, first_column,
                        column_mode, column_count);
}
