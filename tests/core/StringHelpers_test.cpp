/*
 * Table-driven gtest cases pin down the string helpers: file typing by extension, command-word
 * lookup, null-tolerant comparisons, heap string holders, base names, lower-casing, charset names
 * and frame-range parsing. Each table is checked in a loop that streams the row's input into the
 * failure message, so a failing row names itself. Heap strings come from str_dup and are released
 * with delete[]. Holder wraps them so each test frees its strings once, at scope end.
 */
#include "StringHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An owned holder for a test, freed at the end of the scope.
struct Holder {
    char* text;
    // str_dup allocates with new[], which the destructor's delete[] assumes. A null initial gives
    // a null text, and later tests use that as an empty holder.
    explicit Holder(const char* initial) : text(str_dup(initial)) {}
    ~Holder() { delete[] text; }
    // Copying is deleted so two holders never delete[] the same text.
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
};

TEST(FileType, ByExtension) {
    struct Row {
        const char* name;
        FileType expected;
    };
    // Only the last dot counts, and case is ignored: "a.b.TXT" is text, but "x.txt.bak" and
    // "dir.txt/readme" are not. A bare ".txt" still counts, while "a." and "." do not.
    const Row rows[] = {
        {"Song.XM", FILE_XM},      {"a.b.TXT", FILE_TEXT},
        {".txt", FILE_TEXT},       {"x.jpeg", FILE_OTHER},
        {"txt", FILE_OTHER},       {"readme", FILE_OTHER},
        {"", FILE_OTHER},          {"pics/a.jpg", FILE_JPEG},
        {"b.bmp", FILE_BMP},       {"arrow.ani", FILE_ANI},
        {"click.wav", FILE_WAV},   {"font.TTF", FILE_TTF},
        {"tune.it", FILE_IT},      {"tune.s3m", FILE_S3M},
        {"tune.mod", FILE_MOD},    {"tune.mo3", FILE_MO3},
        {"tune.mp3", FILE_MP3},    {"tune.ogg", FILE_OGG},
        {"x.txt.bak", FILE_OTHER}, {"dir.txt/readme", FILE_OTHER},
        {"a.", FILE_OTHER},        {".", FILE_OTHER},
        {"x.tx", FILE_OTHER},      {"notes.txtx", FILE_OTHER},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(file_type(row.name), row.expected) << "name '" << row.name << "'";
    }
    // A null name is typed like an unknown one instead of failing.
    EXPECT_EQ(file_type(nullptr), FILE_OTHER);
}

TEST(CommandCode, Words) {
    struct Row {
        const char* word;
        int expected;
    };
    // Lookup is exact and case-sensitive, with 0 for anything unknown. Besides table words, "p"
    // with one or two digits from 0 to 31 maps to 29 plus the number: "p7" and "p07" give 36 and
    // "p31" gives 60, while "p32", "p100" and "p1x" give 0.
    const Row rows[] = {
        {"p31", 60}, {"p32", 0}, {"p", 0},    {"p7", 36}, {"p07", 36},      {"pn", 12},     {"linedown", 7},
        {"P1", 0},   {"p0", 29}, {"p00", 29}, {"p99", 0}, {"p100", 0},      {"p1x", 0},     {"px", 0},
        {" ", 0},    {"", 0},    {"a", 1},    {"vu", 28}, {"pagedown", 10}, {"pageup", 11}, {"ps", 14},
        {"s", 17},   {"s9", 26}, {"s0", 0},   {"zz", 0},  {"lineup", 8},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(command_code(row.word), row.expected) << "word '" << row.word << "'";
    }
    EXPECT_EQ(command_code(nullptr), 0);
}

TEST(CommandCode, EveryTableWordGivesItsIndex) {
    // Every entry of command_words must map back to its own index, and the second check keeps the
    // table strictly increasing, so no word appears twice.
    for (int code = 0; code < COMMAND_WORD_COUNT; ++code) {
        EXPECT_EQ(command_code(command_words[code]), code) << "word '" << command_words[code] << "'";
        if (code > 0) {
            EXPECT_LT(std::string(command_words[code - 1]), std::string(command_words[code]));
        }
    }
}

