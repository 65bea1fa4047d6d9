/*
 * Exercises the picture pipeline from member bytes to front-end pictures. It covers mask
 * preparation for 1-bit BMP masks, the stride and size arithmetic under the pixel cap, BMP and
 * JPEG decoding through File::get_image, reference-counted sharing, cursor handling, and the
 * shared total of decoded bytes, which gives up least recently drawn pictures on a new screen. A
 * FakeSystem records front-end calls as strings and keeps created pictures by handle, so tests
 * assert on call logs, counts and reports, while PictureMembers registers named members against
 * it. The fixtures require that the fake saw no protocol errors. PictureTotalTest also saves and
 * restores the global limit and starts each test on a fresh screen with nothing held.
 */
#include "Image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bmp.h"
#include "FakeSystem.h"
#include "File.h"
#include "Jpeg.h"
#include "MagazineConfig.h"
#include "PictureMembers.h"
#include "PictureWriter.h"
#include "containr_scramble.h"

namespace {

// prepare_mask on an exact-size copy of the member; the prepared mask bytes, or "refused".
std::string prepared(const std::string& member, uint32_t width, uint32_t height) {
    // prepare_mask gets a buffer exactly the member's length; the mask it returns is read before
    // bytes goes out of scope.
    std::vector<uint8_t> bytes(member.begin(), member.end());
    const uint8_t* mask = prepare_mask(bytes.data(), uint32_t(bytes.size()), width, height);
    if (mask == nullptr) return "refused";
    // Bits past the width carry nothing: compare only the picture's own pixels.
    const size_t row_size = ((width - 1) / 32 + 1) * 4;
    std::string rows(reinterpret_cast<const char*>(mask), row_size * height);
    // Bits run most significant first, so pixel x is bit 0x80 >> (x % 8) of byte x / 8; for width
    // 9 this clears bits 9 to 31 of each row.
    for (size_t y = 0; y < height; ++y)
        for (size_t x = width; x < row_size * 8; ++x)
            rows[y * row_size + x / 8] &= static_cast<char>(~(0x80 >> (x % 8)));
    return rows;
}

// Pixel (x, y) is clear when x + 2y is a multiple of 3, so each row's pattern is shifted and
// row-order mistakes show: row 0 clears x = 0, 3, 6 and row 1 clears x = 1, 4, 7.
std::vector<bool> pattern(int32_t width, int32_t height) {
    std::vector<bool> clear;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            clear.push_back((x + 2 * y) % 3 == 0);
    return clear;
}

TEST(Mask, WhitePixelsAreTransparentWhicheverPaletteOrderAndHeader) {
    // Each mask is built with the white entry first or second in its palette and with either
    // header kind, so the result must follow which entry is white, not the index value.
    for (bool core_header : {false, true})
        for (bool white_first : {false, true}) {
            SCOPED_TRACE(std::string(white_first ? "white is entry 0" : "white is entry 1") +
                         (core_header ? ", OS/2 header" : ""));
            // Widths 1, 9, 32 and 33 cover a single pixel, a partly filled first word, an exactly
            // full word and one pixel spilling into a second word.
            for (int32_t width : {1, 9, 32, 33}) {
                const std::vector<bool> clear = pattern(width, 3);
                const std::string mask = make_mask(width, 3, clear, white_first, core_header);
                EXPECT_EQ(prepared(mask, width, 3), expected_mask(width, 3, clear)) << "width " << width;
                // mask_fits must agree with prepare_mask on every mask that prepares.
                EXPECT_TRUE(mask_fits(reinterpret_cast<const uint8_t*>(mask.data()), uint32_t(mask.size()),
                                      width, 3));
            }
        }
}

// Each case changes one field of an otherwise good 9 x 4 mask, or asks for another picture size,
// and must be refused; the final check shows the unchanged mask still prepares, so each refusal
// comes from its change.
TEST(Mask, OnlyAComplete1BitMaskOfTheSameSizeIsUsed) {
    const std::vector<bool> clear = pattern(9, 4);
    const std::string good = make_mask(9, 4, clear);
    std::string four_bits = good;
    // Offset 28 of a BMP holds the bit count: 4 bits a pixel instead of 1.
    put_u16(four_bits, 28, 4);
    std::string top_down = good;
    // A negative height at offset 22 marks a top-down BMP; -4 keeps the same row count.
    put_u32(top_down, 22, uint32_t(-4));
    std::string far_palette = good;
    // Offset 14 holds the info header size, which places the palette, and offset 10 the pixel data
    // offset; values near 2^32 point far beyond the member's end.
    put_u32(far_palette, 14, 0xFFFFFFF0u);
    std::string far_pixels = good;
    put_u32(far_pixels, 10, 0xFFFFFFF0u);
    // Its rows would be taken as they lie.
    std::string run_coded = good;
    // Offset 30 is the compression field: 1 is run-length coding and 3 bit fields.
    put_u32(run_coded, 30, 1);
    std::string bit_fields = good;
    put_u32(bit_fields, 30, 3);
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
        {"run-length coded", run_coded, 9, 4},
        {"bit fields", bit_fields, 9, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(prepared(c.member, c.width, c.height), "refused");
    }
    EXPECT_EQ(prepared(good, 9, 4), expected_mask(9, 4, clear));
}

// 8192 x 2048 is exactly the 16777216-pixel cap, so a 2049-row header is one row over. Each
// 8192-pixel row takes 1024 bytes, and the member is padded to hold all its rows, so it can be
// refused only for its size.
TEST(Mask, OneOfMorePixelsThanAnyPictureMayHaveIsRefused) {
    // 8192 x 2049 1-bit pixels: a 2 MiB member, complete, and one row past the cap.
    std::string mask = make_mask(1, 1, {true});
    put_u32(mask, 18, 8192);
    put_u32(mask, 22, 2049);
    mask.resize(mask.size() + 1024 * 2049);
    EXPECT_EQ(prepared(mask, 8192, 2049), "refused");
    // Lowering the declared height to 2048 on the same bytes is accepted, which shows the cap
    // alone caused the refusal.
    put_u32(mask, 22, 2048);
    EXPECT_NE(prepared(mask, 8192, 2048), "refused");
}

// Every prefix shorter than the whole member, from empty up, must be refused; ASSERT stops at the
// first accepted length so the failure names it.
TEST(Mask, EveryTruncationIsRefused) {
    const std::string mask = make_mask(33, 3, pattern(33, 3));
    for (size_t length = 0; length < mask.size(); ++length)
        ASSERT_EQ(prepared(mask.substr(0, length), 33, 3), "refused") << "length " << length;
}

// The first layout field is the row alignment in pixels and the second the bytes per pixel. Stride
// comes back in pixels and size in bytes as stride * height * bytes per pixel: width 5 aligned to
// 4 gives stride 8, and 8 * 3 * 3 = 72. The cap applies to the padded rows, so 4095 padded to 4096
// by 4096 rows is exactly 16777216 and passes, while 4097 rows fail.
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
        {"largest square", 4096, 4096, {1, 4, true}, true, 4096, 4096 * 4096 * 4},
        {"widest strip", MAX_PICTURE_EDGE, 1024, {1, 4, true}, true, MAX_PICTURE_EDGE, 16384 * 1024 * 4},
        {"one row past the pixel cap", 4096, 4097, {1, 4, true}, false, 0, 0},
        {"padding takes it past the pixel cap", 4095, 4096, {8, 4, true}, true, 4096, 4096 * 4096 * 4},
        {"padded rows past the pixel cap", 4095, 4097, {8, 4, true}, false, 0, 0},
        // What a JPEG header of a few hundred bytes may declare: 1 GiB.
        {"largest edges", MAX_PICTURE_EDGE, MAX_PICTURE_EDGE, {1, 4, true}, false, 0, 0},
        {"too wide", MAX_PICTURE_EDGE + 1, 1, {1, 4, true}, false, 0, 0},
        {"too tall", 1, MAX_PICTURE_EDGE + 1, {1, 4, true}, false, 0, 0},
        {"empty", 0, 3, {1, 4, true}, false, 0, 0},
        {"two bytes a pixel", 5, 3, {1, 2, true}, false, 0, 0},
        {"alignment beyond reason", 5, 3, {0x80000000u, 4, true}, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Outputs start at zero and are checked only on success, since nothing is asserted about
        // them on refusal.
        uint32_t stride = 0;
        uint64_t size = 0;
        ASSERT_EQ(picture_geometry(c.width, c.height, c.layout, &stride, &size), c.ok);
        if (c.ok) {
            EXPECT_EQ(stride, c.stride);
            EXPECT_EQ(size, c.size);
        }
    }
}

