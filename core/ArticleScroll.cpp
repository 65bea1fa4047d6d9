// Article: moving the view. Scrolling to a document position in the continuous and paged
// layouts, moving through newspaper columns, the smooth animation of both, the navigation
// commands with the keyboard focus that follows them, the mouse wheel, the scroll bar's
// drag target, automatic scrolling at the screen edges, and the mapping of a page point
// into the document.
//
// Only the view fields change here. Every move repaints the page through the PageArea
// (which sets needs_flip), tells the scroll bar, and leaves the theme's line or page sound
// pending for the dispatcher; a move is recognised afterwards by needs_flip being set.
#include "Article.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "Area.h"
#include "LinkRegion.h"
#include "MagazineConfig.h"
#include "Music.h"
#include "System.h"

namespace {

// Ticks between automatic steps at the edges: a step every sixth tick, or every second
// one for the continuous layout's line steps.
const int32_t AUTOSCROLL_SLOW = 5;
const int32_t AUTOSCROLL_FAST = 1;
// Each countdown tick already waited shortens the edge delay by this many ms.
const int32_t TICK_MS = 50;
// Wheel notches that stand for a whole page.
const int32_t WHEEL_PAGE = 4095;

int32_t clamp32(int64_t value) {
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

void make_pending(ThemeSound sound) {
    the_music.pending_sound = the_music.theme_sounds[sound];
}

// a + (b - a) * t / duration, truncating; 64-bit so that a long article cannot overflow.
int32_t between(int32_t a, int32_t b, uint32_t t, int32_t duration) {
    return clamp32(int64_t(a) + (int64_t(b) - a) * int64_t(t) / duration);
}

} // namespace

// --- Small pieces shared by the moves.

bool Article::in_columns() const {
    return column_mode >= 2 && column_count > 0 && column_first_line && column_top;
}

int32_t Article::column_step() const {
    return clamp32(int64_t(column_width) + column_spacing);
}

uint32_t Article::last_first_column() const {
    return column_count > column_mode ? column_count - column_mode : 0;
}

int64_t Article::largest_scroll() const {
    // Signed: an article shorter than its page has nothing to scroll.
    return std::max<int64_t>(int64_t(document_height) - page_height + 1, 0);
}

void Article::repaint_page() {
    if (page_area) page_area->draw(true);
}

void Article::tell_scrollbar(int32_t position) {
    if (scrollbar_area) scrollbar_area->set_position(position);
}

void Article::show_moved_view() {
    collect_links();
    repaint_page();
    tell_scrollbar(scroll_y);
}

bool Article::focus_in_view() const {
    return selected_link && (selected_link->view_previous || selected_link == first_visible_link);
}

void Article::drop_focus() {
    selected_link = nullptr;
    show_status("");
}

void Article::keep_focus() {
    if (!focus_in_view() || !select_link(selected_link, needs_flip)) drop_focus();
}

void Article::focus_after_move(LinkRegion* first, LinkRegion* second) {
    for (LinkRegion* candidate : {first, second}) {
        if (candidate && select_link(candidate, true)) return;
    }
    drop_focus();
}

void Article::edge_focus(LinkRegion* link) {
    LinkRegion* before = selected_link;
    if (select_link(link, false) && selected_link != before) make_pending(SOUND_LINK);
}

// --- Scrolling to a position.

void Article::scroll_to(int32_t y, bool smooth) {
    if (y == scroll_y) return;
    int64_t target = y;
    if (column_mode != 0 && page_height > 0) {
        // Paged (the commands use this only there): the page nearest the target, and
        // never one that starts at or below the end of the text.
        const int64_t height = int64_t(document_height);
        if (target >= height) target = height - 1;
        target += page_height / 2;
        target -= target % page_height;
        if (target >= height) target -= page_height;
        column_shift = 0;
    }
    const int32_t old = scroll_y;
    if (smooth) smooth_from_y = old;
    // The continuous layout stops at its last position; a view left beyond it (a page
    // that grew) comes back up from there.
    if (column_mode == 0 && target > old) target = std::min<int64_t>(target, largest_scroll());

    uint32_t d = first_line;
    if (target < old) {
        if (old <= 0) return;
        scroll_y = clamp32(std::max<int64_t>(target, 0));
        const uint32_t top = static_cast<uint32_t>(scroll_y);
        if (d >= line_count) d = line_count ? line_count - 1 : 0;
        while (d != 0 && lines[d].bottom > top)
            d--;
    } else {
        if (target == old) return;
        scroll_y = clamp32(target);
        const uint32_t top = static_cast<uint32_t>(scroll_y);
        while (d < line_count && lines[d].bottom < top)
            d++;
    }
    smooth_first_line = d;
    if (smooth) {
        // Every line between the two positions stays drawable while the view slides.
        first_line = std::min(first_line, d);
        smooth_to_y = scroll_y;
        smooth_first_column = first_column;
        start_smooth_scroll();
    } else {
        first_line = d;
        show_moved_view();
    }
}

void Article::start_smooth_scroll() {
    if (the_parameters.effects != 0 && smooth_duration > 0) {
        smoothing = true;
        needs_flip = true;
        smooth_start = the_system->get_ticks();
        // The links in view are those of the end position: the focus rules that follow
        // the command already choose among them.
        const int32_t shown_y = scroll_y;
        const uint32_t shown_column = first_column;
        scroll_y = smooth_to_y;
        first_column = smooth_first_column;
        collect_links();
        scroll_y = shown_y;
        first_column = shown_column;
        return;
    }
    smoothing = false;
    column_shift = 0;
    first_column = smooth_first_column;
    first_line = smooth_first_line;
    scroll_y = smooth_to_y;
    show_moved_view();
}

bool Article::smooth_scroll_step() {
    if (!smoothing) return false;
    uint32_t t = 0;
    // At least a millisecond between frames, so that every frame moves.
    do {
        t = the_system->get_ticks() - smooth_start;
    } while (t == 0);

    if (t < static_cast<uint32_t>(smooth_duration)) {
        const uint32_t mode = column_mode;
        if (mode < 2) {
            scroll_y = between(smooth_from_y, smooth_to_y, t, smooth_duration);
        } else {
            // The columns sliding in are drawn beside those shown, all from the first
            // column's top, and the whole row is shifted.
            scroll_y = std::min(smooth_from_y, smooth_to_y);
            column_mode = smooth_columns;
            column_shift = between(smooth_from_shift, smooth_to_shift, t, smooth_duration);
        }
        repaint_page();
        tell_scrollbar(between(smooth_from_y, smooth_to_y, t, smooth_duration));
        if (needs_flip) {
            the_system->flip(FLIP_COPY, 0, 0);
            needs_flip = false;
        }
        column_mode = mode;
        return true;
    }

    column_shift = 0;
    first_column = smooth_first_column;
    scroll_y = smooth_to_y;
    smooth_start = 0;
    first_line = smooth_first_line;
    repaint_page();
    tell_scrollbar(scroll_y);
    // The repaint drew the focused link in its normal look.
    if (focus_in_view()) select_link(selected_link, true);
    if (needs_flip) {
        the_system->flip(FLIP_COPY, 0, 0);
        needs_flip = false;
    }
    smoothing = false;
    return false;
}

// --- The scroll bar.

void Article::scroll_to_column(int32_t y) {
    const bool drawn_before = needs_flip;
    needs_flip = false;
    if (column_mode < 2) {
        scroll_to(y, false);
    } else if (in_columns()) {
        const uint64_t t = static_cast<uint64_t>(std::max<int64_t>(int64_t(y) + page_height / 2, 0));
        const uint32_t last = std::min(last_first_column(), column_count - 1);
        uint32_t c = last;
        for (uint32_t k = 0; k <= last; k++) {
            if (static_cast<uint32_t>(column_top[k]) > t) {
                c = k > 0 ? k - 1 : 0;
                break;
            }
        }
        if (c != first_column) {
            first_column = c;
            first_line = column_first_line[c];
            scroll_y = column_top[c];
            show_moved_view();
        }
    }
    if (needs_flip) {
        // Dragging the thumb takes the focus away: the link may be anywhere now.
        drop_focus();
        make_pending(SOUND_LINE);
    } else {
        needs_flip = drawn_before;
    }
}

// --- Newspaper columns.

void Article::animate_columns(uint32_t n, bool to_left) {
    const uint32_t c = to_left ? first_column - n : first_column + n;
    const int32_t shift = clamp32(int64_t(n) * column_step());
    smooth_first_column = c;
    smooth_first_line = column_first_line[c];
    smooth_from_y = scroll_y;
    smooth_to_y = column_top[c];
    smooth_columns = column_mode + n;
    if (to_left) {
        // The columns coming in from the left are drawn from the new first column on,
        // shifted right by their width until the shift reaches 0.
        first_column = c;
        first_line = column_first_line[c];
        smooth_from_shift = shift;
        smooth_to_shift = 0;
    } else {
        smooth_from_shift = 0;
        smooth_to_shift = shift;
    }
    start_smooth_scroll();
}

void Article::column_command(int32_t command) {
    const bool at_first = first_column == 0;
    const bool at_last = uint64_t(first_column) + column_mode >= column_count;
    switch (command) {
    case SCROLL_LINE_UP:
    case SCROLL_LEFT:
        if (at_first) return;
        animate_columns(1, true);
        make_pending(SOUND_LINE);
        keep_focus();
        return;
    case SCROLL_LINE_DOWN:
    case SCROLL_RIGHT:
        if (at_last) return;
        animate_columns(1, false);
        make_pending(SOUND_LINE);
        keep_focus();
        return;
    case SCROLL_PAGE_UP:
        if (at_first) return;
        animate_columns(std::min(column_mode, first_column), true);
        make_pending(SOUND_PAGE);
        keep_focus();
        return;
    case SCROLL_PAGE_DOWN: {
        if (at_last) return;
        // Near the end the last page of columns is shown whole rather than half empty.
        const uint32_t rest = column_count - first_column;
        const uint32_t n = uint64_t(2) * column_mode > rest ? rest - column_mode : column_mode;
        animate_columns(n, false);
        make_pending(SOUND_PAGE);
        keep_focus();
        return;
    }
    case SCROLL_HOME:
        if (at_first) return;
        first_column = 0;
        column_shift = 0;
        first_line = 0;
        // The top of column 0, where opening the article puts it and the scroll bar counts from.
        scroll_y = column_top[0];
        show_moved_view();
        return;
    case SCROLL_END:
        if (at_last) return;
        first_column = column_count - column_mode;
        column_shift = 0;
        first_line = column_first_line[first_column];
        scroll_y = column_top[first_column];
        show_moved_view();
        return;
    default:
        return;
    }
}

// --- The navigation commands.

void Article::line_command(bool down) {
    const bool paged = column_mode == 1;
    if (paged) {
        page_command(down);
        return;
    }
    scroll_to(clamp32(int64_t(scroll_y) + (down ? line_step : -int64_t(line_step))), false);
    if (!needs_flip) {
        edge_focus(down ? last_visible_link : first_visible_link);
        return;
    }
    make_pending(SOUND_LINE);
    LinkRegion* neighbour = nullptr;
    if (down)
        neighbour = selected_link ? selected_link->view_next : first_visible_link;
    else
        neighbour = selected_link ? selected_link->view_previous : last_visible_link;
    focus_after_move(neighbour, down ? last_visible_link : first_visible_link);
}

void Article::page_command(bool down) {
    // A page step always moves the way it is asked: by the page less its overlap, but at
    // least a line (continuous), or by one whole page (paged).
    int64_t step = page_height;
    if (column_mode == 0) step = std::max<int64_t>(int64_t(page_height) - page_overlap, line_step);
    scroll_to(clamp32(int64_t(scroll_y) + (down ? step : -step)), true);
    if (!needs_flip) {
        edge_focus(down ? last_visible_link : first_visible_link);
        return;
    }
    make_pending(SOUND_PAGE);
    focus_after_move(down ? first_visible_link : last_visible_link, nullptr);
}

void Article::scroll_command(int32_t command) {
    if (command < SCROLL_LINE_UP || command > SCROLL_END) return;
    // A move is told by needs_flip; what was drawn before the command is kept for the flip.
    const bool drawn_before = needs_flip;
    needs_flip = false;
    const bool columns = in_columns();

    if (columns) {
        column_command(command);
    } else {
        switch (command) {
        case SCROLL_LINE_UP:
            line_command(false);
            break;
        case SCROLL_LINE_DOWN:
            line_command(true);
            break;
        case SCROLL_LEFT:
        case SCROLL_PAGE_UP:
            page_command(false);
            break;
        case SCROLL_RIGHT:
        case SCROLL_PAGE_DOWN:
            page_command(true);
            break;
        case SCROLL_PIXEL_DOWN:
            if (column_mode == 0) {
                scroll_to(clamp32(int64_t(scroll_y) + 1), false);
                if (needs_flip) keep_focus();
            }
            break;
        case SCROLL_HOME:
            scroll_to(0, false);
            break;
        case SCROLL_END:
            scroll_to(clamp32(document_height), false);
            break;
        default:
            break;
        }
    }

    if (command == SCROLL_HOME || command == SCROLL_END) {
        LinkRegion* edge = command == SCROLL_HOME ? first_visible_link : last_visible_link;
        if (!needs_flip) {
            edge_focus(edge);
        } else {
            make_pending(SOUND_PAGE);
            if (!select_link(edge, false)) drop_focus();
        }
    }
    if (drawn_before) needs_flip = true;
}

// --- The wheel.

void Article::wheel(int32_t notches) {
    if (notches == 0) return;
    if (notches == -WHEEL_PAGE || notches == WHEEL_PAGE || column_mode == 1) {
        scroll_command(notches < 0 ? SCROLL_PAGE_DOWN : SCROLL_PAGE_UP);
        return;
    }
    if (in_columns()) {
        scroll_command(notches < 0 ? SCROLL_LINE_DOWN : SCROLL_LINE_UP);
        return;
    }
    const bool up = notches > 0;
    const int64_t steps = up ? int64_t(notches) : -int64_t(notches);
    for (int64_t i = 0; i < steps; i++) {
        const bool drawn_before = needs_flip;
        needs_flip = false;
        scroll_to(clamp32(int64_t(scroll_y) + (up ? -int64_t(line_step) : line_step)), false);
        if (!needs_flip) {
            needs_flip = drawn_before;
            continue;
        }
        make_pending(SOUND_LINE);
        if (i == 0) drop_focus();
        // Each notch is shown and heard by itself.
        the_system->flip(FLIP_COPY, 0, 0);
        needs_flip = false;
        if (the_music.pending_sound) the_system->play_sound(the_music.pending_sound);
        the_music.pending_sound = nullptr;
    }
}

// --- Automatic scrolling at the edges.

void Article::set_autoscroll(int32_t direction) {
    if (direction < AUTOSCROLL_STOP || direction > AUTOSCROLL_BOTTOM_FORWARD) return;
    if (direction == AUTOSCROLL_STOP) {
        autoscroll_direction = AUTOSCROLL_STOP;
        the_system->stop_timer(MSG_AUTOSCROLL_TIMER);
        edge_waiting = false;
        return;
    }
    // Entering an edge scrolls once at once, then waits the edge delay (less the ticks the
    // countdown waits anyway) before the regular steps.
    const bool arm = direction != autoscroll_direction && edge_delay != 0 && !edge_waiting;
    autoscroll_direction = direction;
    autoscroll_countdown = 0;
    autoscroll_step();
    if (!arm) return;
    const int64_t wait = int64_t(edge_delay) - int64_t(TICK_MS) * autoscroll_countdown;
    if (wait > 0) {
        the_system->start_timer(MSG_AUTOSCROLL_TIMER, clamp32(wait));
        edge_waiting = true;
    }
}

void Article::autoscroll_step() {
    if (edge_waiting || autoscroll_direction == AUTOSCROLL_STOP) return;
    // By direction: 1 and 3 go back towards the start of the text, 2 and 4 forward. The
    // left and right edges (and the scroll bar's track) step by pages, or by one column;
    // the top and bottom edges by lines in the continuous layout, else by pages.
    const bool forward =
        autoscroll_direction == AUTOSCROLL_FORWARD || autoscroll_direction == AUTOSCROLL_BOTTOM_FORWARD;
    const bool sideways =
        autoscroll_direction == AUTOSCROLL_BACK || autoscroll_direction == AUTOSCROLL_FORWARD;
    int32_t reload = AUTOSCROLL_SLOW;
    int32_t command = forward ? SCROLL_PAGE_DOWN : SCROLL_PAGE_UP;
    if (in_columns()) {
        if (sideways) command = forward ? SCROLL_LINE_DOWN : SCROLL_LINE_UP;
    } else if (column_mode == 0 && !sideways) {
        reload = AUTOSCROLL_FAST;
        command = forward ? SCROLL_LINE_DOWN : SCROLL_LINE_UP;
    }
    if (autoscroll_countdown == 0) {
        autoscroll_countdown = reload;
        the_system->post_message(MSG_SCROLL, command);
    } else {
        autoscroll_countdown--;
    }
}

// --- Page points in the document.

int32_t Article::column_offset(int32_t& x, int32_t& y) const {
    if (!in_columns()) {
        y = clamp32(int64_t(y) + scroll_y);
        return scroll_y;
    }
    const int64_t step = column_step();
    uint32_t c = std::min(first_column, column_count - 1);
    if (step > 0 && x > step) {
        // A point exactly at the step still belongs to the column before it.
        const int64_t across = (int64_t(x) - 1) / step;
        const int64_t room = int64_t(column_count - 1) - c;
        const int64_t moved = std::min(across, room);
        c += static_cast<uint32_t>(moved);
        x = clamp32(int64_t(x) - moved * step);
    }
    const int32_t top = column_top[c];
    y = clamp32(int64_t(y) + top);
    return top;
}

// --- Theme switches, and layouts made anew.

void Article::keep_view() {
    if (column_mode > 1)
        keep_view_in_columns();
    else
        keep_view_in_document();
}

void Article::keep_view_in_document() {
    if (column_mode >= 2) return;
    // A taller or shorter page: the continuous view stops at the new last position, and
    // the paged one starts on a page of the new height.
    int64_t y = std::max<int64_t>(scroll_y, 0);
    if (column_mode == 0) {
        y = std::min(y, largest_scroll());
    } else if (page_height > 0) {
        y -= y % page_height;
        const int64_t pages = document_height > 0 ? (int64_t(document_height) - 1) / page_height : 0;
        y = std::min(y, pages * page_height);
    } else {
        y = 0;
    }
    if (y == scroll_y && column_shift == 0 && first_column == 0) return;
    scroll_y = clamp32(y);
    column_shift = 0;
    first_column = 0;
    // The first line in view, found from the top: the view may have moved either way.
    const uint32_t top = static_cast<uint32_t>(scroll_y);
    uint32_t d = 0;
    while (d < line_count && lines[d].bottom < top)
        d++;
    first_line = d;
}
