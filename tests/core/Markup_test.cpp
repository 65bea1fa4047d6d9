// The mark-up scanner, the text decoder, the tag parser with its getters, and the
// keyword table. Texts are copied into buffers of exactly their length, so that the
// sanitizer build catches any read past the end.
#include "Markup.h"

#include "MagazineConfig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// A text in a heap buffer of exactly its bytes, without a terminator.
struct ExactText {
    // Holds exactly length bytes with no terminator, so any read past the text leaves the
    // allocation; an empty text still gets a one-byte allocation, but length stays 0.
    std::unique_ptr<char[]> bytes;
    uint32_t length;
    explicit ExactText(const std::string& text)
        : bytes(new char[text.size() ? text.size() : 1]), length(static_cast<uint32_t>(text.size())) {
        // The copy is skipped for an empty text, so nothing is copied out of an empty string's
        // storage.
        if (!text.empty()) std::memcpy(bytes.get(), text.data(), text.size());
    }
};

// These three switches are copied onto the scanner before the first next(); the defaults select
// normal mode.
struct Modes {
    bool pre = false;
    bool keep_line_ends = false;
    bool word_scan = false;
};

// Every item of a scan as "NAME[token]", separated by blanks.
std::string scan_all(const std::string& text, Modes modes = {}) {
    ExactText exact(text);
    MarkupScanner scanner(exact.bytes.get(), exact.length);
    scanner.pre = modes.pre;
    scanner.keep_line_ends = modes.keep_line_ends;
    scanner.word_scan = modes.word_scan;
    std::string items;
    // The guard caps a scan at 1000 items, so a scanner that never answers SCAN_END cannot hang
    // the test; the result then ends in " <no end>", which no expected row contains, so the row
    // fails.
    for (int guard = 0; guard < 1000; guard++) {
        ScanItem item = scanner.next();
        if (item == SCAN_END) return items;
        const char* name = item == SCAN_WORD       ? "WORD"
                           : item == SCAN_BLANKS   ? "BLANKS"
                           : item == SCAN_PRE_LINE ? "PRE"
                           : item == SCAN_TAG      ? "TAG"
                                                   : "?";
        if (!items.empty()) items += ' ';
        // The token points into the exact buffer; tag tokens leave out the angle brackets, so
        // "<b>" is shown as TAG[b].
        items += std::string(name) + "[" + std::string(scanner.token_start, scanner.token_length) + "]";
    }
    return items + " <no end>";
}

struct ScanRow {
    const char* name;
    std::string text;
    std::string expected;
};

TEST(MarkupScanner, NormalModeCutsTagsWordsAndBlanks) {
    // A '<' opens a tag only before a letter, '/', '!' or '?', as the rows show: "x<3" and "a < b"
    // keep it in a word. Quotes hide '>' until a line end, an unclosed tag runs to the end of the
    // text, and control bytes, NUL included, count as blanks.
    const ScanRow rows[] = {
        {"tags around a word", "<b>bold</b>", "TAG[b] WORD[bold] TAG[/b]"},
        {"a lone less-than is a word", "a < b", "WORD[a] BLANKS[ ] WORD[<] BLANKS[ ] WORD[b]"},
        {"less-than before a digit", "x<3", "WORD[x<3]"},
        {"a tag ends a word", "a<b>c", "WORD[a] TAG[b] WORD[c]"},
        {"'>' inside quotes", "<img file=\"a>b.jpg\">x", "TAG[img file=\"a>b.jpg\"] WORD[x]"},
        {"a line end closes a quote", "<a \"b\n>c", "TAG[a \"b\n] WORD[c]"},
        {"unclosed tag runs to the end", "x<font size=3", "WORD[x] TAG[font size=3]"},
        {"'<' as the last byte", "x <", "WORD[x] BLANKS[ ] WORD[<]"},
        {"comment and declaration", "<!-- c --><?xml?>", "TAG[!-- c --] TAG[?xml?]"},
        {"control bytes are blanks", std::string("a\0\t\r\nb", 6),
         "WORD[a] BLANKS[" + std::string("\0\t\r\n", 4) + "] WORD[b]"},
        {"empty text", "", ""},
    };
    for (const ScanRow& row : rows) {
        // SCOPED_TRACE adds the row's name to every failure message, so a failing row can be told
        // apart inside the loop.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(scan_all(row.text), row.expected);
    }
}

