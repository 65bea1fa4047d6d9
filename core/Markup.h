// The mark-up lexer shared by config.txt and the articles: a scanner that cuts a text
// into tags, words, blank runs and pre lines; the decoder of a token's text (entities,
// tabs); the tag parser with its typed attribute getters; and the keyword table.
//
// Magazine texts are untrusted: the scanner never reads outside [begin, end), and
// nothing here refuses a text that is not well formed.
#pragma once

#include <cstdint>

// The answer of MarkupScanner::next.
enum ScanItem : int32_t {
    SCAN_END = 0,
    SCAN_WORD = 1,
    SCAN_BLANKS = 12,
    SCAN_PRE_LINE = 21,
    SCAN_TAG = 22,
};

// A tag or attribute name as its index in markup_keywords; KW_NONE for any other name.
enum MarkupKeyword : int32_t {
    KW_CLOSE_B = 0,
    KW_CLOSE_CENTER = 1,
    KW_CLOSE_FONT = 2,
    KW_CLOSE_I = 3,
    KW_CLOSE_IMAGELIST = 4,
    KW_CLOSE_IMAGEMAP = 5,
    KW_CLOSE_IMAP = 6,
    KW_CLOSE_LINK = 7,
    KW_CLOSE_PRE = 8,
    KW_CLOSE_SCHEME = 9,
    KW_CLOSE_TABLE = 10,
    KW_CLOSE_THEME = 11,
    KW_CLOSE_U = 12,
    KW_ALIGN = 13,
    KW_ARTICLE = 14,
    KW_AUTHOR = 15,
    KW_AUTOSCROLL = 16,
    KW_B = 17,
    KW_BACK = 18,
    KW_BACKGROUND = 19,
    KW_BEGIN = 20,
    KW_BORDER = 21,
    KW_BOTTOM = 22,
    KW_BR = 23,
    KW_BRS = 24,
    KW_BUSY = 25,
    KW_BUTTON = 26,
    KW_BUTTONDOWN = 27,
    KW_BUTTONUP = 28,
    KW_CELL = 29,
    KW_CENTER = 30,
    KW_CHARSET = 31,
    KW_CLOCK = 32,
    KW_CLOSE = 33,
    KW_COLOR = 34,
    KW_COLSPACING = 35,
    KW_COLUMNS = 36,
    KW_COMMAND = 37,
    KW_CURSOR = 38,
    KW_CURSORS = 39,
    KW_DESC = 40,
    KW_DOWN = 41,
    KW_EDGEDELAY = 42,
    KW_EFFECT = 43,
    KW_END = 44,
    KW_ENTER = 45,
    KW_EXTERNAL = 46,
    KW_FACE = 47,
    KW_FADING = 48,
    KW_FILE = 49,
    KW_FINDCOLOR = 50,
    KW_FL = 51,
    KW_FONT = 52,
    KW_FONTSTYLE = 53,
    KW_FOOTER = 54,
    KW_HEADER = 55,
    KW_HEIGHT = 56,
    KW_HELP = 57,
    KW_HORIZONTAL = 58,
    KW_HOTSPOT = 59,
    KW_HR = 60,
    KW_HSPACING = 61,
    KW_HTML = 62,
    KW_I = 63,
    KW_ID = 64,
    KW_IMAGE = 65,
    KW_IMAGELIST = 66,
    KW_IMAGEMAP = 67,
    KW_IMAP = 68,
    KW_IMG = 69,
    KW_IMMSONG = 70,
    KW_INDEX = 71,
    KW_INHERIT = 72,
    KW_LEFT = 73,
    KW_LINE = 74,
    KW_LINK = 75,
    KW_LINKDOWN = 76,
    KW_LINKUP = 77,
    KW_LOOP = 78,
    KW_MAIN = 79,
    KW_MIDDLE = 80,
    KW_MOVIE = 81,
    KW_NAME = 82,
    KW_NOLOOP = 83,
    KW_NOPUSH = 84,
    KW_NORMAL = 85,
    KW_NOSAVE = 86,
    KW_NOSCAN = 87,
    KW_NOSOUND = 88,
    KW_NS = 89,
    KW_NU = 90,
    KW_OPEN = 91,
    KW_OUTSPACING = 92,
    KW_OVERLAY = 93,
    KW_P = 94,
    KW_PAGE = 95,
    KW_PAL = 96,
    KW_PARAM = 97,
    KW_PARAMETERS = 98,
    KW_PRE = 99,
    KW_PRESSED = 100,
    KW_QUIT = 101,
    KW_RIGHT = 102,
    KW_ROW = 103,
    KW_SAVE = 104,
    KW_SCHEME = 105,
    KW_SCROLL = 106,
    KW_SCROLLDOWN = 107,
    KW_SCROLLUP = 108,
    KW_SELCOLOR = 109,
    KW_SELECTED = 110,
    KW_SHADOW = 111,
    KW_SIZE = 112,
    KW_SONG = 113,
    KW_SOUND = 114,
    KW_SOUNDDOWN = 115,
    KW_SOUNDS = 116,
    KW_SOUNDUP = 117,
    KW_SP = 118,
    KW_SPACE = 119,
    KW_SPACING = 120,
    KW_SPEED = 121,
    KW_STATUS = 122,
    KW_STYLE = 123,
    KW_TABLE = 124,
    KW_TD = 125,
    KW_THEME = 126,
    KW_THUMB = 127,
    KW_TIME = 128,
    KW_TITLE = 129,
    KW_TOLERANCE = 130,
    KW_TOP = 131,
    KW_TR = 132,
    KW_U = 133,
    KW_UP = 134,
    KW_VERTICAL = 135,
    KW_VISCOLOR = 136,
    KW_VSPACING = 137,
    KW_WIDTH = 138,
    KW_WINDOW = 139,
    KW_X = 140,
    KW_Y = 141,
    KW_NONE = 142,
};

