// The formatter's main loop, its tag handler and the font stack.
#include "Formatter.h"

#include <cstring>
#include <new>

#include "Article.h"
#include "HeldTotal.h"
#include "LinkRecord.h"
#include "LinkRegion.h"
#include "MagazineConfig.h"
#include "Markup.h"
#include "Scheme.h"
#include "StringHelpers.h"
#include "Token.h"
#include "Tree.h"

namespace {

// Only the first letter counts: "j" and "t" give IMAGE_INLINE_TOP, "l" a left float, "r" a right
// float, and anything else, null or empty text included, IMAGE_INLINE. For example, "right" gives
// IMAGE_RIGHT_FLOAT and "justify" gives IMAGE_INLINE_TOP.
int32_t image_alignment_of(const char* value) {
    switch (value ? value[0] : 0) {
    case 'j':
    case 't':
        return IMAGE_INLINE_TOP;
    case 'l':
        return IMAGE_LEFT_FLOAT;
    case 'r':
        return IMAGE_RIGHT_FLOAT;
    default:
        return IMAGE_INLINE;
    }
}

// finish_format looks this up as a keyword and hands it to handle_tag, closing tables the text
// left open as if the text had closed them.
const char* const CLOSE_TABLE_TEXT = "/table";

// The heap cost of a copy of text, terminator included, as HeldTotal_allocated_bytes rounds it; a
// null text costs nothing.
uint64_t text_bytes(const char* text) {
    return text ? HeldTotal_allocated_bytes(std::strlen(text) + 1) : 0;
}

// A font state above the root, with its face.
uint64_t font_state_bytes(const FontState* state) {
    return HeldTotal_allocated_bytes(sizeof(FontState)) + text_bytes(state->face);
}

// A link record's array of tokens, and the array of its region.
uint64_t link_array_bytes(const LinkRecord* record) {
    // A record without a token array counts 0; otherwise the array's allocation counts twice, once
    // for the record and once for the region built from it.
    return record->tokens ? 2 * HeldTotal_allocated_bytes(record->token_capacity * sizeof *record->tokens)
                          : 0;
}

// The first array of rectangles a region takes.
const uint32_t LINK_ARRAY_STEP = 8;

} // namespace

// Only the first letter counts: "b" and "c" centre, "l" and "r" align left and right, and anything
// else, null included, justifies. For example, "left" gives ALIGN_LEFT and "both" gives
// ALIGN_CENTRE.
int32_t alignment_of(const char* value) {
    switch (value ? value[0] : 0) {
    case 'b':
    case 'c':
        return ALIGN_CENTRE;
    case 'l':
        return ALIGN_LEFT;
    case 'r':
        return ALIGN_RIGHT;
    default:
        return ALIGN_JUSTIFY;
    }
}

// ---------------------------------------------------------------------------------------
// Construction and tear-down

ArticleFormatter::ArticleFormatter(const char* text, uint32_t length, File* member, Article* into) {
    // The scanner is made only when reset succeeded; failed is then set from whether a scanner
    // exists.
    reset(member, into);
    if (!failed) {
        scanner = new (std::nothrow) MarkupScanner(text, length);
    }
    failed = (scanner == nullptr);
    // The image map state starts off, so no hot spot attaches to a picture before an image map
    // tag.
    image_map_mode = 0;
    image_map_picture = nullptr;
}

// A given article belongs to the caller and is never deleted here; one made by reset is deleted
// only while it was not handed over, since format_step and finish_format clear article when they
// return it.
ArticleFormatter::~ArticleFormatter() {
    // Link records point at tokens of the article's lines: they go before the article.
    free_links();
    delete line_head;
    delete left_pending_head;
    delete right_pending_head;
    // Tables form a stack linked by next, freed from the innermost out.
    while (tables) {
        TableFrame* table = tables;
        tables = table->next;
        delete table;
    }
    FontState::free_stack(*this);
    if (!article_given) delete article;
    delete scanner;
}

