/*
 * Tests TextFile's line reader and its loading of visited.txt through the global the_system. Line
 * tests fill a TextFile directly with hold, skipping loading, and drain it with all_lines. Load
 * tests install a FakeSystem as the_system and call load_visited. They then compare the lines read
 * and the exact sequence of system calls the fake logged. Each TextFile lives in an inner block,
 * so its whole lifetime runs against the fake before the pointer is cleared.
 */
#include "TextFile.h"

#include "FakeSystem.h"
#include "StringHelpers.h"
#include "System.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A TextFile holding data as a loaded member would: an unterminated buffer of exactly
// the data's length, so a reader that overruns it is caught by the sanitizers.
void hold(TextFile& file, const std::string& data) {
    file.buffer = new char[data.size()];
    std::memcpy(file.buffer, data.data(), data.size());
    file.cursor = file.buffer;
    // The buffer ends without a terminator, so bytes_left is all that can bound the reader.
    file.bytes_left = static_cast<int32_t>(data.size());
    // read_line yields nothing unless loaded is set, as NotLoadedReadsNothing checks.
    file.loaded = true;
}

std::vector<std::string> all_lines(TextFile& file) {
    // One holder is reused: each successful read_line replaces it with the next line. A false
    // return leaves the last line in place, so it is freed after the loop.
    std::vector<std::string> lines;
    char* line = nullptr;
    while (file.read_line(line))
        lines.push_back(line);
    delete[] line;
    return lines;
}

TEST(TextFileReadLine, Lines) {
    struct Row {
        const char* label;
        std::string data;
        std::vector<std::string> lines;
    };
    // TAB, NUL, the 200 byte and control bytes such as 0x01 act as blanks. Leading blanks are
    // dropped, inner ones each become a space, and trailing spaces are kept. CR, LF and CR LF each
    // end a line, and lines left empty are skipped, so a file of only blanks gives no lines.
    const Row rows[] = {
        {"CR LF pairs and spaces before, no final line end",
         "\r\n\r\n  first\r\nsecond",
         {"first", "second"}},
        {"a TAB inside a line becomes a space", "a\tb", {"a b"}},
        {"a byte of 200 becomes a space", "x\xC8y", {"x y"}},
        {"LF and CR line ends, empty lines", "one\n\ntwo\rthree\r\r\n", {"one", "two", "three"}},
        {"trailing spaces stay, leading ones go", "  lead and trail  \r\n", {"lead and trail  "}},
        {"NUL bytes are blanks", std::string("\0a\0b\n", 5), {"a b"}},
        {"only blanks", " \r\n\t \x01", {}},
        {"nothing", "", {}},
        {"one byte", "z", {"z"}},
    };
    for (const Row& row : rows) {
        TextFile file;
        hold(file, row.data);
        EXPECT_EQ(all_lines(file), row.lines) << row.label;
    }
}

TEST(TextFileReadLine, ReplacesTheHolderOnlyWhenALineIsRead) {
    TextFile file;
    hold(file, "new\n");
    char* holder = str_dup("old");
    // A successful read frees nothing the test still owns; the test ends by deleting only the
    // holder it is left with.
    ASSERT_TRUE(file.read_line(holder));
    EXPECT_STREQ(holder, "new");
    // A failed read leaves the previous line in the holder instead of freeing or nulling it.
    EXPECT_FALSE(file.read_line(holder));
    EXPECT_STREQ(holder, "new");
    delete[] holder;
}

TEST(TextFileReadLine, NotLoadedReadsNothing) {
    TextFile file;
    char* holder = nullptr;
    EXPECT_FALSE(file.loaded);
    // A default TextFile is not loaded, so reading gives false and never touches the holder.
    EXPECT_FALSE(file.read_line(holder));
    EXPECT_EQ(holder, nullptr);
}

