// Tokens: the drawable pieces of a laid-out line (a word in one font, a picture, a rule,
// a link underline, a search hit) and the marker tokens the formatter uses while it
// builds a line. Tokens draw themselves through the System at the screen position their
// caller chooses; they are kept in document coordinates.
//
// A token belongs to the chain it is in: deleting a token deletes every token after it.
// To delete one token, detach it first (next = null).
#pragma once

#include <cstdint>

#include "Markup.h"
#include "System.h"

class File;
class Image;
class LinkRecord;
struct SkipTable;

// What a token is. Bit 4 marks a kind that is no content (it does not make a line
// non-empty and leaves the line when it is finished); bit 8 a stretchable blank.
enum TokenKind : uint32_t {
    TOKEN_EOL_INDICATOR = 0,
    TOKEN_STRING = 1,
    TOKEN_IMAGE = 2,
    TOKEN_LINE = 3, // horizontal rule, link underline, vertical frame edge
    TOKEN_START_UNDERLINE = 6,
    TOKEN_END_UNDERLINE = 7,
    TOKEN_SPACE = 12,
    TOKEN_WORD_SPACE = 13,
    TOKEN_HIGHLIGHT = 19,
};
const uint32_t TOKEN_NOT_CONTENT = 4;
const uint32_t TOKEN_STRETCHABLE = 8;

// Colour words are 0x00RRGGBB, a palette reference (COLOUR_PALETTE set) or COLOUR_NONE. As a
// token's colour COLOUR_NONE marks a token without a colour of its own; handed to draw, text
// and rules draw nothing; handed to draw_in_colour, the default colour is used.

class Token {
public:
    Token* next = nullptr;
    uint32_t kind;
    int32_t x = 0; // document coordinates of the top left corner
    int32_t y = 0;
    int32_t width = 0;                     // the length of a horizontal rule
    int32_t ascent = 0;                    // above the baseline; the length of a vertical rule
    int32_t descent = 0;                   // below the baseline
    uint32_t colour = COLOUR_NONE;         // the colour it was laid out in
    uint32_t default_colour = COLOUR_NONE; // the colour it is drawn in unless asked otherwise

    explicit Token(uint32_t token_kind) : kind(token_kind) {}
    // Deletes the rest of the chain, one token after the other (never one level of
    // recursion per token: a chain can be a whole article long).
    virtual ~Token();
    // The line's descent once this token is placed in a line of that ascent and descent.
    virtual int32_t fit_descent(int32_t line_ascent, int32_t line_descent);
    // An underline token made for the run this token starts.
    virtual void attach_underline(Token* underline);
    // The run this token starts is a link's underline.
    virtual bool is_link();
    // Called once when the token's line is stored in the article.
    virtual void commit_position();
    // Draws with the top left corner at (x, y) in a resolved colour.
    virtual void draw(int32_t x, int32_t y, uint32_t colour);
    // Draws in colour, the default colour standing in for COLOUR_NONE; palette
    // references are resolved against the_palette.
    virtual void draw_in_colour(int32_t x, int32_t y, uint32_t colour);
    // The drawing for a printed page.
    virtual void draw_for_print(int32_t x, int32_t y, uint32_t colour);
    // The search hits in this token, as a chain of highlight tokens (at most max_hits, the
    // first ones), or null.
    virtual Token* find_matches(const SkipTable& table, uint32_t colour, uint32_t max_hits = UINT32_MAX);
    // What the token takes from the allocator, its own blocks included (a word's text):
    // what it counts for in its article's layout.
    virtual uint64_t held_bytes() const;

    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
};

// One word, or one preformatted line, in one font.
class StringToken : public Token {
public:
    char* text;       // owned
    int32_t length;   // bytes of text
    int32_t y_offset; // between the token's top and the top of the drawn text (the spacing)
    FontHandle font;

    // Takes the text out of its holder (left null) and the font state's font handle,
    // ascent (spacing included), descent, colour and spacing; measures the text.
    StringToken(char*& holder, int32_t text_length, FontHandle state_font, int32_t state_ascent,
                int32_t state_descent, uint32_t state_colour, int32_t spacing);
    ~StringToken() override;
    void draw(int32_t x, int32_t y, uint32_t colour) override;
    void draw_for_print(int32_t x, int32_t y, uint32_t colour) override;
    Token* find_matches(const SkipTable& table, uint32_t colour, uint32_t max_hits = UINT32_MAX) override;
    uint64_t held_bytes() const override;
};

