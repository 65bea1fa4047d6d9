#include "ConsoleLine.h"

#include <cstdarg>
#include <new>

void consoleLine(FILE* stream, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    int length = vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    char* line = length >= 0 ? new (std::nothrow) char[static_cast<size_t>(length) + 1] : nullptr;
    if (line) vsnprintf(line, static_cast<size_t>(length) + 1, format, again);
    va_end(again);
    if (!line) return;
    int end = length > 0 && line[length - 1] == '\n' ? length - 1 : length;
    for (int i = 0; i < end; i++) {
        unsigned char byte = static_cast<unsigned char>(line[i]);
        if (byte < 0x20 || byte == 0x7f)
            fprintf(stream, "\\x%02x", byte);
        else
            fputc(byte, stream);
    }
    fputs(line + end, stream);
    delete[] line;
}