// Clears every piece of layout state, so a formatter always starts from the text's first byte with
// no line, link, table or float.
void ArticleFormatter::reset(File* member, Article* into) {
    failed = 0;
    line_head = line_tail = nullptr;
    links = current_link = line_link = nullptr;
    centred = 0;
    link_underline_open = 0;
    line_empty = 1;
    in_link = 0;
    reset_line = 1;
    no_space = 0;
    x = y = available = used = 0;
    line_ascent = line_descent = 0;
    column_width = 0;
    alignment = ALIGN_JUSTIFY;
    paragraph_spacing = 0;
    line_number = 0;
    first_line_indent = 0;
    link_font_depth = 0;
    tables = nullptr;
    for (CellFrame& frame : cell_frames) {
        frame = CellFrame();
    }
    left_pending_width = left_pending_height = right_pending_width = right_pending_height = 0;
    left_float_width = left_float_height = right_float_width = right_float_height = 0;
    left_pending_head = left_pending_tail = right_pending_head = nullptr;
    image_map_picture = nullptr;
    link_colour = selected_colour = visited_colour = rule_colour = 0;
    // style_bits and underline_on are cleared before init_root, because apply_style compares the
    // root's style against them to set its switched flags.
    style_bits = 0;
    underline_on = 0;
    break_depth = 0;
    cut = false;
    cut_at = 0;
    stage = FORMAT_PREFACE;
    line_bytes = float_bytes = nesting_bytes = link_bytes = 0;
    if (!FontState::init_root(*this)) {
        failed = 1;
    }
    // With into given, that article is reused: its broken mark is cleared and start_layout is
    // called on it; otherwise a new Article for the member is made and owned here until handed
    // over.
    article_given = into != nullptr;
    if (into) {
        into->broken = false;
        into->start_layout();
        article = into;
    } else {
        article = new (std::nothrow) Article(member);
    }
    if (!article) {
        failed = 1;
    } else {
        article->lines_in_arrival_order = true;
    }
}

// Empties the link list; a token other than an end-of-line marker belongs to a line and stays.
void ArticleFormatter::free_links() {
    while (links) {
        LinkRecord* record = links;
        links = record->next;
        // The end-of-line markers are the record's own; every other token is a line's.
        for (uint32_t i = 0; i < record->token_count; ++i) {
            Token* token = record->tokens[i];
            if (token && token->kind == TOKEN_EOL_INDICATOR) {
                delete token;
            }
        }
        delete record;
    }
    current_link = line_link = nullptr;
    // Every record's bytes were in link_bytes, and all of them are gone now.
    link_bytes = 0;
}

// The bytes the layout holds, checked against layout_limit before each item. The current record's
// arrays are still growing, so they are added here from their present capacity rather than from
// link_bytes.
uint64_t ArticleFormatter::held() const {
    uint64_t bytes = line_bytes + float_bytes + nesting_bytes + link_bytes;
    if (article) bytes += article->layout_bytes;
    if (current_link) bytes += link_array_bytes(current_link);
    return bytes;
}

// Records form a singly linked list in arrival order; current_link is its tail.
void ArticleFormatter::add_link_record(LinkRecord* record) {
    // The record before is finished: its array grows no more.
    if (current_link) {
        current_link->next = record;
        link_bytes += link_array_bytes(current_link);
    } else {
        links = record;
    }
    current_link = record;
    // The record itself, its three texts and an estimate for its region are counted at once; its
    // arrays are counted when the next record finishes it.
    link_bytes += HeldTotal_allocated_bytes(sizeof(LinkRecord)) + text_bytes(record->description) +
                  text_bytes(record->target) + text_bytes(record->sound);
    count_link_region(record);
}

void ArticleFormatter::count_link_region(const LinkRecord* record) {
    // A region copies the record's texts and starts arrays of its own; the token array
    // that grows past its start is counted with the record's (link_array_bytes).
    link_bytes += HeldTotal_allocated_bytes(sizeof(LinkRegion)) + text_bytes(record->description) +
                  text_bytes(record->target) + HeldTotal_allocated_bytes(LINK_ARRAY_STEP * sizeof(LinkRect)) +
                  HeldTotal_allocated_bytes(LINK_ARRAY_STEP * sizeof(Token*));
}

// ---------------------------------------------------------------------------------------
// The main loop

Article* ArticleFormatter::format() {
    // Lays the whole article out in one call, with no slice to stop it; null when the formatter
    // failed.
    Article* made = nullptr;
    format_step(nullptr, made);
    return made;
}

