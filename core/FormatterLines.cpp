// Line building: adding tokens to the current line, breaking, aligning and justifying
// lines, underline runs, and floating pictures.
#include "Formatter.h"

#include <new>

#include "Article.h"
#include "LinkRecord.h"
#include "Token.h"

namespace {

bool is_marker(const Token* token) {
    return (token->kind & TOKEN_NOT_CONTENT) != 0;
}
bool is_stretchable(const Token* token) {
    return (token->kind & TOKEN_STRETCHABLE) != 0;
}

// Justification spreads the free width in 16.16 fixed point.
const uint32_t FIXED_ONE = 65536;

// Break nesting past which a flowing cell's line is no longer split: one level per carried
// token that breaks again, which ordinary text never gets near.
const int32_t MAX_BREAK_DEPTH = 32;

// What is left of available once taken is gone; never below nothing.
int32_t room_left(int32_t available, int64_t taken) {
    int64_t left = static_cast<int64_t>(available) - taken;
    return left > 0 ? static_cast<int32_t>(left) : 0;
}

} // namespace

void ArticleFormatter::advance_y(int64_t distance) {
    int64_t moved = static_cast<int64_t>(y) + distance;
    if (moved > MAX_DOCUMENT_Y) {
        moved = MAX_DOCUMENT_Y;
    }
    if (moved < 0) {
        moved = 0;
    }
    y = static_cast<int32_t>(moved);
}

void ArticleFormatter::pass_floats(int32_t distance) {
    if (left_float_height > distance) {
        left_float_height -= distance;
    } else {
        left_float_height = 0;
        left_float_width = 0;
    }
    if (right_float_height > distance) {
        right_float_height -= distance;
    } else {
        right_float_height = 0;
        right_float_width = 0;
    }
}

void ArticleFormatter::start_line() {
    if (reset_line) {
        // Only markers can still be here: content always leaves with break_line.
        delete line_head;
        line_empty = 1;
        no_space = 1;
        line_head = line_tail = nullptr;
        line_ascent = line_descent = used = 0;
        line_bytes = 0;
    }
    int64_t room = static_cast<int64_t>(column_width) - left_float_width - right_float_width;
    if (!centred && alignment != ALIGN_CENTRE) {
        if (line_number == 0) {
            if (first_line_indent > 0) {
                room -= first_line_indent;
            }
        } else if (first_line_indent < 0) {
            room += first_line_indent;
        }
    }
    // An indent or floats wider than the column leave no room rather than a negative
    // width that would compare as a huge one.
    available = room > 0 ? static_cast<int32_t>(room) : 0;

    // A line that moves on to the next cell keeps its tokens, and with them the start of
    // its underline run. Opening another run would append a marker to that line, and
    // appending to a line already wider than its new cell breaks it there and then,
    // before it could be split to fit.
    if (reset_line) {
        if (link_underline_open) {
            link_underline_open = 0;
            set_link_underline(true);
        } else if (underline_on) {
            underline_on = 0;
            set_underline(true);
        }
    }
    line_link = in_link ? current_link : nullptr;
}

void ArticleFormatter::place_floats() {
    if (tables && tables->flowing) {
        int64_t room = static_cast<int64_t>(tables->minimum_row_height) - y + tables->row_top;
        // A cell already past its minimum height has no room to lose: only a float that
        // would push a still-fitting cell past it moves on.
        if (room >= 0 && (left_pending_height > room || right_pending_height > room)) {
            reset_line = 0;
            next_cell(0);
            reset_line = 1;
        }
    }
    if (left_pending_head) {
        if (left_pending_height > left_float_height) {
            left_float_height = left_pending_height;
        }
        int64_t place_x = static_cast<int64_t>(x) + left_float_width;
        for (Token* token = left_pending_head; token; token = token->next) {
            token->x = clamp_document_x(place_x);
            token->y = y;
            place_x += token->width;
        }
        available = room_left(available, left_pending_width);
        left_float_width += left_pending_width;
        Token* chain = left_pending_head;
        int32_t height = left_pending_height;
        left_pending_head = left_pending_tail = nullptr;
        left_pending_width = left_pending_height = 0;
        article->add_line(chain, static_cast<uint32_t>(y), static_cast<uint32_t>(height));
    }
    if (right_pending_head) {
        if (right_pending_height > right_float_height) {
            right_float_height = right_pending_height;
        }
        // The right margin of the column: the same as the room start_line left plus
        // whatever it took for the indent, whatever the alignment.
        int64_t place_x = static_cast<int64_t>(x) + column_width - right_float_width - right_pending_width;
        for (Token* token = right_pending_head; token; token = token->next) {
            token->x = clamp_document_x(place_x);
            token->y = y;
            place_x += token->width;
        }
        right_float_width += right_pending_width;
        available = room_left(available, right_pending_width);
        Token* chain = right_pending_head;
        int32_t height = right_pending_height;
        right_pending_head = nullptr;
        right_pending_width = right_pending_height = 0;
        article->add_line(chain, static_cast<uint32_t>(y), static_cast<uint32_t>(height));
    }
    float_bytes = 0; // the article counts them now
}