const int32_t MARKUP_KEYWORD_COUNT = 142;
// Tag and attribute names alike, in byte order; a name's index is its MarkupKeyword.
extern const char* const markup_keywords[MARKUP_KEYWORD_COUNT];

// The keyword of a name compared exactly (callers lower-case it first); KW_NONE otherwise.
MarkupKeyword lookup_keyword(const char* name);

// Colours as Tag::get_colour yields them: 0x00RRGGBB, a palette reference (the entry
// number with COLOUR_PALETTE set), or COLOUR_NONE, which leaves the user's default.
const uint32_t COLOUR_PALETTE = 0x80000000u;
const uint32_t COLOUR_NONE = 0x7FFFFFFFu;

const int32_t TAG_MAX_ATTRIBUTES = 128;

// The most source bytes one entity takes ("&quot;"): the first n bytes a word decodes to
// come from at most n times this many of its bytes, since every other byte decodes alone.
const uint32_t MARKUP_ENTITY_BYTES = 6;

struct TagAttribute {
    MarkupKeyword keyword = KW_NONE;
    char* value = nullptr; // string holder; null when the attribute has none; getters take it over
};

// A parsed tag. Its owner deletes it, which frees every attribute and its value.
struct Tag {
    MarkupKeyword keyword = KW_NONE;
    int32_t count = 0; // attributes used, 0 to TAG_MAX_ATTRIBUTES, in the order of the text
    TagAttribute* attributes[TAG_MAX_ATTRIBUTES] = {};

    Tag() = default;
    ~Tag();
    Tag(const Tag&) = delete;
    Tag& operator=(const Tag&) = delete;

    // Every getter looks only at the first attribute with that keyword. The getters but
    // has() take its value over even when they cannot read it, so a second read of the
    // same attribute answers false. out is written only on a true answer.

    // The attribute exists, with or without a value; takes nothing.
    bool has(MarkupKeyword keyword) const;
    // A non-empty value moves into holder (its old text freed).
    bool get_string(MarkupKeyword keyword, char*& holder);
    // As get_string, then lower-cased.
    bool get_lower(MarkupKeyword keyword, char*& holder);
    // A decimal number clamped to [lo, hi]. A negative number reads as a very large one
    // and so clamps to hi; one too large for 32 bits gives hi as well.
    bool get_uint(MarkupKeyword keyword, uint32_t* out, uint32_t lo, uint32_t hi);
    // A signed decimal number clamped to [lo, hi].
    bool get_int(MarkupKeyword keyword, int32_t* out, int32_t lo, int32_t hi);
    // As get_uint; a value holding '%' anywhere is a percentage of base, rounded down.
    bool get_size(MarkupKeyword keyword, uint32_t* out, uint32_t lo, uint32_t hi, uint32_t base);
    // A palette index (a value of up to 3 bytes), a hexadecimal 0xRRGGBB (4 bytes or
    // more, "0x" allowed) or "none"; red and blue swapped when the user asked for it.
    bool get_colour(MarkupKeyword keyword, uint32_t* out);

private:
    TagAttribute* find(MarkupKeyword keyword) const;
};

// One pass over one text; the user owns the text. Set begin, cursor and end over the
// text, column 0 and the three modes, then call next() until it answers SCAN_END.
struct MarkupScanner {
    const char* begin = nullptr;
    const char* cursor = nullptr; // the next byte to scan
    const char* end = nullptr;    // one past the last byte
    int32_t column = 0;           // of the cursor in its source line; tabs stop every 8
    bool pre = false;             // text runs line by line (the formatter's pre tag)
    bool keep_line_ends = false;  // in pre mode a line's token keeps its line end
    bool word_scan = false;       // words for the search index
    const char* token_start = nullptr;
    int32_t token_column = 0;
    int32_t token_length = 0;

    MarkupScanner() = default;
    // Over length bytes at text, normal mode, column 0.
    MarkupScanner(const char* text, uint32_t length);

    ScanItem next();
    // A new text made from length bytes at source, with NUL as a space, tabs expanded
    // from column and the four entities replaced; stored in holder (its old text freed),
    // its length in *decoded_length. Answers the column after the source.
    static int32_t decode_text(char*& holder, int32_t* decoded_length, const char* source, int32_t length,
                               int32_t column);
    // The last token, which must be a SCAN_TAG one, as a new Tag the caller deletes.
    Tag* parse_tag() const;
};