// Folds any result to -1, 0 or 1, because the compare helpers are held only to the sign of what
// they return.
int sign(int value) {
    return (value > 0) - (value < 0);
}

TEST(Compare, NullCountsAsEmptyAndBytesAreUnsigned) {
    struct Row {
        const char* a;
        const char* b;
        int expected_sign;
    };
    // Null compares as "", so null against "" is 0. Bytes compare unsigned, so "\xC8" (200) sorts
    // above 'z' (122). Case matters, and '/' (47) sorts below '\\' (92) here.
    const Row rows[] = {
        {nullptr, "", 0},  {"", nullptr, 0},  {nullptr, nullptr, 0}, {"", "a", -1},
        {"a", nullptr, 1}, {"abc", "abc", 0}, {"abc", "abd", -1},    {"abc", "ab", 1},
        {"\xC8", "z", 1},  {"A", "a", -1},    {"a/b", "a\\b", -1},
    };
    for (const Row& row : rows) {
        std::string label =
            std::string("'") + (row.a ? row.a : "(null)") + "' vs '" + (row.b ? row.b : "(null)") + "'";
        EXPECT_EQ(sign(str_equal(row.a, row.b)), row.expected_sign) << "str_equal " << label;
        EXPECT_EQ(sign(str_compare(row.a, row.b)), row.expected_sign) << "str_compare " << label;
    }
}

