// Tables (rows, cells and their frames) and links (their records while the article is
// laid out, and the link regions they become).
#include "Formatter.h"

#include <climits>
#include <cstring>
#include <new>

#include "Article.h"
#include "File.h"
#include "HeldTotal.h"
#include "LinkRecord.h"
#include "LinkRegion.h"
#include "Markup.h"
#include "StringHelpers.h"
#include "Token.h"
#include "containr.h"

namespace {

// Used for both the horizontal and the vertical cell spacing when the table tag gives neither; the
// outer spacing defaults to zero instead.
const int32_t DEFAULT_CELL_SPACING = 5;
// Upper bound for each of the three spacings read from the table tag, so twice the outer spacing
// and the per-column sums in next_cell stay small.
const uint32_t MAX_TABLE_SPACING = 1024;
// Upper bound for a row's minimum height as read from the row tag.
const uint32_t MAX_ROW_HEIGHT = 65535;
// A row takes another cell only while more than this much of the table's width is left.
const int64_t MIN_CELL_ROOM = 9;
// Cell frames stand this far outside their cell.
const int32_t CELL_FRAME_MARGIN = 2;

// An open table with what closing it may still draw: a frame of four rules for each of
// its cells and for itself. A hostile article leaves thousands open for the end to close.
uint64_t open_table_bytes() {
    // add_frame builds four rule tokens and stores them as one article line, so this is the cost
    // of one frame. open_table adds the total and close_table subtracts it, so the result must not
    // depend on anything that changes in between.
    const uint64_t frame = 4 * HeldTotal_allocated_bytes(sizeof(Token)) + sizeof(ArticleLine);
    return HeldTotal_allocated_bytes(sizeof(TableFrame)) + (TABLE_COLUMNS + 1) * frame;
}

// Brings a 64-bit width into 0..INT32_MAX, e.g. -20 becomes 0.
int32_t clamp_width(int64_t width) {
    return width < 0 ? 0 : (width > INT32_MAX ? INT32_MAX : static_cast<int32_t>(width));
}

} // namespace

// ---------------------------------------------------------------------------------------
// Tables

void ArticleFormatter::clear_cell_frames() {
    // Only the pending flag is cleared. Stale coordinates stay behind, but finish_row draws
    // pending frames only.
    for (CellFrame& frame : cell_frames) {
        frame.pending = 0;
    }
}