// True when the work is over, with made set to the article only when one was finished; false when
// the slice ran out, and the next call goes on where this one stopped, since the stage and the
// scanner's cursor are kept.
bool ArticleFormatter::format_step(DecodeSlice* slice, Article*& made) {
    made = nullptr;
    if (failed || !article) {
        return true;
    }
    if (stage == FORMAT_PREFACE) {
        if (!lay_out_preface(slice)) return false;
        if (stage == FORMAT_DONE) {
            // A broken article found in the preface is handed over at once; article is cleared so
            // the destructor does not delete it.
            made = article;
            article = nullptr;
            return true;
        }
    }
    if (!lay_out_body(slice)) return false;
    made = finish_format();
    return true;
}

// Charges the slice for the bytes scanned since from, plus one, so even an empty item costs
// something. For example, a word of 10 bytes costs 10 * LAYOUT_WORK_PER_BYTE + 1. Callers ignore
// the answer: the next DecodeSlice_open decides.
bool ArticleFormatter::spend_scanned(DecodeSlice* slice, const char* from) {
    if (slice == nullptr) return true;
    return DecodeSlice_spend(slice, uint64_t(scanner->cursor - from) * LAYOUT_WORK_PER_BYTE + 1);
}

// Skips to the first article tag, then takes the article's fields and the scheme's fonts and
// colours from it; a text with no article tag, or whose scheme is not applied, marks the article
// broken and ends the layout.
bool ArticleFormatter::lay_out_preface(DecodeSlice* slice) {
    Article* result = article;
    // Everything before the first `article` tag is never shown.
    Tag* tag = nullptr;
    for (;;) {
        if (slice && !DecodeSlice_open(slice)) return false;
        const char* from = scanner->cursor;
        ScanItem item = scanner->next();
        if (item == SCAN_END) {
            result->broken = true;
            stage = FORMAT_DONE;
            return true;
        }
        if (item == SCAN_TAG) {
            tag = scanner->parse_tag();
            // The article tag is kept past the loop for its attributes; every other tag is deleted
            // here.
            if (tag && tag->keyword == KW_ARTICLE) {
                spend_scanned(slice, from);
                break;
            }
            delete tag;
        }
        spend_scanned(slice, from);
    }

    char* scheme_name = nullptr;
    tag->get_lower(KW_SCHEME, scheme_name);
    if (!result->apply_scheme(scheme_name)) {
        result->broken = true;
        delete[] scheme_name;
        delete tag;
        stage = FORMAT_DONE;
        return true;
    }
    tag->get_string(KW_TITLE, result->title);
    tag->get_string(KW_AUTHOR, result->author);
    tag->get_string(KW_WINDOW, result->window_title);
    tag->get_string(KW_MOVIE, result->movie);
    // The article is saveable unless the tag carries the nosave keyword.
    result->saveable = !tag->has(KW_NOSAVE);

    // When no scheme of that name is in the_parameters.schemes, the root font state and the
    // defaults from reset stay.
    Scheme* scheme = static_cast<Scheme*>(Tree::find(the_parameters.schemes, scheme_name));
    delete[] scheme_name;
    if (scheme) {
        // The style is applied to the root state and its font is made again, so the body starts in
        // the scheme's font.
        font_stack->apply_style(*this, scheme->font_style);
        font_stack->open(*this);
        alignment = alignment_of(scheme->align);
        paragraph_spacing = static_cast<int32_t>(scheme->paragraph_spacing);
        first_line_indent = scheme->first_line_indent;
        link_colour = scheme->link_colour;
        selected_colour = scheme->selected_colour;
        visited_colour = scheme->visited_colour;
        rule_colour = scheme->rule_colour;
    }
    // column_width is read after apply_scheme has run on the article.
    column_width = result->column_width;
    start_line();
    delete tag;
    stage = FORMAT_BODY;
    return true;
}

