/*
 * Keeps the core's owned texts and turns names into codes. The store helpers (str_assign,
 * str_move, str_append_text) replace a holder's text, and str_assign and str_append_text build the
 * new text before freeing the old one. The comparisons count null as "". file_type and
 * command_code look a name up in a table. parse_range rewrites an .ani frame line inside its own
 * buffer.
 */
#include "StringHelpers.h"

#include <cstring>

namespace {

bool is_empty(const char* text) {
    return text == nullptr || *text == '\0';
}

bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// Blanks of a frame line: control characters, the space, and every byte of 128 and up.
bool is_blank(unsigned char c) {
    return (c >= 1 && c <= 32) || c >= 128;
}

// The longest extension file_type looks at: the dot and four characters.
const size_t EXTENSION_MAX = 5;

struct ExtensionType {
    const char* extension;
    FileType type;
};

// file_type lower-cases the extension before comparing, so entries must stay lower-case and no
// longer than EXTENSION_MAX bytes.
const ExtensionType extension_types[] = {
    {".txt", FILE_TEXT}, {".jpg", FILE_JPEG}, {".bmp", FILE_BMP}, {".ani", FILE_ANI}, {".wav", FILE_WAV},
    {".ttf", FILE_TTF},  {".xm", FILE_XM},    {".it", FILE_IT},   {".s3m", FILE_S3M}, {".mod", FILE_MOD},
    {".mo3", FILE_MO3},  {".mp3", FILE_MP3},  {".ogg", FILE_OGG},
};

// Reads a run of decimal digits at text, whose value is that of its first three digits;
// answers the first byte behind the whole run.
const char* read_number(const char* text, unsigned* value) {
    unsigned number = 0;
    int digits = 0;
    for (; is_digit(static_cast<unsigned char>(*text)); ++text, ++digits) {
        // Only the first three digits count, so the value stays at most 999 and cannot overflow;
        // "12345" gives 123 and a pointer past the 5.
        if (digits < 3) number = number * 10 + static_cast<unsigned>(*text - '0');
    }
    *value = number;
    return text;
}

} // namespace

// The binary search in command_code needs this order to stay strcmp byte order (" " sorts first).
// Each word's index is its code, which makes " " code 0, equal to COMMAND_NONE.
const char* const command_words[COMMAND_WORD_COUNT] = {
    " ", "a", "b", "e",  "f",  "h",  "i",  "linedown", "lineup", "n",  "pagedown", "pageup", "pn", "pp", "ps",
    "q", "r", "s", "s1", "s2", "s3", "s4", "s5",       "s6",     "s7", "s8",       "s9",     "vd", "vu",
};

char* str_dup(const char* text) {
    if (text == nullptr) return nullptr;
    size_t size = std::strlen(text) + 1;
    char* copy = new char[size];
    std::memcpy(copy, text, size);
    return copy;
}

void str_assign(char*& holder, const char* text) {
    char* copy = str_dup(text);
    // Copying before the delete lets text point into holder's own text.
    delete[] holder;
    holder = copy;
}

void str_move(char*& target, char*& source) {
    // Without this guard, target's text would be freed and then target would end up null.
    if (&target == &source) return;
    delete[] target;
    target = source;
    source = nullptr;
}

const char* str_basename(const char* text) {
    if (text == nullptr) return nullptr;
    const char* base = text;
    for (const char* p = text; *p != '\0'; ++p) {
        // A trailing separator leaves base on the terminator, giving "".
        if (*p == '\\' || *p == '/') base = p + 1;
    }
    return base;
}

int charset_code(const char* text) {
    if (text == nullptr) return 0;
    switch (*text) {
    case 'o':
        return 1;
    case 'e':
        return 2;
    case 'r':
        return 3;
    case 't':
        return 4;
    case 'g':
        return 5;
    default:
        return 0;
    }
}

char* str_lower(char* text) {
    if (text == nullptr) return nullptr;
    for (char* p = text; *p != '\0'; ++p) {
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    }
    return text;
}

FileType file_type(const char* name) {
    if (is_empty(name)) return FILE_OTHER;
    size_t length = std::strlen(name);
    // Only the last five bytes are searched, so any extension found fits lowered. For "song.mod"
    // (length 8) stop is 3, and the '.' at index 4 gives ".mod"; "a.tar.gz" gives ".gz", which is
    // FILE_OTHER.
    size_t stop = length > EXTENSION_MAX ? length - EXTENSION_MAX : 0;
    const char* extension = nullptr;
    for (size_t i = length; i > stop; --i) {
        if (name[i - 1] == '.') {
            extension = name + i - 1;
            break;
        }
    }
    if (extension == nullptr) return FILE_OTHER;

    char lowered[EXTENSION_MAX + 1];
    std::strcpy(lowered, extension);
    str_lower(lowered);
    for (const ExtensionType& entry : extension_types) {
        if (std::strcmp(lowered, entry.extension) == 0) return entry.type;
    }
    return FILE_OTHER;
}

