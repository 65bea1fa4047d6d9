// The article formatter: the layout engine that turns one article member's mark-up into
// the lines of a new Article. It scans the text once, keeps a stack of font states for
// the words, packs tokens into lines (breaking, aligning and justifying them, placing
// floating pictures and underlines), cuts tables into rows and cells, collects links and
// finally turns them into the article's link regions.
//
// The unit is split by concern: Formatter.cpp holds the main loop, the tag handler and
// the font stack; FormatterLines.cpp the line building; FormatterTables.cpp tables and
// links. The formatter never draws; it only measures through the System.
//
// Document coordinates throughout: x from the left edge of the page, y from the top of
// the article.
#pragma once

#include <cstdint>

#include "DecodeSlice.h"
#include "System.h"

class Article;
class File;
class ImageToken;
class LinkRecord;
class LinkRegion;
class Token;
struct MarkupScanner;
struct Tag;
class ArticleFormatter;

// Paragraph alignment, from the first letter of a scheme's or a `p` tag's `align`.
enum Alignment : int32_t {
    ALIGN_LEFT = 0,
    ALIGN_RIGHT = 1,
    ALIGN_CENTRE = 2,
    ALIGN_JUSTIFY = 3,
};
// The Alignment an `align` value names by its first letter: 'b' and 'c' centre, 'l'
// left, 'r' right, anything else (none included) justify.
int32_t alignment_of(const char* value);

// The `align` of a picture.
enum ImageAlignment : int32_t {
    IMAGE_LEFT_FLOAT = 0,
    IMAGE_RIGHT_FLOAT = 1,
    IMAGE_INLINE = 2,
    IMAGE_INLINE_TOP = 3, // the picture's top lines up with the top of its line
};

// What the layout of one article may hold: its lines and their tokens, its links and,
// while the formatter works on it, the font states, tables and link records it keeps.
// Past this the rest of the article's text is left out. A word takes about a hundred
// bytes laid out, so 1 MiB of ordinary prose takes about 20 MiB; 8 MiB of one-letter
// words would take some 450 MB and seconds to lay out whole.
constexpr uint64_t ARTICLE_LAYOUT_LIMIT = 64u << 20;

// A byte of mark-up laid out, as work of a slice (DecodeSlice): the pixels decoded in
// about the same time. The layout runs at about 8 MB/s (bench/formatter), so the slice
// looks at the clock and the input about every 8 KB of text.
constexpr uint64_t LAYOUT_WORK_PER_BYTE = 32;

// Where a layout made in steps stands.
enum FormatStage {
    FORMAT_PREFACE, // before the `article` tag
    FORMAT_BODY,    // in the article's text
    FORMAT_DONE,    // handed over
};

// Cells per table row; a row that would need more starts a new row.
const int32_t TABLE_COLUMNS = 10;

// The layout never places anything further down than this: a hostile article can ask
// for rows of 65535 pixels thousands of times, and y must stay far inside 32 bits so
// that line tops and bottoms never wrap.
const int32_t MAX_DOCUMENT_Y = 0x3FFFFFFF;
// The same bound across: a million wide spaces or floats in one line of a hostile article
// add up past 32 bits, so widths are summed in 64 bits and a position stored in a token
// is clamped to this, leaving room for its width without wrapping.
const int32_t MAX_DOCUMENT_X = 0x3FFFFFFF;

// x as a token position: within plus or minus MAX_DOCUMENT_X.
inline int32_t clamp_document_x(int64_t x) {
    return x > MAX_DOCUMENT_X ? MAX_DOCUMENT_X
                              : (x < -MAX_DOCUMENT_X ? -MAX_DOCUMENT_X : static_cast<int32_t>(x));
}

