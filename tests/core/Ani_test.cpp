#include "Ani.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "FakeSystem.h"
#include "File.h"
#include "MagazineConfig.h"
#include "PictureMembers.h"
#include "PictureWriter.h"
#include "containr.h"

namespace {

// A one-pixel BMP of one colour: frames tell apart by their handles.
std::string dot(uint32_t colour) {
    BmpSpec spec;
    spec.width = 1;
    spec.height = 1;
    spec.pixels = {colour};
    return make_bmp(spec);
}

class AniTest : public ::testing::Test {
protected:
    FakeSystem fake;
    PictureMembers members{fake};
    const uint32_t frames_limit_before = ani_frames_total_limit;

    void TearDown() override {
        ani_frames_total_limit = frames_limit_before;
        EXPECT_TRUE(fake.protocol_errors.empty()) << fake.protocol_errors.front();
    }

    // The frames of a list as "member min-max" texts.
    static std::vector<std::string> frames_of(ANIImage* ani) {
        std::vector<std::string> frames;
        for (uint32_t i = 0; i < ani->frame_count; ++i)
            frames.push_back(std::string(ani->frames[i].image->file->name) + " " +
                             std::to_string(ani->frames[i].min_delay) + "-" +
                             std::to_string(ani->frames[i].max_delay));
        return frames;
    }
    // The member whose picture the front end shows as cursor now ("" for none yet).
    std::string cursor_member() {
        for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
            File* member = the_container.find_member(name);
            if (member != nullptr && member->cached && member->picture->handle == current_cursor_handle)
                return name;
        }
        return "";
    }
};

TEST_F(AniTest, ListLinesBecomeFrames) {
    members.add("a.bmp", dot(0x110000));
    members.add("b.bmp", dot(0x220000));
    members.add("d.bmp", dot(0x440000));
    File* list = members.add("cursor.ani",
                             "2 a.bmp\r\n  5-9 b.bmp  \r\n0 c.bmp\n7\nx.bmp\n12-3 d.bmp\n1 missing.bmp\n");
    Image* image = list->get_image();
    ASSERT_NE(image, nullptr);
    ANIImage* ani = static_cast<ANIImage*>(image);
    EXPECT_EQ(frames_of(ani), (std::vector<std::string>{"a.bmp 2-2", "b.bmp 5-9", "d.bmp 3-3"}));
    // It shows frame 0's picture and owns no front-end picture of its own.
    EXPECT_EQ(ani->drawn(), ani->frames[0].image->handle);
    EXPECT_EQ(ani->handle, nullptr);
    EXPECT_EQ(ani->width, 1u);
    // Each frame is decoded when first shown.
    EXPECT_EQ(fake.count("create_image"), 1);
    EXPECT_NE(ani->frame(2)->drawn(), nullptr);
    EXPECT_EQ(fake.count("create_image"), 2);
    Image::release(image);
    EXPECT_EQ(fake.count("unload_image"), 2);
}

TEST_F(AniTest, AListWithoutAUsableFrameFails) {
    members.add("broken.bmp", "BM but nothing more");
    for (const char* text : {"", "1 missing.bmp\n", "1 broken.bmp\n", "no numbers here\n"}) {
        SCOPED_TRACE(text);
        FakeSystem fresh;
        PictureMembers magazine(fresh);
        magazine.add("broken.bmp", "BM but nothing more");
        File* list = magazine.add("cursor.ani", text);
        EXPECT_EQ(list->get_image(), nullptr);
        EXPECT_FALSE(list->cached);
    }
}

TEST_F(AniTest, FramesSharePicturesWithEachOtherAndWithTheirMembers) {
    File* a = members.add("a.bmp", dot(0x110000));
    File* list = members.add("cursor.ani", "1 a.bmp\n2 a.bmp\n");
    Image* own = a->get_image();
    Image* ani = list->get_image();
    ASSERT_NE(ani, nullptr);
    EXPECT_EQ(fake.count("create_image"), 1);
    EXPECT_EQ(own->ref_count, 3);
    Image::release(ani);
    EXPECT_EQ(own->ref_count, 1);
    EXPECT_EQ(fake.count("unload_image"), 0);
    Image::release(own);
    EXPECT_EQ(fake.count("unload_image"), 1);
}