// Ends the current line, pushes a new TableFrame onto the tables stack, reads the tag, places the
// table, saves the surrounding float and cell-frame state and opens the first cell. close_table
// undoes each of these steps.
void ArticleFormatter::open_table(Tag* tag) {
    // Waiting floats are placed before the table, on a line of their own.
    for (int round = 0; (left_pending_head || right_pending_head) && round < 2; ++round) {
        Token* filler = new (std::nothrow) SpaceToken();
        if (!filler) {
            break;
        }
        filler->width = 1;
        append_token(filler);
        force_break();
    }
    if (!line_empty) {
        force_break();
    }
    TableFrame* table = new (std::nothrow) TableFrame();
    if (!table) {
        return;
    }
    // Counted as soon as the frame exists and before anything else, so close_table's matching
    // subtraction always balances it.
    nesting_bytes += open_table_bytes();
    table->next = tables;
    tables = table;

    // The room is the column less the current floats, clamped at zero.
    int32_t room = clamp_width(static_cast<int64_t>(column_width) - left_float_width - right_float_width);
    uint32_t width = static_cast<uint32_t>(room);
    // The width defaults to the whole room, and a width given on the tag is bounded by that room.
    tag->get_size(KW_WIDTH, &width, 0, static_cast<uint32_t>(room), static_cast<uint32_t>(room));
    uint32_t border = 0;
    tag->get_colour(KW_BORDER, &border);
    // The shadow defaults to the border colour, so frames are one colour unless a shadow is given.
    uint32_t shadow = border;
    tag->get_colour(KW_SHADOW, &shadow);
    uint32_t hspacing = DEFAULT_CELL_SPACING, vspacing = DEFAULT_CELL_SPACING, outspacing = 0;
    tag->get_uint(KW_HSPACING, &hspacing, 0, MAX_TABLE_SPACING);
    tag->get_uint(KW_VSPACING, &vspacing, 0, MAX_TABLE_SPACING);
    tag->get_uint(KW_OUTSPACING, &outspacing, 0, MAX_TABLE_SPACING);
    table->border = border;
    table->shadow = shadow;
    table->horizontal_spacing = static_cast<int32_t>(hspacing);
    table->vertical_spacing = static_cast<int32_t>(vspacing);
    table->outer_spacing = static_cast<int32_t>(outspacing);
    // Outer spacing wider than the table leaves an empty inside, not a negative one.
    table->width = clamp_width(static_cast<int64_t>(width) - 2 * static_cast<int64_t>(outspacing));

    // The offset places the table within the room. Right alignment uses the width including the
    // outer spacing: with room 400, width 300 and outer spacing 10, the offset is 100, x moves by
    // 110, and the inner table of 280 ends at 390.
    int64_t offset = 0;
    if (centred || alignment == ALIGN_CENTRE) {
        int64_t free_width = static_cast<int64_t>(room) - table->width;
        offset = free_width >= 0 ? free_width / 2 : -((-free_width + 1) / 2);
    } else if (alignment == ALIGN_RIGHT) {
        offset = static_cast<int64_t>(room) - width;
    }

    // table->x is the inner left edge, after the left floats, the offset and the outer spacing.
    x = clamp_document_x(static_cast<int64_t>(x) + left_float_width + offset + table->outer_spacing);
    advance_y(table->outer_spacing);
    table->x = x;
    table->y = y;
    // The row state starts empty. A row stays non-flowing until a cell tag with BR turns it on.
    table->height = 0;
    table->row_height = 0;
    table->column = 0;
    table->minimum_row_height = 0;
    table->flowing = 0;
    table->cell_given = 0;

    // The floats and cell frames of the enclosing column are saved and cleared, so the table's
    // cells start with nothing beside them. close_table restores the saved state.
    table->saved_left_float_width = left_float_width;
    table->saved_left_float_height = left_float_height;
    table->saved_right_float_width = right_float_width;
    table->saved_right_float_height = right_float_height;
    left_float_width = left_float_height = right_float_width = right_float_height = 0;
    std::memcpy(table->saved_cell_frames, cell_frames, sizeof cell_frames);
    clear_cell_frames();
    // Zero widths let start_cell give each cell the rest of the table until a cell tag sets its
    // width.
    for (int32_t& column : table->column_widths) {
        column = 0;
    }
    start_cell();
}

// Returns null when no table is open. Otherwise it finishes any pending line first, so table tags
// always act between lines.
TableFrame* ArticleFormatter::table_for_tag() {
    if (!tables) {
        return nullptr;
    }
    if (!line_empty) {
        force_break();
    }
    return tables;
}

void ArticleFormatter::start_row(Tag* tag) {
    TableFrame* table = table_for_tag();
    if (!table) {
        return;
    }
    // The current row is ended only if it holds something: a later column, a minimum height, or
    // content below its top. Otherwise the empty cell opened earlier is reused.
    if (table->column != 0 || table->minimum_row_height != 0 || y > table->row_top) {
        end_row();
        start_cell();
    }
    uint32_t height = 0;
    tag->get_uint(KW_HEIGHT, &height, 0, MAX_ROW_HEIGHT);
    table->minimum_row_height = static_cast<int32_t>(height);
    table->flowing = 0;
    table->cell_given = 0;
    clear_cell_frames();
}

// The cell width is read against the table's width. BR makes the cell flowing. cell_given is set
// after next_cell, so the next cell tag closes this cell even when it is empty.
void ArticleFormatter::start_cell_tag(Tag* tag) {
    TableFrame* table = table_for_tag();
    if (!table) {
        return;
    }
    uint32_t width = 0;
    uint32_t table_width = static_cast<uint32_t>(table->width);
    tag->get_size(KW_WIDTH, &width, 0, table_width, table_width);
    table->flowing = tag->has(KW_BR);
    next_cell(static_cast<int32_t>(width));
    table->cell_given = 1;
}