// --- Pictures made from members through File::get_image.

class PictureTest : public ::testing::Test {
protected:
    // members is built from fake, so fake is declared first to be constructed first.
    FakeSystem fake;
    PictureMembers members{fake};

    // front() is streamed only when the expectation fails, which is when the list is not empty.
    void TearDown() override { EXPECT_TRUE(fake.protocol_errors.empty()) << fake.protocol_errors.front(); }

    // A 3 x 2 24-bit BMP and its pixels as 0x00RRGGBB words.
    static BmpSpec small_bmp() {
        BmpSpec spec;
        spec.width = 3;
        spec.height = 2;
        spec.pixels = {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF, 0x010203};
        return spec;
    }
    // Lays each word out little-endian, 0x112233 becoming the bytes 33 22 11 00, the order the
    // fake holds these decoded pixels in.
    static std::string words_of(const std::vector<uint32_t>& words) {
        std::string bytes;
        for (uint32_t w : words)
            for (int i = 0; i < 4; ++i)
                bytes += static_cast<char>((w >> (8 * i)) & 0xFF);
        return bytes;
    }
    // The fake keys pictures by the handle's integer value; at() throws when no picture under that
    // handle is held.
    const FakeSystem::Picture& picture_of(Image* image) {
        return fake.pictures.at(reinterpret_cast<uintptr_t>(image->handle));
    }
};