TEST(MarkupScanner, PreModeRunsLineByLine) {
    // Each line ended by CR LF, LF or a lone CR gives a PRE token without its line end; a last
    // line with no ending comes back as an ordinary WORD.
    const ScanRow rows[] = {
        {"CR LF then an unended line", "line one\r\nline two", "PRE[line one] WORD[line two]"},
        {"LF, lone CR and an empty line", "a\rb\n\nc", "PRE[a] PRE[b] PRE[] WORD[c]"},
        {"a tag stops the run", "c<b>d\n", "WORD[c] TAG[b] PRE[d]"},
        {"a non-tag '<' stays in the line", "1<2\n", "PRE[1<2]"},
    };
    for (const ScanRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(scan_all(row.text, Modes{true, false, false}), row.expected);
    }
    // With keep_line_ends the CR LF or LF stays inside the token, while the unended last line is
    // still a WORD.
    EXPECT_EQ(scan_all("one\r\ntwo\nthree", Modes{true, true, false}), "PRE[one\r\n] PRE[two\n] WORD[three]");
}

TEST(MarkupScanner, WordScanFindsWordsAndEntities) {
    // Only known entities keep an ampersand inside a word: "&emp;" joins, while "&amp;" splits
    // into separate words. Any other punctuation separates words, and separators at the end of the
    // text leave one empty word behind.
    const ScanRow rows[] = {
        {"an entity joins the word", "rock&emp;roll", "WORD[rock&emp;roll]"},
        {"a plain ampersand splits", "fish&chips", "WORD[fish] WORD[chips]"},
        {"punctuation and tags", "a, b <i>c</i>", "WORD[a] WORD[b] TAG[i] WORD[c] TAG[/i]"},
        {"high bytes and underscores", "\xE9t\xE9 x_1", "WORD[\xE9t\xE9] WORD[x_1]"},
        {"trailing separators give an empty word", "x; ", "WORD[x] WORD[]"},
        {"'quot' cut off by the end", "x&quot", "WORD[x&quot]"},
        {"too few bytes after '&'", "x&lt;", "WORD[x] WORD[lt] WORD[]"},
        {"unknown entity", "a&amp;b", "WORD[a] WORD[amp] WORD[b]"},
        {"a tag after a lone '<'", "a<<i>b", "WORD[a] TAG[i] WORD[b]"},
        {"a lone '<' and a blank before a tag", "a< <b>y", "WORD[a] TAG[b] WORD[y]"},
    };
    for (const ScanRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(scan_all(row.text, Modes{false, false, true}), row.expected);
    }
}

// Decodes a token the way the formatter does: with the token's own column.
std::string decode_token(const MarkupScanner& scanner) {
    char* text = nullptr;
    int32_t length = -1;
    // Passing the token's own column makes a TAB expand to the next multiple of 8 measured from
    // where the token sits on its line, not from the token's start.
    MarkupScanner::decode_text(text, &length, scanner.token_start, scanner.token_length,
                               scanner.token_column);
    std::string decoded(text, static_cast<size_t>(length));
    // The strlen check shows that the output is terminated and that no NUL is left inside it,
    // because decoding turns NUL into a space.
    EXPECT_EQ(std::strlen(text), static_cast<size_t>(length));
    delete[] text;
    return decoded;
}

