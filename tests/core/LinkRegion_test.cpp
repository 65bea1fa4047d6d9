// Link regions on a small magazine: the sort keys and the view order of the links in
// view across lines, columns and table cells, keyboard navigation, the focus by the
// pointer with its status text and sound, the focus look, visited colours, following and
// copying links.
#include "LinkRegion.h"

#include "Area.h"
#include "Article.h"
#include "Controller.h"
#include "File.h"
#include "History.h"
#include "Image.h"
#include "MagazineConfig.h"
#include "MagazineFixture.h"
#include "Music.h"
#include "PictureWriter.h"
#include "SoundWriter.h"
#include "containr.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// --- The sort keys, on rectangles made by hand.

struct KeyCase {
    const char* name;
    std::vector<LinkRect> rects;
    int32_t top, bottom; // find_link_after's band
    bool in_view;
    int32_t view_x, view_y;
};

const KeyCase after_cases[] = {
    {"no rectangles", {}, 0, 100, false, 0, 0x7FFFFFFF},
    {"inside the band", {{4, 10, 20, 23}}, 0, 100, true, 4, 23},
    // With tolerance 5 at scroll 0 the band is 5 .. page height - 6.
    {"ends at the band's top", {{0, 0, 10, 5}}, 5, 94, false, 0, 0x7FFFFFFF},
    {"ends one row below the band's top", {{0, 0, 10, 6}}, 5, 94, true, 0, 6},
    {"starts at the band's bottom", {{0, 94, 10, 107}}, 5, 94, false, 0, 0x7FFFFFFF},
    {"starts one row above the band's bottom", {{0, 93, 10, 106}}, 5, 94, true, 0, 106},
    // A link over two lines is keyed by the bottom of its upper rectangle.
    {"two lines: the upper one keys", {{0, 13, 30, 26}, {50, 0, 90, 13}}, 0, 100, true, 50, 13},
    {"two lines: only the lower one in view", {{50, 0, 90, 13}, {0, 13, 30, 26}}, 13, 100, true, 0, 26},
    {"equal bottoms: the first found keys", {{70, 0, 90, 13}, {0, 0, 30, 13}}, 0, 100, true, 70, 13},
};

TEST(LinkKeys, FindLinkAfterKeysTheHighestRectangleInTheBand) {
    for (const KeyCase& c : after_cases) {
        SCOPED_TRACE(c.name);
        LinkRegion link;
        for (const LinkRect& r : c.rects)
            link.add_rect(r.x1, r.y1, r.x2, r.y2);
        EXPECT_EQ(find_link_after(&link, c.top, c.bottom), c.in_view);
        EXPECT_EQ(link.view_y, c.view_y);
        if (c.in_view) {
            EXPECT_EQ(link.view_x, c.view_x);
        }
    }
}

TEST(LinkKeys, FindLinkBelowKeysByTheHeightInsideTheColumn) {
    // Columns start at 0, 91, 182 and 273; 105 pixels from one to the next across the page.
    const int32_t tops[] = {0, 91, 182, 273};
    struct Row {
        const char* name;
        LinkRect rect;
        uint32_t first, last;
        bool in_view;
        int32_t view_x, view_y;
    } rows[] = {
        {"first shown column", {5, 13, 20, 26}, 0, 1, true, 5, 26},
        {"second shown column", {5, 91, 20, 104}, 0, 1, true, 105 + 5, 13},
        {"column before the shown ones", {5, 13, 20, 26}, 1, 2, false, 0, 0x7FFFFFFF},
        {"column after the shown ones", {5, 273, 20, 286}, 1, 2, false, 0, 0x7FFFFFFF},
        {"shown from the second column", {5, 200, 20, 213}, 1, 2, true, 105 + 5, 213 - 91},
        {"last column runs on", {5, 400, 20, 413}, 2, 3, true, 105 + 5, 413 - (273 - 182)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LinkRegion link;
        link.add_rect(row.rect.x1, row.rect.y1, row.rect.x2, row.rect.y2);
        EXPECT_EQ(find_link_below(&link, row.first, row.last, tops, 4, 105), row.in_view);
        EXPECT_EQ(link.view_y, row.view_y);
        if (row.in_view) {
            EXPECT_EQ(link.view_x, row.view_x);
        }
    }
}

// --- Links of laid-out articles, shown through the history and driven through the
// dispatcher.

// Every character is 8 pixels wide and a line 13 high (the fake's metrics); the page lies
// at (10, 20), 200 wide and 100 high, so 7 lines fill it; text is set flush left.
const char* const CONFIG = R"(<parameters width=320 height=240 main=links.txt>
<fontstyle name=?default>
<theme name=day image=day.bmp><page x=10 y=20 height=100><status x=0 y=220 width=320 height=20>
<sounds enter=enter.wav link=link.wav back=back.wav></theme>
<scheme name=s><background theme=day><page width=200><p align=l>
<link color=0000ff selcolor=00ff00 viscolor=808080 tolerance=1></scheme>
<scheme name=cols inherit=s><page width=200 columns=2 colspacing=10><link tolerance=1></scheme>
)";

