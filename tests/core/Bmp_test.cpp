#include "Bmp.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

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

} // namespace