// calls is the exact, ordered log the fake must record. fail_read counts read_file calls from 1.
struct VisitedCase {
    const char* label;
    const char* working; // visited.txt in the working folder, or null
    const char* temp;    // visited.txt in the temporary folder, or null
    int fail_read;       // the read_file call that fails, 0 for none
    bool loaded;
    std::vector<std::string> lines;
    std::vector<std::string> calls;
};

TEST(TextFileLoadVisited, ReadsTheWholeFileThroughTheSystem) {
    // The read size equals the file size: "a.txt\r\nb/c.txt\r\n" is 5+2+7+2 = 16 bytes, hence
    // "read_file 16". A single open_file is logged even when only the temporary folder has the
    // file, so the choice between folders happens inside that one call, and the working folder
    // comes first.
    const VisitedCase cases[] = {
        {"in the working folder",
         "a.txt\r\nb/c.txt\r\n",
         nullptr,
         0,
         true,
         {"a.txt", "b/c.txt"},
         {"open_file visited.txt", "get_file_size", "read_file 16", "close_file"}},
        {"the working folder's copy wins over the temporary one",
         "mine.txt\r\n",
         "other.txt\r\n",
         0,
         true,
         {"mine.txt"},
         {"open_file visited.txt", "get_file_size", "read_file 10", "close_file"}},
        {"only in the temporary folder",
         nullptr,
         "t.txt\r\n",
         0,
         true,
         {"t.txt"},
         {"open_file visited.txt", "get_file_size", "read_file 7", "close_file"}},
        {"empty",
         "",
         nullptr,
         0,
         true,
         {},
         {"open_file visited.txt", "get_file_size", "read_file 0", "close_file"}},
        {"missing", nullptr, nullptr, 0, false, {}, {"open_file visited.txt"}},
        // The file is still closed, and no line comes from a buffer the read did not fill.
        {"a failed read counts as missing",
         "a.txt\r\n",
         nullptr,
         1,
         false,
         {},
         {"open_file visited.txt", "get_file_size", "read_file 7", "close_file"}},
    };
    for (const VisitedCase& c : cases) {
        FakeSystem fake;
        if (c.working != nullptr) fake.working["visited.txt"] = c.working;
        if (c.temp != nullptr) fake.temp["visited.txt"] = c.temp;
        fake.fail_read_number = c.fail_read;
        the_system = &fake;
        {
            TextFile file;
            file.load_visited();
            EXPECT_EQ(file.loaded, c.loaded) << c.label;
            EXPECT_EQ(all_lines(file), c.lines) << c.label;
        }
        the_system = nullptr;
        EXPECT_EQ(fake.calls, c.calls) << c.label;
        // protocol_errors is the fake's own record of misuse; every case must leave it empty.
        EXPECT_TRUE(fake.protocol_errors.empty()) << c.label;
    }
}

TEST(TextFileLoadVisited, AListPastItsCapIsSaidAndNotRead) {
    // The data is a 7-byte line plus 3 + extra spaces. At 10 bytes it meets the cap passed to
    // load_visited and loads. At 11 it is one byte over, so the file is sized and closed without a
    // read_file, and one report gives both numbers.
    for (int32_t extra : {0, 1}) {
        FakeSystem fake;
        fake.working["visited.txt"] = "a.txt\r\n" + std::string(static_cast<size_t>(3 + extra), ' ');
        the_system = &fake;
        {
            TextFile file;
            file.load_visited(10);
            EXPECT_EQ(file.loaded, extra == 0) << extra;
        }
        the_system = nullptr;
        if (extra == 0) {
            EXPECT_TRUE(fake.reports.empty());
        } else {
            EXPECT_EQ(fake.calls,
                      (std::vector<std::string>{"open_file visited.txt", "get_file_size", "close_file",
                                                "report visited.txt not read: 11 bytes, more than the 10 "
                                                "a visited list may have"}));
            EXPECT_EQ(fake.reports.size(), 1u);
        }
        EXPECT_TRUE(fake.protocol_errors.empty());
    }
}

} // namespace
