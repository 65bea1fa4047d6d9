#include "Bmp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "FakeSystem.h"
#include "MemberHead.h"
#include "PictureWriter.h"

namespace {

const PictureLayout sdl_layout{1, 4, true};

// The member's bytes in a buffer of exactly their size, so any read past them is caught.
struct Member {
    std::vector<uint8_t> bytes;
    explicit Member(const std::string& s) : bytes(s.begin(), s.end()) {}
};

struct Decoded {
    bool ok = false;
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> words; // pixels as 0x00RRGGBB for the SDL layout
};

Decoded decode(const std::string& bmp, const PictureLayout& layout = sdl_layout) {
    Decoded result;
    uint8_t* copy = new uint8_t[bmp.size() ? bmp.size() : 1];
    std::memcpy(copy, bmp.data(), bmp.size());
    uint8_t* pixels = nullptr;
    result.ok =
        bmp_decode(copy, static_cast<uint32_t>(bmp.size()), layout, &pixels, &result.width, &result.height);
    delete[] copy;
    if (result.ok && layout.bytes_per_pixel == 4 && layout.row_align == 1) {
        for (uint32_t i = 0; i < result.width * result.height; ++i) {
            const uint8_t* p = pixels + 4 * i;
            result.words.push_back(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                   uint32_t(p[3]) << 24);
        }
    }
    delete[] pixels;
    return result;
}

// A picture of every depth: the colours of its pixels, rows top down, and the BMP that holds it.
struct DepthCase {
    const char* name;
    uint16_t bits;
    int32_t width;
};

BmpSpec spec_for(uint16_t bits, int32_t width, int32_t height) {
    BmpSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = bits;
    const uint32_t entries = bits == 24 ? 0 : 1u << bits;
    for (uint32_t n = 0; n < entries; ++n)
        spec.palette.push_back((n * 0x3B1D07u + 0x102030u) & 0xFFFFFF);
    const uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
    for (uint32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < width; ++x)
            spec.pixels.push_back(bits == 24
                                      ? ((uint32_t(x) * 0x0A0B0Cu + y * 0x300000u + 0x010203u) & 0xFFFFFF)
                                      : (uint32_t(x) * 7 + y * 3) % entries);
    return spec;
}

std::vector<uint32_t> colours_of(const BmpSpec& spec) {
    std::vector<uint32_t> colours;
    for (uint32_t value : spec.pixels)
        colours.push_back(spec.bits == 24 ? value : spec.palette[value]);
    return colours;
}

// Bytes written as numbers, as the runs are read.
std::string bytes_of(std::initializer_list<int> values) {
    std::string out;
    for (int value : values)
        out += static_cast<char>(value);
    return out;
}

const DepthCase depth_cases[] = {
    {"1 bit, 33 wide (8-byte rows)", 1, 33},
    {"1 bit, 1 wide", 1, 1},
    {"4 bits, 5 wide", 4, 5},
    {"8 bits, 7 wide", 8, 7},
    {"24 bits, 3 wide (12-byte rows)", 24, 3},
    {"24 bits, 4 wide", 24, 4},
};

TEST(BmpDecode, EveryDepthInBothRowOrdersGivesThePixels) {
    for (const DepthCase& c : depth_cases) {
        for (int32_t height : {3, -3}) {
            SCOPED_TRACE(std::string(c.name) + (height > 0 ? ", bottom-up" : ", top-down"));
            const BmpSpec spec = spec_for(c.bits, c.width, height);
            const Decoded d = decode(make_bmp(spec));
            ASSERT_TRUE(d.ok);
            EXPECT_EQ(d.width, uint32_t(c.width));
            EXPECT_EQ(d.height, 3u);
            EXPECT_EQ(d.words, colours_of(spec));
        }
    }
}

TEST(BmpDecode, Os2CoreHeadersGiveThePixelsAtEveryDepth) {
    // 16-bit sizes and depth at 18, 20 and 24, palette entries of three bytes; the head
    // check finds the member's end behind its last row.
    for (const DepthCase& c : depth_cases) {
        SCOPED_TRACE(c.name);
        BmpSpec spec = spec_for(c.bits, c.width, 3);
        spec.core_header = true;
        const std::string bmp = make_bmp(spec);
        const Decoded d = decode(bmp);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, uint32_t(c.width));
        EXPECT_EQ(d.height, 3u);
        EXPECT_EQ(d.words, colours_of(spec));
        const std::string behind = bmp + "text behind the rows";
        PictureHeadCheck check(FILE_BMP);
        check.walk(reinterpret_cast<const uint8_t*>(behind.data()), uint32_t(behind.size()),
                   uint32_t(behind.size()));
        EXPECT_EQ(check.end(), bmp.size());
        for (size_t length = 0; length < bmp.size(); ++length)
            ASSERT_FALSE(decode(bmp.substr(0, length)).ok) << "length " << length;
    }
    // Its height is unsigned: 0xFFFF rows, not a top-down picture of one.
    BmpSpec spec = spec_for(24, 1, 1);
    spec.core_header = true;
    std::string tall = make_bmp(spec);
    put_u16(tall, 20, 0xFFFF);
    BmpInfo info;
    ASSERT_TRUE(bmp_read_info(reinterpret_cast<const uint8_t*>(tall.data()), uint32_t(tall.size()), &info));
    EXPECT_EQ(info.height, 0xFFFFu);
    EXPECT_TRUE(info.bottom_up);
}