// Ends the current cell if it was given or has content, then moves one column right or wraps to a
// new row. It records a given width, splits a link that crosses the cell boundary and opens the
// next cell.
void ArticleFormatter::next_cell(int32_t width) {
    TableFrame* table = tables;
    if (!table) {
        return;
    }
    if (table->cell_given || y > table->row_top) {
        // left is what the table has beyond every column up to and including this one. With table
        // 300, spacing 5 and widths 100 and 150 at column 1, left = 300 - 105 - 155 = 40, which is
        // above 9, so column 2 follows.
        int64_t left = table->width;
        for (int32_t column = 0; column <= table->column; ++column) {
            left -= static_cast<int64_t>(table->horizontal_spacing) + table->column_widths[column];
        }
        // The column bound keeps the incremented column a valid index into column_widths.
        bool room = table->column <= TABLE_COLUMNS - 2 && left > MIN_CELL_ROOM;
        end_cell();
        if (room) {
            ++table->column;
        } else {
            finish_row();
            clear_cell_frames();
        }
    }
    if (width != 0) {
        table->column_widths[table->column] = width;
    }
    // build_link_regions reads a null entry as the start of a new region.
    if (line_link) {
        // The link's tokens in the next cell make a region of their own.
        line_link->add_token(nullptr);
        count_link_region(line_link);
    }
    start_cell();
}

// Needs an open table. It places x after the earlier columns and their spacing, and sets the row
// top to the current y.
void ArticleFormatter::start_cell() {
    TableFrame* table = tables;
    int64_t before = 0;
    for (int32_t column = 0; column < table->column; ++column) {
        before += static_cast<int64_t>(table->column_widths[column]) + table->horizontal_spacing;
    }
    x = clamp_document_x(table->x + before);
    table->cell_x = x;
    table->row_top = y;
    // When break_line or place_floats moves a line on with reset_line cleared, the line count is
    // kept, so the moved line is not indented as a first line.
    if (reset_line) {
        line_number = 0;
    }
    // Cells given wider than what is left of the table are cut down to it, and never
    // below nothing.
    int32_t rest = clamp_width(static_cast<int64_t>(table->width) - before);
    int32_t& width = table->column_widths[table->column];
    // A width of zero (not given) or one too wide becomes the rest. With table 300, 210 already
    // used and 120 given, the cell gets 90.
    if (width <= 0 || width > rest) {
        width = rest;
    }
    column_width = width;
    start_line();
}

// Closes the current cell: it records the row height and the pending cell frame, returns y to the
// row top for the next cell, and moves x past this cell and its spacing.
void ArticleFormatter::end_cell() {
    TableFrame* table = tables;
    // With reset_line cleared, break_line is moving a line whose tokens still wait. Flushing
    // floats or breaking lines here would disturb that line, so this step runs only otherwise.
    if (reset_line) {
        for (int round = 0; (left_pending_head || right_pending_head) && round < 2; ++round) {
            Token* filler = new (std::nothrow) SpaceToken();
            if (!filler) {
                break;
            }
            filler->width = 1;
            append_token(filler);
            break_line();
        }
        // The cell's content ends below its floats.
        if (left_float_height != 0 || right_float_height != 0) {
            advance_y(left_float_height > right_float_height ? left_float_height : right_float_height);
            left_float_width = left_float_height = right_float_width = right_float_height = 0;
        }
    }
    // end_cell may have broken a line that moved on to another cell or row.
    table = tables;
    int32_t column_width_now = table->column_widths[table->column];
    // Only a cell that took vertical room raises the row height and gets a frame. The frame's
    // height is set later by finish_row from the full row height.
    if (y > table->row_top) {
        if (y - table->row_top > table->row_height) {
            table->row_height = y - table->row_top;
        }
        if (table->border != 0) {
            CellFrame& frame = cell_frames[table->column];
            frame.x = table->cell_x - CELL_FRAME_MARGIN;
            frame.y = table->row_top - CELL_FRAME_MARGIN;
            frame.width = column_width_now + 2 * CELL_FRAME_MARGIN;
            frame.pending = 1;
        }
        y = table->row_top;
    }
    x = table->cell_x + column_width_now + table->horizontal_spacing;
}