class LinksTest : public ::testing::Test {
protected:
    MagazineFixture* magazine = nullptr;
    FakeSystem* fake = nullptr;

    void TearDown() override {
        if (!magazine) return;
        forget_shown_articles();
        EXPECT_TRUE(fake->protocol_errors.empty()) << fake->protocol_errors.front();
        delete magazine;
        the_parameters.effects = 0;
    }

    // A magazine whose links.txt holds the text, shown as the first article.
    void show(const std::string& links_text) {
        magazine = new MagazineFixture(Members{
            {"config.txt", CONFIG},
            {"day.bmp", solid_bmp(320, 240, 0x102030)},
            {"enter.wav", make_wav(1, 8000, 8, 2, "en")},
            {"link.wav", make_wav(1, 8000, 8, 2, "li")},
            {"back.wav", make_wav(1, 8000, 8, 2, "ba")},
            {"links.txt", links_text},
            {"a.txt", "<article scheme=s>Article a"},
            {"b.txt", "<article scheme=s>Article b"},
        });
        fake = &magazine->fake;
        ASSERT_TRUE(magazine->load());
        fake->init_display(320, 240);
        the_controller.transition_allowed = 1;
        the_music.pending_sound = nullptr;
        ASSERT_TRUE(the_history.open("links.txt"));
        the_music.pending_sound = nullptr;
        fake->calls.clear();
    }

    static std::string target(const LinkRegion* link) {
        if (!link) return "-";
        return link->target ? link->target : "(none)";
    }
    // The links in view, in view order.
    static std::string view_order() {
        std::string out;
        for (const LinkRegion* link = current_article->first_visible_link; link; link = link->view_next)
            out += (out.empty() ? "" : " ") + target(link);
        return out;
    }
    std::string status() const { return shown_status(); }
    // The sounds played, by their sample bytes.
    std::string sounds() const {
        std::string out;
        for (const std::string& call : fake->calls_of({"play_sound"})) {
            uintptr_t handle = std::stoul(call.substr(call.find(' ') + 1));
            out += (out.empty() ? "" : " ") + fake->samples[handle].data;
        }
        return out;
    }
    // The drawing calls of those operations, without the font handle of out_text.
    Lines drawing(std::initializer_list<const char*> names) const {
        Lines out = fake->calls_of(names);
        for (std::string& line : out)
            if (line.compare(0, 8, "out_text") == 0) line.erase(line.rfind(' '));
        return out;
    }
    void message(int32_t code, int32_t parameter = 0) { the_controller.handle_message(code, parameter); }
    // A pointer move to a point of the page.
    void point_at(int32_t page_x, int32_t page_y) {
        message(MSG_MOUSE_MOVE, pack_position(10 + page_x, 20 + page_y));
    }
};

struct OrderCase {
    const char* name;
    const char* text;
    const char* order;
};

