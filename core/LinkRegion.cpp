#include "LinkRegion.h"

#include <cstring>
#include <new>

namespace {

const uint32_t ARRAY_STEP = 8;

// Grows array (count entries used): ARRAY_STEP entries at first, then by doubling, so
// that a link over a whole long article is built in linear time. False, and nothing
// changed, when the new array cannot be had.
template <typename T>
bool grow(T*& array, uint32_t count, uint32_t& capacity) {
    if (capacity > UINT32_MAX / 2 / sizeof(T)) {
        return false;
    }
    uint32_t larger = capacity < ARRAY_STEP ? ARRAY_STEP : capacity * 2;
    T* bigger = new (std::nothrow) T[larger];
    if (!bigger) {
        return false;
    }
    if (count) {
        std::memcpy(bigger, array, count * sizeof(T));
    }
    delete[] array;
    array = bigger;
    capacity = larger;
    return true;
}

} // namespace

LinkRegion::~LinkRegion() {
    delete[] tokens;
    delete[] rects;
    delete[] target;
    delete[] description;
    // The chain of an article with thousands of links is taken apart here, one region
    // after the other, never one level of recursion per link.
    LinkRegion* rest = next;
    next = nullptr;
    while (rest) {
        LinkRegion* following = rest->next;
        rest->next = nullptr;
        delete rest;
        rest = following;
    }
}

void LinkRegion::add_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (rect_count == rect_capacity && !grow(rects, rect_count, rect_capacity)) {
        return;
    }
    rects[rect_count++] = LinkRect{x1, y1, x2, y2};
}

void LinkRegion::add_token(Token* token) {
    if (token_count == token_capacity && !grow(tokens, token_count, token_capacity)) {
        return;
    }
    tokens[token_count++] = token;
}