// One entry of the font stack. The formatter owns every state and its face.
struct FontState {
    FontState* next = nullptr; // the state below; null for the root
    uint32_t switched_on = 0;  // style bits this state's style turned on: 1 bold, 2 italic, 4 underline
    uint32_t switched_off = 0; // style bits it turned off
    int32_t height = 0;        // font height in pixels
    int32_t character_set = 0; // for create_font
    int32_t spacing = 0;       // pixels of space above the text of every word
    uint32_t colour = 0;       // text colour word
    char* face = nullptr;      // font family name, owned
    FontHandle font = nullptr; // the opened font
    int32_t ascent = 0;        // the font's ascent plus spacing
    int32_t descent = 0;       // the font's descent
    int32_t space_width = 0;   // width of " ": the width of a word space
    uint64_t counted = 0;      // what the formatter counted for it (with its face) when pushed

    FontState() = default;
    ~FontState(); // frees the face only, never the states below
    FontState(const FontState&) = delete;
    FontState& operator=(const FontState&) = delete;

    // Makes a root state the only entry of the formatter's stack, in the style
    // "?default", opened. False when the state cannot be made.
    static bool init_root(ArticleFormatter& formatter);
    // Puts state on top of the stack as a copy of the top state with nothing switched.
    static void push(FontState* state, ArticleFormatter& formatter);
    // Takes the named font style's face, character set, height, spacing and colour, and
    // records which style bits it switches; an unknown name changes nothing.
    void apply_style(ArticleFormatter& formatter, const char* name);
    // Applies the attributes of a `font` tag.
    void apply_tag(ArticleFormatter& formatter, Tag* tag);
    // Opens the font and measures it.
    void open(ArticleFormatter& formatter);
    // The `/font` tag: undoes the top state's switches and removes it; the root stays.
    static void pop(ArticleFormatter& formatter);
    // Removes and frees every state.
    static void free_stack(ArticleFormatter& formatter);
};

// The frame of one cell of the current row; a pending frame is drawn when the row ends.
struct CellFrame {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    uint8_t pending = 0;
};

// One open table, the innermost first.
struct TableFrame {
    TableFrame* next = nullptr; // the enclosing table
    int32_t x = 0;              // left and top edge of the inside (outer spacing excluded)
    int32_t y = 0;
    int32_t width = 0;      // width of the inside
    int32_t height = 0;     // height of the finished rows, each with its vertical spacing
    int32_t cell_x = 0;     // left edge of the current cell
    int32_t row_top = 0;    // y where the current row begins
    int32_t row_height = 0; // height of the tallest cell content of the current row
    uint32_t border = 0;    // colour of the table's top and left edges; 0: no frames
    uint32_t shadow = 0;    // colour of the table's bottom and right edges
    int32_t horizontal_spacing = 0;
    int32_t vertical_spacing = 0;
    int32_t outer_spacing = 0;
    int64_t saved_left_float_width = 0; // the float state outside the table
    int32_t saved_left_float_height = 0;
    int64_t saved_right_float_width = 0;
    int32_t saved_right_float_height = 0;
    uint8_t flowing = 0;    // the cell's text continues in the next cell when the row grows too tall
    uint8_t cell_given = 0; // a `cell` tag was met in the current row
    int32_t column = 0;     // the current cell, 0 to TABLE_COLUMNS - 1
    int32_t minimum_row_height = 0;
    int32_t column_widths[TABLE_COLUMNS] = {}; // 0 until known
    // The enclosing table's cell frames of its current row, kept while this table is
    // open: a table nested in a cell must neither drop them nor leave its own behind.
    CellFrame saved_cell_frames[TABLE_COLUMNS];
};