TEST(BmpDecode, IndexesPastTheColoursDeclaredAreEntryZero) {
    // Two colours declared, the bytes behind them (rows, or more entries the header does
    // not count) are no palette: every index past them reads as entry 0, in every decoder.
    const std::vector<uint32_t> two = {0x102030, 0x405060};
    const uint32_t unlisted = 0xA0B0C0;
    const struct {
        const char* name;
        std::string bmp;
        std::vector<uint32_t> colours;
    } cases[] = {
        {"8 bits",
         [&] {
             BmpSpec spec;
             spec.width = 4;
             spec.height = 1;
             spec.bits = 8;
             spec.palette = {two[0], two[1], unlisted};
             spec.pixels = {0, 1, 2, 255};
             std::string bmp = make_bmp(spec);
             put_u32(bmp, 46, 2);
             return bmp;
         }(),
         {two[0], two[1], two[0], two[0]}},
        {"4 bits",
         [&] {
             BmpSpec spec;
             spec.width = 3;
             spec.height = 1;
             spec.bits = 4;
             spec.palette = {two[0], two[1]};
             spec.pixels = {1, 15, 2};
             return make_bmp(spec);
         }(),
         {two[1], two[0], two[0]}},
        {"RLE8",
         make_rle_bmp(4, 1, 8, two, bytes_of({1, 1, 2, 7, 1, 0, 0, 1})),
         {two[1], two[0], two[0], two[0]}},
        {"RLE4", make_rle_bmp(3, 1, 4, two, bytes_of({3, 0x19, 0, 1})), {two[1], two[0], two[1]}},
        {"colours declared past the depth's: the depth's",
         [&] {
             BmpSpec spec = spec_for(1, 2, 1);
             spec.pixels = {0, 1};
             std::string bmp = make_bmp(spec);
             put_u32(bmp, 46, 300);
             return bmp;
         }(),
         {spec_for(1, 1, 1).palette[0], spec_for(1, 1, 1).palette[1]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.bmp);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.words, c.colours);
    }
}

TEST(BmpDecode, StoredRowSizeIsPaddedToFourBytes) {
    // A 33-pixel 1-bit row holds 5 bytes and is stored in 8; a 3-pixel 24-bit row in 12.
    EXPECT_EQ(make_bmp(spec_for(1, 33, 2)).size(), 14u + 40 + 8 + 2 * 8);
    EXPECT_EQ(make_bmp(spec_for(24, 3, 2)).size(), 14u + 40 + 2 * 12);
}