TEST(MarkupScanner, ColumnsFollowTabsLineEndsAndTags) {
    // The tag takes columns 0 to 2, so the pre line starts at column 3: its TAB reaches 8.
    ExactText exact("<b>\tx\r\n\ty\n");
    MarkupScanner scanner(exact.bytes.get(), exact.length);
    scanner.pre = true;
    // The tag's column is the column of its name, one past the '<'.
    ASSERT_EQ(scanner.next(), SCAN_TAG);
    EXPECT_EQ(scanner.token_column, 1);
    ASSERT_EQ(scanner.next(), SCAN_PRE_LINE);
    EXPECT_EQ(scanner.token_column, 3);
    // The tag spans columns 0 to 2, so the TAB at column 3 runs to column 8 as 5 spaces before the
    // x.
    EXPECT_EQ(decode_token(scanner), "     x");
    ASSERT_EQ(scanner.next(), SCAN_PRE_LINE);
    EXPECT_EQ(scanner.token_column, 0);
    // After CR LF the column resets to 0, so this TAB becomes 8 spaces.
    EXPECT_EQ(decode_token(scanner), "        y");
    EXPECT_EQ(scanner.next(), SCAN_END);

    // Words and blanks in normal mode; in word-scan mode only tags move the column.
    ExactText words("ab\tcd <i>e");
    MarkupScanner normal(words.bytes.get(), words.length);
    // "ab" is at 0 and its TAB at 2. The TAB runs to 8, where "cd" starts; the blank is at 10, '<'
    // at 11, the tag name at 12, '>' at 13 and "e" at 14.
    const int32_t normal_columns[] = {0, 2, 8, 10, 12, 14};
    for (int32_t expected : normal_columns) {
        ASSERT_NE(normal.next(), SCAN_END);
        EXPECT_EQ(normal.token_column, expected);
    }
    MarkupScanner word_scan(words.bytes.get(), words.length);
    word_scan.word_scan = true;
    // Words leave the column where it is: "ab" and "cd" are both at 0. The tag's '<' then takes
    // column 0, so "i" is at 1 and "e" at 3.
    const int32_t word_columns[] = {0, 0, 1, 3};
    for (int32_t expected : word_columns) {
        ASSERT_NE(word_scan.next(), SCAN_END);
        EXPECT_EQ(word_scan.token_column, expected);
    }
}

struct DecodeRow {
    const char* name;
    std::string source;
    int32_t column;
    std::string expected;
    int32_t expected_column;
};

TEST(MarkupScanner, DecodeTextEntitiesTabsAndNul) {
    // The returned column counts source bytes, not decoded ones: the first row's 28 source bytes
    // give 28, though only 13 bytes are decoded. "a\tb" at column 4 puts the TAB at 5, pads to 8
    // with 3 spaces, and "b" ends at 9.
    const DecodeRow rows[] = {
        {"the four entities, any case", "a&LT;b&amp;c&emp;d&Gt;&QUOT;", 0, "a<b&amp;c&d>\"", 28},
        {"entity cut off by the end", "x&lt", 0, "x<", 5},
        {"'quot' cut off by the end", "&quot", 0, "\"", 6},
        {"too short to be an entity", "&l", 0, "&l", 2},
        {"lone ampersand", "&", 0, "&", 1},
        {"';' too far", "&lt ;", 0, "&lt ;", 5},
        {"NUL becomes a space", std::string("a\0b", 3), 0, "a b", 3},
        {"TAB at column 0", "\t", 0, "        ", 8},
        {"TAB at column 7", "\t", 7, " ", 8},
        {"TAB after text", "a\tb", 4, "a   b", 9},
        {"empty source", "", 5, "", 5},
    };
    for (const DecodeRow& row : rows) {
        SCOPED_TRACE(row.name);
        ExactText exact(row.source);
        // text already owns a heap string, so each row also covers decode_text replacing an
        // existing buffer; only the pointer left afterwards is deleted.
        char* text = new char[4];
        std::strcpy(text, "old");
        int32_t length = -1;
        int32_t column = MarkupScanner::decode_text(text, &length, exact.bytes.get(),
                                                    static_cast<int32_t>(exact.length), row.column);
        EXPECT_EQ(std::string(text, static_cast<size_t>(length)), row.expected);
        // A terminator follows the decoded bytes even though the reported length leaves it out.
        EXPECT_EQ(text[length], '\0');
        EXPECT_EQ(column, row.expected_column);
        delete[] text;
    }
}

