#include "Jpeg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PictureWriter.h"

namespace {

const PictureLayout sdl_layout{1, 4, true};

struct Decoded {
    bool ok = false;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

Decoded decode(const std::string& jpeg, bool fast_dct = false, const PictureLayout& layout = sdl_layout) {
    Decoded result;
    std::vector<uint8_t> member(jpeg.begin(), jpeg.end()); // exactly its size: overreads are caught
    uint8_t* pixels = nullptr;
    uint32_t stride = 0;
    uint64_t size = 0;
    result.ok = jpeg_decode(member.data(), uint32_t(member.size()), layout, fast_dct, &pixels, &result.width,
                            &result.height);
    if (result.ok && picture_geometry(result.width, result.height, layout, &stride, &size))
        result.pixels.assign(pixels, pixels + size);
    delete[] pixels;
    return result;
}

// The largest difference of any colour byte between the decoded SDL-layout pixels and RGB samples.
int max_difference(const Decoded& d, const std::vector<uint8_t>& rgb) {
    int worst = 0;
    for (size_t i = 0; i < size_t(d.width) * d.height; ++i) {
        const uint8_t* p = &d.pixels[4 * i];
        const int channels[3] = {p[2], p[1], p[0]};
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(channels[c] - int(rgb[3 * i + c])));
        if (p[3] != 0xFF) return 1000; // libjpeg's filler: written, never left as it was
    }
    return worst;
}

TEST(JpegDecode, RgbDecodesCloseToTheOriginalWithBothMethods) {
    const std::vector<uint8_t> rgb = gradient_rgb(64, 48);
    for (bool progressive : {false, true}) {
        const std::string jpeg = make_jpeg(64, 48, 3, rgb, 95, progressive);
        for (bool fast : {false, true}) {
            SCOPED_TRACE(std::string(progressive ? "progressive" : "baseline") +
                         (fast ? ", fast DCT" : ", float DCT"));
            const Decoded d = decode(jpeg, fast);
            ASSERT_TRUE(d.ok);
            EXPECT_EQ(d.width, 64u);
            EXPECT_EQ(d.height, 48u);
            EXPECT_LE(max_difference(d, rgb), 12);
        }
    }
}

// The picture with its last scan repeated: every repeat is another pass over all of it.
std::string with_last_scan_repeated(const std::string& jpeg, int times) {
    const size_t last = jpeg.rfind("\xFF\xDA");
    const size_t end = jpeg.rfind("\xFF\xD9");
    std::string repeated = jpeg.substr(0, end);
    for (int i = 0; i < times; ++i)
        repeated += jpeg.substr(last, end - last);
    return repeated + jpeg.substr(end);
}

TEST(JpegDecode, ScansOverTooManyPixelsTogetherAreRefused) {
    // A few kilobytes of repeated scans over a large picture would decode for minutes.
    const std::string small = make_jpeg(64, 64, 1, std::vector<uint8_t>(64 * 64, 128), 75, true);
    const std::string large = make_jpeg(2048, 2048, 1, std::vector<uint8_t>(2048 * 2048, 128), 75, true);
    const struct {
        const char* name;
        std::string bytes;
        bool ok;
    } cases[] = {
        {"a large picture's own scans", large, true},
        {"70 more scans over 2048 x 2048", with_last_scan_repeated(large, 70), false},
        {"70 more scans over 64 x 64", with_last_scan_repeated(small, 70), true},
        {"1000 more scans over 64 x 64", with_last_scan_repeated(small, 1000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.bytes).ok, c.ok);
    }
}

TEST(JpegDecode, GreyscaleBecomesGreyPixels) {
    std::vector<uint8_t> grey(32 * 16);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = uint8_t(i % 32 * 8);
    const Decoded d = decode(make_jpeg(32, 16, 1, grey));
    ASSERT_TRUE(d.ok);
    std::vector<uint8_t> rgb;
    for (uint8_t g : grey)
        rgb.insert(rgb.end(), {g, g, g});
    EXPECT_LE(max_difference(d, rgb), 8);
}

TEST(JpegDecode, CmykFailsAsAPicture) {
    std::vector<uint8_t> cmyk(16 * 16 * 4, 0x40);
    EXPECT_FALSE(decode(make_jpeg(16, 16, 4, cmyk)).ok);
}

TEST(JpegDecode, RgbOrderAndRowPaddingFollowTheLayout) {
    std::vector<uint8_t> rgb(5 * 2 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = 200;
        rgb[i + 1] = 100;
        rgb[i + 2] = 20;
    }
    const std::string jpeg = make_jpeg(5, 2, 3, rgb, 100);
    struct Case {
        const char* name;
        PictureLayout layout;
        uint8_t filler; // the bytes of a pixel past its colour
    };
    const Case cases[] = {
        {"RGB, 3 bytes", {8, 3, false}, 0},
        {"BGR, 3 bytes", {8, 3, true}, 0},
        {"RGB, 4 bytes", {8, 4, false}, 0xFF},
        {"BGR, 4 bytes", {8, 4, true}, 0xFF},
        {"BGR, 6 bytes (through a row buffer)", {8, 6, true}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t step = c.layout.bytes_per_pixel;
        const uint32_t stride = c.layout.row_align;
        const Decoded d = decode(jpeg, false, c.layout);
        ASSERT_TRUE(d.ok);
        ASSERT_EQ(d.pixels.size(), size_t(stride) * 2 * step);
        for (size_t row = 0; row < 2; ++row) {
            const uint8_t* line = &d.pixels[row * stride * step];
            for (size_t x = 0; x < 5; ++x) {
                const uint8_t* p = line + x * step;
                EXPECT_NEAR(p[c.layout.bgr ? 2 : 0], 200, 4);
                EXPECT_NEAR(p[1], 100, 4);
                EXPECT_NEAR(p[c.layout.bgr ? 0 : 2], 20, 4);
                for (size_t k = 3; k < step; ++k)
                    EXPECT_EQ(p[k], c.filler);
            }
            for (size_t k = 5 * step; k < stride * step; ++k)
                EXPECT_EQ(line[k], 0) << "padding";
        }
    }
}

TEST(JpegDecode, TruncatedPictureDecodesWhatIsThere) {
    const std::vector<uint8_t> rgb = gradient_rgb(64, 64);
    const std::string jpeg = make_jpeg(64, 64, 3, rgb);
    const Decoded d = decode(jpeg.substr(0, jpeg.size() * 2 / 3));
    ASSERT_TRUE(d.ok);
    // The first rows came before the cut.
    Decoded top = d;
    top.height = 8;
    EXPECT_LE(max_difference(top, rgb), 12);
}

TEST(JpegDecode, EveryTruncationIsHandled) {
    // Short of the header it fails, past it it decodes what is there; never a crash.
    const std::string jpeg = make_jpeg(24, 16, 3, gradient_rgb(24, 16));
    for (size_t length = 0; length < jpeg.size(); ++length)
        decode(jpeg.substr(0, length));
    EXPECT_FALSE(decode(jpeg.substr(0, 20)).ok);
}

TEST(JpegDecode, RefusesWhatIsNoPicture) {
    const std::string jpeg = make_jpeg(16, 16, 3, gradient_rgb(16, 16));
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "this is no picture at all"},
        {"a BMP", "BM\x36\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00"},
        {"only the start marker", "\xFF\xD8"},
        {"width past the cap", with_frame_size(jpeg, uint16_t(MAX_PICTURE_EDGE + 1), 16)},
        {"huge declared size", with_frame_size(jpeg, 65000, 65000)},
        // Within either edge, but 1 GiB of pixels for a few hundred bytes.
        {"largest edges", with_frame_size(jpeg, uint16_t(MAX_PICTURE_EDGE), uint16_t(MAX_PICTURE_EDGE))},
        {"one row past the pixel cap", with_frame_size(jpeg, 4096, 4097)},
        {"zero height", with_frame_size(jpeg, 16, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decode(c.bytes).ok);
    }
}

} // namespace
