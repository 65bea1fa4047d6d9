// The slide-show list record: slides in the order of their image tags, and destruction
// that gives a preloaded picture back.
#include "Music.h"

#include "File.h"
#include "Image.h"
#include "PictureMembers.h"
#include "PictureWriter.h"
#include "StringHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ImageList, AppendsInOrderAndReleasesAPreloadedPictureWhenDestroyed) {
    FakeSystem fake;
    PictureMembers members(fake);
    File* member = members.add("slide.bmp", make_bmp(BmpSpec{1, 1, 24, {}, {0x123456}}));

    char* name = str_dup("show");
    ImageList* list = new ImageList(name, 4);
    EXPECT_EQ(name, nullptr);
    const char* slides[] = {"a.jpg", "slide.bmp", "c.jpg"};
    for (const char* slide : slides) {
        char* slide_name = str_dup(slide);
        list->append(slide_name, 100);
    }
    std::string order;
    for (const SlideEntry* slide = list->first; slide; slide = slide->next)
        order += std::string(slide->name) + " ";
    EXPECT_EQ(order, "a.jpg slide.bmp c.jpg ");
    EXPECT_EQ(list->last->name, std::string("c.jpg"));
    EXPECT_EQ(list->song, 4);

    list->first->next->picture = member->get_image();
    ASSERT_NE(list->first->next->picture, nullptr);
    EXPECT_EQ(fake.pictures.size(), 1u);
    delete list;
    // The slide held the only reference: the picture is gone, and the member's cache with it.
    EXPECT_TRUE(fake.pictures.empty());
    EXPECT_FALSE(member->cached);
}

} // namespace