// False when the slice ran out (it goes on from here later); true at the end of the text, or when
// the layout passed layout_limit.
bool ArticleFormatter::lay_out_body(DecodeSlice* slice) {
    for (;;) {
        // Looked at between items only: the state between two of them is all in the
        // formatter, and the layout goes on from there.
        if (slice && !DecodeSlice_open(slice)) return false;
        // Checked before each word or tag: none of them adds more than its own size
        // times a small factor, or one copy of a font face.
        if (held() > layout_limit) {
            // cut and cut_at tell the caller the text was left out from that byte offset on; the
            // rest is not scanned.
            cut = true;
            cut_at = static_cast<uint32_t>(scanner->cursor - scanner->begin);
            return true;
        }
        const char* from = scanner->cursor;
        ScanItem item = scanner->next();
        if (item == SCAN_END) {
            return true;
        }
        switch (item) {
        case SCAN_WORD:
            // Inside an image map only tags count: words, blanks and preformatted lines are
            // dropped.
            if (!image_map_mode) {
                add_text_token();
            }
            break;
        case SCAN_BLANKS:
            // A word space is left out while no_space is set.
            if (!image_map_mode && !no_space) {
                Token* space = new (std::nothrow) WordSpaceToken();
                if (space) {
                    space->width = font_stack->space_width;
                }
                append_token(space);
            }
            break;
        case SCAN_PRE_LINE:
            if (!image_map_mode) {
                // A preformatted line becomes one token and then ends its line.
                add_text_token();
                force_break();
            }
            break;
        case SCAN_TAG:
            handle_tag(scanner->parse_tag());
            break;
        default:
            break;
        }
        spend_scanned(slice, from);
    }
}

// Ends the layout: flushes the last line, closes open tables, places waiting floats, turns the
// link records into the article's regions, counts their bytes and hands the article over.
Article* ArticleFormatter::finish_format() {
    Article* result = article;
    stage = FORMAT_DONE;
    image_map_mode = 0;
    image_map_picture = nullptr;
    if (!line_empty) {
        force_break();
    }
    while (tables) {
        Tag* close = new (std::nothrow) Tag();
        if (!close) {
            break;
        }
        // The synthetic tag runs through handle_tag like a real closing tag, which deletes it.
        close->keyword = lookup_keyword(CLOSE_TABLE_TEXT);
        TableFrame* before = tables;
        handle_tag(close);
        if (tables == before) {
            break; // cannot happen while "/table" is a keyword; never loop forever
        }
    }
    // An empty line places the waiting floats; a float that still waits afterwards
    // could not be placed at all, and another round would change nothing.
    for (int round = 0; (left_pending_head || right_pending_head) && round < 2; ++round) {
        // A space token gives the line content, so break_line has a line to break and the waiting
        // floats are placed.
        Token* filler = new (std::nothrow) SpaceToken();
        if (!filler) {
            break;
        }
        append_token(filler);
        break_line();
    }

    // New regions are appended after the last region already in the article; before_new marks
    // where they begin, so only their bytes are added to layout_bytes.
    LinkRegion* last_region = nullptr;
    for (LinkRegion* region = result->links; region; region = region->next) {
        last_region = region;
    }
    LinkRegion* before_new = last_region;
    for (LinkRecord* record = links; record; record = record->next) {
        build_link_regions(record, result->links, last_region);
    }
    // The records go once their regions are built.
    free_links();
    for (LinkRegion* region = before_new ? before_new->next : result->links; region; region = region->next) {
        result->layout_bytes += region->held_bytes();
    }

    result->finish_layout();
    article = nullptr;
    return result;
}

// A word or a preformatted line in the top font state.
void ArticleFormatter::add_text_token() {
    // Makes a string token from the scanner's current word in the top font state; when decoding
    // gives no text or the token cannot be made, the word is dropped.
    char* text = nullptr;
    int32_t length = 0;
    MarkupScanner::decode_text(text, &length, scanner->token_start, scanner->token_length,
                               scanner->token_column);
    if (!text) {
        return;
    }
    FontState* state = font_stack;
    Token* token = new (std::nothrow)
        StringToken(text, length, state->font, state->ascent, state->descent, state->colour, state->spacing);
    delete[] text; // left null when the token took it
    if (!token) {
        return;
    }
    append_token(token);
    // Inside a link the token also joins the current record, so the link's region covers it.
    if (in_link && current_link) {
        current_link->add_token(token);
    }
}