// The tag parsed from a token text, as "name: keyword=value keyword ...".
std::string parse(const std::string& token) {
    // The token is wrapped in angle brackets so that next() yields a single TAG, which parse_tag
    // then turns into a Tag owned here.
    std::string text = "<" + token + ">";
    ExactText exact(text);
    MarkupScanner scanner(exact.bytes.get(), exact.length);
    EXPECT_EQ(scanner.next(), SCAN_TAG);
    std::unique_ptr<Tag> tag(scanner.parse_tag());
    // A tag name or attribute name that lookup_keyword does not know is stored as KW_NONE and
    // printed as "?".
    std::string dump = tag->keyword == KW_NONE ? "?" : markup_keywords[tag->keyword];
    dump += ":";
    for (int32_t i = 0; i < tag->count; i++) {
        const TagAttribute* attribute = tag->attributes[i];
        dump += " ";
        dump += attribute->keyword == KW_NONE ? "?" : markup_keywords[attribute->keyword];
        if (attribute->value) dump += std::string("=") + attribute->value;
    }
    return dump;
}

TEST(MarkupScanner, ParseTagAttributesAndValues) {
    // A value binds to the attribute before it, with or without '=' and blanks. A word after a
    // flag becomes its value, and if that word is itself a keyword it is also added as a flag. A
    // value with no attribute before it, a second value, and attributes with unknown names are all
    // dropped.
    const ScanRow rows[] = {
        {"name=value", "font size=3", "font: size=3"},
        {"blanks around '='", "font size = 3", "font: size=3"},
        {"value after a blank", "font size 3", "font: size=3"},
        {"quoted value", "font size=\"3\"", "font: size=3"},
        {"bare keyword is a flag", "link nosound", "link: nosound"},
        {"a word after a flag is its value", "link nosave off", "link: nosave=off"},
        {"a keyword value also adds a flag", "link article help", "link: article=help help"},
        {"names are lower-cased, values kept", "IMG File=\"Pics\\A.JPG\"", "img: file=Pics\\A.JPG"},
        {"value before any attribute is dropped", "p \"x\" align=c", "p: align=c"},
        {"second value is dropped", "p align=l r", "p: align=l"},
        {"entities and tabs in quotes", "p align=\"a&lt;b\tc\"", "p: align=a<b        c"},
        {"a quote ends at the line end", "p align=\"ab\ncd\" x", "p: align=ab"},
        {"empty quotes offer nothing", "p align=\"\" right", "p: align=right right"},
        {"unknown names", "blink speed=9 foo=1", "?: speed=9"},
        {"comment", "!-- note --", "?:"},
        {"name only", "br", "br:"},
        {"entity in a keyword", "p &LT;b", "p:"},
    };
    for (const ScanRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(parse(row.text), row.expected);
    }
}

TEST(MarkupScanner, ParseTagKeepsAtMost128Attributes) {
    std::string token = "p";
    // Indices 0 to 127 are 128 b's; i == 128 makes align the 129th attribute, one more than the
    // tag can keep.
    for (int i = 0; i < 130; i++)
        token += i == 128 ? " align=last" : " b";
    std::string text = "<" + token + ">";
    ExactText exact(text);
    MarkupScanner scanner(exact.bytes.get(), exact.length);
    ASSERT_EQ(scanner.next(), SCAN_TAG);
    std::unique_ptr<Tag> tag(scanner.parse_tag());
    EXPECT_EQ(tag->count, TAG_MAX_ATTRIBUTES);
    EXPECT_FALSE(tag->has(KW_ALIGN));
    // The dropped keyword was still offered to the 128th b as its value.
    EXPECT_STREQ(tag->attributes[127]->value, "align");
}

// A tag "t size=<value>" for the getters.
std::unique_ptr<Tag> tag_with(const std::string& value) {
    // Quoting keeps blanks, signs and '%' inside a single value for the getters.
    std::string text = "<t size=\"" + value + "\">";
    ExactText exact(text);
    MarkupScanner scanner(exact.bytes.get(), exact.length);
    // The result of next() goes unchecked here; parse_tag reads the tag token that this call
    // leaves behind.
    scanner.next();
    return std::unique_ptr<Tag>(scanner.parse_tag());
}