TEST_F(AniTest, ListsThatLeadBackToThemselvesAreRefused) {
    members.add("x.bmp", dot(0x110000));
    members.add("y.bmp", dot(0x220000));
    File* self = members.add("self.ani", "1 self.ani\n2 x.bmp\n");
    File* a = members.add("a.ani", "1 b.ani\n2 x.bmp\n");
    members.add("b.ani", "1 a.ani\n3 y.bmp\n");

    Image* self_image = self->get_image();
    ASSERT_NE(self_image, nullptr);
    EXPECT_EQ(frames_of(static_cast<ANIImage*>(self_image)), std::vector<std::string>{"x.bmp 2-2"});

    // a's first frame is b's list, which could not take a again: b has only y.
    Image* a_image = a->get_image();
    ASSERT_NE(a_image, nullptr);
    EXPECT_EQ(frames_of(static_cast<ANIImage*>(a_image)),
              (std::vector<std::string>{"b.ani 1-1", "x.bmp 2-2"}));
    EXPECT_EQ(frames_of(static_cast<ANIImage*>(static_cast<ANIImage*>(a_image)->frames[0].image)),
              std::vector<std::string>{"y.bmp 3-3"});
    Image::release(a_image);
    Image::release(self_image);
    EXPECT_EQ(fake.count("unload_image"), fake.count("create_image"));
}

TEST_F(AniTest, ListsThatNameEachOtherOnEveryLineAreEachReadOnce) {
    // c names d on every line and d names c: read again for every line, d would make
    // the work the product of the two lengths.
    members.add("x.bmp", dot(0x110000));
    std::string c_list = "1 x.bmp\n";
    std::string d_list;
    for (int i = 0; i < 3000; ++i) {
        c_list += "2 d.ani\n";
        d_list += "3 c.ani\n";
    }
    File* c = members.add("c.ani", c_list);
    members.add("d.ani", d_list);
    Image* image = c->get_image();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(frames_of(static_cast<ANIImage*>(image)), std::vector<std::string>{"x.bmp 1-1"});
    EXPECT_EQ(fake.calls_of({"open_file"}),
              (std::vector<std::string>{"open_file c.ani", "open_file x.bmp", "open_file d.ani"}));
    Image::release(image);
}

TEST_F(AniTest, APictureThatFailsIsNotDecodedAgain) {
    File* broken = members.add("broken.bmp", "BM but nothing behind");
    std::string list;
    for (int i = 0; i < 100; ++i)
        list += "1 broken.bmp\n";
    File* c = members.add("c.ani", list);
    EXPECT_EQ(c->get_image(), nullptr);
    EXPECT_EQ(broken->get_image(), nullptr);
    EXPECT_EQ(c->get_image(), nullptr);
    EXPECT_EQ(fake.calls_of({"open_file"}),
              (std::vector<std::string>{"open_file c.ani", "open_file broken.bmp"}));
}

TEST_F(AniTest, EveryListIsReadOnceARunWhoeverNamesIt) {
    // Ten lists name one list that names twenty lists of missing pictures: read anew for
    // each list naming it, the inner ones would be read two hundred times.
    members.add("a.bmp", dot(0x110000));
    std::string middle;
    for (int j = 0; j < 20; ++j) {
        members.add("b" + std::to_string(j) + ".ani", "1 missing" + std::to_string(j) + ".bmp\n");
        middle += "1 b" + std::to_string(j) + ".ani\n";
    }
    members.add("m.ani", middle);
    for (int i = 0; i < 10; ++i)
        members.add("o" + std::to_string(i) + ".ani", "1 m.ani\n");
    File* kept = members.add("kept.ani", "1 a.bmp\n2 m.ani\n3 a.bmp\n");

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(the_container.find_member(("o" + std::to_string(i) + ".ani").c_str())->get_image(),
                  nullptr);
    // A list that gave frames, let go and asked for again, is made again from what was read.
    for (int ask = 0; ask < 3; ++ask) {
        Image* image = kept->get_image();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(frames_of(static_cast<ANIImage*>(image)),
                  (std::vector<std::string>{"a.bmp 1-1", "a.bmp 3-3"}));
        Image::release(image);
    }
    std::map<std::string, int> opened;
    for (const std::string& call : fake.calls_of({"open_file"}))
        ++opened[call.substr(std::string("open_file ").size())];
    opened.erase("a.bmp"); // a picture let go is decoded again
    for (const auto& member : opened)
        EXPECT_EQ(member.second, 1) << member.first;
    EXPECT_EQ(opened.size(), 20u + 1 + 10 + 1);
}

