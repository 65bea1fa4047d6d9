#include "Markup.h"

#include <cstring>

#include "MagazineConfig.h"
#include "StringHelpers.h"

const char* const markup_keywords[MARKUP_KEYWORD_COUNT] = {
    "/b",         "/center",  "/font",      "/i",         "/imagelist", "/imagemap", "/imap",    "/link",
    "/pre",       "/scheme",  "/table",     "/theme",     "/u",         "align",     "article",  "author",
    "autoscroll", "b",        "back",       "background", "begin",      "border",    "bottom",   "br",
    "brs",        "busy",     "button",     "buttondown", "buttonup",   "cell",      "center",   "charset",
    "clock",      "close",    "color",      "colspacing", "columns",    "command",   "cursor",   "cursors",
    "desc",       "down",     "edgedelay",  "effect",     "end",        "enter",     "external", "face",
    "fading",     "file",     "findcolor",  "fl",         "font",       "fontstyle", "footer",   "header",
    "height",     "help",     "horizontal", "hotspot",    "hr",         "hspacing",  "html",     "i",
    "id",         "image",    "imagelist",  "imagemap",   "imap",       "img",       "immsong",  "index",
    "inherit",    "left",     "line",       "link",       "linkdown",   "linkup",    "loop",     "main",
    "middle",     "movie",    "name",       "noloop",     "nopush",     "normal",    "nosave",   "noscan",
    "nosound",    "ns",       "nu",         "open",       "outspacing", "overlay",   "p",        "page",
    "pal",        "param",    "parameters", "pre",        "pressed",    "quit",      "right",    "row",
    "save",       "scheme",   "scroll",     "scrolldown", "scrollup",   "selcolor",  "selected", "shadow",
    "size",       "song",     "sound",      "sounddown",  "sounds",     "soundup",   "sp",       "space",
    "spacing",    "speed",    "status",     "style",      "table",      "td",        "theme",    "thumb",
    "time",       "title",    "tolerance",  "top",        "tr",         "u",         "up",       "vertical",
    "viscolor",   "vspacing", "width",      "window",     "x",          "y",
};

