#include "ConsoleLine.h"

#include <cstdarg>
#include <memory>
#include <new>

namespace {

// An escape takes four bytes ("\x1b") for the one it shows.
const size_t ESCAPE_BYTES = 4;

} // namespace

void consoleLine(FILE* stream, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    const int length = vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::unique_ptr<char[]> line(length >= 0 ? new (std::nothrow) char[static_cast<size_t>(length) + 1]
                                             : nullptr);
    if (line) vsnprintf(line.get(), static_cast<size_t>(length) + 1, format, again);
    va_end(again);
    if (!line) return;
    // Written in one piece: standard error is unbuffered, and a line written byte by byte
    // would cost a write each and could be split by another thread's line.
    std::unique_ptr<char[]> shown(new (std::nothrow) char[static_cast<size_t>(length) * ESCAPE_BYTES + 1]);
    if (!shown) return;
    const int end = length > 0 && line[length - 1] == '\n' ? length - 1 : length;
    size_t size = 0;
    for (int i = 0; i < length; i++) {
        const unsigned char byte = static_cast<unsigned char>(line[i]);
        if (i < end && (byte < 0x20 || byte == 0x7f))
            size += static_cast<size_t>(snprintf(shown.get() + size, ESCAPE_BYTES + 1, "\\x%02x", byte));
        else
            shown[size++] = static_cast<char>(byte);
    }
    fwrite(shown.get(), 1, size, stream);
}
