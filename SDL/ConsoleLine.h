// Lines for the user on standard output and standard error that may quote magazine text
// (a member's name, a link address, a font path): the data file names its members as it
// likes, so such a line must not move the cursor, clear the screen, set the window title
// or break into two lines on the terminal.
#pragma once

#include <cstdio>

// Writes the line that format and its arguments make to stream, with every byte below
// 0x20 and 0x7F (DEL) shown as "\x1b" (two lower-case hex digits), except a final line
// end, which is written as it is. Bytes of 0x80 and above pass as they are, so names in
// UTF-8 stay readable. When memory runs out the line is lost.
void consoleLine(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