TEST_F(AniTest, ListsPastTheFrameLinesOfTheRunAreRefusedWithOneLine) {
    ani_frames_total_limit = 12;
    members.add("a.bmp", dot(0x110000));
    // Every line with a time counts, whether it names a member or not.
    File* four = members.add("four.ani", "1 a.bmp\n2 a.bmp\n3 missing.bmp\nno time\n4 a.bmp\n");
    File* more = members.add("more.ani", "1 a.bmp\n1 a.bmp\n1 a.bmp\n1 a.bmp\n");
    File* over = members.add("over.ani", "1 a.bmp\n1 a.bmp\n1 a.bmp\n1 a.bmp\n1 a.bmp\n");
    members.add("two.ani", "5 a.bmp\n6 a.bmp\n");
    File* outer = members.add("outer.ani", "7 over.ani\n8 two.ani\n");

    std::vector<Image*> held;
    for (File* list : {four, more}) {
        held.push_back(list->get_image());
        ASSERT_NE(held.back(), nullptr) << list->name;
    }
    const std::vector<std::string> no_lines;
    EXPECT_EQ(fake.reports, no_lines);
    EXPECT_EQ(over->get_image(), nullptr);
    EXPECT_EQ(fake.reports,
              std::vector<std::string>{"Frame list member 'over.ani' refused: its 5 frame lines "
                                       "would take the frame lists of this run past 12"});
    fake.calls.clear();
    fake.reports.clear();
    // It stays refused without a word, alone or inside another list; the lists that fit
    // still come, and a list let go and made again does not count twice.
    EXPECT_EQ(over->get_image(), nullptr);
    held.push_back(outer->get_image());
    ASSERT_NE(held.back(), nullptr);
    EXPECT_EQ(frames_of(static_cast<ANIImage*>(held.back())), std::vector<std::string>{"two.ani 8-8"});
    Image::release(held[0]);
    held[0] = four->get_image();
    EXPECT_NE(held[0], nullptr);
    EXPECT_EQ(fake.reports, no_lines);
    EXPECT_EQ(fake.calls_of({"open_file"}),
              (std::vector<std::string>{"open_file outer.ani", "open_file two.ani"}));
    for (Image* image : held)
        Image::release(image);
}

TEST_F(AniTest, FrameListsAboveTheirCapAreRefusedUnread) {
    members.add("a.bmp", dot(0x110000));
    std::string at_cap;
    while (at_cap.size() < ANI_LIST_SIZE_LIMIT)
        at_cap += "1 a.bmp\n";
    ASSERT_EQ(at_cap.size(), ANI_LIST_SIZE_LIMIT);
    File* fits = members.add("fits.ani", at_cap);
    File* over = members.add("over.ani", at_cap + "\n");
    File* outer = members.add("outer.ani", "1 over.ani\n2 a.bmp\n");

    Image* image = fits->get_image();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(static_cast<ANIImage*>(image)->frame_count, ANI_LIST_SIZE_LIMIT / 8);
    Image::release(image);

    fake.calls.clear();
    EXPECT_EQ(over->get_image(), nullptr);
    EXPECT_EQ(over->get_image(), nullptr);
    // Inside another list it is refused the same way, and without another word.
    image = outer->get_image();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(frames_of(static_cast<ANIImage*>(image)), std::vector<std::string>{"a.bmp 2-2"});
    Image::release(image);
    EXPECT_EQ(fake.reports,
              std::vector<std::string>{"Frame list member 'over.ani' not read: 65537 bytes, more "
                                       "than the 65536 a frame list may have"});
    const std::vector<std::string> reads = fake.calls_of({"read_file"});
    EXPECT_EQ(std::count(reads.begin(), reads.end(), "read_file 65537"), 0);
}