class ArticleFormatter {
public:
    uint8_t failed = 0;         // construction failed; nothing may be laid out
    Token* line_head = nullptr; // the line being built
    Token* line_tail = nullptr;
    LinkRecord* links = nullptr;        // every link in tag order, owned
    LinkRecord* current_link = nullptr; // the last of them
    LinkRecord* line_link = nullptr;    // the link open when the current line began
    uint8_t centred = 0;
    uint8_t link_underline_open = 0;
    uint8_t line_empty = 1; // no content token in the current line yet
    uint8_t in_link = 0;
    uint8_t reset_line = 1; // start_line clears the line (not while a cell changes mid-line)
    uint8_t no_space = 0;   // a word space here would lead the line or follow a blank
    int32_t x = 0;          // left edge of the current column or cell
    int32_t y = 0;          // top of the current line
    int32_t available = 0;  // width the current line may fill
    int64_t used = 0;       // width it fills (64-bit, as every sum of widths)
    int32_t line_ascent = 0;
    int32_t line_descent = 0;
    int32_t column_width = 0; // full width of the current column or cell
    int32_t alignment = ALIGN_JUSTIFY;
    int32_t paragraph_spacing = 0;
    int32_t line_number = 0;         // lines finished in the current paragraph
    int32_t first_line_indent = 0;   // negative: the following lines are indented instead
    FontState* font_stack = nullptr; // top of the font stack
    // How deep the stack stood when the current link began; ending the link pops back to
    // this depth. A depth rather than the state itself: a `/font` inside the link may
    // free that state.
    int32_t link_font_depth = 0;
    int32_t font_depth = 0;       // states on the stack
    Article* article = nullptr;   // owned until format hands it back, unless it was given
    bool article_given = false;   // laid out into an article given to the formatter
    TableFrame* tables = nullptr; // open tables, the innermost first
    CellFrame cell_frames[TABLE_COLUMNS];
    int64_t left_pending_width = 0; // floats waiting to be placed
    int32_t left_pending_height = 0;
    int64_t right_pending_width = 0;
    int32_t right_pending_height = 0;
    int64_t left_float_width = 0;  // margins taken by placed floats
    int32_t left_float_height = 0; // and how much further down they reach
    int64_t right_float_width = 0;
    int32_t right_float_height = 0;
    Token* left_pending_head = nullptr; // in order of arrival
    Token* left_pending_tail = nullptr;
    Token* right_pending_head = nullptr; // newest first
    MarkupScanner* scanner = nullptr;    // owned; the text is the caller's
    int32_t image_map_mode = 0;          // inside imagemap: link tags make hot spots
    Token* image_map_picture = nullptr;  // the picture of the open image map
    uint32_t link_colour = 0;            // the scheme's colours
    uint32_t selected_colour = 0;
    uint32_t visited_colour = 0;
    uint32_t rule_colour = 0;
    uint32_t style_bits = 0;  // current bold (1) and italic (2)
    uint8_t underline_on = 0; // an underline run is open, or the style asks for one
    // How deeply break_line runs inside itself: re-appending the tokens a flowing cell
    // carried over can break again. Past a limit lines are no longer split, so a hostile
    // table cannot exhaust the stack.
    int32_t break_depth = 0;
    // What the layout may hold (ARTICLE_LAYOUT_LIMIT; tests lower it): the article's
    // layout_bytes with what the formatter holds for it meanwhile. The text from the point
    // where the two pass it is left out; cut tells so, and cut_at where, in bytes.
    uint64_t layout_limit = ARTICLE_LAYOUT_LIMIT;
    bool cut = false;
    uint32_t cut_at = 0;
    // What the formatter holds meanwhile, as the allocator hands it out: the tokens of the
    // line being built and of the floats waiting for a line, the font states above the
    // root (each with its face), the open tables, and the link records finished so far
    // (the regions they become take about as much). A hostile article nests these without
    // end, and a `font` tag copies its face, which may be megabytes long.
    uint64_t line_bytes = 0;
    uint64_t float_bytes = 0;
    FormatStage stage = FORMAT_PREFACE;
    uint64_t nesting_bytes = 0;
    uint64_t link_bytes = 0;

    // Lays out length bytes at text (the caller's, kept until the formatter is gone) for
    // member, into a new Article or into the given one, whose layout made way: its
    // settings are read again and its theme stays. failed is set when anything could not
    // be made.
    ArticleFormatter(const char* text, uint32_t length, File* member, Article* into = nullptr);
    // Frees whatever layout state is left (and a new article when format never handed it
    // back). The text is the caller's.
    ~ArticleFormatter();
    ArticleFormatter(const ArticleFormatter&) = delete;
    ArticleFormatter& operator=(const ArticleFormatter&) = delete;

