#include "Image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PictureWriter.h"

namespace {

// prepare_mask on an exact-size copy of the member; the prepared mask bytes, or "refused".
std::string prepared(const std::string& member, uint32_t width, uint32_t height) {
    std::vector<uint8_t> bytes(member.begin(), member.end());
    const uint8_t* mask = prepare_mask(bytes.data(), uint32_t(bytes.size()), width, height);
    if (mask == nullptr)
        return "refused";
    // Bits past the width carry nothing: compare only the picture's own pixels.
    const size_t row_size = ((width - 1) / 32 + 1) * 4;
    std::string rows(reinterpret_cast<const char*>(mask), row_size * height);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = width; x < row_size * 8; ++x)
            rows[y * row_size + x / 8] &= static_cast<char>(~(0x80 >> (x % 8)));
    return rows;
}

std::vector<bool> pattern(int32_t width, int32_t height) {
    std::vector<bool> clear;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            clear.push_back((x + 2 * y) % 3 == 0);
    return clear;
}

TEST(Mask, WhitePixelsAreTransparentWhicheverPaletteOrder) {
    for (bool white_first : {false, true}) {
        SCOPED_TRACE(white_first ? "white is entry 0" : "white is entry 1");
        for (int32_t width : {1, 9, 32, 33}) {
            const std::vector<bool> clear = pattern(width, 3);
            EXPECT_EQ(prepared(make_mask(width, 3, clear, white_first), width, 3), expected_mask(width, 3, clear))
                << "width " << width;
        }
    }
}

TEST(Mask, OnlyAComplete1BitMaskOfTheSameSizeIsUsed) {
    const std::vector<bool> clear = pattern(9, 4);
    const std::string good = make_mask(9, 4, clear);
    std::string four_bits = good;
    put_u16(four_bits, 28, 4);
    std::string top_down = good;
    put_u32(top_down, 22, uint32_t(-4));
    std::string far_palette = good;
    put_u32(far_palette, 14, 0xFFFFFFF0u);
    std::string far_pixels = good;
    put_u32(far_pixels, 10, 0xFFFFFFF0u);
    const struct {
        const char* name;
        std::string member;
        uint32_t width, height;
    } cases[] = {
        {"one pixel wider picture", good, 10, 4},
        {"one pixel narrower picture", good, 8, 4},
        {"taller picture", good, 9, 5},
        {"4-bit mask", four_bits, 9, 4},
        {"top-down mask", top_down, 9, 4},
        {"no BMP", "not a mask at all, but long enough to hold a header", 9, 4},
        {"palette past the end", far_palette, 9, 4},
        {"pixels past the end", far_pixels, 9, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(prepared(c.member, c.width, c.height), "refused");
    }
    EXPECT_EQ(prepared(good, 9, 4), expected_mask(9, 4, clear));
}

TEST(Mask, EveryTruncationIsRefused) {
    const std::string mask = make_mask(33, 3, pattern(33, 3));
    for (size_t length = 0; length < mask.size(); ++length)
        ASSERT_EQ(prepared(mask.substr(0, length), 33, 3), "refused") << "length " << length;
}

TEST(PictureGeometry, StrideAndSizeFollowTheLayout) {
    const struct {
        const char* name;
        uint32_t width, height;
        PictureLayout layout;
        bool ok;
        uint32_t stride;
        uint64_t size;
    } cases[] = {
        {"SDL layout", 5, 3, {1, 4, true}, true, 5, 60},
        {"rows of 4 pixels", 5, 3, {4, 3, false}, true, 8, 72},
        {"exact multiple", 8, 1, {4, 3, false}, true, 8, 24},
        {"alignment 0 counts as 1", 5, 1, {0, 4, true}, true, 5, 20},
        {"largest square", MAX_PICTURE_EDGE, MAX_PICTURE_EDGE, {1, 4, true}, true, MAX_PICTURE_EDGE,
         uint64_t(MAX_PICTURE_EDGE) * MAX_PICTURE_EDGE * 4},
        {"too wide", MAX_PICTURE_EDGE + 1, 1, {1, 4, true}, false, 0, 0},
        {"too tall", 1, MAX_PICTURE_EDGE + 1, {1, 4, true}, false, 0, 0},
        {"empty", 0, 3, {1, 4, true}, false, 0, 0},
        {"two bytes a pixel", 5, 3, {1, 2, true}, false, 0, 0},
        {"alignment beyond reason", 5, 3, {0x80000000u, 4, true}, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t stride = 0;
        uint64_t size = 0;
        ASSERT_EQ(picture_geometry(c.width, c.height, c.layout, &stride, &size), c.ok);
        if (c.ok) {
            EXPECT_EQ(stride, c.stride);
            EXPECT_EQ(size, c.size);
        }
    }
}

} // namespace