// The row is as tall as the larger of its content and its minimum. For example, content 40 and
// minimum 60 give frames 64 tall, and the table grows by 60 plus the vertical spacing.
void ArticleFormatter::finish_row() {
    TableFrame* table = tables;
    int64_t height =
        table->row_height > table->minimum_row_height ? table->row_height : table->minimum_row_height;
    if (table->row_height != 0 || table->minimum_row_height != 0) {
        for (const CellFrame& frame : cell_frames) {
            if (frame.pending) {
                // Cell frames take the shadow for top and left and the border for bottom and
                // right. The table frame in close_table uses the opposite order.
                add_frame(frame.x, frame.y, frame.width, static_cast<int32_t>(height + 2 * CELL_FRAME_MARGIN),
                          table->shadow, table->border);
            }
        }
        height += table->vertical_spacing;
    }
    int64_t total = static_cast<int64_t>(table->height) + height;
    // The running table height is capped at MAX_DOCUMENT_Y so the conversion to 32 bits cannot
    // wrap.
    table->height = static_cast<int32_t>(total > MAX_DOCUMENT_Y ? MAX_DOCUMENT_Y : total);
    table->row_height = 0;
    x = table->x;
    // The next row starts at column 0, below every row so far.
    y = table->y;
    advance_y(table->height);
    table->column = 0;
}

void ArticleFormatter::end_row() {
    end_cell();
    finish_row();
}

// Does nothing when no table is open.
void ArticleFormatter::close_table() {
    if (!table_for_tag()) {
        return;
    }
    end_row();
    TableFrame* table = tables;
    int32_t out = table->outer_spacing;
    // The height includes one trailing vertical spacing, which comes off, and the outer spacing is
    // added above and below. Two rows of 60 with spacing 5 and outer spacing 10 give 130 + 20 - 5
    // = 145.
    int64_t frame_height = static_cast<int64_t>(table->height) + 2 * out - table->vertical_spacing;
    // A table without rows has no height to frame: height plus outer spacing less the
    // vertical spacing would put the frame, and the text after the table, above the
    // table's own top.
    if (table->border != 0 && frame_height > 0) {
        add_frame(table->x - out, table->y - out, table->width + 2 * out, static_cast<int32_t>(frame_height),
                  table->border, table->shadow);
    }
    int64_t below = static_cast<int64_t>(table->height) + out - table->vertical_spacing;
    y = table->y;
    // Advancing by at least minus the outer spacing keeps y from rising above the frame's top
    // edge, which sits one outer spacing above table->y.
    advance_y(below > -out ? below : -out);

    left_float_width = table->saved_left_float_width;
    left_float_height = table->saved_left_float_height;
    right_float_width = table->saved_right_float_width;
    right_float_height = table->saved_right_float_height;
    // The restored floats beside the table shrink by the height the table took.
    pass_floats(table->height);
    std::memcpy(cell_frames, table->saved_cell_frames, sizeof cell_frames);

    tables = table->next;
    delete table;
    nesting_bytes -= open_table_bytes();
    // Layout returns to the enclosing cell, or to the article's own column when this was the
    // outermost table.
    if (tables) {
        x = tables->cell_x;
        column_width = tables->column_widths[tables->column];
    } else {
        x = 0;
        column_width = article->column_width;
    }
    line_number = 0;
    start_line();
}

