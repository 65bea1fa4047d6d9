#include "SearchHits.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "Token.h"

namespace {

// The skip of a table made for no pattern.
constexpr int32_t NO_PATTERN_SKIP = 255;

uint8_t lower(uint8_t c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + ('a' - 'A')) : c;
}

// Width of length bytes of text in the font (get_text_width wants a terminated text).
int32_t width_of(const char* text, int32_t length, FontHandle font) {
    if (length <= 0) return 0;
    char* copy = new char[length + 1];
    std::memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = '\0';
    const int32_t width = the_system->get_text_width(copy, font);
    delete[] copy;
    return width;
}

int32_t clamp32(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The width of the text's first bytes, taken further on as the count grows. The System
// measures a text as the sum of its bytes' advances (no kerning between them), so the
// widths of consecutive pieces add up to the width of the whole; each byte is measured
// once, however many hits lie in one long word.
struct MeasuredPrefix {
    const char* text;
    FontHandle font;
    int32_t length = 0;
    int64_t width = 0;

    int64_t up_to(int32_t end) {
        width += width_of(text + length, end - length, font);
        length = end;
        return width;
    }
};

} // namespace

void make_skip_table(SkipTable* table, const char* pattern) {
    const size_t length = pattern == nullptr ? 0 : std::strlen(pattern);
    table->length = static_cast<int32_t>(length);
    table->pattern = pattern;
    if (length == 0) {
        for (int32_t& skip : table->skip)
            skip = NO_PATTERN_SKIP;
        return;
    }
    for (int32_t& skip : table->skip)
        skip = table->length;
    for (size_t i = 0; i < length; ++i)
        table->skip[static_cast<uint8_t>(pattern[i])] = static_cast<int32_t>(length - 1 - i);
}

Token* find_highlights(const SkipTable& table, const char* text, int32_t length, int32_t x, int32_t y,
                       int32_t height, uint32_t colour, FontHandle font, uint32_t max_hits) {
    const int32_t n = table.length;
    // An empty pattern would match everywhere without ever moving on.
    if (n <= 0 || text == nullptr) return nullptr;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    const uint8_t* pattern = reinterpret_cast<const uint8_t*>(table.pattern);
    Token* first = nullptr;
    Token** tail = &first;
    // Hits start further on each time, and end further on: one prefix is taken to each
    // hit's start and one to its end. Where hits do not overlap, the first goes on from
    // where the second stopped, so each byte is measured once.
    MeasuredPrefix before_hit{text, font};
    MeasuredPrefix through_hit{text, font};
    int32_t end = n - 1;
    uint32_t hits = 0;
    while (end < length && hits < max_hits) {
        int32_t i = n - 1;
        int32_t p = end;
        while (i >= 0 && lower(bytes[p]) == pattern[i]) {
            --i;
            --p;
        }
        if (i >= 0) {
            const int32_t skip = table.skip[lower(bytes[p])];
            end = p + (n - i > skip ? n - i : skip);
            continue;
        }
        const int32_t start = end - n + 1;
        if (through_hit.length <= start) before_hit = through_hit;
        const int64_t left = before_hit.up_to(start);
        const int64_t right = through_hit.up_to(end + 1);
        Token* hit = new HighlightToken(clamp32(x + left), y, clamp32(right - left), height, colour);
        *tail = hit;
        tail = &hit->next;
        ++hits;
        end += 1;
    }
    return first;
}
