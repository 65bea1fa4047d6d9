// Owned text copies for the front end: made with new[] (nothrow), freed with delete[].
#pragma once

#include <cstddef>
#include <cstring>
#include <new>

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