TEST(BmpDecode, FollowsTheRequestedLayout) {
    BmpSpec spec = spec_for(24, 3, 2);
    spec.pixels = {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF, 0x010203};
    const std::string bmp = make_bmp(spec);
    std::vector<uint8_t> member(bmp.begin(), bmp.end());
    uint8_t* pixels = nullptr;
    uint32_t width = 0, height = 0;
    // R, G, B order, 3 bytes a pixel, rows padded to 4 pixels.
    ASSERT_TRUE(bmp_decode(member.data(), uint32_t(member.size()), PictureLayout{4, 3, false}, &pixels,
                           &width, &height));
    const std::vector<uint8_t> expected = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0, 0, 0,
                                           0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01, 0x02, 0x03, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + expected.size()), expected);
    delete[] pixels;
}

TEST(BmpDecode, PaletteEntriesBeyondTheMemberReadAsBlack) {
    // An 8-bit picture whose info header size puts the palette at the member's last four
    // bytes: entry 0 is there, entry 1 and up would lie past the end.
    BmpSpec spec;
    spec.width = 2;
    spec.height = 1;
    spec.bits = 8;
    spec.pixels = {0, 1};
    std::string bmp = make_bmp(spec);
    bmp += std::string("\x30\x20\x10\x00", 4);
    put_u32(bmp, 14, static_cast<uint32_t>(bmp.size() - 4 - 14));
    const Decoded d = decode(bmp);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.words, (std::vector<uint32_t>{0x102030, 0x000000}));
}