// Horizontal rules carry their length in width and vertical rules carry it in ascent. The bottom
// and right rules sit on the last row and column inside the box. All four are chained and stored
// as a single article line.
void ArticleFormatter::add_frame(int32_t frame_x, int32_t frame_y, int32_t width, int32_t height,
                                 uint32_t first_colour, uint32_t second_colour) {
    Token* top = new (std::nothrow) HorizLineToken();
    Token* bottom = new (std::nothrow) HorizLineToken();
    Token* left = new (std::nothrow) VertLineToken();
    Token* right = new (std::nothrow) VertLineToken();
    if (!top || !bottom || !left || !right) {
        delete top;
        delete bottom;
        delete left;
        delete right;
        return;
    }
    top->x = frame_x;
    top->y = frame_y;
    top->width = width;
    top->colour = top->default_colour = first_colour;
    bottom->x = frame_x;
    bottom->y = frame_y + height - 1;
    bottom->width = width;
    bottom->colour = bottom->default_colour = second_colour;
    left->x = frame_x;
    left->y = frame_y;
    left->ascent = height;
    left->colour = left->default_colour = first_colour;
    right->x = frame_x + width - 1;
    right->y = frame_y;
    right->ascent = height;
    right->colour = right->default_colour = second_colour;
    top->next = bottom;
    bottom->next = left;
    left->next = right;
    // A cell frame of the first row of an article starts above the document; its line
    // starts at the top instead of wrapping round to the far end of the document.
    int32_t line_top = frame_y < 0 ? 0 : frame_y;
    // A frame at y -2 and height 64 is stored from row 0 with height 62.
    int32_t line_height = frame_y + height - line_top;
    article->add_line(top, static_cast<uint32_t>(line_top),
                      static_cast<uint32_t>(line_height > 0 ? line_height : 0));
}

// ---------------------------------------------------------------------------------------
// Links

LinkRecord::LinkRecord(Tag* tag, bool hot_spot) {
    // Reads a link tag. The command comes from COMMAND with PARAM as target (lowercased unless
    // external), or else from ARTICLE (lowercased), or else from EXTERNAL (case kept). Effect is
    // 0..1 with default 1, song is 0..32 with default -1, and hot-spot values are 0..2048.
    flags = hot_spot ? static_cast<uint32_t>(LINK_HOT_SPOT) : 0u;
    effect = 1;
    song = -1;
    char* word = nullptr;
    if (tag->get_lower(KW_COMMAND, word)) {
        command = static_cast<uint32_t>(command_code(word));
        tag->get_string(KW_PARAM, target);
        if (command != LINK_COMMAND_EXTERNAL && target) {
            str_lower(target);
        }
    } else if (tag->get_lower(KW_ARTICLE, target)) {
        command = LINK_COMMAND_ARTICLE;
    } else if (tag->get_string(KW_EXTERNAL, target)) {
        command = LINK_COMMAND_EXTERNAL;
    }
    // get_lower fills word with an array that is freed here once the command code is known.
    delete[] word;
    // Only external links fall back to their target as the description.
    if (!tag->get_string(KW_DESC, description) && command == LINK_COMMAND_EXTERNAL) {
        description = str_dup(target);
    }
    tag->get_lower(KW_SOUND, sound);
    uint32_t value = 0;
    if (tag->get_uint(KW_EFFECT, &value, 0, 1)) {
        effect = static_cast<int32_t>(value);
    }
    if (tag->get_uint(KW_SONG, &value, 0, 32)) {
        song = static_cast<int32_t>(value);
    }
    if (tag->has(KW_U)) {
        flags |= LINK_UNDERLINE;
    }
    if (tag->has(KW_NU)) {
        flags |= LINK_NO_UNDERLINE;
    }
    if (tag->has(KW_NS)) {
        flags |= LINK_NO_CURSOR;
    }
    if (tag->has(KW_NOSOUND)) {
        flags |= LINK_NO_SOUND;
    }
    // NOPUSH changes only article links.
    if (tag->has(KW_NOPUSH) && command == LINK_COMMAND_ARTICLE) {
        command = LINK_COMMAND_ARTICLE_NO_PUSH;
    }
    if (hot_spot) {
        uint32_t spot = 0;
        if (tag->get_uint(KW_X, &spot, 0, 2048)) {
            hotspot_x = static_cast<int32_t>(spot);
        }
        if (tag->get_uint(KW_Y, &spot, 0, 2048)) {
            hotspot_y = static_cast<int32_t>(spot);
        }
        if (tag->get_uint(KW_WIDTH, &spot, 0, 2048)) {
            hotspot_width = static_cast<int32_t>(spot);
        }
        if (tag->get_uint(KW_HEIGHT, &spot, 0, 2048)) {
            hotspot_height = static_cast<int32_t>(spot);
        }
    }
}