// One get_image makes one front-end picture of the BMP's size with no mask, since no .msk member
// exists, and the image starts with one reference.
TEST_F(PictureTest, BmpMemberBecomesAFrontEndPicture) {
    File* member = members.add("pics/a.bmp", make_bmp(small_bmp()));
    Image* image = member->get_image();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 3u);
    EXPECT_EQ(image->height, 2u);
    EXPECT_EQ(image->ref_count, 1);
    EXPECT_EQ(fake.calls_of({"create_image"}), std::vector<std::string>{"create_image 3 2 nomask"});
    EXPECT_EQ(picture_of(image).pixels, words_of(small_bmp().pixels));
    Image::release(image);
}

TEST_F(PictureTest, JpegMemberDecodesWithEitherDct) {
    const std::vector<uint8_t> rgb(8 * 8 * 3, 0x80);
    File* member = members.add("b.jpg", make_jpeg(8, 8, 3, rgb));
    for (int fast : {0, 1}) {
        // The image is released at the end of each pass, so the next get_image decodes again under
        // the other DCT setting.
        the_parameters.fast_dct = fast;
        Image* image = member->get_image();
        ASSERT_NE(image, nullptr);
        const std::string& pixels = picture_of(image).pixels;
        ASSERT_EQ(pixels.size(), 8u * 8 * 4);
        // JPEG is lossy, so a flat 0x80 grey may come back within 2.
        EXPECT_NEAR(static_cast<uint8_t>(pixels[0]), 0x80, 2);
        EXPECT_EQ(static_cast<uint8_t>(pixels[3]), 0xFF)
            << "libjpeg's filler in the byte that carries nothing";
        Image::release(image);
    }
}

// Repeated get_image on one member returns the same Image with a raised count and one front-end
// picture. release returns true only when it drops the last reference; the picture is then
// unloaded and the member is no longer cached.
TEST_F(PictureTest, ThePictureIsSharedUntilItsLastReferenceGoes) {
    File* member = members.add("a.bmp", make_bmp(small_bmp()));
    Image* first = member->get_image();
    Image* second = member->get_image();
    ASSERT_EQ(first, second);
    EXPECT_EQ(first->ref_count, 2);
    EXPECT_EQ(fake.count("create_image"), 1);
    EXPECT_FALSE(Image::release(first));
    EXPECT_EQ(fake.count("unload_image"), 0);
    EXPECT_TRUE(Image::release(second));
    EXPECT_EQ(fake.count("unload_image"), 1);
    EXPECT_FALSE(member->cached);
    // Released for good: the next request decodes the member again.
    Image* again = member->get_image();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(fake.count("create_image"), 2);
    Image::release(again);
    // Releasing null is allowed and reports that nothing was freed.
    EXPECT_FALSE(Image::release(nullptr));
}