void ArticleFormatter::append_token(Token* token) {
    if (!token) {
        return;
    }
    if (static_cast<int64_t>(token->width) + used > available && !line_empty) {
        break_line();
    }
    if (no_space && token->kind == TOKEN_WORD_SPACE) {
        delete token;
        return;
    }
    if (line_empty && (left_pending_head || right_pending_head)) {
        place_floats();
    }
    token->next = nullptr;
    if (line_tail) {
        line_tail->next = token;
    } else {
        line_head = token;
    }
    line_tail = token;
    line_bytes += token->held_bytes();
    used += token->width;
    if (token->ascent > line_ascent) {
        line_ascent = token->ascent;
    }
    if (token->descent > line_descent) {
        line_descent = token->descent;
    }
    if (!is_marker(token)) {
        line_empty = 0;
        no_space = 0;
    } else if (is_stretchable(token)) {
        no_space = 1;
    }
}

bool ArticleFormatter::remove_trailing_word_space() {
    Token* before = nullptr;
    Token* space = nullptr;
    bool content_after = false;
    Token* previous = nullptr;
    for (Token* token = line_head; token; previous = token, token = token->next) {
        if (token->kind == TOKEN_WORD_SPACE) {
            space = token;
            before = previous;
            content_after = false;
        } else if (!is_marker(token)) {
            content_after = true;
        }
    }
    if (!space || !before || content_after) {
        return false;
    }
    before->next = space->next;
    if (line_tail == space) {
        line_tail = before;
    }
    used -= space->width;
    space->next = nullptr;
    delete space;
    return true;
}

void ArticleFormatter::place_tokens_horizontally() {
    int32_t indent = 0;
    if (line_number == 0 && first_line_indent > 0) {
        indent = first_line_indent;
    } else if (line_number != 0 && first_line_indent < 0) {
        indent = -first_line_indent;
    }
    int64_t start;
    bool justify = false;
    if (centred || alignment == ALIGN_CENTRE) {
        int64_t free_width = static_cast<int64_t>(available) - used;
        // Halved toward minus infinity, so an overfull line sticks out evenly.
        int64_t half = free_width >= 0 ? free_width / 2 : -((-free_width + 1) / 2);
        start = static_cast<int64_t>(x) + left_float_width + half;
    } else if (alignment == ALIGN_RIGHT) {
        start = static_cast<int64_t>(x) + left_float_width + available - used;
    } else {
        start = static_cast<int64_t>(x) + left_float_width + indent;
        justify = (alignment == ALIGN_JUSTIFY);
    }

    uint32_t extra = 0;
    uint32_t fraction = 0;
    if (justify) {
        uint32_t gaps = 0;
        for (Token* token = line_head; token; token = token->next) {
            if (is_stretchable(token) && token->next && !is_stretchable(token->next)) {
                ++gaps;
            }
        }
        // Signed: a line wider than its room has nothing to spread.
        int64_t free_width = static_cast<int64_t>(available) - used;
        if (gaps > 0 && free_width > 0) {
            uint64_t spread = static_cast<uint64_t>(free_width);
            extra = static_cast<uint32_t>(spread / gaps);
            fraction = static_cast<uint32_t>((spread % gaps) * FIXED_ONE / gaps);
        }
    }

    int64_t running = start;
    uint32_t accumulator = 0;
    for (Token* token = line_head; token; token = token->next) {
        token->x = clamp_document_x(running);
        running += token->width;
        if ((extra || fraction) && is_stretchable(token) && token->next && !is_stretchable(token->next)) {
            running += extra;
            accumulator += fraction;
            if (accumulator > FIXED_ONE) {
                accumulator -= FIXED_ONE;
                running += 1;
            }
        }
    }
}

void ArticleFormatter::emit_underline(Token* start, int64_t seg_x, int32_t seg_y, int64_t seg_width,
                                      uint32_t seg_colour) {
    Token* underline;
    if (start->is_link()) {
        UnderlineToken* link_underline = new (std::nothrow) UnderlineToken();
        if (!link_underline) {
            return;
        }
        link_underline->run_colour = seg_colour;
        underline = link_underline;
    } else {
        underline = new (std::nothrow) HorizLineToken();
        if (!underline) {
            return;
        }
        underline->colour = underline->default_colour = seg_colour;
    }
    underline->x = clamp_document_x(seg_x);
    underline->y = seg_y;
    underline->width = clamp_document_x(seg_width);
    line_tail->next = underline;
    line_tail = underline;
    start->attach_underline(underline);
}