MarkupKeyword lookup_keyword(const char* name) {
    int32_t lo = 0;
    int32_t hi = MARKUP_KEYWORD_COUNT - 1;
    while (lo <= hi) {
        int32_t mid = (lo + hi) / 2;
        int order = str_compare(name, markup_keywords[mid]);
        if (order == 0) return static_cast<MarkupKeyword>(mid);
        if (order < 0) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    return KW_NONE;
}

namespace {

// Blanks are the bytes 0 to 32: control characters, CR, LF, TAB and space.
bool is_blank(unsigned char byte) {
    return byte <= 32;
}

bool is_tag_start(unsigned char byte) {
    return byte == '!' || byte == '/' || byte == '?' || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z');
}

bool is_word_char(unsigned char byte) {
    return byte == '&' || (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || byte == '_' ||
           (byte >= 'a' && byte <= 'z') || byte >= 128;
}

// A '<' opens a tag only when a tag-start byte follows it inside the text.
bool opens_tag(const char* p, const char* end) {
    return p < end && *p == '<' && p + 1 < end && is_tag_start(static_cast<unsigned char>(p[1]));
}

// Columns are counted in unsigned arithmetic: a hostile text of more than 2^31 bytes
// on one line wraps the column instead of overflowing it; it only steers tab stops.
int32_t step_column(int32_t column, unsigned char byte) {
    uint32_t c = static_cast<uint32_t>(column);
    if (byte == '\t') {
        c = (c | 7u) + 1u;
    } else if (byte == '\r' || byte == '\n') {
        c = 0;
    } else {
        c += 1u;
    }
    return static_cast<int32_t>(c);
}

int32_t add_column(int32_t column, uint32_t count) {
    return static_cast<int32_t>(static_cast<uint32_t>(column) + count);
}

// Token lengths are 32-bit signed, so no single token runs longer than this.
const char* token_limit(const char* from, const char* end) {
    const std::ptrdiff_t max_token = INT32_MAX;
    return end - from > max_token ? from + max_token : end;
}

struct Entity {
    const char* name;
    uint32_t name_length;
    char replacement;
};

// "emp" (not "amp") is the magazines' own spelling; "&amp;" stays as written.
constexpr Entity entities[] = {
    {"lt", 2, '<'},
    {"gt", 2, '>'},
    {"emp", 3, '&'},
    {"quot", 4, '"'},
};

constexpr bool entities_fit() {
    for (const Entity& entity : entities)
        if (entity.name_length + 2 > MARKUP_ENTITY_BYTES) return false;
    return true;
}
static_assert(entities_fit(), "an entity takes more source bytes than MARKUP_ENTITY_BYTES");

bool same_letters(const char* text, const char* lower_name, uint32_t length) {
    for (uint32_t i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        if (c != static_cast<unsigned char>(lower_name[i])) return false;
    }
    return true;
}

// The entity whose name follows the '&' at amp, closed by ';' or by the end of the
// text; null when there is none. Reads nothing at or past end.
const Entity* entity_at(const char* amp, const char* end) {
    std::ptrdiff_t after = end - amp - 1;
    for (const Entity& entity : entities) {
        std::ptrdiff_t n = entity.name_length;
        if (after < n || !same_letters(amp + 1, entity.name, entity.name_length)) continue;
        if (after == n || amp[1 + n] == ';') return &entity;
    }
    return nullptr;
}

// The number of source bytes of an entity: '&', its name and ';'.
uint32_t entity_source_length(const Entity& entity) {
    return entity.name_length + 2;
}

// In word-scan mode an entity counts only with at least four bytes behind its '&' and
// its ';' within the next five bytes (or the end of the text there). Answers the bytes
// the entity takes (fewer when the text ends first), or 0.
std::ptrdiff_t word_entity_length(const char* amp, const char* end) {
    std::ptrdiff_t after = end - amp - 1;
    if (after < 4) return 0;
    std::ptrdiff_t close = 0; // offset of the ';' (or of the end) from the '&'
    for (std::ptrdiff_t i = 1; i <= 5; i++) {
        if (i > after) {
            close = i;
            break;
        }
        if (amp[i] == ';') {
            close = i;
            break;
        }
    }
    if (close == 0) return 0;
    for (const Entity& entity : entities) {
        if (static_cast<std::ptrdiff_t>(entity.name_length) == close - 1 &&
            same_letters(amp + 1, entity.name, entity.name_length)) {
            return close < after + 1 ? close + 1 : after + 1;
        }
    }
    return 0;
}

bool is_c_space(unsigned char byte) {
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

// Beyond this a magnitude stops growing: it is already out of every 32-bit range.
const uint64_t MAGNITUDE_CAP = uint64_t(1) << 40;

// A number as scanf's "%d", "%u" or "%x" finds it: white space, an optional sign, then
// digits (hexadecimal ones after an optional "0x"). The magnitude saturates instead of
// overflowing. False when no digit is there.
bool read_number(const char* text, bool hexadecimal, bool* negative, uint64_t* magnitude) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (is_c_space(*p))
        p++;
    *negative = false;
    if (*p == '+' || *p == '-') {
        *negative = *p == '-';
        p++;
    }
    auto digit = [hexadecimal](unsigned char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (!hexadecimal) return -1;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (hexadecimal && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit(p[2]) >= 0) p += 2;
    if (digit(*p) < 0) return false;
    uint64_t value = 0;
    const uint64_t base = hexadecimal ? 16 : 10;
    for (; digit(*p) >= 0; p++) {
        if (value < MAGNITUDE_CAP) value = value * base + static_cast<uint64_t>(digit(*p));
    }
    *magnitude = value;
    return true;
}

// Takes the attribute's value over, as every getter does, and reads it as a decimal number.
// False when there is no value or no number in it; *percent (when asked) tells whether the
// value holds a '%' anywhere.
bool take_number(Tag* tag, MarkupKeyword wanted, bool* negative, uint64_t* magnitude,
                 bool* percent = nullptr) {
    char* value = nullptr;
    if (!tag->get_string(wanted, value)) return false;
    bool read = read_number(value, false, negative, magnitude);
    if (percent != nullptr) *percent = std::strchr(value, '%') != nullptr;
    delete[] value;
    return read;
}

// The value of an unsigned reading in 64 bits: a negative number is a very large one,
// as "%u" makes it, so that clamping takes it to the upper bound.
uint64_t unsigned_value(bool negative, uint64_t magnitude) {
    return negative && magnitude != 0 ? UINT64_MAX : magnitude;
}

uint32_t clamp_unsigned(uint64_t value, uint32_t lo, uint32_t hi) {
    if (value < lo) value = lo;
    if (value > hi) value = hi;
    return static_cast<uint32_t>(value);
}

// A colour's value as "%u"/"%x" would store it in 32 bits: a negative number wraps, a
// magnitude too large for 32 bits gives the largest.
uint32_t wrapped_value(bool negative, uint64_t magnitude) {
    uint32_t value = magnitude > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(magnitude);
    return negative ? 0u - value : value;
}

char* copy_bytes(const char* source, std::ptrdiff_t length) {
    char* text = new char[static_cast<size_t>(length) + 1];
    std::memcpy(text, source, static_cast<size_t>(length));
    text[length] = 0;
    return text;
}

// Offered text becomes the value of the latest attribute when that has none yet;
// otherwise it is dropped. Takes the text over.
void offer_value(Tag* tag, char* text) {
    if (tag->count > 0) {
        TagAttribute* latest = tag->attributes[tag->count - 1];
        if (latest->value == nullptr || latest->value[0] == 0) {
            delete[] latest->value;
            latest->value = text;
            return;
        }
    }
    delete[] text;
}

} // namespace

MarkupScanner::MarkupScanner(const char* text, uint32_t length)
    : begin(text), cursor(text), end(text + length) {}

ScanItem MarkupScanner::next() {
    if (cursor == nullptr || cursor >= end) return SCAN_END;
    if (word_scan) {
        while (cursor < end && !is_word_char(static_cast<unsigned char>(*cursor)) && *cursor != '<')
            cursor++;
    }
    token_start = cursor;
    token_column = column;

    if (opens_tag(cursor, end)) {
        column = step_column(column, '<');
        const char* p = cursor + 1;
        const char* limit = token_limit(p, end);
        token_start = p;
        token_column = column;
        bool quoted = false;
        while (p < limit) {
            char c = *p;
            if (c == '>' && !quoted) break;
            if (c == '"') {
                quoted = !quoted;
            } else if (c == '\r' || c == '\n') {
                quoted = false;
            }
            column = step_column(column, static_cast<unsigned char>(c));
            p++;
        }
        token_length = static_cast<int32_t>(p - token_start);
        if (p < limit && *p == '>') {
            column = step_column(column, '>');
            p++;
        }
        cursor = p;
        return SCAN_TAG;
    }

    const char* limit = token_limit(cursor, end);
    if (pre) {
        const char* p = cursor;
        bool line_end = false;
        while (p < limit) {
            char c = *p;
            if (c == '\n' || c == '\r') {
                column = 0;
                p++;
                if (c == '\r' && p < limit && *p == '\n') p++;
                line_end = true;
                break;
            }
            if (opens_tag(p, end)) break;
            column = step_column(column, static_cast<unsigned char>(c));
            p++;
        }
        std::ptrdiff_t length = p - token_start;
        cursor = p;
        if (!line_end) {
            token_length = static_cast<int32_t>(length);
            return SCAN_WORD;
        }
        if (!keep_line_ends) {
            if (length > 0 && token_start[length - 1] == '\n') length--;
            if (length > 0 && token_start[length - 1] == '\r') length--;
        }
        token_length = static_cast<int32_t>(length);
        return SCAN_PRE_LINE;
    }

    if (word_scan) {
        // Skipped bytes and words leave the column alone in this mode. A '<' that opens a
        // tag ends the skip: the tag is read as a tag, so its name and attributes never
        // pass for words ("a<<i>b" gives a, the tag i, b).
        const char* p = cursor;
        while (p < end && !is_word_char(static_cast<unsigned char>(*p))) {
            if (opens_tag(p, end)) {
                cursor = p;
                return next();
            }
            p++;
        }
        token_start = p;
        limit = token_limit(p, end);
        while (p < limit && is_word_char(static_cast<unsigned char>(*p))) {
            if (*p != '&') {
                p++;
                continue;
            }
            std::ptrdiff_t entity = word_entity_length(p, end);
            if (entity == 0) {
                token_length = static_cast<int32_t>(p - token_start);
                cursor = p + 1;
                return SCAN_WORD;
            }
            p += entity;
        }
        if (p > limit) p = limit; // an entity at the token limit
        token_length = static_cast<int32_t>(p - token_start);
        cursor = p;
        return SCAN_WORD;
    }

    const char* p = cursor;
    if (is_blank(static_cast<unsigned char>(*p))) {
        while (p < limit && is_blank(static_cast<unsigned char>(*p))) {
            column = step_column(column, static_cast<unsigned char>(*p));
            p++;
        }
        token_length = static_cast<int32_t>(p - token_start);
        cursor = p;
        return SCAN_BLANKS;
    }
    while (p < limit && !is_blank(static_cast<unsigned char>(*p)) && !opens_tag(p, end))
        p++;
    token_length = static_cast<int32_t>(p - token_start);
    column = add_column(column, static_cast<uint32_t>(token_length));
    cursor = p;
    return SCAN_WORD;
}

int32_t MarkupScanner::decode_text(char*& holder, int32_t* decoded_length, const char* source, int32_t length,
                                   int32_t column) {
    if (length < 0 || source == nullptr) length = 0;
    const char* end = source + length;
    size_t tabs = 0;
    for (const char* s = source; s < end; s++) {
        if (*s == '\t') tabs++;
    }
    // A tab gives at most 8 spaces; everything else gives at most one byte.
    char* text = new char[static_cast<size_t>(length) + 7 * tabs + 1];
    char* out = text;
    uint32_t col = static_cast<uint32_t>(column);
    const char* s = source;
    while (s < end) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (c == 0) {
            *out++ = ' ';
            col++;
            s++;
        } else if (c == '\t') {
            uint32_t spaces = 8 - (col & 7u);
            std::memset(out, ' ', spaces);
            out += spaces;
            col += spaces;
            s++;
        } else if (const Entity* entity = c == '&' ? entity_at(s, end) : nullptr) {
            *out++ = entity->replacement;
            uint32_t taken = entity_source_length(*entity);
            col += taken;
            // An entity that the end of the source cuts off ends the text.
            s = end - s > static_cast<std::ptrdiff_t>(taken) ? s + taken : end;
        } else {
            *out++ = static_cast<char>(c);
            col++;
            s++;
        }
    }
    *out = 0;
    delete[] holder;
    holder = text;
    if (decoded_length) *decoded_length = static_cast<int32_t>(out - text);
    return static_cast<int32_t>(col);
}

Tag* MarkupScanner::parse_tag() const {
    Tag* tag = new Tag;
    const char* p = token_start;
    const char* end = token_start + (token_length > 0 ? token_length : 0);
    if (p == nullptr) return tag;

    const char* name_end = p;
    while (name_end < end && !is_blank(static_cast<unsigned char>(*name_end)))
        name_end++;
    char* name = str_lower(copy_bytes(p, name_end - p));
    tag->keyword = lookup_keyword(name);
    delete[] name;
    int32_t col = add_column(token_column, static_cast<uint32_t>(name_end - p));
    p = name_end;

    while (p < end) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (is_blank(c) || c == '=') {
            col = step_column(col, c);
            p++;
            continue;
        }
        if (c == '"') {
            col = step_column(col, c);
            const char* start = ++p;
            while (p < end && *p != '"' && *p != '\r' && *p != '\n')
                p++;
            if (p > start) {
                char* value = nullptr;
                col = decode_text(value, nullptr, start, static_cast<int32_t>(p - start), col);
                offer_value(tag, value);
            }
            if (p < end && *p == '"') {
                col = step_column(col, '"');
                p++;
            }
            continue;
        }
        const char* start = p;
        while (p < end && !is_blank(static_cast<unsigned char>(*p)) && *p != '=')
            p++;
        char* word = nullptr;
        col = decode_text(word, nullptr, start, static_cast<int32_t>(p - start), col);
        char* lower = str_lower(str_dup(word));
        MarkupKeyword keyword = lookup_keyword(lower);
        delete[] lower;
        offer_value(tag, word);
        if (keyword != KW_NONE && tag->count < TAG_MAX_ATTRIBUTES) {
            TagAttribute* attribute = new TagAttribute;
            attribute->keyword = keyword;
            tag->attributes[tag->count++] = attribute;
        }
    }
    return tag;
}

Tag::~Tag() {
    for (int32_t i = 0; i < count; i++) {
        delete[] attributes[i]->value;
        delete attributes[i];
    }
}

TagAttribute* Tag::find(MarkupKeyword wanted) const {
    for (int32_t i = 0; i < count; i++) {
        if (attributes[i]->keyword == wanted) return attributes[i];
    }
    return nullptr;
}

bool Tag::has(MarkupKeyword wanted) const {
    return find(wanted) != nullptr;
}

bool Tag::get_string(MarkupKeyword wanted, char*& holder) {
    TagAttribute* attribute = find(wanted);
    if (attribute == nullptr || attribute->value == nullptr || attribute->value[0] == 0) return false;
    str_move(holder, attribute->value);
    return true;
}

bool Tag::get_lower(MarkupKeyword wanted, char*& holder) {
    if (!get_string(wanted, holder)) return false;
    str_lower(holder);
    return true;
}

bool Tag::get_uint(MarkupKeyword wanted, uint32_t* out, uint32_t lo, uint32_t hi) {
    bool negative = false;
    uint64_t magnitude = 0;
    if (!take_number(this, wanted, &negative, &magnitude)) return false;
    *out = clamp_unsigned(unsigned_value(negative, magnitude), lo, hi);
    return true;
}

bool Tag::get_int(MarkupKeyword wanted, int32_t* out, int32_t lo, int32_t hi) {
    bool negative = false;
    uint64_t magnitude = 0;
    if (!take_number(this, wanted, &negative, &magnitude)) return false;
    // The magnitude is capped far below 2^63, so the signed value is exact or out of range.
    int64_t number = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (number < lo) number = lo;
    if (number > hi) number = hi;
    *out = static_cast<int32_t>(number);
    return true;
}

bool Tag::get_size(MarkupKeyword wanted, uint32_t* out, uint32_t lo, uint32_t hi, uint32_t base) {
    bool negative = false;
    uint64_t magnitude = 0;
    bool percent = false;
    if (!take_number(this, wanted, &negative, &magnitude, &percent)) return false;
    uint64_t number = unsigned_value(negative, magnitude);
    if (percent) {
        // In 64 bits a percentage of a 32-bit base cannot overflow below the cap.
        number = number > MAGNITUDE_CAP ? UINT64_MAX : number * base / 100;
    }
    *out = clamp_unsigned(number, lo, hi);
    return true;
}

bool Tag::get_colour(MarkupKeyword wanted, uint32_t* out) {
    char* value = nullptr;
    if (!get_string(wanted, value)) return false;
    // Here bytes of 128 and above count as blanks too.
    const unsigned char* run = reinterpret_cast<const unsigned char*>(value);
    while (*run != 0 && (*run <= 32 || *run >= 128))
        run++;
    size_t run_length = 0;
    while (run[run_length] > 32 && run[run_length] < 128)
        run_length++;

    // A short run is a palette index ("%u"), a longer one an RGB value ("%x").
    bool palette = run_length < 4;
    bool negative = false;
    uint64_t magnitude = 0;
    uint32_t colour = 0;
    if (read_number(value, !palette, &negative, &magnitude)) {
        colour = wrapped_value(negative, magnitude);
        if (palette) colour |= COLOUR_PALETTE;
    } else if (std::strcmp(str_lower(value), "none") == 0) {
        colour = COLOUR_NONE;
    } else {
        delete[] value;
        return false;
    }
    delete[] value;
    if (colour <= 0xFFFFFFu && the_parameters.swap_colours) {
        colour = ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
    }
    *out = colour;
    return true;
}