// The mask is the .msk member with the picture's path and stem. It is used only when it is an
// uncompressed 1-bit mask of the picture's own size; otherwise the picture is still made, without
// a mask.
TEST_F(PictureTest, MaskMemberGivesTransparency) {
    std::vector<bool> clear = {true, false, false, false, true, true};
    const struct {
        const char* name;
        std::string mask;
        bool used;
    } cases[] = {
        {"black and white", make_mask(3, 2, clear), true},
        {"white and black", make_mask(3, 2, clear, true), true},
        {"one pixel wider", make_mask(4, 2, {true, false, false, false, true, true, false, false}), false},
        {"run-length coded",
         [&] {
             std::string mask = make_mask(3, 2, clear);
             put_u32(mask, 30, 1);
             return mask;
         }(),
         false},
        {"4-bit mask", make_bmp([] {
             BmpSpec spec;
             spec.width = 3;
             spec.height = 2;
             spec.bits = 4;
             spec.palette = {0, 0xFFFFFF};
             spec.pixels = {1, 0, 0, 0, 1, 1};
             return spec;
         }()),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own fake and members, so the handles and call logs of one case do not
        // reach the next.
        FakeSystem fresh;
        PictureMembers magazine(fresh);
        File* member = magazine.add("pics/a.jpg", make_jpeg(3, 2, 3, std::vector<uint8_t>(3 * 2 * 3, 0x40)));
        magazine.add("pics/a.msk", c.mask);
        // A mask with another stem lies beside it and must not be taken.
        magazine.add("pics/b.msk", make_mask(3, 2, clear)); // another picture's
        Image* image = member->get_image();
        ASSERT_NE(image, nullptr);
        const FakeSystem::Picture& picture = fresh.pictures.at(reinterpret_cast<uintptr_t>(image->handle));
        if (c.used) {
            // The padding bits past the width carry nothing.
            std::string mask = picture.mask;
            // A 3-pixel-wide mask still takes one 4-byte row per line: 8 bytes for two lines.
            ASSERT_EQ(mask.size(), 8u);
            for (size_t i = 0; i < mask.size(); ++i)
                mask[i] = static_cast<char>(i % 4 == 0 ? mask[i] & 0xE0 : 0);
            EXPECT_EQ(mask, expected_mask(3, 2, clear));
        } else {
            EXPECT_EQ(picture.mask, "");
        }
        Image::release(image);
    }
}

// The picture with the height of its frame header 0 and given in a DNL segment behind its
// first (here only) scan, as the format allows and libjpeg does not read.
std::string with_height_in_dnl(const std::string& jpeg) {
    // The real size is read first, so only the height changes. The DNL segment (marker FF DC,
    // length 4, two-byte height) goes before the last FF D9 end-of-image marker, which places it
    // after the scan.
    uint32_t width = 0;
    uint32_t height = 0;
    jpeg_read_head(reinterpret_cast<const uint8_t*>(jpeg.data()), uint32_t(jpeg.size()),
                   uint32_t(jpeg.size()), &width, &height);
    std::string dnl = with_frame_size(jpeg, uint16_t(width), 0);
    const char segment[] = {'\xFF', '\xDC', 0, 4, char(height >> 8), char(height & 0xFF)};
    return dnl.insert(dnl.rfind("\xFF\xD9"), segment, sizeof segment);
}

// Each failing member is asked for twice, as repaints would, yet it gives at most one report,
// stays uncached and unloads nothing. A front-end refusal costs a single create_image over both
// requests and no report; a member not named as a picture gets neither a decode nor a report.
TEST_F(PictureTest, PicturesThatCannotBeMadeAreNotKept) {
    BmpSpec sixteen = small_bmp();
    std::string bmp16 = make_bmp(sixteen);
    // A bit count of 16 at offset 28 lies outside the 1, 4, 8 and 24 bits the report names.
    put_u16(bmp16, 28, 16);
    std::string wide_bmp = make_bmp(small_bmp());
    put_u32(wide_bmp, 18, MAX_PICTURE_EDGE + 1);
    const std::string small_jpeg = make_jpeg(8, 8, 3, gradient_rgb(8, 8));
    // A real photograph's size: 17.9 million pixels.
    const std::string photo_line =
        "Picture member 'photo.jpg' not shown: 5640 x 3172 pixels, more than the reader "
        "shows (16384 on an edge, 16777216 in all)";
    std::string broken_scan = small_jpeg;
    // Five bytes past the start-of-scan marker (marker, two length bytes, component count) is the
    // scan's first component selector; 9 names no component the frame declares.
    broken_scan[broken_scan.find("\xFF\xDA") + 5] = 9;
    const struct {
        const char* name;
        std::string member_name;
        std::string bytes;
        bool front_end_refuses;
        int create_calls;
        std::vector<std::string> reports; // the pictures the reader does not show at their size are said
    } cases[] = {
        {"16-bit BMP",
         "a.bmp",
         bmp16,
         false,
         0,
         {"Picture member 'a.bmp' not shown: it is no BMP picture the reader reads (1, 4, 8 or 24 bits, all "
          "its rows in it)"}},
        {"not a JPEG",
         "a.jpg",
         "hello",
         false,
         0,
         {"Picture member 'a.jpg' not shown: it is no JPEG picture"}},
        {"no picture from the front end", "a.bmp", make_bmp(small_bmp()), true, 1, {}},
        {"not a picture member", "a.txt", make_bmp(small_bmp()), false, 0, {}},
        {"JPEG past the pixel cap",
         "photo.jpg",
         with_frame_size(small_jpeg, 5640, 3172),
         false,
         0,
         {photo_line}},
        {"BMP past the edge",
         "wide.bmp",
         wide_bmp,
         false,
         0,
         {"Picture member 'wide.bmp' not shown: 16385 x 2 pixels, more than the reader shows (16384 on an "
          "edge, 16777216 in all)"}},
        {"JPEG of no pixels",
         "a.jpg",
         with_frame_size(small_jpeg, 0, 8),
         false,
         0,
         {"Picture member 'a.jpg' not shown: it is no JPEG picture"}},
        {"JPEG whose scan names no component of its frame",
         "a.jpg",
         broken_scan,
         false,
         0,
         {"Picture member 'a.jpg' not shown: its data does not decode"}},
        {"JPEG whose height a DNL segment gives after its first scan",
         "a.jpg",
         with_height_in_dnl(small_jpeg),
         false,
         0,
         {"Picture member 'a.jpg' not shown: it is no JPEG picture"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem fresh;
        PictureMembers magazine(fresh);
        fresh.fail_create_image = c.front_end_refuses;
        File* member = magazine.add(c.member_name, c.bytes);
        // Asked for at every repaint: said once.
        EXPECT_EQ(member->get_image(), nullptr);
        EXPECT_EQ(member->get_image(), nullptr);
        EXPECT_FALSE(member->cached);
        EXPECT_EQ(fresh.count("create_image"), c.create_calls);
        EXPECT_EQ(fresh.count("unload_image"), 0);
        EXPECT_EQ(fresh.reports, c.reports);
    }
    // The member's bytes are removed after it is registered, so get_image has nothing to read and
    // must return null.
    File* missing = members.add("gone.bmp", "");
    fake.working.erase("gone.bmp");
    EXPECT_EQ(missing->get_image(), nullptr);
}

// use_as_cursor is called twice but set_cursor is sent once, with the member's hot spot. A still
// picture answers any frame index with itself and a frame delay of 0x7FFF.
TEST_F(PictureTest, CursorIsSetOnceWithItsMembersHotSpot) {
    File* member = members.add("arrow.bmp", make_bmp(small_bmp()));
    member->hot_spot_x = 3;
    member->hot_spot_y = 4;
    Image* image = member->get_image();
    image->use_as_cursor();
    image->use_as_cursor();
    const std::string handle = std::to_string(reinterpret_cast<uintptr_t>(image->handle));
    EXPECT_EQ(fake.calls_of({"set_cursor"}), std::vector<std::string>{"set_cursor " + handle + " 3 4"});
    EXPECT_EQ(current_cursor_handle, image->handle);
    EXPECT_EQ(image->frame(5), image);
    EXPECT_EQ(image->frame_delay(0), 0x7FFFu);
    Image::release(image);
}

TEST_F(PictureTest, DestroyingTheCursorPictureLetsGoOfIt) {
    File* member = members.add("arrow.bmp", make_bmp(small_bmp()));
    Image* image = member->get_image();
    image->use_as_cursor();
    current_cursor = image; // as while an article is shown
    const std::string handle = std::to_string(reinterpret_cast<uintptr_t>(image->handle));
    // Only calls made from here on are compared: the cursor reset with a null handle must come
    // before the unload.
    const size_t from = fake.calls.size();
    Image::release(image);
    EXPECT_EQ(std::vector<std::string>(fake.calls.begin() + static_cast<long>(from), fake.calls.end()),
              (std::vector<std::string>{"set_cursor 0 0 0", "unload_image " + handle}));
    EXPECT_EQ(current_cursor, nullptr);
    EXPECT_EQ(current_cursor_handle, nullptr);
}

// --- The total of the pictures held decoded, lowered to a few small pictures.

class PictureTotalTest : public PictureTest {
protected:
    // Captured at construction and put back in TearDown, since tests lower the global limit
    // through allow.
    const uint64_t outer_limit = pictures_total.limit;

    void SetUp() override {
        // Tests share the global pictures_total, so a picture left by an earlier test would skew
        // every held() check here.
        ASSERT_EQ(pictures_total.held, 0u) << "a picture of another test is still held";
        HeldTotal_new_screen(&pictures_total);
    }
    void TearDown() override {
        pictures_total.limit = outer_limit;
        PictureTest::TearDown();
    }
    void allow(uint64_t bytes) { pictures_total.limit = bytes; }
    uint64_t held() const { return pictures_total.held; }
    // The calls made from a point on.
    std::vector<std::string> calls_since(size_t from, std::initializer_list<const char*> names) const {
        std::vector<std::string> calls;
        for (const std::string& call : fake.calls_of(names))
            calls.push_back(call);
        // from counts calls under the same filter taken earlier, so dropping that many leaves only
        // the newer calls; min keeps the erase in range.
        calls.erase(calls.begin(), calls.begin() + static_cast<long>(std::min(from, calls.size())));
        return calls;
    }
    std::string handle_of(const Image* image) const {
        return std::to_string(reinterpret_cast<uintptr_t>(image->handle));
    }
    // Reads of the member's bytes: the fake opens a loose member by its name.
    int reads_of(const std::string& name) const {
        // Counts only open_file lines for exactly this name.
        int reads = 0;
        for (const std::string& call : fake.calls_of({"open_file"}))
            reads += call == "open_file " + name ? 1 : 0;
        return reads;
    }
};

// With exactly the needed bytes left the decode succeeds, with one byte fewer it fails, and either
// way room.needed reports the full cost. The cost is stride * height * bytes per pixel, plus 4
// bytes a row for a mask since width 5 fits one 32-bit word: 60, 8 * 3 * 3 = 72, and 60 + 3 * 4 =
// 72.
TEST_F(PictureTotalTest, DecodersRefuseFromTheHeaderWhatTheRoomCannotHold) {
    const std::string bmp = solid_bmp(5, 3, 0x123456);
    const std::string jpeg = make_jpeg(5, 3, 3, gradient_rgb(5, 3));
    const PictureLayout sdl{1, 4, true};
    const PictureLayout padded{8, 3, false}; // rows of 8 pixels, 3 bytes each
    const struct {
        const char* name;
        PictureLayout layout;
        bool masked;
        uint64_t needed;
    } cases[] = {
        {"front end's layout", sdl, false, 5 * 3 * 4},
        {"padded rows", padded, false, 8 * 3 * 3},
        {"with a mask: one 4-byte row a row", sdl, true, 5 * 3 * 4 + 3 * 4},
    };
    for (const auto& c : cases) {
        for (bool is_jpeg : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (is_jpeg ? ", JPEG" : ", BMP"));
            const std::string& member = is_jpeg ? jpeg : bmp;
            for (uint64_t left : {c.needed - 1, c.needed}) {
                std::vector<uint8_t> bytes(member.begin(), member.end());
                HeldTotal total{left};
                PictureRoom room{&total, c.masked};
                uint8_t* pixels = nullptr;
                uint32_t width = 0, height = 0;
                const bool made = is_jpeg ? jpeg_decode(bytes.data(), uint32_t(bytes.size()), c.layout, false,
                                                        &pixels, &width, &height, MAX_PICTURE_EDGE, &room)
                                          : bmp_decode(bytes.data(), uint32_t(bytes.size()), c.layout,
                                                       &pixels, &width, &height, MAX_PICTURE_EDGE, &room);
                EXPECT_EQ(made, left == c.needed) << "room " << left;
                EXPECT_EQ(pixels != nullptr, made);
                EXPECT_EQ(room.needed, c.needed);
                EXPECT_EQ(room.no_room, !made);
                // A successful decode hands the caller a new[] buffer to free.
                delete[] pixels;
            }
        }
    }
}

TEST_F(PictureTotalTest, PicturesOffTheScreenMakeWayAndAreDecodedAgainWhenDrawn) {
    File* a = members.add("a.bmp", make_bmp(small_bmp()));                           // 3 x 2: 24 bytes
    members.add("a.msk", make_mask(3, 2, {true, false, false, false, false, true})); // 2 rows of 4
    File* b = members.add("b.jpg", make_jpeg(8, 8, 3, gradient_rgb(8, 8)));          // 256 bytes
    File* c = members.add("c.bmp", solid_bmp(4, 4, 0x445566));                       // 64 bytes
    File* d = members.add("d.jpg", make_jpeg(4, 2, 3, gradient_rgb(4, 2)));          // 32 bytes
    // 352 bytes hold a (3 * 2 * 4 = 24, plus its 8-byte mask), b (8 * 8 * 4) and c (4 * 4 * 4);
    // d's 32 more bytes do not fit.
    allow(24 + 8 + 256 + 64);

    Image* pa = a->get_image();
    Image* pb = b->get_image();
    Image* pc = c->get_image();
    for (Image* picture : {pa, pb, pc})
        ASSERT_NE(picture, nullptr);
    EXPECT_EQ(held(), 24u + 8 + 256 + 64);
    const FakeSystem::Picture first_a = picture_of(pa);
    const std::string old_a = handle_of(pa);
    const std::string old_c = handle_of(pc);

    // The three are on the screen shown: d is made at its size from its header, without
    // pixels, read once; drawn at every repaint, it is said once and not read again.
    Image* pd = d->get_image();
    ASSERT_NE(pd, nullptr);
    // d's Image exists with its header size but no front-end picture.
    EXPECT_EQ(pd->handle, nullptr);
    EXPECT_EQ(pd->width, 4u);
    EXPECT_EQ(pd->height, 2u);
    // A thousand repaints cause no decode, no further read and a single report.
    for (int repaint = 0; repaint < 1000; ++repaint)
        ASSERT_EQ(pd->drawn(), nullptr);
    EXPECT_EQ(fake.reports,
              (std::vector<std::string>{"Picture member 'd.jpg' not shown: its 32 bytes would take "
                                        "the pictures of the screen past " +
                                        std::to_string(pictures_total.limit)}));
    EXPECT_EQ(reads_of("d.jpg"), 1);
    EXPECT_EQ(fake.count("create_image"), 3);

    // A new screen shows b and d: a, drawn least recently, gives its pixels up for d.
    HeldTotal_new_screen(&pictures_total);
    size_t from = fake.calls_of({"create_image", "unload_image"}).size();
    EXPECT_NE(pb->drawn(), nullptr);
    EXPECT_NE(pd->drawn(), nullptr);
    EXPECT_EQ(calls_since(from, {"create_image", "unload_image"}),
              (std::vector<std::string>{"unload_image " + old_a, "create_image 4 2 nomask"}));
    EXPECT_EQ(pa->handle, nullptr);
    EXPECT_EQ(held(), 256u + 64 + 32);

    // a is drawn again beside them: c makes way, and a comes back as it was, mask and all.
    from = fake.calls_of({"create_image", "unload_image"}).size();
    ASSERT_NE(pa->drawn(), nullptr);
    EXPECT_EQ(calls_since(from, {"create_image", "unload_image"}),
              (std::vector<std::string>{"unload_image " + old_c, "create_image 3 2 mask"}));
    EXPECT_EQ(picture_of(pa).pixels, first_a.pixels);
    EXPECT_EQ(picture_of(pa).mask, first_a.mask);
    EXPECT_EQ(held(), 24u + 8 + 256 + 32);
    EXPECT_EQ(fake.reports.size(), 1u);

    for (Image* picture : {pa, pb, pc, pd})
        Image::release(picture);
    EXPECT_EQ(held(), 0u);
    // There are as many unloads as creates.
    EXPECT_EQ(fake.count("unload_image"), fake.count("create_image"));
}

// A JPEG drawn at less than half its size is decoded at the smallest of libjpeg's scales
// still twice the size drawn, and counts those pixels alone; drawn larger, it is decoded
// again at the larger size, which then serves both.
TEST_F(PictureTotalTest, AJpegDrawnSmallerIsDecodedAtTheSizeDrawn) {
    // Decoded sizes are eighth-scales of 64 x 48. Drawn at 20 x 15, twice is 40 x 30, which 5/8
    // gives exactly. Drawn at 40 x 30, twice is 80 wide, beyond the picture, so the full size is
    // decoded.
    const std::string jpeg = make_jpeg(64, 48, 3, gradient_rgb(64, 48));
    const struct {
        const char* name;
        uint32_t draw_width, draw_height;
        uint32_t width, height; // decoded
    } cases[] = {
        {"an eighth", 4, 3, 8, 6},        {"a quarter", 8, 6, 16, 12},
        {"five eighths", 20, 15, 40, 30}, {"past half its width", 40, 30, 64, 48},
        {"its own size", 64, 48, 64, 48},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        File* member = members.add(std::string(c.name) + ".jpg", jpeg);
        Image* picture = member->picture_for_size();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->width, 64u) << "laid out at its own size";
        ASSERT_NE(picture->drawn_at(c.draw_width, c.draw_height), nullptr);
        EXPECT_EQ(fake.calls_of({"create_image"}).back(),
                  "create_image " + std::to_string(c.width) + " " + std::to_string(c.height) + " nomask");
        EXPECT_EQ(held(), uint64_t(c.width) * c.height * 4);
        const std::string small = handle_of(picture);
        ASSERT_NE(picture->drawn(), nullptr);
        // A case decoded small first is decoded twice, small then full; a full-size case only
        // once.
        made += c.width < 64 ? 2 : 1;
        EXPECT_EQ(fake.count("create_image"), made);
        // After the full decode only its pixels count; the smaller decode no longer adds to the
        // total.
        EXPECT_EQ(held(), 64u * 48 * 4);
        ASSERT_NE(picture->drawn_at(c.draw_width, c.draw_height), nullptr);
        EXPECT_EQ(fake.count("create_image"), made) << "the full size serves the smaller draw";
        Image::release(picture);
        EXPECT_EQ(held(), 0u);
    }
}

// A JPEG past the pixel cap at its size is shown where it is drawn small enough, and
// refused with its line where it is drawn larger.
TEST_F(PictureTotalTest, AJpegPastThePixelCapIsShownOnlyWhereDrawnSmall) {
    // 4100 x 4100 is 16,810,000 pixels, over the 16,777,216 cap at full size.
    File* member =
        members.add("big.jpg", with_frame_size(make_jpeg(8, 8, 3, gradient_rgb(8, 8)), 4100, 4100));
    Image* picture = member->picture_for_size();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 4100u);
    EXPECT_NE(picture->drawn_at(256, 256), nullptr);
    // Drawn at 256, twice is 512; an eighth of 4100 rounded up is 513, the smallest scale reaching
    // that.
    EXPECT_EQ(fake.calls_of({"create_image"}).back(), "create_image 513 513 nomask");
    EXPECT_TRUE(fake.reports.empty());
    HeldTotal_new_screen(&pictures_total);
    // At its own size, or drawn at 4000, the full decode is needed and the cap refuses it; over
    // both screens the report is made once.
    EXPECT_EQ(picture->drawn(), nullptr);
    EXPECT_EQ(picture->drawn_at(4000, 4000), nullptr);
    HeldTotal_new_screen(&pictures_total);
    EXPECT_EQ(picture->drawn(), nullptr);
    EXPECT_EQ(fake.reports,
              std::vector<std::string>{"Picture member 'big.jpg' not shown: 4100 x 4100 pixels, "
                                       "more than the reader shows (16384 on an edge, 16777216 in "
                                       "all)"});
    EXPECT_NE(picture->drawn_at(180, 180), nullptr) << "still shown small";
    Image::release(picture);
}

