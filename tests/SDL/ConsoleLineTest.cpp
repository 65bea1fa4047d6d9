// Lines that quote magazine text, as the terminal (or stderr.txt on Windows) gets them.
// Built into the Windows platform tests too, so it runs under wine as well.
#include "ConsoleLine.h"

#include <gtest/gtest.h>

#include <string>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(ConsoleLine, ControlBytesOfAQuotedNameAreShownAsEscapes) {
    struct Row {
        const char* what;
        std::string name;
        std::string shown;
    };
    const std::string longName(5000, 'n');
    const Row rows[] = {
        {"a plain name", "font.ttf", "font.ttf"},
        {"an escape sequence", "evil\x1b[2J.ttf", "evil\\x1b[2J.ttf"},
        {"a carriage return", "a\rb", "a\\x0db"},
        {"a line feed", "a\nb", "a\\x0ab"},
        {"a tab", "a\tb", "a\\x09b"},
        {"a delete", "a\x7f", "a\\x7f"},
        {"the first and last control bytes", "\x01\x1f", "\\x01\\x1f"},
        {"a line feed at the name's end", "a\n", "a\\x0a"},
        {"UTF-8 and other high bytes", "caf\xc3\xa9 \x80\x9b\xa0\xff", "caf\xc3\xa9 \x80\x9b\xa0\xff"},
        {"a backslash", "a\\x1b", "a\\x1b"},
        {"a long name", longName, longName},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CaptureStderr();
        consoleLine(stderr, "Member '%s' refused: %u bytes\n", row.name.c_str(), 7u);
        EXPECT_EQ(GetCapturedStderr(), "Member '" + row.shown + "' refused: 7 bytes\n");
    }
    // A line without a line end gets none.
    CaptureStderr();
    consoleLine(stderr, "%s", "a\n\x1b");
    EXPECT_EQ(GetCapturedStderr(), "a\\x0a\\x1b");
}