// Ends the paragraph's line: a justified line is broken as left aligned, and the alignment is
// restored afterwards.
void ArticleFormatter::force_break() {
    int32_t saved = alignment;
    if (alignment == ALIGN_JUSTIFY) {
        alignment = ALIGN_LEFT;
    }
    // In a flowing cell the end of the line may be carried into the next cell; that rest
    // ends the paragraph as well. Left on the line, it would be deleted as a leftover by
    // the next start_line of a tag (text lost, and a link pointing at freed tokens). Each
    // round stores at least one word, so this ends.
    do {
        break_line();
    } while (!line_empty);
    alignment = saved;
}

// ---------------------------------------------------------------------------------------
// The tag handler

void ArticleFormatter::handle_tag(Tag* tag) {
    // handle_tag owns the tag and deletes it on every path; a tag that did not parse comes as null
    // and is ignored.
    if (!tag) {
        return;
    }
    // In an image map only the closing tag and link tags matter; a link becomes a hot spot only
    // when the map's picture was made.
    if (image_map_mode) {
        if (tag->keyword == KW_CLOSE_IMAGEMAP || tag->keyword == KW_CLOSE_IMAP) {
            image_map_mode = 0;
            image_map_picture = nullptr;
        } else if (tag->keyword == KW_LINK && image_map_picture) {
            add_hot_spot(tag);
        }
        delete tag;
        return;
    }

    switch (tag->keyword) {
    case KW_B:
        // No font state is pushed: the top state's font is made again with the new style bits.
        style_bits |= FONT_BOLD;
        font_stack->open(*this);
        break;
    case KW_CLOSE_B:
        style_bits &= ~static_cast<uint32_t>(FONT_BOLD);
        font_stack->open(*this);
        break;
    case KW_I:
        style_bits |= FONT_ITALIC;
        font_stack->open(*this);
        break;
    case KW_CLOSE_I:
        style_bits &= ~static_cast<uint32_t>(FONT_ITALIC);
        font_stack->open(*this);
        break;
    case KW_U:
        set_underline(true);
        break;
    case KW_CLOSE_U:
        set_underline(false);
        break;
    case KW_PRE:
        // The scanner's pre flag changes how the text after this tag is scanned.
        scanner->pre = true;
        break;
    case KW_CLOSE_PRE:
        scanner->pre = false;
        break;
    case KW_CENTER:
    case KW_CLOSE_CENTER:
        // A pending line is ended first, so the new centring starts on a line of its own.
        if (!line_empty) {
            force_break();
        }
        centred = (tag->keyword == KW_CENTER);
        break;
    case KW_P: {
        if (!line_empty) {
            force_break();
        }
        char* align = nullptr;
        if (tag->get_lower(KW_ALIGN, align)) {
            alignment = alignment_of(align);
        }
        delete[] align;
        // The first-line indent is taken only within -200 to 200, and the spacing within 0 to
        // 1000.
        tag->get_int(KW_FL, &first_line_indent, -200, 200);
        uint32_t spacing = 0;
        // When "spacing" is given, "sp" is not read.
        if (tag->get_uint(KW_SPACING, &spacing, 0, 1000) || tag->get_uint(KW_SP, &spacing, 0, 1000)) {
            paragraph_spacing = static_cast<int32_t>(spacing);
        }
        line_number = 0;
        paragraph_gap();
        start_line();
        break;
    }
    case KW_BR:
        force_break();
        break;
    case KW_BRS:
        // Unlike br, one break with the current alignment and no carried rest handled.
        break_line();
        break;
    case KW_FONT: {
        // A font tag pushes a copy of the top state and changes it by the tag; its closing tag
        // pops it, and FontState::pop undoes the style and underline changes recorded in the
        // state.
        FontState* state = new (std::nothrow) FontState();
        if (!state) {
            break;
        }
        FontState::push(state, *this);
        state->apply_tag(*this, tag);
        state->counted = font_state_bytes(state);
        nesting_bytes += state->counted;
        // The flag is forced first so that the call really opens or closes a run.
        if (state->switched_on & FONT_UNDERLINE) {
            underline_on = 0;
            set_underline(true);
        }
        if (state->switched_off & FONT_UNDERLINE) {
            underline_on = 1;
            set_underline(false);
        }
        state->open(*this);
        break;
    }
    case KW_CLOSE_FONT:
        // The root state is never popped; a stray closing tag only reopens its font.
        FontState::pop(*this);
        break;
    case KW_HR: {
        // The rule takes the scheme's rule colour unless the tag gives one, and spans the column.
        uint32_t colour = rule_colour;
        tag->get_colour(KW_COLOR, &colour);
        Token* rule = new (std::nothrow) HorizLineToken();
        if (rule) {
            rule->width = column_width;
            rule->colour = rule->default_colour = colour;
        }
        append_token(rule);
        break;
    }
    case KW_SPACE: {
        uint32_t width = 0;
        // A width is taken only up to the column width; with a column width of 0 or less only 0 is
        // accepted.
        uint32_t widest = column_width > 0 ? static_cast<uint32_t>(column_width) : 0;
        if (tag->get_uint(KW_WIDTH, &width, 0, widest)) {
            Token* space = new (std::nothrow) SpaceToken();
            if (space) {
                space->width = static_cast<int32_t>(width);
            }
            append_token(space);
        }
        break;
    }
    case KW_IMG:
    case KW_IMAGE:
        handle_image_tag(tag);
        break;
    case KW_IMAGEMAP:
    case KW_IMAP:
        // An open link is ended first, so the hot spots that follow do not join it; the picture
        // made here becomes the target of the map's hot spots.
        image_map_mode = 1;
        if (in_link) {
            end_link();
        }
        handle_image_tag(tag);
        break;
    case KW_LINK:
        start_link(tag);
        break;
    case KW_CLOSE_LINK:
        end_link();
        break;
    case KW_TABLE:
        open_table(tag);
        break;
    case KW_CLOSE_TABLE:
        close_table();
        break;
    case KW_ROW:
    case KW_TR:
        start_row(tag);
        break;
    case KW_CELL:
    case KW_TD:
        start_cell_tag(tag);
        break;
    default:
        break;
    }
    delete tag;
}