TEST(BmpDecode, RefusesWhatItCannotRead) {
    const std::string good = make_bmp(spec_for(8, 4, 2));
    struct Case {
        const char* name;
        size_t offset;
        uint32_t value;
        bool sixteen_bits;
    };
    const Case cases[] = {
        {"signature", 0, 'B' | 'X' << 8, true},
        {"16 bits per pixel", 28, 16, true},
        {"32 bits per pixel", 28, 32, true},
        {"height 0", 22, 0, false},
        {"width 0", 18, 0, false},
        {"negative width", 18, uint32_t(-4), false},
        {"height INT_MIN", 22, uint32_t(INT32_MIN), false},
        {"width past the cap", 18, MAX_PICTURE_EDGE + 1, false},
        {"height past the cap", 22, MAX_PICTURE_EDGE + 1, false},
        {"top-down height past the cap", 22, uint32_t(-int32_t(MAX_PICTURE_EDGE + 1)), false},
        {"rows past the end", 22, 3, false},
        // 32-bit arithmetic would wrap offset + rows around to a small number.
        {"pixel offset wraps 32 bits", 10, 0xFFFFFFF0u, false},
        {"huge width x height", 18, 0x7FFFFFFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bmp = good;
        if (c.sixteen_bits)
            put_u16(bmp, c.offset, static_cast<uint16_t>(c.value));
        else
            put_u32(bmp, c.offset, c.value);
        EXPECT_FALSE(decode(bmp).ok);
    }
    EXPECT_TRUE(decode(good).ok);
}

TEST(BmpDecode, MorePixelsThanAnyPictureMayHaveAreRefusedWhole) {
    // A complete 1-bit BMP of 8192 x 2049 (2 MiB) would make 64 MiB of pixels and more.
    std::string bmp = make_bmp(spec_for(1, 1, 1));
    put_u32(bmp, 18, 8192);
    put_u32(bmp, 22, 2049);
    bmp.resize(bmp.size() + 1024 * 2049);
    EXPECT_FALSE(decode(bmp).ok);
    put_u32(bmp, 22, 2048);
    EXPECT_TRUE(decode(bmp).ok);
}

TEST(BmpDecode, EveryTruncationFailsCleanly) {
    for (const DepthCase& c : depth_cases) {
        SCOPED_TRACE(c.name);
        const std::string bmp = make_bmp(spec_for(c.bits, c.width, 2));
        for (size_t length = 0; length < bmp.size(); ++length)
            ASSERT_FALSE(decode(bmp.substr(0, length)).ok) << "length " << length;
    }
}

// --- Run-length coded pictures.

// Sixteen colours, entry n 0x0n0n0n plus a tint, so that entry 0 is no black by chance.
std::vector<uint32_t> run_palette(uint32_t entries) {
    std::vector<uint32_t> palette;
    for (uint32_t n = 0; n < entries; ++n)
        palette.push_back(0x403020u + n * 0x010101u);
    return palette;
}

// Where a walk of the member's head check, given its bytes in pieces of that size, finds
// the picture's end (0 for none: the whole member is read).
uint32_t head_end(const std::string& bmp, size_t piece) {
    PictureHeadCheck check(FILE_BMP);
    for (size_t at = 0; at < bmp.size(); at += piece)
        check.walk(reinterpret_cast<const uint8_t*>(bmp.data()) + at,
                   uint32_t(std::min(piece, bmp.size() - at)), uint32_t(bmp.size()));
    return check.end();
}

struct RunCase {
    const char* name;
    uint16_t bits;
    int32_t width;
    int32_t height;
    std::string runs;
    const char* pixels; // palette indexes in hex digits, rows top down, "|" between rows
    size_t read;        // bytes of the runs the decoder reads; 0 when it finds no end
};

const RunCase run_cases[] = {
    // Stored bottom-up: the first runs fill the bottom row.
    {"runs and ends of line", 8, 4, 3, bytes_of({3, 5, 1, 6, 0, 0, 2, 7, 2, 8, 0, 0, 4, 9, 0, 1}),
     "9999|7788|5556", 16},
    {"an end of line after the last row, then the end of picture", 8, 4, 2,
     bytes_of({4, 1, 0, 0, 4, 2, 0, 0, 0, 1}), "2222|1111", 10},
    {"literals padded to a word", 8, 4, 2, bytes_of({0, 3, 1, 2, 3, 0, 1, 4, 0, 0, 0, 4, 5, 6, 7, 8, 0, 1}),
     "5678|1234", 18},
    {"a delta moves right and up", 8, 4, 3, bytes_of({1, 1, 0, 2, 2, 1, 1, 2, 0, 1}), "0000|0002|1000", 10},
    {"a delta within the row", 8, 4, 1, bytes_of({1, 1, 0, 2, 2, 0, 1, 2, 0, 1}), "1002", 10},
    {"the end of picture leaves the rest entry 0", 8, 4, 2, bytes_of({2, 3, 0, 1, 4, 5}), "0000|3300", 4},
    {"a picture cut short", 8, 4, 3, bytes_of({4, 1, 0, 0, 2, 2}), "0000|2200|1111", 0},
    {"top-down runs fill the top row first", 8, 4, -2, bytes_of({1, 1, 0, 0, 1, 2, 0, 1}), "1000|2000", 8},
    {"4 bits: a run's pixels take the byte's halves by turns", 4, 5, 2,
     bytes_of({5, 0x12, 0, 0, 3, 0x34, 0, 1}), "34300|12121", 8},
    {"4 bits: literals padded to a word", 4, 5, 2,
     bytes_of({0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 0, 3, 0x67, 0x80, 0, 1}), "67800|12345", 14},
    {"4 bits: a delta", 4, 5, 2, bytes_of({0, 2, 3, 1, 2, 0x9A, 0, 1}), "0009A|00000", 8},
    // Hostile runs: bounded by the row and the picture, and by the member's bytes.
    {"a run past the row is cut at its end", 8, 4, 2, bytes_of({6, 4, 0, 0, 1, 5, 0, 1}), "5000|4444", 8},
    {"a literal past the row is cut, its bytes read", 8, 4, 2,
     bytes_of({0, 6, 1, 2, 3, 4, 5, 6, 1, 7, 0, 0, 1, 8, 0, 1}), "8000|1234", 16},
    {"a delta past the row's end drops the row's runs", 8, 4, 2,
     bytes_of({0, 2, 9, 0, 1, 3, 0, 0, 1, 4, 0, 1}), "4000|0000", 12},
    {"a delta past the picture ends it", 8, 4, 2, bytes_of({1, 1, 0, 2, 0, 5, 1, 7, 1, 7, 1, 7}), "0000|1000",
     8},
    {"ends of line past the last row end it", 8, 4, 2, bytes_of({1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 7}),
     "0000|1000", 8},
    {"no end of picture", 8, 4, 2, bytes_of({2, 1, 0, 0, 2, 2}), "2200|1100", 0},
    {"a literal past the member's end", 8, 4, 1, bytes_of({0, 8, 1, 2, 3}), "1230", 0},
    {"a count without its value", 8, 4, 1, bytes_of({1, 1, 3}), "1000", 0},
    {"an escape at the member's end", 8, 4, 1, bytes_of({1, 1, 0}), "1000", 0},
    {"a delta cut short", 8, 4, 2, bytes_of({1, 1, 0, 2, 1}), "0000|1000", 0},
};

TEST(BmpHead, EndsWhereTheDecoderStopsReading) {
    // The bytes up to the end the head check finds decode as the whole member does.
    const std::string rows = make_bmp(spec_for(8, 4, 2)) + "text behind the rows";
    std::string in_header = make_bmp(spec_for(24, 1, 1)) + "text behind the header";
    put_u32(in_header, 10, 0); // its row is the member's first bytes
    const struct {
        const char* name;
        std::string bmp;
        uint32_t end;
    } cases[] = {
        {"the last row", rows, uint32_t(rows.size() - 20)},
        {"rows within the header: the header's end", in_header, BMP_FIELDS_END},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(head_end(c.bmp, 1), c.end);
        const Decoded whole = decode(c.bmp);
        ASSERT_TRUE(whole.ok);
        EXPECT_EQ(decode(c.bmp.substr(0, c.end)).words, whole.words);
    }
}

TEST(BmpRuns, DecodeToThePixelsTheyMean) {
    for (const RunCase& c : run_cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> palette = run_palette(c.bits == 8 ? 256 : 16);
        const std::string bmp = make_rle_bmp(c.width, c.height, c.bits, palette, c.runs);
        std::vector<uint32_t> expected;
        for (const char* p = c.pixels; *p != '\0'; ++p)
            if (*p != '|') expected.push_back(palette[std::stoul(std::string(1, *p), nullptr, 16)]);
        const Decoded d = decode(bmp);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, uint32_t(c.width));
        EXPECT_EQ(d.height, uint32_t(c.height < 0 ? -c.height : c.height));
        EXPECT_EQ(d.words, expected);
        // The head check finds where the decoder stops, whatever pieces the bytes come in,
        // and the bytes up to it decode the same.
        const size_t end = c.read == 0 ? 0 : bmp.size() - c.runs.size() + c.read;
        for (size_t piece : {size_t(1), size_t(5), bmp.size()})
            EXPECT_EQ(head_end(bmp, piece), end) << "pieces of " << piece;
        if (end != 0) {
            EXPECT_EQ(decode(bmp.substr(0, end)).words, expected);
        }
    }
}

