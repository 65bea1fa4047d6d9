/*
 * Tests FontMapping on a LinuxPlatform. It maps font folders to keys "family:style" (family
 * lowercased from the font; style 0 regular, 1 bold, 2 italic, 3 bold italic) with file paths as
 * values. It also writes a fallback font into temp/, applies the user's override file, and caches
 * each folder's listing checksum with its fonts under HOME. The fixture gives each test a fresh
 * working folder and home, and start() plays one program start: a new platform and mapping, the
 * folders added, the cache written and the map taken, with stdout captured. restyled() builds
 * faces of chosen family, style, weight and flags by editing a copy of DejaVu Serif, and the tests
 * need the DejaVu fonts installed at DEJAVU.
 */
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "FontMapping.h"
#include "FrontTestSupport.h"
#include "LinuxPlatform.h"
#include "TextCopy.h"

namespace {

using fronttest::captureStdout;
using fronttest::readFile;
using fronttest::ScopedChdir;
using fronttest::ScopedEnv;
using fronttest::TempDir;
using fronttest::writeFile;

const std::string DEJAVU = "/usr/share/fonts/truetype/dejavu/";

// Returns "(none)" for a key the map lacks, so absence compares as text.
std::string value(MapArray* map, const char* key) {
    const char* path = static_cast<const char*>(MapArray_get(map, key));
    return path ? path : "(none)";
}

// Splits text into lines without their '\n'. A final line with no line end still counts.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// Reads count bytes as one big-endian number, as TrueType stores its integers. For example, bytes
// 0x01 0x02 give 258.
uint32_t be(const std::string& bytes, size_t at, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; i++)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

// Fills from the last byte backwards, shifting value right 8 bits after each byte. For example,
// 258 into two bytes gives 0x01 0x02.
void putBe(std::string& bytes, size_t at, int count, uint32_t value) {
    for (int i = count - 1; i >= 0; i--, value >>= 8)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>(value & 0xFF);
}

// A face of family and style name made from DejaVu Serif: a name table of just those two
// names (Windows, UTF-16) appended and pointed to, and OS/2's weight and fsSelection (bit
// 0 italic, 5 bold, 6 regular) and the head's macStyle set, which FreeType's style flags
// come from.
std::string restyled(const std::string& family, const std::string& style, int weight,
                     unsigned int selection) {
    // numTables sits at offset 4 of the font's offset table.
    std::string font = readFile(DEJAVU + "DejaVuSerif.ttf");
    const size_t tables = be(font, 4, 2);
    // Name table header: format 0, a count of 2 at offset 2, and the string storage offset at
    // offset 4. That offset is the 6-byte header plus two 12-byte records, which is 30.
    std::string name(6, '\0');
    putBe(name, 2, 2, 2);
    putBe(name, 4, 2, 6 + 2 * 12);
    std::string strings;
    for (const auto& [id, text] : {std::pair<int, std::string>{1, family}, {2, style}}) {
        // Record fields: platform 3 (Windows), encoding 1, language 0x409, name id (1 family, 2
        // style), length in bytes and offset into the strings. Each is two bytes.
        std::string record(12, '\0');
        for (const auto& [at, value] : {std::pair<size_t, size_t>{0, 3},
                                        {2, 1},
                                        {4, 0x409},
                                        {6, id},
                                        {8, 2 * text.size()},
                                        {10, strings.size()}})
            putBe(record, at, 2, static_cast<uint32_t>(value));
        name += record;
        // A zero byte before each character makes UTF-16 big-endian, which fits only ASCII names.
        for (char c : text)
            strings += std::string(1, '\0') + c;
    }
    name += strings;
    // Padding the font to a multiple of 4 lets the appended name table start aligned. For example,
    // a size of 10 becomes 12.
    font.resize((font.size() + 3) / 4 * 4, '\0');
    // Table directory entries start at 12 and take 16 bytes each: a tag, a checksum, an offset at
    // +8 and a length at +12.
    for (size_t i = 0; i < tables; i++) {
        const size_t entry = 12 + 16 * i;
        const std::string tag = font.substr(entry, 4);
        const size_t at = be(font, entry + 8, 4);
        if (tag == "name") {
            // The name entry is redirected to the padded end, where the new table is appended, and
            // the old name table is left in place unused.
            putBe(font, entry + 8, 4, static_cast<uint32_t>(font.size()));
            putBe(font, entry + 12, 4, static_cast<uint32_t>(name.size()));
        } else if (tag == "OS/2") {
            // OS/2 holds usWeightClass at +4 and fsSelection at +62.
            putBe(font, at + 4, 2, static_cast<uint32_t>(weight));
            putBe(font, at + 62, 2, selection);
        } else if (tag == "head") {
            // head's macStyle at +44 uses bit 0 for bold and bit 1 for italic, derived from
            // fsSelection bits 5 and 0. For example, BOLD|ITALIC (0x21) gives 3.
            putBe(font, at + 44, 2, (selection & 0x20 ? 1 : 0) | (selection & 1 ? 2 : 0));
        }
    }
    return font + name;
}

// A working folder with temp/ and fonts/, and a home of its own, made the process's for
// the test. Each start() is a program start: a new platform and a new font mapping.
class FontMappingTest : public ::testing::Test {
protected:
    // fonts/ holds the four DejaVu Serif faces, a readme and a folder named like a font, so scans
    // can be checked to skip both of the latter. temp/ is where the fallback font goes.
    FontMappingTest() {
        mkdir((work / "temp").c_str(), 0755);
        mkdir((work / "fonts").c_str(), 0755);
        mkdir((work / "fonts/folder.ttf").c_str(), 0755);
        for (const char* name : {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf",
                                 "DejaVuSerif-BoldItalic.ttf"})
            copy(DEJAVU + name, name);
        writeFile(work / "fonts/readme.txt", "not a font\n");
    }