void ArticleFormatter::handle_image_tag(Tag* tag) {
    char* file = nullptr;
    // An image tag without a file adds nothing.
    if (!tag->get_lower(KW_FILE, file)) {
        return;
    }
    char* align = nullptr;
    int32_t alignment_value = IMAGE_INLINE;
    if (tag->get_lower(KW_ALIGN, align)) {
        alignment_value = image_alignment_of(align);
    }
    delete[] align;
    uint32_t left = 0, right = 0, top = 0, bottom = 0, width = 0, height = 0;
    // Margins are taken from 0 to 100, width and height from 0 to 2048; a value out of range or
    // absent stays 0.
    tag->get_uint(KW_LEFT, &left, 0, 100);
    tag->get_uint(KW_RIGHT, &right, 0, 100);
    tag->get_uint(KW_TOP, &top, 0, 100);
    tag->get_uint(KW_BOTTOM, &bottom, 0, 100);
    tag->get_uint(KW_WIDTH, &width, 0, 2048);
    tag->get_uint(KW_HEIGHT, &height, 0, 2048);
    ImageToken* token = add_image(file, static_cast<int32_t>(width), static_cast<int32_t>(height),
                                  alignment_value, static_cast<int32_t>(left), static_cast<int32_t>(right),
                                  static_cast<int32_t>(top), static_cast<int32_t>(bottom));
    delete[] file;
    // When no token was made, image_map_picture stays null and the map's link tags are dropped.
    if (image_map_mode) {
        image_map_picture = token;
    }
}

// ---------------------------------------------------------------------------------------
// Links and their fonts

void ArticleFormatter::start_link(Tag* tag) {
    // Opens a link: a record, a font state pushed on top of the current ones, its underline and
    // its colours.
    if (in_link) {
        // Ended without a closing tag: a plain underline run is not closed here.
        set_link_underline(false);
        in_link = 0;
        pop_link_fonts();
    }
    LinkRecord* record = new (std::nothrow) LinkRecord(tag, false);
    // Without a record no link opens; without a font state the record stays but in_link stays 0,
    // so no word joins it.
    if (!record) {
        return;
    }
    add_link_record(record);

    FontState* state = new (std::nothrow) FontState();
    if (!state) {
        return;
    }
    // The depth before the push, so pop_link_fonts removes the link's state and any font opened
    // inside the link.
    link_font_depth = font_depth;
    FontState::push(state, *this);
    state->counted = font_state_bytes(state);
    nesting_bytes += state->counted;
    in_link = 1;

    // LINK_UNDERLINE turns on a plain underline; otherwise a plain underline is closed and a link
    // underline is opened unless LINK_NO_UNDERLINE is set.
    if (record->flags & LINK_UNDERLINE) {
        set_underline(true);
    } else {
        set_underline(false);
        if (!(record->flags & LINK_NO_UNDERLINE)) {
            set_link_underline(true);
        }
    }
    // The scheme's link colours are the defaults; the tag's own colours override them.
    state->colour = link_colour;
    tag->get_colour(KW_COLOR, &state->colour);
    record->selected_colour = selected_colour;
    tag->get_colour(KW_SELCOLOR, &record->selected_colour);
    record->visited_colour = visited_colour;
    tag->get_colour(KW_VISCOLOR, &record->visited_colour);
    state->open(*this);
}