TEST_F(PictureTotalTest, APendingQuitIsAnsweredBeforeMorePicturesDecode) {
    File* a = members.add("a.jpg", make_jpeg(8, 8, 3, gradient_rgb(8, 8)));
    Image* picture = a->get_image(false);
    // Reads made while creating the image are the baseline; a drawn() that stops for the quit must
    // add none.
    const int reads = reads_of("a.jpg");
    // With a quit already posted, drawn() returns null without reading the member or reporting.
    fake.posted.push_back({MSG_QUIT, 0});
    EXPECT_EQ(picture->drawn(), nullptr);
    EXPECT_EQ(reads_of("a.jpg"), reads);
    EXPECT_TRUE(fake.reports.empty());
    // Once the quit is taken (or the key was another), the picture decodes as it would.
    fake.posted.clear();
    // A quit scripted 1000 ticks ahead is not pending yet, so the decode goes ahead.
    fake.script.push_back({{MSG_QUIT, 0}, fake.now + 1000});
    EXPECT_NE(picture->drawn(), nullptr);
    Image::release(picture);
}

TEST_F(PictureTotalTest, TheCursorKeepsItsPixels) {
    File* arrow = members.add("arrow.bmp", make_bmp(small_bmp())); // 24 bytes
    File* b = members.add("b.bmp", solid_bmp(4, 4, 0x445566));     // 64 bytes
    File* c = members.add("c.bmp", solid_bmp(4, 4, 0x778899));     // 64 bytes
    // 88 bytes are exactly filled by the arrow and b. On the new screen c needs 64, and b is given
    // up, not the cursor, though the arrow was drawn first; set_cursor is not sent again.
    allow(24 + 64);
    Image* cursor = arrow->get_image();
    cursor->use_as_cursor();
    Image* pb = b->get_image();
    const std::string shown = handle_of(cursor);

    // The arrow was drawn before b, but the front end shows it: b makes way.
    HeldTotal_new_screen(&pictures_total);
    const std::string old_b = handle_of(pb);
    const size_t from = fake.calls_of({"create_image", "unload_image", "set_cursor"}).size();
    Image* pc = c->get_image();
    ASSERT_NE(pc->handle, nullptr);
    EXPECT_EQ(calls_since(from, {"create_image", "unload_image", "set_cursor"}),
              (std::vector<std::string>{"unload_image " + old_b, "create_image 4 4 nomask"}));
    EXPECT_EQ(handle_of(cursor), shown);
    EXPECT_EQ(current_cursor_handle, cursor->handle);
    for (Image* picture : {cursor, pb, pc})
        Image::release(picture);
}

