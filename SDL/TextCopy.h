// Owned text copies for the front end: made with new[] (nothrow), freed with delete[].
#pragma once

#include <cstddef>
#include <cstring>
#include <new>

#include "Map/MapArray.h"

// A NUL-terminated copy of the first length bytes of text; null when memory is short.
inline char* newText(const char* text, size_t length) {
    char* copy = new (std::nothrow) char[length + 1];
    if (copy) {
        memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

inline char* newText(const char* text) {
    return newText(text, strlen(text));
}

// Splits a key=value line at its first '=' and puts new copies of the key and of the value,
// less a final line feed (nothing else is trimmed), into map, which keeps them; when the
// key is taken they are released. False, with nothing put, when the line has no '='.
inline bool putLineCopies(MapArray* map, const char* line) {
    const char* equals = strchr(line, '=');
    if (!equals) return false;
    size_t valueLength = strlen(equals + 1);
    if (valueLength > 0 && equals[valueLength] == '\n') valueLength--;
    char* key = newText(line, static_cast<size_t>(equals - line));
    char* value = newText(equals + 1, valueLength);
    if (!key || !value || !MapArray_put(map, key, value)) {
        delete[] key;
        delete[] value;
    }
    return true;
}