// Makes a hot spot: a link record whose one token is the image map's picture.
void ArticleFormatter::add_hot_spot(Tag* tag) {
    LinkRecord* record = new (std::nothrow) LinkRecord(tag, true);
    if (!record) {
        return;
    }
    record->selected_colour = selected_colour;
    tag->get_colour(KW_SELCOLOR, &record->selected_colour);
    record->visited_colour = visited_colour;
    tag->get_colour(KW_VISCOLOR, &record->visited_colour);
    record->add_token(image_map_picture);
    add_link_record(record);
}

void ArticleFormatter::end_link() {
    if (!in_link) {
        return;
    }
    set_link_underline(false);
    set_underline(false);
    in_link = 0;
    pop_link_fonts();
    // The remaining top state's font is made again with the current style bits.
    font_stack->open(*this);
}

// Pops down to link_font_depth, never the root. For example, with link_font_depth 2, the link's
// state at depth 3 and a font opened inside at depth 4, two states go.
void ArticleFormatter::pop_link_fonts() {
    while (font_stack->next && font_depth > link_font_depth) {
        FontState* state = font_stack;
        font_stack = state->next;
        --font_depth;
        nesting_bytes -= state->counted;
        delete state;
    }
}

// ---------------------------------------------------------------------------------------
// The font stack

FontState::~FontState() {
    delete[] face;
}

// The root state sits at depth 1 and keeps counted at 0, so it is never part of nesting_bytes.
// Without a "?default" style it keeps its defaults.
bool FontState::init_root(ArticleFormatter& formatter) {
    FontState* state = new (std::nothrow) FontState();
    if (!state) {
        return false;
    }
    formatter.font_stack = state;
    formatter.font_depth = 1;
    state->apply_style(formatter, "?default");
    state->open(formatter);
    return true;
}

// The new state copies the top's metrics and font and gets its own copy of the face, so each state
// frees only its own; its switched flags start clear, so a pop undoes only what this state
// changed.
void FontState::push(FontState* state, ArticleFormatter& formatter) {
    FontState* top = formatter.font_stack;
    state->height = top->height;
    state->character_set = top->character_set;
    state->spacing = top->spacing;
    state->colour = top->colour;
    delete[] state->face;
    state->face = str_dup(top->face);
    state->font = top->font;
    state->ascent = top->ascent;
    state->descent = top->descent;
    state->space_width = top->space_width;
    state->switched_on = 0;
    state->switched_off = 0;
    state->next = top;
    formatter.font_stack = state;
    ++formatter.font_depth;
}

// Takes a named style's face, character set, height, spacing and colour; an unknown name changes
// nothing. The switched flags record what differs from the formatter's style before, for
// FontState::pop to undo. For example, with style_bits BOLD and an italic style: switched_on is
// ITALIC, switched_off is BOLD, and style_bits becomes ITALIC.
void FontState::apply_style(ArticleFormatter& formatter, const char* name) {
    FontStyle* style = static_cast<FontStyle*>(Tree::find(the_parameters.font_styles, name));
    if (!style) {
        return;
    }
    delete[] face;
    face = str_dup(style->face);
    character_set = charset_code(style->charset);
    height = style->height;
    spacing = style->spacing;
    colour = style->colour;

    uint32_t bits = (style->bold ? FONT_BOLD : 0) | (style->italic ? FONT_ITALIC : 0);
    switched_on = bits & ~formatter.style_bits;
    switched_off = formatter.style_bits & ~bits;
    formatter.style_bits = bits;
    // Underline is tracked by underline_on, apart from the style bits.
    if (style->underline && !formatter.underline_on) {
        switched_on |= FONT_UNDERLINE;
    }
    if (!style->underline && formatter.underline_on) {
        switched_off |= FONT_UNDERLINE;
    }
    formatter.underline_on = style->underline;
}

