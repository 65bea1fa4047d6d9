#include "Area.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Article.h"
#include "Image.h"
#include "LinkRegion.h"
#include "MagazineConfig.h"
#include "Markup.h"
#include "Palette.h"
#include "StringHelpers.h"
#include "Theme.h"

char* hover_text = nullptr;
Area* captured_area = nullptr;
bool button_held = false;

namespace {

// hover_text lives for the whole run; this frees it when the program ends.
struct HoverTextOwner {
    ~HoverTextOwner() {
        delete[] hover_text;
        hover_text = nullptr;
    }
} hover_text_owner;

const uint32_t MS_PER_MINUTE = 60000;
const uint32_t MINUTES_PER_HOUR = 60;

int32_t clamp32(int64_t value) {
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// The byte count out_text takes; an absurdly long text is cut rather than wrapped negative.
int32_t text_length(const char* text) {
    return clamp32(static_cast<int64_t>(std::strlen(text)));
}

bool has_text(const char* text) {
    return text != nullptr && text[0] != 0;
}

void replace_hover_text(const char* text) {
    char* copy = str_dup(text);
    delete[] hover_text;
    hover_text = copy;
}

// A missing cursor picture leaves the cursor as it is.
void show_cursor_picture(Image* picture) {
    if (picture) picture->use_as_cursor();
}

} // namespace

// --- The base and the chain.

Area::Area(int32_t left, int32_t top, int32_t right, int32_t bottom)
    : x1(left), y1(top), x2(right), y2(bottom) {}

Area::Area(const AreaRect& region)
    : x1(clamp32(region.x)), y1(clamp32(region.y)),
      x2(clamp32(static_cast<int64_t>(region.x) + region.width - 1)),
      y2(clamp32(static_cast<int64_t>(region.y) + region.height - 1)) {}

Area::~Area() {
    if (captured_area == this) {
        captured_area = nullptr;
        button_held = false;
    }
    // A chain is as long as a theme's button list, which a hostile configuration may make
    // very long: delete it one area after the other instead of one destructor inside the next.
    Area* rest = next;
    next = nullptr;
    while (rest) {
        Area* after = rest->next;
        rest->next = nullptr;
        delete rest;
        rest = after;
    }
}

bool Area::mouse_over(int32_t x, int32_t y) {
    return contains(x, y);
}
void Area::mouse_drag(int32_t, int32_t) {}
bool Area::mouse_down() {
    return false;
}
void Area::mouse_up() {}
void Area::tick() {}
bool Area::next_frame() {
    return false;
}
void Area::stop() {}
void Area::start() {}
void Area::draw(bool) {}
void Area::keep_pictures_shown() {}

void Area::append(Area* chain, Area* area) {
    if (chain == nullptr || area == nullptr) return;
    while (chain->next)
        chain = chain->next;
    chain->next = area;
}

bool Area::begin_draw(bool alone) {
    if (!alone) return true;
    if (!the_system->begin_display()) return false;
    if (current_article) current_article->draw_background(x1, y1, width(), height(), false);
    return true;
}

int32_t Area::coordinate(int64_t value) {
    return clamp32(value);
}

void Area::end_draw(bool alone) {
    if (alone) the_system->end_display();
    if (current_article) current_article->needs_flip = true;
}

// --- The pointer dispatcher.

namespace {

bool capture_move(Area* chain, int32_t x, int32_t y) {
    button_held = false;
    captured_area = nullptr;
    // Every area runs its mouse_over, also behind the one that took the pointer, so each
    // keeps its own hover look, cursor and hover text up to date.
    for (Area* area = chain; area; area = area->next) {
        if (area->mouse_over(x, y) && captured_area == nullptr) captured_area = area;
    }
    if (captured_area == nullptr) replace_hover_text(nullptr);
    return captured_area != nullptr;
}

} // namespace

bool dispatch_mouse(Area* chain, int32_t code, int32_t x, int32_t y) {
    switch (code) {
    case MSG_MOUSE_MOVE:
        return capture_move(chain, x, y);
    case MSG_MOUSE_DRAG:
        if (!button_held) return capture_move(chain, x, y);
        captured_area->mouse_drag(x, y);
        return true;
    case MSG_MOUSE_DOWN:
        if (captured_area == nullptr) return false;
        button_held = captured_area->mouse_down();
        return button_held;
    case MSG_MOUSE_UP:
        if (!button_held) return false;
        // The release may run a command that replaces the chain, this area included:
        // nothing of the area is touched afterwards.
        captured_area->mouse_up();
        button_held = false;
        return true;
    default:
        return false;
    }
}

// --- Edge scrolling.

AutoscrollArea::AutoscrollArea(Image* up, Image* down, Image* left, Image* right, int32_t edge, bool hover)
    : Area(0, 0, clamp32(static_cast<int64_t>(the_parameters.width) - 1),
           clamp32(static_cast<int64_t>(the_parameters.height) - 1)),
      cursor_up(up), cursor_down(down), cursor_left(left), cursor_right(right), edge_width(edge),
      hover_scrolling(hover) {}

bool AutoscrollArea::mouse_over(int32_t x, int32_t y) {
    // The area is the whole window, so only the zones are tested; in a corner the left or
    // right zone wins over the top or bottom one.
    int32_t zone;
    Image* cursor;
    if (x < static_cast<int64_t>(x1) + edge_width) {
        zone = AUTOSCROLL_BACK;
        cursor = cursor_left;
    } else if (x > static_cast<int64_t>(x2) - edge_width) {
        zone = AUTOSCROLL_FORWARD;
        cursor = cursor_right;
    } else if (y < static_cast<int64_t>(y1) + edge_width) {
        zone = AUTOSCROLL_TOP_BACK;
        cursor = cursor_up;
    } else if (y > static_cast<int64_t>(y2) - edge_width) {
        zone = AUTOSCROLL_BOTTOM_FORWARD;
        cursor = cursor_down;
    } else {
        if (hover_scrolling && current_article) current_article->set_autoscroll(AUTOSCROLL_STOP);
        return false;
    }
    show_cursor_picture(cursor);
    if (hover_scrolling && current_article) current_article->set_autoscroll(zone);
    direction = zone;
    return true;
}

bool AutoscrollArea::mouse_down() {
    // With hover scrolling the zone already scrolls; the press is left to nobody.
    if (hover_scrolling || current_article == nullptr) return false;
    current_article->set_autoscroll(direction);
    return true;
}

void AutoscrollArea::mouse_up() {
    if (!hover_scrolling && current_article) current_article->set_autoscroll(AUTOSCROLL_STOP);
}

// --- The page.

PageArea::PageArea(int32_t left, int32_t top, int32_t right, int32_t bottom, Image* normal, Image* link_up,
                   Image* link_down)
    : Area(left, top, right, bottom), cursor_normal(normal), cursor_link_up(link_up),
      cursor_link_down(link_down) {}

bool PageArea::mouse_over(int32_t x, int32_t y) {
    if (!contains(x, y) || current_article == nullptr) return false;
    link = current_article->hover_link(x - x1, y - y1);
    if (link == nullptr) return false;
    show_cursor_picture((link->flags & LINK_NO_CURSOR) ? cursor_normal : cursor_link_up);
    replace_hover_text(link->description);
    return true;
}

void PageArea::mouse_drag(int32_t x, int32_t y) {
    pressed_on_link =
        current_article != nullptr && link != nullptr && current_article->is_link_at(link, x - x1, y - y1);
}

bool PageArea::mouse_down() {
    pressed_on_link = true;
    bool plain = link != nullptr && (link->flags & LINK_NO_CURSOR) != 0;
    show_cursor_picture(plain ? cursor_normal : cursor_link_down);
    return true;
}

void PageArea::mouse_up() {
    // The dispatcher follows the selected link, which hovering has made this one.
    if (pressed_on_link) the_system->post_message(MSG_FOLLOW_LINK, 0);
}

void PageArea::draw(bool alone) {
    if (!begin_draw(alone)) return;
    if (current_article) current_article->draw_text(x1, y1, width(), height());
    end_draw(alone);
}

// --- The scroll bar.

namespace {

uint32_t extent_along(const Image* picture, bool horizontal) {
    if (picture == nullptr) return 0;
    return horizontal ? picture->width : picture->height;
}

} // namespace

ScrollbarArea::ScrollbarArea(const AreaRect& region, Image* hover, Image* press, Image* begin, Image* middle,
                             Image* end, uint32_t colour, uint32_t visible_extent, uint32_t largest,
                             int32_t position, bool across)
    : Area(region), hover_cursor(hover), press_cursor(press), begin_picture(begin), middle_picture(middle),
      end_picture(end), thumb_colour(colour), horizontal(across) {
    set_range(visible_extent, largest, position);
}

void ScrollbarArea::set_range(uint32_t visible_extent, uint32_t largest, int32_t position) {
    range = largest;
    visible = visible_extent;
    // 64-bit throughout: an article may be taller than the 32-bit products allow.
    uint64_t track = static_cast<uint64_t>(horizontal ? width() : height());
    uint64_t length = range != 0 ? uint64_t(visible) * track / (uint64_t(visible) + range) : track;
    uint64_t caps = uint64_t(extent_along(begin_picture, horizontal)) + extent_along(end_picture, horizontal);
    // Without a middle picture the caps are the whole thumb; with one, never shorter than them.
    if (caps != 0 && (middle_picture == nullptr || length < caps)) length = caps;
    if (length > track) length = track;
    thumb_length = static_cast<uint32_t>(length);
    travel = static_cast<uint32_t>(track - length);
    thumb_position = thumb_for(position);
}

int32_t ScrollbarArea::thumb_for(int64_t p) const {
    if (range == 0) return 0;
    // A position outside 0 .. range (a view kept from a taller page) keeps the thumb on its track.
    if (p < 0) p = 0;
    if (p > range) p = range;
    return static_cast<int32_t>(static_cast<uint64_t>(p) * travel / range);
}

void ScrollbarArea::set_position(int32_t p) {
    int32_t t = thumb_for(p);
    if (t == thumb_position) return;
    thumb_position = t;
    draw(true);
}

bool ScrollbarArea::mouse_over(int32_t x, int32_t y) {
    if (!contains(x, y)) return false;
    show_cursor_picture(hover_cursor);
    pointer_along = along(x, y);
    return true;
}

bool ScrollbarArea::mouse_down() {
    show_cursor_picture(press_cursor);
    if (pointer_along < thumb_position) {
        if (current_article) current_article->set_autoscroll(AUTOSCROLL_BACK);
    } else if (static_cast<int64_t>(pointer_along) >= static_cast<int64_t>(thumb_position) + thumb_length) {
        if (current_article) current_article->set_autoscroll(AUTOSCROLL_FORWARD);
    } else {
        dragging = true;
        grab_offset = pointer_along - thumb_position;
    }
    return true;
}

void ScrollbarArea::mouse_up() {
    if (current_article) current_article->set_autoscroll(AUTOSCROLL_STOP);
    dragging = false;
}

void ScrollbarArea::mouse_drag(int32_t x, int32_t y) {
    if (!dragging) return;
    pointer_along = along(x, y);
    int64_t t = static_cast<int64_t>(pointer_along) - grab_offset;
    if (t < 0) t = 0;
    if (t > travel) t = travel;
    if (t == thumb_position || travel == 0) return;
    // The article scrolls and calls set_position back, which moves and redraws the thumb.
    if (current_article)
        current_article->scroll_to_column(clamp32(static_cast<int64_t>(uint64_t(t) * range / travel)));
}

void ScrollbarArea::draw(bool alone) {
    if (!begin_draw(alone)) return;
    if (begin_picture || middle_picture || end_picture) {
        const int64_t start = horizontal ? x1 : y1;
        int64_t c = start + thumb_position;
        auto place = [&](Image* picture) {
            ImageHandle pixels = picture->drawn();
            if (pixels == nullptr) return;
            if (horizontal)
                the_system->blt(pixels, clamp32(c), y1, 0, 0, clamp32(picture->width),
                                clamp32(picture->height));
            else
                the_system->blt(pixels, x1, clamp32(c), 0, 0, clamp32(picture->width),
                                clamp32(picture->height));
        };
        if (begin_picture) {
            place(begin_picture);
            c += extent_along(begin_picture, horizontal);
        }
        if (middle_picture) {
            int64_t e = start + thumb_position + thumb_length - c - extent_along(end_picture, horizontal);
            ImageHandle pixels = nullptr;
            if (e > 0 && horizontal)
                pixels = middle_picture->drawn_at(uint32_t(std::min<int64_t>(e, UINT32_MAX)),
                                                  uint32_t(std::max(height(), 0)));
            else if (e > 0)
                pixels = middle_picture->drawn_at(uint32_t(std::max(width(), 0)),
                                                  uint32_t(std::min<int64_t>(e, UINT32_MAX)));
            if (pixels != nullptr && horizontal)
                the_system->strech(pixels, clamp32(c), y1, clamp32(e), height());
            else if (pixels != nullptr)
                the_system->strech(pixels, x1, clamp32(c), width(), clamp32(e));
            if (e > 0) c += e;
        }
        if (end_picture) place(end_picture);
    } else {
        // A thumb colour that resolves to none (an entry beyond the palette) paints nothing.
        uint32_t colour = resolve_colour(&the_palette, thumb_colour);
        if (colour != COLOUR_NONE) {
            if (horizontal)
                the_system->fill_rect(clamp32(int64_t(x1) + thumb_position), y1, clamp32(thumb_length),
                                      height(), colour);
            else
                the_system->fill_rect(x1, clamp32(int64_t(y1) + thumb_position), width(),
                                      clamp32(thumb_length), colour);
        }
    }
    end_draw(alone);
}

// --- Text bars.

TitlebarArea::TitlebarArea(const AreaRect& region, const char* left, const char* right)
    : Area(region), left_text(str_dup(left)), right_text(str_dup(right)) {
    Tree* styles = the_parameters.font_styles;
    const FontStyle* style = static_cast<const FontStyle*>(Tree::find(styles, region.font_style));
    if (style == nullptr) style = static_cast<const FontStyle*>(Tree::find(styles, "?default"));
    if (style) {
        font = style->create_font();
        colour = style->colour;
    }
}

TitlebarArea::~TitlebarArea() {
    delete[] left_text;
    delete[] right_text;
}

void TitlebarArea::draw(bool alone) {
    if (!begin_draw(alone)) return;
    // A colour that resolves to none (an entry beyond the palette) draws no text, as a
    // word of the page would not.
    uint32_t drawn = resolve_colour(&the_palette, colour);
    if (drawn != COLOUR_NONE) {
        if (has_text(left_text) && has_text(right_text)) {
            the_system->set_region(x1, y1, width(), height());
            the_system->out_text(left_text, text_length(left_text), x1, y1, drawn, font);
            int64_t right_x = static_cast<int64_t>(x2) - the_system->get_text_width(right_text, font);
            the_system->out_text(right_text, text_length(right_text), clamp32(right_x), y1, drawn, font);
            the_system->set_region(0, 0, 0, 0);
        } else {
            const char* text = has_text(left_text) ? left_text : right_text;
            if (has_text(text)) {
                // Signed halving: a text wider than the bar starts left of it and is clipped,
                // instead of being sent to a huge x.
                int64_t text_width = the_system->get_text_width(text, font);
                int64_t x = (static_cast<int64_t>(x1) + x2 - text_width) / 2;
                the_system->set_region(x1, y1, width(), height());
                the_system->out_text(text, text_length(text), clamp32(x), y1, drawn, font);
                the_system->set_region(0, 0, 0, 0);
            }
        }
    }
    end_draw(alone);
}

StatusbarArea::StatusbarArea(const AreaRect& region) : TitlebarArea(region, nullptr, nullptr) {}

void StatusbarArea::set_text(const char* text) {
    if (!has_text(text)) {
        // An emptied status line forgets the hover text too. The caller may hand the hover
        // text itself, so the copy is made before it is freed and text is not read again.
        replace_hover_text(text);
        text = nullptr;
    }
    if (str_equal(text, left_text) == 0) return;
    char* copy = str_dup(text);
    delete[] left_text;
    left_text = copy;
    draw(true);
}

ClockArea::ClockArea(const AreaRect& region) : TitlebarArea(region, nullptr, nullptr) {
    update();
}

void ClockArea::update() {
    uint32_t minutes = the_system->get_ticks() / MS_PER_MINUTE;
    char text[32];
    std::snprintf(text, sizeof text, "%2u:%02u", minutes / MINUTES_PER_HOUR, minutes % MINUTES_PER_HOUR);
    delete[] left_text;
    left_text = str_dup(text);
}

void ClockArea::tick() {
    update();
    draw(true);
}