struct NumberRow {
    const char* name;
    const char* value;
    bool ok;
    int64_t expected;
};

TEST(MarkupScanner, NumberGettersClampWithoutOverflow) {
    // Values are clamped to 320..2048. Leading blanks are skipped and trailing text is ignored.
    // Overflow saturates instead of wrapping: "4294967296" wrapped at 32 bits would read as 0 and
    // clamp to 320, but here it gives 2048.
    const NumberRow uints[] = {
        {"raised to lo", "100", true, 320},
        {"lowered to hi", "5000", true, 2048},
        {"in range", "1024", true, 1024},
        {"not a number", "wide", false, 0},
        {"leading blanks, trailing text", " 400px", true, 400},
        {"plus sign", "+400", true, 400},
        {"negative reads very large", "-1", true, 2048},
        {"overflowing", "99999999999999999999999", true, 2048},
        {"just past 32 bits", "4294967296", true, 2048},
    };
    for (const NumberRow& row : uints) {
        SCOPED_TRACE(row.name);
        uint32_t out = 7;
        EXPECT_EQ(tag_with(row.value)->get_uint(KW_SIZE, &out, 320, 2048), row.ok);
        // A failed read leaves out at its earlier value, 7.
        EXPECT_EQ(out, row.ok ? static_cast<uint32_t>(row.expected) : 7u);
    }
    // Signed reads clamp to -2048..2048 and saturate toward the side of the overflow.
    const NumberRow ints[] = {
        {"negative in range", "-12", true, -12},
        {"below lo", "-5000", true, -2048},
        {"overflowing up", "99999999999999999999", true, 2048},
        {"overflowing down", "-99999999999999999999", true, -2048},
        {"sign alone", "-", false, 0},
    };
    for (const NumberRow& row : ints) {
        SCOPED_TRACE(row.name);
        int32_t out = 7;
        EXPECT_EQ(tag_with(row.value)->get_int(KW_SIZE, &out, -2048, 2048), row.ok);
        EXPECT_EQ(out, row.ok ? row.expected : 7);
    }
    // A '%' anywhere makes the number a percentage of the base 640: 50% gives 320 and 150% gives
    // 960. 1% gives 6.4, which is then raised to the lower bound 10.
    const NumberRow sizes[] = {
        {"percentage of the base", "50%", true, 320},
        {"'%' anywhere", "150 %", true, 960},
        {"plain number", "300", true, 300},
        {"negative percentage", "-50%", true, 2048},
        {"huge percentage", "99999999999%", true, 2048},
        {"clamped after the percentage", "1%", true, 10},
    };
    for (const NumberRow& row : sizes) {
        SCOPED_TRACE(row.name);
        uint32_t out = 7;
        EXPECT_EQ(tag_with(row.value)->get_size(KW_SIZE, &out, 10, 2048, 640), row.ok);
        EXPECT_EQ(out, static_cast<uint32_t>(row.expected));
    }
}