// A picture, inline or floating.
class ImageToken : public Token {
public:
    Image* image = nullptr; // one reference held; null when there is no picture
    int32_t left_margin = 0;
    int32_t top_margin = 0;
    int32_t full_height = 0; // top margin + drawn height + bottom margin
    int32_t drawn_width = 0;
    int32_t drawn_height = 0;
    uint8_t top_aligned = 0;
    uint8_t scaled = 0; // a size was given: stretched, not copied
    // Its picture's head was not read for want of time in the slice: the page is laid out
    // again in a later one (File::picture_for_page), once its head is read from member
    // (the container's, which outlives every article).
    bool head_deferred = false;
    File* member = nullptr;

    // Looks the member up and takes a reference to its picture. A given width or height of
    // 0 means the picture's own. Without a picture the token has no size and draws nothing.
    ImageToken(const char* member_name, int32_t given_width, int32_t given_height, bool top, int32_t left,
               int32_t right, int32_t above, int32_t below);
    ~ImageToken() override;
    int32_t fit_descent(int32_t line_ascent, int32_t line_descent) override;
    void commit_position() override;
    void draw(int32_t x, int32_t y, uint32_t colour) override;
    void draw_for_print(int32_t x, int32_t y, uint32_t colour) override;
    uint64_t held_bytes() const override;
};

class HorizLineToken : public Token {
public:
    HorizLineToken() : Token(TOKEN_LINE) {}
    void draw(int32_t x, int32_t y, uint32_t colour) override;
    void draw_for_print(int32_t x, int32_t y, uint32_t colour) override;
};

// The underline of a link: drawn in the link's state colours, its run colour standing in.
class UnderlineToken : public HorizLineToken {
public:
    uint32_t run_colour = COLOUR_NONE; // the colour of the text it underlines

    void draw_in_colour(int32_t x, int32_t y, uint32_t colour) override;
    void draw_for_print(int32_t x, int32_t y, uint32_t colour) override;
    uint64_t held_bytes() const override;
};

class VertLineToken : public Token {
public:
    VertLineToken() : Token(TOKEN_LINE) {}
    void draw(int32_t x, int32_t y, uint32_t colour) override;
    void draw_for_print(int32_t x, int32_t y, uint32_t colour) override;
};

// Start of an underlined run.
class SUToken : public Token {
public:
    LinkRecord* link = nullptr; // the link the run underlines, or null
    uint8_t link_flag = 0;      // the run is a link's underline

    SUToken() : Token(TOKEN_START_UNDERLINE) {}
    // Appends the underline to the link's tokens, so it is part of the link's area.
    void attach_underline(Token* underline) override;
    bool is_link() override;
    uint64_t held_bytes() const override;
};

class EUToken : public Token {
public:
    EUToken() : Token(TOKEN_END_UNDERLINE) {}
};

class SpaceToken : public Token {
public:
    SpaceToken() : Token(TOKEN_SPACE) {}
};

class WordSpaceToken : public Token {
public:
    WordSpaceToken() : Token(TOKEN_WORD_SPACE) {}
};

// A line end inside a link's token list; never stored in a line.
class EOLIndicatorToken : public Token {
public:
    EOLIndicatorToken() : Token(TOKEN_EOL_INDICATOR) {}
};

// The rectangle of one search hit.
class HighlightToken : public Token {
public:
    HighlightToken(int32_t left, int32_t top, int32_t hit_width, int32_t height, uint32_t hit_colour);
    // Fills its rectangle whatever the colour, COLOUR_NONE included.
    void draw(int32_t x, int32_t y, uint32_t colour) override;
};

// The hot-spot frame of an image-map link, relative to the picture's corner, set while
// such a link is drawn; width 0 means none, and a picture framed is framed whole.
struct LinkFrame {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};
extern LinkFrame link_frame;

// A stored line of an article: its token chain (owned), its top and bottom in document
// coordinates. Search hits sit in front of its other tokens.
struct ArticleLine {
    Token* tokens = nullptr;
    uint32_t top = 0;
    uint32_t bottom = 0;
};

// Puts the hits of every token of the chain at first, in token order, in front of the line.
// With hits_left, no more than that many, which it is lowered by.
void add_highlights(Token* first, ArticleLine* line, const SkipTable& table, uint32_t colour,
                    uint32_t* hits_left = nullptr);
// Deletes the highlight tokens at the front of the line.
void remove_highlights(ArticleLine* line);