// Walks the placed line and turns every underline run into segments: one per colour,
// interrupted by pictures. A segment is emitted only when text joined it since the
// last one, so blanks behind a picture never make an underline of their own.
void ArticleFormatter::draw_underlines() {
    // The line's own rows, so that no underline ever lies outside it.
    int32_t line_top = y - line_ascent - line_descent;
    int32_t line_last_row = y - 1 > line_top ? y - 1 : line_top;
    Token* last = line_tail; // underline tokens go behind it and need no walk
    Token* start = nullptr;
    bool run_has_text = false;
    bool segment_has_text = false;
    int32_t run_y = 0, seg_y = 0;
    int64_t seg_x = 0, seg_width = 0; // a run of a million wide spaces passes 32 bits
    uint32_t seg_colour = 0;

    auto clamp_row = [&](int32_t row) {
        return row < line_top ? line_top : (row > line_last_row ? line_last_row : row);
    };
    auto interrupt = [&](Token* token) {
        if (!run_has_text) {
            return;
        }
        if (segment_has_text && seg_width != 0) {
            emit_underline(start, seg_x, clamp_row(seg_y), seg_width, seg_colour);
        }
        seg_width = 0;
        seg_y = run_y;
        seg_x = static_cast<int64_t>(token->x) + token->width;
        segment_has_text = false;
    };

    for (Token* token = line_head; token; token = token->next) {
        if (!start) {
            if (token->kind == TOKEN_START_UNDERLINE) {
                start = token;
                run_y = token->y + token->ascent + token->descent - 1;
                seg_y = run_y;
                seg_width = 0;
                run_has_text = false;
                segment_has_text = false;
                if (token->next && token->next->kind == TOKEN_WORD_SPACE) {
                    token = token->next;
                }
            }
        } else {
            switch (token->kind) {
            case TOKEN_STRING: {
                if (!run_has_text) {
                    seg_x = token->x;
                } else if (token->colour != seg_colour) {
                    if (segment_has_text && seg_width != 0) {
                        emit_underline(start, seg_x, clamp_row(seg_y), seg_width, seg_colour);
                    }
                    seg_x = token->x;
                }
                seg_colour = token->colour;
                seg_width = static_cast<int64_t>(token->x) + token->width - seg_x;
                run_has_text = true;
                segment_has_text = true;
                int32_t row = token->y + token->ascent + token->descent - 1;
                if (row > seg_y) {
                    seg_y = row;
                }
                break;
            }
            case TOKEN_SPACE:
            case TOKEN_WORD_SPACE:
                seg_width += token->width;
                break;
            case TOKEN_IMAGE:
                interrupt(token);
                break;
            case TOKEN_END_UNDERLINE:
                interrupt(token);
                start = nullptr;
                break;
            default:
                break;
            }
        }
        if (token == last) {
            break;
        }
    }
}