    // Every field to its start value, a root font state and a new Article for member (or
    // into, its layout started anew).
    void reset(File* member, Article* into = nullptr);
    // Lays the text out and hands the article over (it may be broken); null when the
    // formatter failed or has already formatted.
    Article* format();
    // The same as the work of the slice: lays out until the slice ends and answers false,
    // to go on where it stopped when called again (in a later slice: the text and the
    // System's fonts are the same); true once it is done, made then being what format()
    // answers. Every item of the text laid out is spent in the slice.
    bool format_step(DecodeSlice* slice, Article*& made);
    // What the layout holds so far, counted against layout_limit.
    uint64_t held() const;
    // Acts on one parsed tag, then deletes it. A null tag is ignored.
    void handle_tag(Tag* tag);
    // Breaks the current line as the last line of a paragraph (never justified).
    void force_break();

    // --- Lines (FormatterLines.cpp).

    // Adds a token to the current line, breaking the line first when it does not fit;
    // places waiting floats at the start of a line; drops word spaces that may not stand.
    // Takes ownership; null is ignored.
    void append_token(Token* token);
    // Prepares the next line: clears it (when reset_line), computes the room and reopens
    // underline runs.
    void start_line();
    // Finishes the current line, stores it in the article and starts the next.
    void break_line();
    void set_underline(bool on);
    void set_link_underline(bool on);
    // A picture: a left or right float waiting for the next line, or an inline token.
    ImageToken* add_image(const char* name, int32_t width, int32_t height, int32_t align, int32_t left,
                          int32_t right, int32_t top, int32_t bottom);
    // Moves down by the paragraph spacing.
    void paragraph_gap();
    // The placed floats' margins last d pixels less.
    void pass_floats(int32_t distance);
    // y moved down by distance, never past MAX_DOCUMENT_Y.
    void advance_y(int64_t distance);

    // --- Tables and links (FormatterTables.cpp).

    void open_table(Tag* tag);
    // The innermost table for a row, cell or table-end tag, with the line in progress
    // broken off first; null outside any table (the tag then does nothing).
    TableFrame* table_for_tag();
    void start_row(Tag* tag);
    void start_cell_tag(Tag* tag);
    void close_table();
    // Ends the current cell and moves to the next one, or to a new row.
    void next_cell(int32_t width);
    // Geometry of the current cell, then start_line.
    void start_cell();
    // Ends the current cell's content.
    void end_cell();
    // Ends the row: cell frames, row height, back to column 0.
    void end_row();
    // A rectangle of four line tokens as one line of the article.
    void add_frame(int32_t frame_x, int32_t frame_y, int32_t width, int32_t height, uint32_t first_colour,
                   uint32_t second_colour);
    // The `link` tag outside image-map mode.
    void start_link(Tag* tag);
    // A `link` tag in image-map mode: a hot spot over the image-map picture.
    void add_hot_spot(Tag* tag);
    // The `/link` tag.
    void end_link();
    // Ends a link: pops the font states pushed since it began (their switches stay).
    void pop_link_fonts();

private:
    // The parts of format_step; the first two answer false when the slice ended first.
    bool lay_out_preface(DecodeSlice* slice);
    bool lay_out_body(DecodeSlice* slice);
    Article* finish_format();
    // Spends the bytes scanned since from; answers whether the slice goes on.
    bool spend_scanned(DecodeSlice* slice, const char* from);
    // Appends a new link record to the chain and counts it.
    void add_link_record(LinkRecord* record);
    // Counts one more region for the record: its tokens in each cell make one.
    void count_link_region(const LinkRecord* record);
    void handle_image_tag(Tag* tag);
    void add_text_token();
    void place_floats();
    void finish_row();
    void clear_cell_frames();
    // Removes a word space that ends the line (only markers behind it, not the first
    // token); answers whether one was removed.
    bool remove_trailing_word_space();
    void place_tokens_horizontally();
    void draw_underlines();
    void emit_underline(Token* start, int64_t seg_x, int32_t seg_y, int64_t seg_width, uint32_t seg_colour);
    void free_links();
};

// Turns a link record into link regions appended to the article's chain (head, with
// last its last region so far): one region per table cell the link spans, one rectangle
// per line it touches. Deletes the record's end-of-line markers.
void build_link_regions(LinkRecord* record, LinkRegion*& head, LinkRegion*& last);