    void copy(const std::string& from, const std::string& name) {
        std::filesystem::copy_file(from, work / ("fonts/" + name),
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // The map comes back while the stdout text is kept in printed, so a test can check both.
    MapArray* start(const std::vector<const char*>& folders = {"./fonts/"}) {
        LinuxPlatform* platform = new LinuxPlatform;
        MapArray* map = nullptr;
        printed = captureStdout([&] {
            FontMapping* mapping = new FontMapping(platform);
            for (const char* folder : folders)
                mapping->addFontPath(folder);
            mapping->writeCache();
            map = mapping->getFontMap();
        });
        return map;
    }

    // The cache lives in the fixture's own home, because homeEnv points HOME there.
    std::string cache() { return readFile(home / ".lumivane2_font_cache"); }

    TempDir work;
    TempDir home;
    // Members are built in declaration order, so home and work exist before HOME and the current
    // folder are pointed at them.
    ScopedEnv homeEnv{"HOME", home.path().c_str()};
    ScopedChdir here{work.path()};
    std::string printed;
};

TEST_F(FontMappingTest, FallbackFontIsWrittenAndMappedAsTheFourDefaultKeys) {
    // A stale file in temp/ must be replaced, not kept.
    writeFile(work / "temp/default.ttf", "stale");
    MapArray* map = start();
    EXPECT_EQ(printed, "");
    EXPECT_EQ(readFile(work / "temp/default.ttf"), readFile(DEJAVU + "DejaVuSans.ttf"));
    for (const char* key : {"default:0", "default:1", "default:2", "default:3"})
        EXPECT_EQ(value(map, key), "./temp/default.ttf") << key;
}

// Without temp/ the fallback cannot be written. The override file is still read, so it can supply
// a default key.
TEST_F(FontMappingTest, WithoutTempFolderNoDefaultKeysButTheOverrideMayGiveThem) {
    std::filesystem::remove_all(work / "temp");
    writeFile(home / ".lumivane2_font_override", "default:1=/fonts/mine.ttf\n");
    MapArray* map = start();
    EXPECT_EQ(printed, "Could not create fallback font, default.ttf in temp dir\n");
    EXPECT_EQ(value(map, "default:0"), "(none)");
    EXPECT_EQ(value(map, "default:1"), "/fonts/mine.ttf");
}

// Exactly eight pairs remain, so the readme and the folder named folder.ttf added nothing. The
// cache holds a folder line, a checksum line and then key=path lines, whose order the test does
// not fix, so they are compared as sets.
TEST_F(FontMappingTest, ScanMapsFamilyAndStyleAndSkipsWhatIsNoFont) {
    MapArray* map = start();
    struct Row {
        const char* key;
        const char* path;
    } rows[] = {
        {"dejavu serif:0", "./fonts/DejaVuSerif.ttf"},
        {"dejavu serif:1", "./fonts/DejaVuSerif-Bold.ttf"},
        {"dejavu serif:2", "./fonts/DejaVuSerif-Italic.ttf"},
        {"dejavu serif:3", "./fonts/DejaVuSerif-BoldItalic.ttf"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(value(map, row.key), row.path) << row.key;
    EXPECT_EQ(Vector_size(map->pairs), 4 + 4) << "four defaults, four fonts";

    std::vector<std::string> cached = lines(cache());
    ASSERT_EQ(cached.size(), 2u + 4u);
    EXPECT_EQ(cached[0], "./fonts/");
    EXPECT_NE(cached[1], "0");
    std::set<std::string> fontLines(cached.begin() + 2, cached.end());
    std::set<std::string> expected;
    for (const Row& row : rows)
        expected.insert(std::string(row.key) + "=" + row.path);
    EXPECT_EQ(fontLines, expected);
}

// The rewrites keep every file name, so the listing's checksum stays the same and the second start
// trusts the cache without rescanning.
TEST_F(FontMappingTest, SecondStartTakesUnchangedFoldersFromTheCache) {
    start();
    std::string first = cache();
    // Content changes keep the listing's checksum: a second scan would find no fonts
    // now, so keys that remain can only come from the cache.
    for (const char* name :
         {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf", "DejaVuSerif-BoldItalic.ttf"})
        writeFile(work / (std::string("fonts/") + name), "no longer a font");
    MapArray* map = start();
    EXPECT_EQ(value(map, "dejavu serif:3"), "./fonts/DejaVuSerif-BoldItalic.ttf");
    EXPECT_EQ(cache(), first);
}

// Both adding a file and renaming one change the listing's checksum, so each start after them
// scans again and finds the new path.
TEST_F(FontMappingTest, ChangedListingIsScannedAgain) {
    start();
    copy(DEJAVU + "DejaVuSans.ttf", "added.ttf");
    MapArray* map = start();
    EXPECT_EQ(value(map, "dejavu sans:0"), "./fonts/added.ttf");

    std::filesystem::rename(work / "fonts/DejaVuSerif-Bold.ttf", work / "fonts/renamed.ttf");
    map = start();
    EXPECT_EQ(value(map, "dejavu serif:1"), "./fonts/renamed.ttf");
}

// The first line for a key wins, so the second "dejavu serif:0" is ignored, and the override's
// serif:0 beats the scanned file. The fallback keeps default:0 over the override's value. A line
// without '=' is skipped, keys keep their case (FOO:1, not foo:1), an empty value stays empty, and
// a last line with no line end is still read.
TEST_F(FontMappingTest, OverrideFileComesBeforeTheFoldersButAfterTheDefaults) {
    writeFile(home / ".lumivane2_font_override", "dejavu serif:0=/override/serif.ttf\n"
                                                 "default:0=/override/default.ttf\n"
                                                 "no equals sign here\n"
                                                 "FOO:1=/override/foo.ttf\n"
                                                 "dejavu serif:0=/second/line.ttf\n"
                                                 "empty:0=\n"
                                                 "last:2=/no/line/end.ttf");
    MapArray* map = start();
    struct Row {
        const char* key;
        const char* expected;
    } rows[] = {
        {"dejavu serif:0", "/override/serif.ttf"},
        {"dejavu serif:1", "./fonts/DejaVuSerif-Bold.ttf"},
        {"default:0", "./temp/default.ttf"},
        {"FOO:1", "/override/foo.ttf"},
        {"foo:1", "(none)"},
        {"empty:0", ""},
        {"last:2", "/no/line/end.ttf"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(value(map, row.key), row.expected) << row.key;
}

// Both files in more/ are the same face, so the winner is whichever the platform lists first,
// found here by listing the folder directly. more/ is added first and so wins serif:0 over fonts/,
// but fonts/ still fills serif:2.
TEST_F(FontMappingTest, FoldersInConfiguredOrderAndFirstFileInListingOrderWin) {
    std::filesystem::create_directory(work / "more");
    std::filesystem::copy_file(DEJAVU + "DejaVuSerif.ttf", work / "more/one.ttf");
    std::filesystem::copy_file(DEJAVU + "DejaVuSerif.ttf", work / "more/two.ttf");
    LinuxPlatform lister;
    Vector* listing = Vector_new();
    lister.listDirectory("./more/", listing);
    std::string firstListed = static_cast<const char*>(Vector_get(listing, 0));
    Vector_deleteAll(listing);

    MapArray* map = start({"./more/", "./fonts/"});
    EXPECT_EQ(value(map, "dejavu serif:0"), firstListed);
    EXPECT_EQ(value(map, "dejavu serif:2"), "./fonts/DejaVuSerif-Italic.ttf");
}

// scanFonts is called directly with path lists and a fresh map per row, so rows don't share keys.
// The ExtraLight and Condensed Bold faces are listed before Book yet don't take its key. With no
// plain face, Condensed Bold fills sans:0, and Oblique takes sans:2.
TEST_F(FontMappingTest, PlainFacesWinTheirKeysWhateverTheListingOrderAndVariantsOnlyFillGaps) {
    // DejaVu Sans ships "Condensed Bold", "ExtraLight" and "Oblique" faces beside its
    // "Book" face; a folder may list them in any order.
    struct Row {
        std::vector<const char*> files; // in listing order
        const char* key;
        const char* expected;
    } rows[] = {
        {{"DejaVuSansCondensed-Bold.ttf", "DejaVuSans-ExtraLight.ttf", "DejaVuSans.ttf"},
         "dejavu sans:0",
         "DejaVuSans.ttf"},
        {{"DejaVuSansCondensed-Bold.ttf", "DejaVuSans-Oblique.ttf"},
         "dejavu sans:2",
         "DejaVuSans-Oblique.ttf"},
        {{"DejaVuSansCondensed-Bold.ttf", "DejaVuSans-Oblique.ttf"},
         "dejavu sans:0",
         "DejaVuSansCondensed-Bold.ttf"},
    };
    LinuxPlatform* platform = new LinuxPlatform;
    FontMapping* mapping = nullptr;
    captureStdout([&] { mapping = new FontMapping(platform); });
    for (const Row& row : rows) {
        Vector* paths = Vector_new();
        for (const char* file : row.files)
            Vector_add(paths, newText((DEJAVU + file).c_str()));
        MapArray* map = MapArray_new(10);
        mapping->scanFonts(paths, map);
        EXPECT_EQ(value(map, row.key), DEJAVU + row.expected) << row.key << " after " << row.files[0];
    }
}

// A face's style comes from its style flags, whatever its style name's words. Of several
// faces of one style the one nearest the normal weight and width, cut for the text size
// (by the size its name states: "12" over "08"), is kept, whatever the listing order: a
// family cut for optical sizes, as EB Garamond is, and one of many weights.
TEST_F(FontMappingTest, FacesMapByTheirStyleFlagsAndTheTextFaceOfAStyleWins) {
    // These are the fsSelection bits: 0 italic, 5 bold, 6 regular.
    const unsigned int ITALIC = 0x01, BOLD = 0x20, REGULAR = 0x40;
    const struct {
        const char* file;
        const char* family;
        const char* style;
        int weight;
        unsigned int selection;
    } faces[] = {
        {"Optical08-Italic.ttf", "Optical", "08 Italic", 400, ITALIC},
        {"Optical08-Regular.ttf", "Optical", "08 Regular", 400, REGULAR},
        {"Optical12-Bold.ttf", "Optical", "12 Bold", 700, BOLD},
        {"Optical12-Italic.ttf", "Optical", "12 Italic", 400, ITALIC},
        {"Optical12-Regular.ttf", "Optical", "12 Regular", 400, REGULAR},
        {"Weights-Thin.ttf", "Weights", "Thin", 100, REGULAR},
        {"Weights-ExtraBold.ttf", "Weights", "Extra Bold", 800, REGULAR},
        {"Weights-Heavy.ttf", "Weights", "Heavy", 900, BOLD},
        {"Weights-Book.ttf", "Weights", "Book", 400, REGULAR},
        {"Weights-Black Italic.ttf", "Weights", "Black Italic", 900, BOLD | ITALIC},
        {"Weights-Semibold.ttf", "Weights", "Semibold", 600, BOLD},
    };
    std::vector<std::string> paths;
    for (const auto& face : faces) {
        paths.push_back(work / ("fonts/" + std::string(face.file)));
        writeFile(paths.back(), restyled(face.family, face.style, face.weight, face.selection));
    }
    // optical:3 and weights:2 stay empty because no face has those flags; Black Italic carries
    // bold and italic, so it lands in :3. Book (400) beats Thin (100) and Extra Bold (800) for
    // weights:0, and Semibold (600) beats Heavy (900) for weights:1.
    const struct {
        const char* key;
        const char* file;
    } expected[] = {
        {"optical:0", "Optical12-Regular.ttf"},
        {"optical:1", "Optical12-Bold.ttf"},
        {"optical:2", "Optical12-Italic.ttf"},
        {"optical:3", "(none)"},
        {"weights:0", "Weights-Book.ttf"},
        {"weights:1", "Weights-Semibold.ttf"},
        {"weights:2", "(none)"},
        {"weights:3", "Weights-Black Italic.ttf"},
    };
    LinuxPlatform* platform = new LinuxPlatform;
    FontMapping* mapping = nullptr;
    captureStdout([&] { mapping = new FontMapping(platform); });
    // Both listing orders must give the same winners, which shows the choice does not depend on
    // which face comes first.
    for (bool reversed : {false, true}) {
        Vector* listed = Vector_new();
        for (size_t i = 0; i < paths.size(); i++)
            Vector_add(listed, newText(paths[reversed ? paths.size() - 1 - i : i].c_str()));
        MapArray* map = MapArray_new(10);
        mapping->scanFonts(listed, map);
        for (const auto& row : expected) {
            const std::string path = value(map, row.key);
            // Only file names are compared, since the paths lie in the temporary folder. "(none)"
            // passes through as is.
            EXPECT_EQ(path == "(none)" ? path : std::filesystem::path(path).filename().string(), row.file)
                << row.key << (reversed ? ", listed in reverse" : "");
        }
    }
}

// Each byte of every path in a folder's listing counts times its zero-based position, so the
// leading '.' adds nothing. A folder that cannot be listed is still cached, with 0.
TEST_F(FontMappingTest, ChecksumWeighsEachByteByItsPosition) {
    std::filesystem::create_directory(work / "f");
    writeFile(work / "f/ab", "");
    start({"./f/", "./missing/"});
    // "./f/ab": '/'x1 + 'f'x2 + '/'x3 + 'a'x4 + 'b'x5; the missing folder sums to 0.
    const int sum = 47 * 1 + 102 * 2 + 47 * 3 + 97 * 4 + 98 * 5;
    EXPECT_EQ(cache(), "./f/\n" + std::to_string(sum) + "\n./missing/\n0\n");
}

// HOME names a folder that does not exist, so writing the cache fails and the full cache path is
// printed.
TEST_F(FontMappingTest, UnwritableCacheIsReported) {
    std::string gone = home / "gone";
    ScopedEnv missingHome("HOME", gone.c_str());
    start();
    EXPECT_EQ(printed, "Could not write font cache to : " + gone + "/.lumivane2_font_cache\n");
}

} // namespace
