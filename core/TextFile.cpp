#include "TextFile.h"

#include "System.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

const char VISITED_FILE[] = "visited.txt";

// Blanks between lines: every control character, CR and LF, and the space.
bool is_line_blank(unsigned char c) {
    return c <= 32;
}

bool is_line_end(char c) {
    return c == '\r' || c == '\n';
}

} // namespace

TextFile::~TextFile() {
    if (loaded) delete[] buffer;
}

void TextFile::load_visited(int32_t limit) {
    if (!the_system->open_file(VISITED_FILE)) return;
    int32_t size = the_system->get_file_size();
    if (size > limit) {
        the_system->close_file();
        char line[128];
        std::snprintf(line, sizeof line, "%s not read: %ld bytes, more than the %ld a visited list may have",
                      VISITED_FILE, static_cast<long>(size), static_cast<long>(limit));
        the_system->report(line);
        return;
    }
    char* data = size >= 0 ? new (std::nothrow) char[size] : nullptr;
    // A short read would leave the buffer's tail uninitialised: such a file counts as
    // missing, like one that cannot be held.
    bool complete = data != nullptr && the_system->read_file(data, size);
    the_system->close_file();
    if (!complete) {
        delete[] data;
        return;
    }
    buffer = data;
    cursor = data;
    bytes_left = size;
    loaded = true;
}

bool TextFile::read_line(char*& holder) {
    if (cursor == nullptr) return false;
    while (bytes_left > 0 && is_line_blank(static_cast<unsigned char>(*cursor))) {
        ++cursor;
        --bytes_left;
    }
    if (bytes_left <= 0) return false;

    int32_t length = 0;
    while (length < bytes_left && !is_line_end(cursor[length]))
        ++length;

    char* line = new char[static_cast<size_t>(length) + 1];
    for (int32_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(cursor[i]);
        line[i] = (c <= 32 || c >= 128) ? ' ' : static_cast<char>(c);
    }
    line[length] = '\0';
    // The cursor stops on the line end, which the next call skips as a blank.
    cursor += length;
    bytes_left -= length;

    delete[] holder;
    holder = line;
    return true;
}
