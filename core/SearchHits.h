// Search hits in a token's text: the skip table of one search and the case-insensitive
// search that turns every occurrence of the word into a highlight token.
#pragma once

#include <cstdint>

#include "System.h"

class Token;

// One search: how far the window may move for each byte value, and the word.
struct SkipTable {
    int32_t skip[256];
    int32_t length;      // bytes of the pattern; 0 for none
    const char* pattern; // not owned; lower case (words come from the index that way)
};

// Fills the table for the pattern (null or empty: nothing is ever found).
void make_skip_table(SkipTable* table, const char* pattern);

// A chain of highlight tokens, one per occurrence of the pattern in text (overlapping ones
// included, text compared lower-cased), each placed at x + the width of the text before it,
// at y, height high, in colour; null when there is none. At most max_hits, the first ones.
Token* find_highlights(const SkipTable& table, const char* text, int32_t length, int32_t x, int32_t y,
                       int32_t height, uint32_t colour, FontHandle font, uint32_t max_hits = UINT32_MAX);