const OrderCase order_cases[] = {
    {"one line left to right, then the next lines",
     "<article scheme=s>xx <link article=a.txt>aa</link> <link article=b.txt>bb</link><br>"
     "<link article=c.txt>cc</link>",
     "a.txt b.txt c.txt"},
    // The cell on the right holds a link on its first line, the cell on the left on its second.
    {"table cells by height, then across",
     "<article scheme=s><table hspacing=0 vspacing=0><cell width=100>xx<br><link article=a.txt>aa</link>"
     "<cell><link article=b.txt>bb</link></table>",
     "b.txt a.txt"},
    // Column 0 holds lines 0 to 6, column 1 begins with line 7: its link is higher in its column.
    {"a higher link in the second column comes first",
     "<article scheme=cols>1<br>2<br>3<br>4<br>5<br><link article=a.txt>aa</link><br>7<br>"
     "<link article=b.txt>bb</link>",
     "b.txt a.txt"},
    // Line 7 begins at row 91, inside the band (tolerance 1: rows 1 to 98); line 8 at 104.
    {"links below the page are not in view",
     "<article scheme=s>1<br>2<br>3<br>4<br>5<br>6<br>7<br><link article=a.txt>aa</link><br>"
     "<link article=b.txt>bb</link>",
     "a.txt"},
    {"a link over two lines is in view once",
     "<article scheme=s>xxxxxxxxxxxxxxxxxxxxx <link article=a.txt>aa bb</link>", "a.txt"},
};

TEST_F(LinksTest, ViewOrder) {
    for (const OrderCase& c : order_cases) {
        SCOPED_TRACE(c.name);
        show(c.text);
        EXPECT_EQ(view_order(), c.order);
        TearDown();
        magazine = nullptr;
    }
}

TEST_F(LinksTest, TheKeysWalkTheLinksInViewWithTheLinkSound) {
    show("<article scheme=s>xx <link article=a.txt desc=first>aa</link> <link article=b.txt "
         "nosound>bb</link><br>"
         "<link article=c.txt>cc</link>");
    struct Step {
        int32_t code;
        const char* focus;
        const char* status;
        const char* sounds;
    } steps[] = {
        {MSG_NEXT_LINK, "a.txt", "first", "li"},
        {MSG_NEXT_LINK, "b.txt", "", "li"}, // nosound silences hovering only
        {MSG_NEXT_LINK, "c.txt", "", "li"},
        // Past the last link the short article cannot scroll: the focus stays, silently.
        {MSG_NEXT_LINK, "c.txt", "", ""},
        {MSG_PREV_LINK, "b.txt", "", "li"},
        {MSG_PREV_LINK, "a.txt", "first", "li"},
        {MSG_PREV_LINK, "a.txt", "first", ""},
    };
    for (const Step& step : steps) {
        fake->calls.clear();
        message(step.code, step.code == MSG_NEXT_LINK ? SCROLL_LINE_DOWN : SCROLL_LINE_UP);
        SCOPED_TRACE(std::string(step.code == MSG_NEXT_LINK ? "next to " : "previous to ") + step.focus);
        EXPECT_EQ(target(current_article->selected_link), step.focus);
        EXPECT_EQ(status(), step.status);
        EXPECT_EQ(sounds(), step.sounds);
    }
    // Without a focus, the previous link is the last one in view.
    current_article->selected_link = nullptr;
    message(MSG_PREV_LINK, SCROLL_LINE_UP);
    EXPECT_EQ(target(current_article->selected_link), "c.txt");
}

TEST_F(LinksTest, WithNoLinkInViewDownScrollsAndFocusesTheLinkThatCameIntoView) {
    show("<article scheme=s>1<br>2<br>3<br>4<br>5<br>6<br>7<br>8<br><link article=a.txt>aa</link>");
    EXPECT_EQ(view_order(), "");
    LinkRegion* link = current_article->links;
    EXPECT_FALSE(current_article->select_link(link, false));
    EXPECT_EQ(current_article->selected_link, nullptr);

    message(MSG_NEXT_LINK, SCROLL_LINE_DOWN);
    EXPECT_GT(current_article->scroll_y, 0);
    EXPECT_EQ(view_order(), "a.txt");
    EXPECT_EQ(current_article->selected_link, link);
}