namespace {

// A link's rectangle while its tokens are walked.
struct OpenRect {
    // Held in 64 bits so position plus width cannot overflow before the checks. right is inclusive
    // (left + width - 1), while bottom is exclusive (top + height).
    bool open = false;
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = 0;
    int64_t bottom = 0;
};

// A rectangle is added only when one is open and a region exists to hold it. In either case it is
// marked closed.
void close_rect(OpenRect& rect, LinkRegion* region) {
    if (rect.open && region) {
        region->add_rect(static_cast<int32_t>(rect.left), static_cast<int32_t>(rect.top),
                         static_cast<int32_t>(rect.right), static_cast<int32_t>(rect.bottom));
    }
    rect.open = false;
}

// The region takes the record's command, effect, song, colours, target and description, plus the
// hot-spot box when there is one. The underline and hot-spot flags are dropped from its flags.
LinkRegion* new_region(const LinkRecord* record, SampleHandle sample) {
    LinkRegion* region = new (std::nothrow) LinkRegion();
    if (!region) {
        return nullptr;
    }
    region->command = static_cast<int32_t>(record->command);
    region->flags =
        record->flags & ~static_cast<uint32_t>(LINK_UNDERLINE | LINK_NO_UNDERLINE | LINK_HOT_SPOT);
    region->effect = record->effect;
    region->song = record->song;
    region->sound = sample;
    if (record->flags & LINK_HOT_SPOT) {
        region->hotspot.x = record->hotspot_x;
        region->hotspot.y = record->hotspot_y;
        region->hotspot.width = record->hotspot_width;
        region->hotspot.height = record->hotspot_height;
    }
    region->target = str_dup(record->target);
    region->description = str_dup(record->description);
    region->selected_colour = record->selected_colour;
    region->visited_colour = record->visited_colour;
    return region;
}

} // namespace

// Turns one record's tokens into regions appended to the head/last list. A null entry starts a new
// region. An end-of-line marker closes the current rectangle but keeps the region, so a link
// wrapping over lines gives one region with one rectangle per line. Markers are deleted and their
// slots nulled.
void build_link_regions(LinkRecord* record, LinkRegion*& head, LinkRegion*& last) {
    SampleHandle sample = nullptr;
    if (record->sound) {
        File* member = the_container.find_member(record->sound);
        if (member) {
            sample = member->get_sound();
        }
    }
    bool hot_spot = (record->flags & LINK_HOT_SPOT) != 0;

    OpenRect rect;
    LinkRegion* region = nullptr;
    const Token* previous = nullptr; // null: the next token starts a new region
    for (uint32_t i = 0; i < record->token_count; ++i) {
        Token* token = record->tokens[i];
        if (!token) {
            previous = nullptr;
            continue;
        }
        if (token->kind == TOKEN_EOL_INDICATOR) {
            close_rect(rect, region);
            record->tokens[i] = nullptr;
            delete token;
            continue;
        }
        // If the region cannot be allocated, its tokens are skipped until the next null entry.
        if (!previous) {
            close_rect(rect, region);
            region = new_region(record, sample);
            if (region) {
                if (last) {
                    last->next = region;
                } else {
                    head = region;
                }
                last = region;
            }
        }
        previous = token;
        if (!region) {
            continue;
        }
        region->add_token(token);

        int64_t left = token->x;
        int64_t top = token->y;
        int64_t width = token->width;
        int64_t height = static_cast<int64_t>(token->ascent) + token->descent;
        // For hot spots, the rectangle is the fixed hot-spot box offset from the token's position,
        // not the token's own box.
        if (hot_spot) {
            left += record->hotspot_x;
            top += record->hotspot_y;
            width = record->hotspot_width;
            height = record->hotspot_height;
        }
        // A new rectangle keeps the first token's left. right = left - 1 and top = INT32_MAX let
        // the first token set the rest. A token at x 100, width 40, y 50 with ascent 12 and
        // descent 4 gives 100..139 across and 50 to 66 down.
        if (!rect.open) {
            rect.open = true;
            rect.left = left;
            rect.right = left - 1;
            rect.top = INT32_MAX;
            rect.bottom = 0;
        }
        if (left + width - 1 > rect.right) {
            rect.right = left + width - 1;
        }
        if (top < rect.top) {
            rect.top = top;
        }
        if (top + height > rect.bottom) {
            rect.bottom = top + height;
        }
    }
    close_rect(rect, region);
}