TEST_F(PictureTotalTest, AFrameListDrawsItsFirstFrameThroughItsGivingUpAndComingBack) {
    // Frames naming the same member share one Image, the same one get_image on that member
    // returns. Frames decode only when drawn, a picture used by two frames counts once (24 + 64),
    // and the list draws as its first frame's handle.
    File* list = members.add("x.ani", "1 a.bmp\n2 b.bmp\n3 a.bmp\n");
    File* a = members.add("a.bmp", make_bmp(small_bmp()));     // 24 bytes
    members.add("b.bmp", solid_bmp(4, 4, 0x445566));           // 64 bytes
    File* d = members.add("d.bmp", solid_bmp(5, 4, 0x778899)); // 80 bytes
    allow(24 + 64);

    Image* animation = list->get_image();
    ASSERT_NE(animation, nullptr);
    ASSERT_EQ(animation->frame(2), animation->frame(0));
    Image* shared = a->get_image();
    EXPECT_EQ(shared, animation->frame(0));
    EXPECT_EQ(held(), 0u) << "its frames are decoded when shown";
    for (uint32_t n : {0u, 1u, 2u})
        EXPECT_NE(animation->frame(n)->drawn(), nullptr);
    EXPECT_EQ(held(), 24u + 64) << "each of its pictures counted once";
    EXPECT_EQ(animation->drawn(), shared->handle);
    const FakeSystem::Picture first = picture_of(shared);

    // On a new screen d takes the room of both frames; drawn again, the list shows its
    // first frame decoded anew.
    HeldTotal_new_screen(&pictures_total);
    // d needs 80 of the 88 bytes, so held must fall to 8 or below, and both frames' pictures go.
    Image* other = d->get_image();
    ASSERT_NE(other->handle, nullptr);
    EXPECT_EQ(animation->frame(0)->handle, nullptr);
    EXPECT_EQ(animation->frame(1)->handle, nullptr);
    // 104 bytes leave room for d and the first frame together.
    allow(80 + 24);
    ImageHandle again = animation->drawn();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again, shared->handle);
    EXPECT_EQ(fake.pictures.at(reinterpret_cast<uintptr_t>(again)).pixels, first.pixels);
    EXPECT_EQ(animation->handle, nullptr) << "it holds no front-end picture of its own";

    for (Image* picture : {shared, animation, other})
        Image::release(picture);
    EXPECT_EQ(held(), 0u);
}