TEST(BmpRuns, OtherCompressionsAndDepthsAreRefused) {
    // Each holds all its rows uncompressed, which would show as noise.
    const struct {
        const char* name;
        uint16_t bits;
        uint32_t compression;
    } cases[] = {
        {"bit fields", 24, 3},
        {"JPEG", 24, 4},
        {"PNG", 24, 5},
        {"RLE8 at 4 bits", 4, 1},
        {"RLE8 at 24 bits", 24, 1},
        {"RLE4 at 8 bits", 8, 2},
        {"RLE8 at 1 bit", 1, 1},
        {"CMYK", 8, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bmp = make_bmp(spec_for(c.bits, 4, 2));
        EXPECT_TRUE(decode(bmp).ok);
        put_u32(bmp, 30, c.compression);
        EXPECT_FALSE(decode(bmp).ok);
    }
    // An OS/2 info header of 16 bytes ends before the field: its rows are uncompressed.
    BmpSpec spec = spec_for(24, 2, 1);
    std::string os2 = make_bmp(spec);
    put_u32(os2, 14, 16);
    put_u32(os2, 30, 1);
    EXPECT_TRUE(decode(os2).ok);
}

TEST(BmpRuns, BeginWithinTheMember) {
    std::string bmp = make_rle_bmp(4, 1, 8, run_palette(256), bytes_of({4, 1, 0, 1}));
    put_u32(bmp, 10, uint32_t(bmp.size()));
    EXPECT_FALSE(decode(bmp).ok);
    put_u32(bmp, 10, uint32_t(bmp.size() - 2));
    EXPECT_TRUE(decode(bmp).ok);
}

// --- Decoding across slices.

TEST(BmpDecode, InSlicesOfOneStepItMakesTheSamePixelsAsAtOnceCountingThePixelsMade) {
    // A decode taken up again after every row and every piece of runs, with the slice ending
    // at each, makes exactly the pixels of the decode at once, and counts each row made as
    // its pixels whatever its coding: two bytes of runs that make 4096 pixels count 4096.
    FakeSystem fake;
    the_system = &fake;
    BmpSpec core = spec_for(8, 7, 5);
    core.core_header = true;
    // One row's runs that never end a line: walked in pieces, not at once.
    std::string endless;
    for (int i = 0; i < 150000; ++i)
        endless += bytes_of({1, 1});
    const struct {
        const char* name;
        std::string bmp;
        uint32_t least_steps;
    } rows[] = {
        {"24 bits", make_bmp(spec_for(24, 5, 9)), 9},
        {"1 bit, top-down", make_bmp(spec_for(1, 33, -6)), 6},
        {"OS/2, 8 bits", make_bmp(core), 5},
        {"RLE8 of runs and a delta",
         make_rle_bmp(4, 3, 8, run_palette(256), bytes_of({1, 1, 0, 2, 2, 1, 1, 2, 0, 1})), 3},
        {"RLE4", make_rle_bmp(5, 2, 4, run_palette(16), bytes_of({5, 0x12, 0, 0, 3, 0x34, 0, 1})), 2},
        {"RLE8, an end of picture at once", make_rle_bmp(64, 64, 8, run_palette(256), bytes_of({0, 1})), 64},
        {"RLE8, a row that never ends", make_rle_bmp(4, 1, 8, run_palette(256), endless), 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Decoded whole = decode(row.bmp);
        ASSERT_TRUE(whole.ok);
        const std::vector<uint8_t> member(row.bmp.begin(), row.bmp.end());
        BmpDecode* decoding = BmpDecode_begin(member.data(), uint32_t(member.size()), false, sdl_layout,
                                              MAX_PICTURE_EDGE, nullptr);
        ASSERT_NE(decoding, nullptr);
        DecodeSlice slice{1};
        uint32_t steps = 0;
        uint64_t spent = 0;
        DecodeStep step = DECODE_MORE;
        while (step == DECODE_MORE && steps < 1000000) {
            DecodeSlice_begin(&slice, FIRST_SLICE_MS);
            step = BmpDecode_run(decoding, &slice);
            spent += slice.spent;
            ++steps;
        }
        ASSERT_EQ(step, DECODE_DONE);
        EXPECT_GE(steps, row.least_steps);
        EXPECT_GE(spent, uint64_t(whole.width) * whole.height);
        uint32_t width = 0, height = 0;
        uint8_t* pixels = BmpDecode_take(decoding, &width, &height);
        BmpDecode_free(decoding);
        ASSERT_EQ(width * height, whole.words.size());
        EXPECT_EQ(std::memcmp(pixels, whole.words.data(), whole.words.size() * 4), 0);
        delete[] pixels;
    }
    the_system = nullptr;
}

} // namespace