TEST_F(AniTest, ADeepChainOfListsEndsWithoutExhaustingTheStack) {
    members.add("end.bmp", dot(0x110000));
    const int depth = 200;
    for (int i = 0; i < depth; ++i)
        members.add("l" + std::to_string(i) + ".ani",
                    i + 1 < depth ? "1 l" + std::to_string(i + 1) + ".ani\n" : std::string("1 end.bmp\n"));
    File* shallow = the_container.find_member("l195.ani");
    Image* near_end = shallow->get_image(); // five lists deep: fine
    ASSERT_NE(near_end, nullptr);
    Image::release(near_end);
    EXPECT_EQ(the_container.find_member("l0.ani")->get_image(), nullptr);
}

TEST_F(AniTest, FramesAndDelaysFollowTheEffectsSwitch) {
    members.add("a.bmp", dot(0x110000));
    members.add("b.bmp", dot(0x220000));
    ANIImage* ani = static_cast<ANIImage*>(members.add("c.ani", "4 a.bmp\n3-7 b.bmp\n")->get_image());
    ASSERT_NE(ani, nullptr);
    EXPECT_EQ(ani->frame(1), ani->frames[1].image);
    EXPECT_EQ(ani->frame(2), nullptr);
    the_parameters.effects = 0;
    EXPECT_EQ(ani->frame(0), ani->frames[0].image);
    EXPECT_EQ(ani->frame(1), nullptr);

    EXPECT_EQ(ani->frame_delay(0), 4u);
    EXPECT_EQ(ani->frame_delay(2), 0u);
    fake.now = 77;
    for (int i = 0; i < 50; ++i) {
        const uint32_t delay = ani->frame_delay(1);
        ASSERT_GE(delay, 3u);
        ASSERT_LT(delay, 7u);
    }
    Image::release(ani);
}

TEST_F(AniTest, EachFrameStaysItsDelayPlusOneTicks) {
    members.add("a.bmp", dot(0x110000));
    members.add("b.bmp", dot(0x220000));
    ANIImage* ani = static_cast<ANIImage*>(members.add("c.ani", "2 a.bmp\n3 b.bmp\n")->get_image());
    ASSERT_NE(ani, nullptr);
    ani->use_as_cursor();
    EXPECT_EQ(cursor_member(), "a.bmp");
    // The state starts with a delay of 0, so the first tick moves on at once; from then on
    // b shows for 3 + 1 ticks and a for 2 + 1.
    std::string shown;
    for (int tick = 0; tick < 15; ++tick) {
        ani->tick();
        shown += cursor_member()[0];
    }
    EXPECT_EQ(shown, "bbbbaaabbbbaaab");
    // Only the changes reach the front end.
    EXPECT_EQ(fake.count("set_cursor"), 6);

    // Without effects the cursor goes back to frame 0 and stays there.
    the_parameters.effects = 0;
    shown.clear();
    for (int tick = 0; tick < 6; ++tick) {
        ani->tick();
        shown += cursor_member()[0];
    }
    EXPECT_EQ(shown, "aaaaaa");
    Image::release(ani);
}

TEST_F(AniTest, WithoutEffectsAFreshCursorNeverLeavesFrameZero) {
    members.add("a.bmp", dot(0x110000));
    members.add("b.bmp", dot(0x220000));
    the_parameters.effects = 0;
    ANIImage* ani = static_cast<ANIImage*>(members.add("c.ani", "2 a.bmp\n3 b.bmp\n")->get_image());
    ASSERT_NE(ani, nullptr);
    std::string shown;
    for (int tick = 0; tick < 5; ++tick) {
        ani->tick();
        shown += cursor_member()[0];
    }
    EXPECT_EQ(shown, "aaaaa");
    Image::release(ani);
}

TEST_F(AniTest, DestroyingTheTickedCursorClearsIt) {
    members.add("a.bmp", dot(0x110000));
    Image* ani = members.add("c.ani", "2 a.bmp\n")->get_image();
    ASSERT_NE(ani, nullptr);
    ani->use_as_cursor();
    current_cursor = ani; // as while an article is shown
    Image::release(ani);
    EXPECT_EQ(current_cursor, nullptr);
    EXPECT_EQ(current_cursor_handle, nullptr);
    EXPECT_EQ(fake.calls_of({"set_cursor"}).back(), "set_cursor 0 0 0");
}

} // namespace