int str_equal(const char* a, const char* b) {
    bool a_empty = is_empty(a);
    bool b_empty = is_empty(b);
    // Empty texts sort before all others.
    if (a_empty) return b_empty ? 0 : -1;
    if (b_empty) return 1;
    // strcmp compares the bytes as unsigned char.
    return std::strcmp(a, b);
}

int str_compare(const char* a, const char* b) {
    return str_equal(a, b);
}

int path_equal(const char* a, const char* b) {
    bool a_empty = is_empty(a);
    bool b_empty = is_empty(b);
    if (a_empty) return b_empty ? 0 : -1;
    if (b_empty) return 1;
    for (;; ++a, ++b) {
        // Both texts map '\' to '/' before comparing, so "a\b" equals "a/b"; the bytes compare as
        // unsigned.
        unsigned char ca = static_cast<unsigned char>(*a == '\\' ? '/' : *a);
        unsigned char cb = static_cast<unsigned char>(*b == '\\' ? '/' : *b);
        if (ca != cb) return ca < cb ? -1 : 1;
        // The end is checked only after the bytes match, so 0 needs both texts to end together.
        if (ca == '\0') return 0;
    }
}

void str_append_text(char*& holder, const char* text) {
    if (is_empty(text)) return;
    // A null holder counts as "".
    size_t old_length = holder != nullptr ? std::strlen(holder) : 0;
    size_t text_size = std::strlen(text) + 1;
    char* joined = new char[old_length + text_size];
    if (old_length > 0) std::memcpy(joined, holder, old_length);
    // text may be holder's own text: it is copied before the old text is freed.
    std::memcpy(joined + old_length, text, text_size);
    delete[] holder;
    holder = joined;
}

void str_append(char*& holder, const char* other) {
    str_append_text(holder, other);
}

int command_code(const char* word) {
    if (is_empty(word)) return COMMAND_NONE;

    // A word that is in the table answers its index directly.
    int lo = 0;
    int hi = COMMAND_WORD_COUNT - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int order = std::strcmp(word, command_words[mid]);
        if (order == 0) return mid;
        if (order < 0) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }

    // "p" and one or two digits: a song number.
    size_t length = std::strlen(word);
    // "pn", "pp" and "ps" were already found in the table. "p7" gives 7, which becomes code 36;
    // "p32" passes this check but exceeds COMMAND_SONG_LAST.
    if (word[0] != 'p' || length < 2 || length > 3) return COMMAND_NONE;
    int song = 0;
    for (size_t i = 1; i < length; ++i) {
        if (!is_digit(static_cast<unsigned char>(word[i]))) return COMMAND_NONE;
        song = song * 10 + (word[i] - '0');
    }
    return song <= COMMAND_SONG_LAST ? COMMAND_SONG_BASE + song : COMMAND_NONE;
}

void parse_range(char* holder, unsigned* first, unsigned* last) {
    const unsigned RANGE_MAX = 999;

    *first = 0;
    *last = 0;
    if (is_empty(holder)) return;

    const char* p = holder;
    while (is_blank(static_cast<unsigned char>(*p)))
        ++p;
    // With no leading number, both results stay 0 and holder is unchanged.
    if (!is_digit(static_cast<unsigned char>(*p))) return;

    unsigned from = 0;
    p = read_number(p, &from);
    unsigned to = from;
    // A dash counts only when a digit follows it, so "3-x" keeps to equal to from. For "12-5 x",
    // from is lowered to 5.
    if (p[0] == '-' && is_digit(static_cast<unsigned char>(p[1]))) p = read_number(p + 1, &to);
    if (to > RANGE_MAX) to = RANGE_MAX;
    if (from > to) from = to;

    while (is_blank(static_cast<unsigned char>(*p)))
        ++p;
    // A range with nothing behind it is dropped: the results stay 0.
    if (*p == '\0') return;

    size_t rest = std::strlen(p);
    // memmove is needed because the text moves inside its own buffer; the +1 brings the terminator
    // along.
    std::memmove(holder, p, rest + 1);
    while (rest > 0 && is_blank(static_cast<unsigned char>(holder[rest - 1])))
        --rest;
    holder[rest] = '\0';
    *first = from;
    *last = to;
}