TEST(MarkupScanner, ColourGetter) {
    // A short run of decimal digits is a palette index with the top bit set: 999 becomes
    // 0x800003E7. Four or more hex digits are read as RGB, "none" in any case gives 0x7FFFFFFF,
    // and anything over 32 bits saturates to 0xFFFFFFFF.
    const NumberRow rows[] = {
        {"short run is a palette index", "12", true, 0x8000000C},
        {"index beyond the palette", "999", true, 0x800003E7},
        {"RGB", "ff8000", true, 0xFF8000},
        {"0x prefix", "0x0000ff", true, 0x0000FF},
        {"four digits are RGB", "1234", true, 0x1234},
        {"none", "none", true, 0x7FFFFFFF},
        {"NONE", "NONE", true, 0x7FFFFFFF},
        {"more than 24 bits", "ff8000ff", true, 0xFF8000FF},
        {"more than 32 bits", "123456789", true, 0xFFFFFFFF},
        {"colour name", "red", false, 0},
        {"short hex", "fff", false, 0},
        {"hash", "#ff0000", false, 0},
    };
    for (const NumberRow& row : rows) {
        SCOPED_TRACE(row.name);
        uint32_t out = 7;
        EXPECT_EQ(tag_with(row.value)->get_colour(KW_SIZE, &out), row.ok);
        EXPECT_EQ(out, row.ok ? static_cast<uint32_t>(row.expected) : 7u);
    }

    // Swapping red and blue touches plain colours only.
    the_parameters.swap_colours = 1;
    const NumberRow swapped[] = {
        {"RGB swapped", "ff8000", true, 0x0080FF},
        {"palette index kept", "12", true, 0x8000000C},
        {"none kept", "none", true, 0x7FFFFFFF},
    };
    for (const NumberRow& row : swapped) {
        SCOPED_TRACE(row.name);
        uint32_t out = 7;
        EXPECT_TRUE(tag_with(row.value)->get_colour(KW_SIZE, &out));
        EXPECT_EQ(out, static_cast<uint32_t>(row.expected));
    }
    the_parameters.swap_colours = 0;
}

TEST(MarkupScanner, GettersTakeTheValueOver) {
    std::unique_ptr<Tag> tag = tag_with("Mixed");
    char* holder = new char[4];
    std::strcpy(holder, "old");
    // get_string moves the attribute's value into holder, replacing its old text, and clears the
    // attribute's value pointer.
    EXPECT_TRUE(tag->get_string(KW_SIZE, holder));
    EXPECT_STREQ(holder, "Mixed");
    // The first attribute of a keyword is the only one looked at, and its value is gone.
    EXPECT_FALSE(tag->get_string(KW_SIZE, holder));
    EXPECT_STREQ(holder, "Mixed");
    // has() looks at keywords only, so it stays true after the value has been taken.
    EXPECT_TRUE(tag->has(KW_SIZE));
    EXPECT_FALSE(tag->has(KW_FACE));
    delete[] holder;

    // An unreadable value is taken all the same.
    tag = tag_with("wide");
    uint32_t out = 0;
    // The failed read still takes the value, so the get_string call that follows finds nothing and
    // leaves text null.
    EXPECT_FALSE(tag->get_uint(KW_SIZE, &out, 0, 10));
    char* text = nullptr;
    EXPECT_FALSE(tag->get_string(KW_SIZE, text));
    EXPECT_EQ(text, nullptr);

    tag = tag_with("A.JPG");
    // get_lower stores a lower-cased copy that the caller frees.
    EXPECT_TRUE(tag->get_lower(KW_SIZE, text));
    EXPECT_STREQ(text, "a.jpg");
    delete[] text;
}

TEST(MarkupScanner, KeywordTable) {
    for (int32_t i = 0; i < MARKUP_KEYWORD_COUNT; i++) {
        SCOPED_TRACE(markup_keywords[i]);
        if (i > 0) {
            // The table must be in strictly ascending strcmp order, and each entry must be found
            // at its own index.
            EXPECT_LT(std::strcmp(markup_keywords[i - 1], markup_keywords[i]), 0);
        }
        EXPECT_EQ(lookup_keyword(markup_keywords[i]), i);
    }
    // Pins keyword numbers that other code relies on by their constants.
    EXPECT_EQ(lookup_keyword("noscan"), 87);
    EXPECT_EQ(KW_NOSCAN, 87);
    EXPECT_STREQ(markup_keywords[KW_CLOSE_THEME], "/theme");
    EXPECT_STREQ(markup_keywords[KW_FONTSTYLE], "fontstyle");
    EXPECT_STREQ(markup_keywords[KW_Y], "y");
    // The lookup is case-sensitive, so "Article" misses; nullptr and prefixes such as "/" or "a"
    // give KW_NONE as well.
    const char* misses[] = {"Article", "", nullptr, "zzz", "/", "a", "bb"};
    for (const char* miss : misses) {
        EXPECT_EQ(lookup_keyword(miss), KW_NONE);
    }
}

} // namespace
