#include "Jpeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <cstdio>
#include <jpeglib.h>

#include "DecodeSlice.h"
#include "FakeSystem.h"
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

TEST(JpegDecode, CmykAndYcckShowInTheirColours) {
    // Blocks of 16 x 16 (YCCK halves its chroma) of inks C, M, Y, K and the colour each
    // leaves of the white.
    const struct {
        uint8_t ink[4];
        uint8_t rgb[3];
    } blocks[] = {
        {{0, 0, 0, 0}, {255, 255, 255}},   {{255, 0, 0, 0}, {0, 255, 255}},
        {{0, 255, 0, 0}, {255, 0, 255}},   {{0, 0, 255, 0}, {255, 255, 0}},
        {{0, 0, 0, 128}, {127, 127, 127}}, {{64, 128, 192, 64}, {143, 95, 47}},
        {{0, 0, 0, 255}, {0, 0, 0}},
    };
    const uint32_t count = sizeof blocks / sizeof blocks[0];
    const uint32_t width = 16 * count;
    const struct {
        const char* name;
        bool ycck;
        bool adobe; // inverted inks
    } stores[] = {{"plain CMYK", false, false}, {"Adobe's CMYK", false, true}, {"Adobe's YCCK", true, true}};
    for (const auto& store : stores) {
        SCOPED_TRACE(store.name);
        std::vector<uint8_t> samples;
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < width; ++x)
                for (uint8_t ink : blocks[x / 16].ink)
                    samples.push_back(store.adobe ? uint8_t(255 - ink) : ink);
        const Decoded d = decode(make_cmyk_jpeg(width, 16, samples, store.ycck, store.adobe));
        ASSERT_TRUE(d.ok);
        ASSERT_EQ(d.width, width);
        for (uint32_t n = 0; n < count; ++n) {
            SCOPED_TRACE("block " + std::to_string(n));
            const uint8_t* pixel = &d.pixels[4 * (8 * width + 16 * n + 8)];
            const int got[3] = {pixel[2], pixel[1], pixel[0]};
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got[c], blocks[n].rgb[c], 4) << "colour " << c;
        }
    }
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
    // A white picture of the same rows decoded just before: the next takes its memory again,
    // and none of it may show in the padding.
    const std::string white = make_jpeg(8, 2, 3, std::vector<uint8_t>(8 * 2 * 3, 0xFF), 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t step = c.layout.bytes_per_pixel;
        const uint32_t stride = c.layout.row_align;
        ASSERT_TRUE(decode(white, false, c.layout).ok);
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

TEST(JpegDecode, InSlicesOfOneStepItMakesTheSamePixelsAsAtOnce) {
    // A decode taken up again after every iMCU row consumed and every row made, with the
    // slice ending at each, makes exactly the pixels of the decode at once.
    FakeSystem fake;
    the_system = &fake;
    const std::vector<uint8_t> rgb = gradient_rgb(48, 40);
    const std::vector<uint8_t> inks(size_t(48) * 40 * 4, 0x40);
    const std::string progressive = make_jpeg(48, 40, 3, rgb, 90, true);
    const struct {
        const char* name;
        std::string jpeg;
        PictureLayout layout;
        int least_steps; // a step a row at least
    } rows[] = {
        {"baseline", make_jpeg(48, 40, 3, rgb), sdl_layout, 40},
        {"progressive", progressive, sdl_layout, 40 + 5},
        {"progressive, cut short", progressive.substr(0, progressive.size() / 2), sdl_layout, 40},
        {"greyscale, padded rows of three bytes", make_jpeg(48, 40, 1, std::vector<uint8_t>(48 * 40, 0x80)),
         PictureLayout{32, 3, false}, 40},
        {"CMYK", make_cmyk_jpeg(48, 40, inks, false, true), sdl_layout, 40},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Decoded whole = decode(row.jpeg, false, row.layout);
        ASSERT_TRUE(whole.ok);
        const std::vector<uint8_t> member(row.jpeg.begin(), row.jpeg.end());
        JpegDecode* decoding = JpegDecode_begin(member.data(), uint32_t(member.size()), false, row.layout,
                                                false, MAX_PICTURE_EDGE, nullptr);
        ASSERT_NE(decoding, nullptr);
        DecodeSlice slice{1};
        int steps = 0;
        DecodeStep step = DECODE_MORE;
        while (step == DECODE_MORE && steps < 100000) {
            DecodeSlice_begin(&slice, FIRST_SLICE_MS);
            step = JpegDecode_run(decoding, &slice);
            ++steps;
        }
        ASSERT_EQ(step, DECODE_DONE);
        EXPECT_GE(steps, row.least_steps);
        uint32_t width = 0, height = 0;
        uint8_t* pixels = JpegDecode_take(decoding, &width, &height);
        JpegDecode_free(decoding);
        EXPECT_EQ(width, whole.width);
        EXPECT_EQ(height, whole.height);
        EXPECT_TRUE(std::equal(whole.pixels.begin(), whole.pixels.end(), pixels));
        delete[] pixels;
    }
    the_system = nullptr;
}

// libjpeg's own decoding of the bytes at scale eighths, every scan read: RGB rows.
std::vector<uint8_t> libjpeg_scaled(const std::string& jpeg, uint32_t scale, uint32_t* width,
                                    uint32_t* height) {
    jpeg_decompress_struct decompressor;
    jpeg_error_mgr errors;
    decompressor.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decompressor);
    jpeg_mem_src(&decompressor, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
    jpeg_read_header(&decompressor, TRUE);
    decompressor.out_color_space = JCS_RGB;
    decompressor.dct_method = JDCT_FLOAT;
    decompressor.scale_num = scale;
    decompressor.scale_denom = 8;
    jpeg_start_decompress(&decompressor);
    *width = decompressor.output_width;
    *height = decompressor.output_height;
    std::vector<uint8_t> rgb(size_t(*width) * *height * 3);
    while (decompressor.output_scanline < decompressor.output_height) {
        JSAMPROW rows[1] = {&rgb[size_t(decompressor.output_scanline) * *width * 3]};
        jpeg_read_scanlines(&decompressor, rows, 1);
    }
    jpeg_finish_decompress(&decompressor);
    jpeg_destroy_decompress(&decompressor);
    return rgb;
}

// At each of libjpeg's scales the decode makes libjpeg's own pixels of that size, and a
// progressive picture at an eighth reads its scans only until every DC is whole.
TEST(JpegDecode, AtEachScaleItMakesLibjpegsPixelsOfThatSize) {
    FakeSystem fake;
    the_system = &fake;
    const std::vector<uint8_t> rgb = gradient_rgb(100, 60);
    for (bool progressive : {false, true}) {
        const std::string jpeg = make_jpeg(100, 60, 3, rgb, 90, progressive);
        uint64_t full_work = 0;
        for (uint32_t scale : {8u, 1u, 2u, 3u, 5u}) {
            SCOPED_TRACE(std::string(progressive ? "progressive" : "baseline") + " at " +
                         std::to_string(scale) + "/8");
            const std::vector<uint8_t> member(jpeg.begin(), jpeg.end());
            JpegDecode* decoding = JpegDecode_begin(member.data(), uint32_t(member.size()), false, sdl_layout,
                                                    false, MAX_PICTURE_EDGE, nullptr, scale);
            ASSERT_NE(decoding, nullptr);
            DecodeSlice slice{SLICE_WORK_LIMIT};
            DecodeSlice_begin(&slice, UINT32_MAX);
            ASSERT_EQ(JpegDecode_run(decoding, &slice), DECODE_DONE);
            Decoded ours;
            uint8_t* pixels = JpegDecode_take(decoding, &ours.width, &ours.height);
            JpegDecode_free(decoding);
            ours.pixels.assign(pixels, pixels + size_t(ours.width) * ours.height * 4);
            delete[] pixels;
            uint32_t width = 0, height = 0;
            const std::vector<uint8_t> theirs = libjpeg_scaled(jpeg, scale, &width, &height);
            EXPECT_EQ(ours.width, jpeg_scaled_edge(100, scale));
            EXPECT_EQ(ours.height, jpeg_scaled_edge(60, scale));
            ASSERT_EQ(ours.width, width);
            ASSERT_EQ(ours.height, height);
            // At an eighth, libjpeg makes a chroma component of half the luma's size at a
            // quarter of its blocks: the last refinements of its AC coefficients, not read,
            // make up to two levels.
            EXPECT_LE(max_difference(ours, theirs), progressive && scale == 1 ? 2 : 0);
            if (scale == 8) full_work = slice.spent;
            if (progressive && scale == 1) {
                // libjpeg's simple progression refines the DC after 7 of its 10 scans.
                EXPECT_LT(slice.spent * 10, full_work * 8) << "the scans after the DC's were read";
            }
        }
    }
    the_system = nullptr;
}

// Damage behind the last row (a second frame header between the scan and the end, as
// djpeg shows such a picture whole) does not undo the rows made; damage before them does.
TEST(JpegDecode, DamageAfterItsRowsLeavesThePictureWhole) {
    const std::vector<uint8_t> rgb = gradient_rgb(32, 24);
    const std::string clean = make_jpeg(32, 24, 3, rgb);
    const size_t frame = clean.find("\xFF\xC0");
    const size_t end = clean.rfind("\xFF\xD9");
    ASSERT_NE(frame, std::string::npos);
    const std::string frame_segment =
        clean.substr(frame, 2 + (uint8_t(clean[frame + 2]) << 8 | uint8_t(clean[frame + 3])));
    const std::string damaged = clean.substr(0, end) + frame_segment + clean.substr(end);
    const Decoded whole = decode(clean);
    const Decoded shown = decode(damaged);
    ASSERT_TRUE(shown.ok);
    EXPECT_EQ(shown.pixels, whole.pixels);
    // The same segment before the scan is refused.
    const size_t scan = clean.find("\xFF\xDA");
    EXPECT_FALSE(decode(clean.substr(0, scan) + frame_segment + clean.substr(scan)).ok);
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

// A marker segment: 0xFF, the marker, its length (counting itself) and the data.
std::string segment(uint8_t marker, const std::string& data) {
    const size_t length = data.size() + 2;
    return std::string("\xFF") + char(marker) + char(length >> 8) + char(length & 0xFF) + data;
}

// The first fields of a frame header (SOF0 unless said): precision, height, width.
std::string frame(uint16_t width, uint16_t height, uint8_t marker = 0xC0) {
    return std::string("\xFF") + char(marker) + std::string("\x00\x11\x08", 3) + char(height >> 8) +
           char(height & 0xFF) + char(width >> 8) + char(width & 0xFF) + std::string("\x03", 1);
}

TEST(JpegHead, TheFrameHeaderIsFoundBehindTheMarkerSegments) {
    const std::string soi("\xFF\xD8", 2);
    const std::string app = segment(0xE1, std::string(1000, 'x'));
    // Extended XMP and colour profiles come in many segments of up to 64 KiB.
    std::string metadata;
    for (int i = 0; i < 40; ++i)
        metadata += segment(0xE1 + i % 2, std::string(65533, char('a' + i % 26)));
    const struct {
        const char* name;
        std::string bytes;
        uint32_t given;  // bytes handed over, 0 for all of them
        uint32_t length; // the member's, 0 for the bytes' own
        JpegHead expected;
    } cases[] = {
        {"right behind the start", soi + frame(300, 200), 0, 0, JPEG_HEAD_FRAME},
        {"behind segments and tables", soi + app + segment(0xDB, "tables") + frame(300, 200), 0, 0,
         JPEG_HEAD_FRAME},
        {"a progressive frame", soi + app + frame(300, 200, 0xC2), 0, 0, JPEG_HEAD_FRAME},
        {"DHT, JPG and DAC are no frames",
         soi + segment(0xC4, "h") + segment(0xC8, "j") + segment(0xCC, "a") + frame(300, 200), 0, 0,
         JPEG_HEAD_FRAME},
        {"fill bytes and stray bytes before markers",
         soi + "\xFF\xFF" + app + "junk\xFF\x00" + frame(300, 200), 0, 0, JPEG_HEAD_FRAME},
        {"restart and temporary markers have no length", soi + "\xFF\xD3\xFF\x01" + frame(300, 200), 0, 0,
         JPEG_HEAD_FRAME},
        {"a length below two goes on behind it", soi + std::string("\xFF\xE1\x00\x01", 4) + frame(300, 200),
         0, 0, JPEG_HEAD_FRAME},
        {"behind megabytes of metadata", soi + metadata + frame(300, 200), 0, 0, JPEG_HEAD_FRAME},
        {"empty", "", 0, 0, JPEG_HEAD_NONE},
        {"no start marker", "GIF89a" + frame(300, 200), 0, 0, JPEG_HEAD_NONE},
        {"a scan before the frame", soi + segment(0xDA, "scan") + frame(300, 200), 0, 0, JPEG_HEAD_NONE},
        {"the end before the frame", soi + "\xFF\xD9" + frame(300, 200), 0, 0, JPEG_HEAD_NONE},
        {"a second start", soi + soi + frame(300, 200), 0, 0, JPEG_HEAD_NONE},
        {"the member ends within a segment", soi + app.substr(0, 500), 0, 0, JPEG_HEAD_NONE},
        {"the member ends within the frame's fields", soi + frame(300, 200).substr(0, 8), 0, 0,
         JPEG_HEAD_NONE},
        {"more of the member to come", soi + app + frame(300, 200), 600, 0, JPEG_HEAD_MORE},
        {"the frame's fields cut by the bytes given", soi + frame(300, 200), 8, 0, JPEG_HEAD_MORE},
        {"a segment reaching past the bytes given", soi + metadata + frame(300, 200), 70000, 0,
         JPEG_HEAD_MORE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end()); // exactly its size: overreads are caught
        const uint32_t given = c.given ? c.given : uint32_t(bytes.size());
        const uint32_t length = c.length ? c.length : uint32_t(bytes.size());
        uint32_t width = 0, height = 0;
        EXPECT_EQ(jpeg_read_head(bytes.data(), given, std::max(length, given), &width, &height), c.expected);
        if (c.expected == JPEG_HEAD_FRAME) {
            EXPECT_EQ(width, 300u);
            EXPECT_EQ(height, 200u);
        }
    }
    // libjpeg's own encoder, baseline and progressive, and a picture of every size up to
    // its frame header: never read past the bytes given.
    for (bool progressive : {false, true}) {
        const std::string jpeg = make_jpeg(37, 23, 3, gradient_rgb(37, 23), 90, progressive);
        std::vector<uint8_t> bytes(jpeg.begin(), jpeg.end());
        uint32_t width = 0, height = 0;
        ASSERT_EQ(
            jpeg_read_head(bytes.data(), uint32_t(bytes.size()), uint32_t(bytes.size()), &width, &height),
            JPEG_HEAD_FRAME);
        EXPECT_EQ(width, 37u);
        EXPECT_EQ(height, 23u);
        for (uint32_t given = 0; given < 200; ++given) {
            std::vector<uint8_t> part(jpeg.begin(), jpeg.begin() + given);
            JpegHead head = jpeg_read_head(part.data(), given, uint32_t(jpeg.size()), &width, &height);
            EXPECT_TRUE(head == JPEG_HEAD_MORE || head == JPEG_HEAD_FRAME) << given;
        }
    }
}

TEST(JpegHead, TheWalkEndsWhereLibjpegStopsReading) {
    // Behind the end of image libjpeg reads nothing: the walk finds it through the scans'
    // data and the segments between them, in pieces of any size, and the bytes up to it
    // decode to the pixels of the whole member.
    const std::string soi("\xFF\xD8", 2);
    const std::string eoi("\xFF\xD9", 2);
    // A whole frame header of one component, and a scan header.
    const std::string head = soi + segment(0xC0, std::string("\x08\x00\xC8\x01\x2C\x01\x01\x11\x00", 9));
    const std::string scan = segment(0xDA, "sos");
    const std::string tail(5000, '\0');
    const struct {
        const char* name;
        std::string picture; // the tail follows it
        bool ends;
    } cases[] = {
        {"data up to the end", head + scan + "entropy" + eoi, true},
        {"stuffed zeros, fill bytes and restarts in the data",
         head + scan + std::string("ab\xFF\x00", 4) + "c\xFF\xFF\xD0" + "d\xFF\x05" + "e" + eoi, true},
        {"tables and a second scan between scans",
         head + scan + "one" + segment(0xC4, "\xFF\xD9") + scan + "two" + eoi, true},
        {"an end inside a segment is none", head + segment(0xE1, eoi) + scan + "x" + eoi, true},
        {"an end before the frame", soi + eoi, true},
        {"no end", head + scan + "entropy", false},
        {"a scan header reaching past the member", head + std::string("\xFF\xDA\x7F\xFF", 4), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string member = c.picture + tail;
        for (uint32_t step : {1u, 3u, 4096u, uint32_t(member.size())}) {
            JpegWalk walk(uint32_t(member.size()));
            for (size_t at = 0; at < member.size(); at += step) {
                const std::string piece = member.substr(at, step);
                std::vector<uint8_t> bytes(piece.begin(), piece.end());
                jpeg_walk(walk, bytes.data(), uint32_t(bytes.size()));
            }
            EXPECT_EQ(walk.end, c.ends ? c.picture.size() : 0u) << step;
            EXPECT_EQ(walk.walked, member.size());
        }
    }
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const std::string jpeg = make_jpeg(37, 23, 3, gradient_rgb(37, 23), 90, progressive);
        const std::string member = jpeg + std::string("\xFF\xD8\xFF\xC0", 4) + tail;
        std::vector<uint8_t> bytes(member.begin(), member.end());
        JpegWalk walk(uint32_t(bytes.size()));
        jpeg_walk(walk, bytes.data(), uint32_t(bytes.size()));
        EXPECT_EQ(walk.head, JPEG_HEAD_FRAME);
        EXPECT_EQ(walk.end, jpeg.size());
    }
}

} // namespace
