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
        Token** grown = new (std::nothrow) Token*[token_capacity + TOKEN_ARRAY_STEP];
        if (grown == nullptr) return;
        if (token_count > 0) std::memcpy(grown, tokens, token_count * sizeof *tokens);
        delete[] tokens;
        tokens = grown;
        token_capacity += TOKEN_ARRAY_STEP;
    }
    tokens[token_count++] = token;
}