TEST_F(LinksTest, ThePointerFocusesLinksWithTheirDescriptionAndSound) {
    // aa at x 24..39 on the first line; bb (silent) at 48..63; "cc dd" runs from the end of
    // the first line (x 184) onto the second.
    show(
        "<article scheme=s>xx <link article=a.txt desc=first>aa</link> <link article=b.txt nosound>bb</link> "
        "xxxxxxxxxxxxx <link article=c.txt desc=split>cc dd</link>");
    ASSERT_EQ(view_order(), "a.txt b.txt c.txt");

    point_at(30, 5);
    EXPECT_EQ(target(current_article->selected_link), "a.txt");
    EXPECT_EQ(status(), "first");
    EXPECT_EQ(sounds(), "li");

    fake->calls.clear();
    point_at(50, 5);
    EXPECT_EQ(target(current_article->selected_link), "b.txt");
    EXPECT_EQ(sounds(), "");

    // Off every link: the focus stays.
    point_at(100, 50);
    EXPECT_EQ(target(current_article->selected_link), "b.txt");

    // Either line of a split link selects it.
    point_at(2, 20);
    EXPECT_EQ(target(current_article->selected_link), "c.txt");
    EXPECT_EQ(status(), "split");
    point_at(30, 5);
    point_at(190, 5);
    EXPECT_EQ(target(current_article->selected_link), "c.txt");

    // The same link again changes nothing and makes no sound.
    fake->calls.clear();
    point_at(191, 6);
    EXPECT_EQ(sounds(), "");
    EXPECT_EQ(fake->count("begin_display"), 0);

    EXPECT_TRUE(current_article->is_link_at(current_article->selected_link, 2, 20));
    EXPECT_FALSE(current_article->is_link_at(current_article->selected_link, 30, 5));
}

TEST_F(LinksTest, APressAndReleaseOnALinkFollowsIt) {
    show("<article scheme=s>xx <link article=a.txt>aa</link>");
    // Dragged off the link before the release: nothing is followed.
    point_at(30, 5);
    message(MSG_MOUSE_DOWN, pack_position(40, 25));
    message(MSG_MOUSE_DRAG, pack_position(110, 70));
    fake->posted.clear();
    message(MSG_MOUSE_UP, pack_position(110, 70));
    EXPECT_EQ(fake->posted, (std::deque<FakeSystem::Message>{{MSG_MOUSE_MOVE, pack_position(110, 70)}}));

    point_at(30, 5);
    message(MSG_MOUSE_DOWN, pack_position(40, 25));
    fake->posted.clear();
    message(MSG_MOUSE_UP, pack_position(40, 25));
    ASSERT_EQ(fake->posted.front(), (FakeSystem::Message{MSG_FOLLOW_LINK, 0}));
    fake->posted.clear();
    message(MSG_FOLLOW_LINK);
    EXPECT_STREQ(current_article->file->name, "a.txt");
}

TEST_F(LinksTest, FocusLookRestoresTheBackgroundThenDrawsInTheSelectedColour) {
    show("<article scheme=s>xx <link article=a.txt>aa</link> <link article=b.txt viscolor=none>bb</link>");
    LinkRegion* a = current_article->first_visible_link;
    LinkRegion* b = a->view_next;
    ASSERT_TRUE(current_article->select_link(a, false));
    fake->calls.clear();
    ASSERT_TRUE(current_article->select_link(b, false));
    // The old focus in its link colour, then the new one in the selected colour, each
    // over the background under its rectangle (one row more than the text).
    const std::string background =
        std::to_string(reinterpret_cast<uintptr_t>(the_container.find_member("day.bmp")->picture->handle));
    // The underline shows in the focus look only, as on the page.
    EXPECT_EQ(drawing({"set_region", "blt", "out_text", "h_line"}),
              (Lines{"set_region 10 20 200 100", "blt " + background + " 34 20 34 20 16 14",
                     "out_text aa 34 20 0x0000ff", "set_region 0 0 0 0", "set_region 10 20 200 100",
                     "blt " + background + " 58 20 58 20 16 14", "out_text bb 58 20 0x00ff00",
                     "h_line 58 32 16 0x00ff00", "set_region 0 0 0 0"}));
    EXPECT_TRUE(current_article->needs_flip);

    // keep: the page was just repainted, so the old focus is not drawn again.
    fake->calls.clear();
    ASSERT_TRUE(current_article->select_link(a, true));
    EXPECT_EQ(fake->count("set_region"), 2);

    // A refused drawing pass changes nothing, yet the link counts as taken.
    fake->fail_begin_display = true;
    EXPECT_TRUE(current_article->select_link(b, false));
    EXPECT_EQ(current_article->selected_link, a);
    fake->fail_begin_display = false;
}