void ArticleFormatter::break_line() {
    // 1. A word space that ends the line goes.
    bool ended_in_space = remove_trailing_word_space();

    // 2. Top-aligned pictures hang below the baseline.
    for (Token* token = line_head; token; token = token->next) {
        line_descent = token->fit_descent(line_ascent, line_descent);
    }

    // 3. A line that would make a flowing cell taller than its row moves to the next cell,
    // and what no longer fits there is carried to the line after it.
    Token* carried = nullptr;
    if (tables && tables->flowing) {
        int64_t height = line_empty ? static_cast<int64_t>(font_stack->ascent) + font_stack->descent
                                    : static_cast<int64_t>(line_ascent) + line_descent;
        if (static_cast<int64_t>(y) - tables->row_top + height > tables->minimum_row_height) {
            reset_line = 0;
            next_cell(0);
            reset_line = 1;
            if (used > available && break_depth < MAX_BREAK_DEPTH) {
                Token* kept = nullptr;
                bool kept_content = false;
                int64_t width = 0;
                Token* token = line_head;
                while (token && width + token->width <= available) {
                    width += token->width;
                    kept_content = kept_content || !is_marker(token);
                    kept = token;
                    token = token->next;
                }
                // Markers alone (an underline start) are no part worth keeping: splitting
                // behind them would carry every word on, to the next cell and the next.
                if (kept_content && token) {
                    carried = token;
                    kept->next = nullptr;
                    line_tail = kept;
                    used = width;
                    remove_trailing_word_space();
                }
            }
        }
    }

    // 4. Vertical placement.
    int32_t baseline = y + line_ascent;
    for (Token* token = line_head; token; token = token->next) {
        token->y = baseline - token->ascent;
    }
    advance_y(static_cast<int64_t>(line_ascent) + line_descent);

    // 5, 6. Horizontal placement and justification.
    place_tokens_horizontally();

    // 7. The floats beside this line reach that much less further down.
    pass_floats(line_ascent + line_descent);

    // 8. Every underline run ends with its line.
    if (line_tail) {
        Token* end = new (std::nothrow) EUToken();
        if (end) {
            line_tail->next = end;
            line_tail = end;
        }
    }

    // 9.
    draw_underlines();

    // 10. Markers out.
    Token* previous = nullptr;
    for (Token* token = line_head; token;) {
        Token* following = token->next;
        if (is_marker(token)) {
            if (previous) {
                previous->next = following;
            } else {
                line_head = following;
            }
            token->next = nullptr;
            delete token;
        } else {
            previous = token;
        }
        token = following;
    }
    line_tail = previous;

    // 11. Storing; an empty line is a blank line of the current font's height.
    if (line_empty) {
        int32_t height = font_stack->ascent + font_stack->descent;
        advance_y(height);
        pass_floats(height);
        delete line_head;
    } else if (line_head) {
        int32_t height = line_ascent + line_descent;
        article->add_line(line_head, static_cast<uint32_t>(y - height), static_cast<uint32_t>(height));
    }
    line_head = line_tail = nullptr;
    line_bytes = 0; // stored, counted by the article, or deleted

    // 12.
    ++line_number;
    start_line();
    if (in_link && current_link) {
        Token* end_of_line = new (std::nothrow) EOLIndicatorToken();
        if (end_of_line) {
            uint32_t before = current_link->token_count;
            current_link->add_token(end_of_line);
            if (current_link->token_count == before) {
                delete end_of_line; // the link's array could not grow
            }
        }
    }

    // 13. The carried tokens start the next line, with the word space that ended this one.
    if (carried) {
        ++break_depth;
        while (carried) {
            Token* token = carried;
            carried = token->next;
            token->next = nullptr;
            append_token(token);
        }
        if (ended_in_space && !no_space) {
            Token* space = new (std::nothrow) WordSpaceToken();
            if (space) {
                space->width = font_stack->space_width;
            }
            append_token(space);
        }
        --break_depth;
    }
}

void ArticleFormatter::set_underline(bool on) {
    if (link_underline_open) {
        return;
    }
    if (on) {
        if (!underline_on) {
            SUToken* start = new (std::nothrow) SUToken();
            if (start) {
                start->link = in_link ? current_link : nullptr;
                start->link_flag = 0;
            }
            append_token(start);
            underline_on = 1;
        }
    } else if (underline_on) {
        append_token(new (std::nothrow) EUToken());
        underline_on = 0;
    }
}

void ArticleFormatter::set_link_underline(bool on) {
    if (!in_link) {
        link_underline_open = on;
        return;
    }
    if (on) {
        if (!link_underline_open) {
            SUToken* start = new (std::nothrow) SUToken();
            if (start) {
                start->link = current_link;
                start->link_flag = current_link != nullptr;
            }
            append_token(start);
            underline_on = 1;
        }
        link_underline_open = 1;
    } else {
        if (link_underline_open) {
            append_token(new (std::nothrow) EUToken());
            underline_on = 0;
        }
        link_underline_open = 0;
    }
}

ImageToken* ArticleFormatter::add_image(const char* name, int32_t width, int32_t height, int32_t align,
                                        int32_t left, int32_t right, int32_t top, int32_t bottom) {
    ImageToken* token = new (std::nothrow)
        ImageToken(name, width, height, align == IMAGE_INLINE_TOP, left, right, top, bottom);
    if (!token) {
        return nullptr;
    }
    if (token->head_deferred) article->heads_deferred = true;
    if (align == IMAGE_LEFT_FLOAT || align == IMAGE_RIGHT_FLOAT) {
        float_bytes += token->held_bytes();
    }
    if (align == IMAGE_LEFT_FLOAT) {
        if (left_pending_tail) {
            left_pending_tail->next = token;
        } else {
            left_pending_head = token;
        }
        left_pending_tail = token;
        left_pending_width += token->width;
        if (token->ascent > left_pending_height) {
            left_pending_height = token->ascent;
        }
    } else if (align == IMAGE_RIGHT_FLOAT) {
        token->next = right_pending_head;
        right_pending_head = token;
        right_pending_width += token->width;
        if (token->ascent > right_pending_height) {
            right_pending_height = token->ascent;
        }
    } else {
        append_token(token);
    }
    if (in_link && current_link) {
        current_link->add_token(token);
    }
    return token;
}

void ArticleFormatter::paragraph_gap() {
    int32_t gap = paragraph_spacing;
    if (tables && tables->flowing &&
        static_cast<int64_t>(y) - tables->row_top + gap > tables->minimum_row_height) {
        next_cell(0);
        gap = 0;
    }
    advance_y(gap);
    pass_floats(gap);
}