// The style is applied first, so the tag's own face, character set, size, colour and spacing
// override it.
void FontState::apply_tag(ArticleFormatter& formatter, Tag* tag) {
    char* text = nullptr;
    if (tag->get_lower(KW_STYLE, text)) {
        apply_style(formatter, text);
    }
    delete[] text;
    text = nullptr;
    if (tag->get_lower(KW_FACE, text)) {
        str_move(face, text);
    }
    if (tag->get_lower(KW_CHARSET, text)) {
        character_set = charset_code(text);
    }
    delete[] text;

    uint32_t dpi = the_parameters.dpi > 0 ? static_cast<uint32_t>(the_parameters.dpi) : 0;
    uint32_t value = 0;
    // A size is in points from 1 to 72 and becomes pixels at the configured dpi: size 12 at 96 dpi
    // gives 12 * 96 / 72 = 16. A height in pixels is read only when no size is given, from 1 to
    // dpi.
    if (tag->get_uint(KW_SIZE, &value, 1, 72)) {
        height = static_cast<int32_t>(value * dpi / 72);
    } else if (tag->get_uint(KW_HEIGHT, &value, 1, dpi)) {
        height = static_cast<int32_t>(value);
    }
    tag->get_colour(KW_COLOR, &colour);
    if (tag->get_uint(KW_SPACING, &value, 0, 128)) {
        spacing = static_cast<int32_t>(value);
    }
}

// Makes the state's font from its face (empty when it has none), height, bold and italic bits and
// character set, then takes its metrics. The spacing is added to the ascent; the space width is
// measured from one space.
void FontState::open(ArticleFormatter& formatter) {
    int font_ascent = 0;
    int font_descent = 0;
    // Underlines are drawn as tokens, so the font is never asked for one.
    font = the_system->create_font(face ? face : "", height,
                                   static_cast<int>(formatter.style_bits & (FONT_BOLD | FONT_ITALIC)),
                                   character_set, &font_ascent, &font_descent);
    // A front end's negative metrics would turn every height comparison around.
    ascent = (font_ascent > 0 ? font_ascent : 0) + spacing;
    descent = font_descent > 0 ? font_descent : 0;
    int32_t width = the_system->get_text_width(" ", font);
    space_width = width > 0 ? width : 0;
}

// Undoes what the top state switched: bits it turned on are cleared and bits it turned off are set
// again. For underline the flag is forced first so set_underline really closes or opens a run.
void FontState::pop(ArticleFormatter& formatter) {
    FontState* top = formatter.font_stack;
    if (top->switched_on & FONT_BOLD) {
        formatter.style_bits &= ~static_cast<uint32_t>(FONT_BOLD);
    }
    if (top->switched_on & FONT_ITALIC) {
        formatter.style_bits &= ~static_cast<uint32_t>(FONT_ITALIC);
    }
    if (top->switched_on & FONT_UNDERLINE) {
        formatter.underline_on = 1;
        formatter.set_underline(false);
    }
    if (top->switched_off & FONT_BOLD) {
        formatter.style_bits |= FONT_BOLD;
    }
    if (top->switched_off & FONT_ITALIC) {
        formatter.style_bits |= FONT_ITALIC;
    }
    if (top->switched_off & FONT_UNDERLINE) {
        formatter.underline_on = 0;
        formatter.set_underline(true);
    }
    // The root has no next: it stays, though its switched flags were applied and its font is made
    // again.
    if (top->next) {
        formatter.font_stack = top->next;
        --formatter.font_depth;
        formatter.nesting_bytes -= top->counted;
        delete top;
    }
    formatter.font_stack->open(formatter);
}

// Frees every state, the root included; nesting_bytes drops by each state's counted bytes.
void FontState::free_stack(ArticleFormatter& formatter) {
    while (formatter.font_stack) {
        FontState* state = formatter.font_stack;
        formatter.font_stack = state->next;
        formatter.nesting_bytes -= state->counted;
        delete state;
    }
    formatter.font_depth = 0;
}