TEST(Compare, PathEqualCountsBackslashAsSlash) {
    struct Row {
        const char* a;
        const char* b;
        int expected;
    };
    // Unlike str_equal, path_equal must return exactly -1, 0 or 1, with case still significant.
    // For "a\\" against "aa", the backslash is read as '/' (47) and meets 'a' (97), giving -1.
    const Row rows[] = {
        {"a\\b.txt", "a/b.txt", 0},
        {"a/b.txt", "a\\b.txt", 0},
        {nullptr, "", 0},
        {"", "x", -1},
        {"x", nullptr, 1},
        {"a\\b", "a/c", -1},
        {"PICS/x", "pics/x", -1},
        // '\' sorts as '/', below letters, not above them.
        {"a\\", "aa", -1},
        {"abc", "abcd", -1},
        {"abcd", "abc", 1},
        {"\xC8", "a", 1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(path_equal(row.a, row.b), row.expected)
            << "'" << (row.a ? row.a : "(null)") << "' vs '" << (row.b ? row.b : "(null)") << "'";
    }
}

TEST(Holders, DupMoveAssignAndAppend) {
    // A null source gives a null copy, not an allocation.
    EXPECT_EQ(str_dup(nullptr), nullptr);

    Holder target("old");
    Holder source("new");
    // str_move hands the pointer over and nulls the source, so each Holder's destructor still
    // deletes at most one buffer.
    str_move(target.text, source.text);
    EXPECT_STREQ(target.text, "new");
    EXPECT_EQ(source.text, nullptr);

    Holder assigned("old");
    str_assign(assigned.text, "copy");
    EXPECT_STREQ(assigned.text, "copy");
    // The source points into the holder's own text, so it must be copied before the old buffer
    // goes; "opy" shows the overlap is handled.
    str_assign(assigned.text, assigned.text + 1);
    EXPECT_STREQ(assigned.text, "opy");
    str_assign(assigned.text, nullptr);
    EXPECT_EQ(assigned.text, nullptr);

    Holder joined(nullptr);
    // Appending null or "" to a null holder allocates nothing; the holder stays null until there
    // is text to add.
    str_append_text(joined.text, nullptr);
    EXPECT_EQ(joined.text, nullptr);
    str_append_text(joined.text, "");
    EXPECT_EQ(joined.text, nullptr);
    str_append_text(joined.text, "ab");
    EXPECT_STREQ(joined.text, "ab");
    Holder tail("cd");
    str_append(joined.text, tail.text);
    EXPECT_STREQ(joined.text, "abcd");
    // Appending a string to itself must read the source before the holder is replaced, which gives
    // "abcdabcd".
    str_append(joined.text, joined.text);
    EXPECT_STREQ(joined.text, "abcdabcd");
}

TEST(Holders, BasenameLowerAndCharset) {
    struct BaseRow {
        const char* path;
        const char* expected;
    };
    // The base name is whatever follows the last '/' or '\\'. A trailing separator gives "", and a
    // path with no separator comes back whole.
    const BaseRow bases[] = {{"a/b\\c.txt", "c.txt"}, {"a\\b/c", "c"}, {"plain", "plain"}, {"dir/", ""}};
    for (const BaseRow& row : bases) {
        EXPECT_STREQ(str_basename(row.path), row.expected) << "path '" << row.path << "'";
    }

    Holder text("MiXeD/\xC8Z9");
    // str_lower works in place and returns its argument. Letters A to Z change, while the high
    // byte, the slash and the digit stay as they are.
    EXPECT_EQ(str_lower(text.text), text.text);
    EXPECT_STREQ(text.text, "mixed/\xC8z9");

    struct CharsetRow {
        const char* name;
        int expected;
    };
    // Names match exactly and case-sensitively, so "Oem" gives 0, the same as an empty or unknown
    // name.
    const CharsetRow charsets[] = {{"oem", 1},   {"easteurope", 2}, {"russian", 3}, {"turkish", 4},
                                   {"greek", 5}, {"ansi", 0},       {"", 0},        {"Oem", 0}};
    for (const CharsetRow& row : charsets) {
        EXPECT_EQ(charset_code(row.name), row.expected) << "charset '" << row.name << "'";
    }
    EXPECT_EQ(charset_code(nullptr), 0);
}

TEST(ParseRange, FrameLines) {
    struct Row {
        const char* line;
        unsigned first;
        unsigned last;
        const char* rest; // the holder's text afterwards
    };
    // Leading blanks go first, including TAB and the 200 byte. Up to three digits form first, and
    // a '-' followed directly by a digit starts last; the holder is then cut to the trimmed name.
    // A fourth digit is dropped, so "1234" gives 123 and "9999" gives 999. A reversed "40-20"
    // collapses to 20, 20, and a '-' without a digit stays in the name. A number with no name
    // after it gives 0, 0 and leaves the text untouched.
    const Row rows[] = {
        {"  12-30  pic.bmp  ", 12, 30, "pic.bmp"},
        {"40-20 x.bmp", 20, 20, "x.bmp"},
        {"5 x.bmp", 5, 5, "x.bmp"},
        {"1234 x.bmp", 123, 123, "x.bmp"},
        {"7", 0, 0, "7"},
        {"7   ", 0, 0, "7   "},
        {"x.bmp", 0, 0, "x.bmp"},
        {"", 0, 0, ""},
        {"3-9999 a.bmp", 3, 999, "a.bmp"},
        {"3-x.bmp", 3, 3, "-x.bmp"},
        {"3- x.bmp", 3, 3, "- x.bmp"},
        {"\xC8\t2-4\xC8"
         "frame one\t\xC8",
         2, 4, "frame one"},
        {"0-0 a", 0, 0, "a"},
    };
    for (const Row& row : rows) {
        Holder holder(row.line);
        // Both start at 77, so a row expecting 0 proves the call wrote both outputs.
        unsigned first = 77;
        unsigned last = 77;
        parse_range(holder.text, &first, &last);
        EXPECT_EQ(first, row.first) << "line '" << row.line << "'";
        EXPECT_EQ(last, row.last) << "line '" << row.line << "'";
        EXPECT_STREQ(holder.text, row.rest) << "line '" << row.line << "'";
    }

    unsigned first = 77;
    unsigned last = 77;
    // A null line still zeroes both outputs.
    parse_range(nullptr, &first, &last);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 0u);
}

} // namespace