TEST_F(LinksTest, FollowingOpensTheTargetAndVisitedLinksTakeTheirColour) {
    show("<article scheme=s>xx <link article=a.txt>aa</link> <link article=b.txt viscolor=none>bb</link> "
         "<link article=a.txt effect=0>cc</link>");
    the_parameters.effects = 1;
    the_parameters.fading = 300;
    message(MSG_NEXT_LINK, SCROLL_LINE_DOWN);
    fake->calls.clear();
    message(MSG_FOLLOW_LINK);
    EXPECT_STREQ(current_article->file->name, "a.txt");
    EXPECT_EQ(sounds(), "en");
    // The loading text is shown at once, then the new page fades in.
    EXPECT_EQ(fake->calls_of({"flip"}), (Lines{"flip 0 0 0", "flip 1 0 300"}));

    message(MSG_BACK);
    EXPECT_STREQ(current_article->file->name, "links.txt");
    // The focus comes back with the view; b.txt was not visited, a.txt was.
    EXPECT_EQ(target(current_article->selected_link), "a.txt");
    fake->calls.clear();
    current_article->redraw();
    EXPECT_EQ(drawing({"out_text"}),
              (Lines{"out_text xx 10 20 0xefefef", "out_text aa 34 20 0x808080", "out_text bb 58 20 0x0000ff",
                     "out_text cc 82 20 0x808080", "out_text aa 34 20 0x00ff00"}));

    // A link that forbids the effect opens without a fade.
    message(MSG_NEXT_LINK, SCROLL_LINE_DOWN);
    message(MSG_NEXT_LINK, SCROLL_LINE_DOWN);
    ASSERT_EQ(current_article->selected_link->effect, 0);
    fake->calls.clear();
    message(MSG_FOLLOW_LINK);
    EXPECT_EQ(fake->calls_of({"flip"}), (Lines{"flip 0 0 0", "flip 0 0 0"}));
}

TEST_F(LinksTest, VisitedColourNoneKeepsTheTokensOwnColour) {
    show("<article scheme=s><link article=b.txt viscolor=none>bb</link> <link article=b.txt>cc</link>");
    the_container.find_member("b.txt")->visited = true;
    update_visited_links(current_article->links);
    fake->calls.clear();
    current_article->redraw();
    EXPECT_EQ(drawing({"out_text"}), (Lines{"out_text bb 10 20 0x0000ff", "out_text cc 34 20 0x808080"}));
}

TEST_F(LinksTest, CopyLinkSaysWhatTheClipboardAnswered) {
    show("<article scheme=s><link external=Http://Example.Org/Page>site</link> "
         "<link command=q desc=Leave>quit</link>");
    message(MSG_COPY_LINK);
    EXPECT_EQ(fake->count("put_to_clipboard"), 0) << "no link chosen";
    message(MSG_NEXT_LINK, SCROLL_LINE_DOWN);

    struct Row {
        const char* name;
        bool answer;
        const char* clipboard;
        const char* text;
    } rows[] = {
        {"a clipboard", true, "Http://Example.Org/Page", "Link copied to clipboard"},
        {"no clipboard", false, "", "No clipboard: the link was not copied"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fake->clipboard_answer = row.answer;
        fake->clipboard.clear();
        fake->calls.clear();
        message(MSG_COPY_LINK);
        EXPECT_EQ(fake->calls_of({"put_to_clipboard"}), (Lines{"put_to_clipboard Http://Example.Org/Page"}));
        EXPECT_EQ(fake->clipboard, row.clipboard);
        EXPECT_EQ(status(), row.text);
    }

    // A command link has no target: nothing is copied and nothing claimed; its
    // description stays in the status bar.
    fake->clipboard_answer = true;
    message(MSG_NEXT_LINK, SCROLL_LINE_DOWN);
    ASSERT_EQ(status(), "Leave");
    fake->calls.clear();
    message(MSG_COPY_LINK);
    EXPECT_EQ(fake->count("put_to_clipboard"), 0);
    EXPECT_EQ(status(), "Leave");
}

} // namespace
