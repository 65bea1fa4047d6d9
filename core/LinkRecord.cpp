#include "LinkRecord.h"

#include <cstring>
#include <new>

namespace {
constexpr uint32_t TOKEN_ARRAY_STEP = 8;
}

LinkRecord::~LinkRecord() {
    delete[] tokens;
    delete[] description;
    delete[] target;
    delete[] sound;
}

void LinkRecord::add_token(Token* token) {
    if (token_count == token_capacity) {
        // Doubling past the first step: a link over a whole long article (hundreds of
        // thousands of words) would otherwise be copied once per eight of them.
        if (token_capacity > UINT32_MAX / 2 / sizeof *tokens) return;
        uint32_t larger = token_capacity < TOKEN_ARRAY_STEP ? TOKEN_ARRAY_STEP : token_capacity * 2;
        Token** grown = new (std::nothrow) Token*[larger];
        if (grown == nullptr) return;
        if (token_count > 0) std::memcpy(grown, tokens, token_count * sizeof *tokens);
        delete[] tokens;
        tokens = grown;
        token_capacity = larger;
    }
    tokens[token_count++] = token;
}