// The list is made even when nothing fits; its frame stays undecoded until a later screen frees
// room. Released and asked for again, it is made anew without regard to the earlier refusal.
TEST_F(PictureTotalTest, AFrameListWithoutRoomForItsFramesComesBackWithTheRoom) {
    File* list = members.add("x.ani", "1 a.bmp\n2 a.bmp\n");
    members.add("a.bmp", make_bmp(small_bmp()));            // 24 bytes
    File* big = members.add("big.bmp", solid_bmp(8, 8, 0)); // 256 bytes
    allow(256);
    Image* shown = big->get_image();

    // The screen's picture fills the total: the list is made, its frame without pixels.
    Image* animation = list->get_image();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->drawn(), nullptr);
    EXPECT_EQ(fake.count("create_image"), 1);

    // The big picture leaves the screen: the list's frame is drawn.
    HeldTotal_new_screen(&pictures_total);
    EXPECT_NE(animation->drawn(), nullptr);
    EXPECT_EQ(fake.calls_of({"create_image"}).back(), "create_image 3 2 nomask");
    Image::release(animation);
    Image::release(shown);
    // Given back and asked for anew, it is made again: nothing holds it refused.
    Image* later = list->get_image();
    ASSERT_NE(later, nullptr);
    EXPECT_NE(later->drawn(), nullptr);
    Image::release(later);
}

// random_next reads get_ticks once, on first use, and each value is the previous one times
// SCRAMBLE_MULTIPLIER in 32-bit arithmetic: 1000 * M, then that times M.
TEST_F(PictureTest, RandomNumbersStartFromTheClock) {
    fake.now = 1000;
    const uint32_t first = random_next();
    const uint32_t second = random_next();
    EXPECT_EQ(first, 1000u * SCRAMBLE_MULTIPLIER);
    EXPECT_EQ(second, first * SCRAMBLE_MULTIPLIER);
    EXPECT_EQ(fake.count("get_ticks"), 1);
}

} // namespace
