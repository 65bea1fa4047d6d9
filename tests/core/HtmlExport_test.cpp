// The HTML export: the saved page of small articles as golden bytes (the frame, line
// ends, entities, fonts, tables, links, pictures and image maps), the file names, the
// picture copies, saving twice, and every failure with its status text and sound.
#include "Article.h"

#include "Area.h"
#include "Controller.h"
#include "File.h"
#include "History.h"
#include "MagazineConfig.h"
#include "MagazineFixture.h"
#include "Music.h"
#include "Palette.h"
#include "PictureWriter.h"
#include "RarWriter.h"
#include "SoundWriter.h"
#include "containr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

// --- Allocation failure and the arrays a save leaves behind.
//
// The save takes its list entries with new (std::nothrow): armed with a size, the next such
// object of exactly that size fails, once. While arrays are watched, every array made is
// listed until it is freed, so a test sees which texts a failure left allocated.
namespace {
// Armed with a size, the nothrow new below sets this back to zero when it fails that one
// allocation, so a test can tell whether the allocation was ever asked for.
std::size_t failing_object_size = 0; // 0: none fails
// Turns recording on in new[] and removal on in delete[]; arrays_left_holding turns it off before
// it scans the table.
bool watching_arrays = false;
// The table has a fixed size; an array made while it is full is not recorded and watch_overflowed
// is set, which arrays_left_holding reports as a test failure.
constexpr int WATCH_CAPACITY = 4096;
// One live array: its block and the byte count asked for, which arrays_left_holding compares with
// the text's length plus its terminator.
struct WatchedArray {
    void* block;
    std::size_t size;
} watched_arrays[WATCH_CAPACITY];
// Only the first watched_count entries are live; delete[] fills a freed slot with the last entry,
// so the order of the table is not kept.
int watched_count = 0;
// Set once any array goes unrecorded, since a count taken from a table with gaps could miss arrays
// that are still allocated.
bool watch_overflowed = false;
} // namespace

// Replaces the global nothrow new. Only an allocation of exactly the armed size fails, and it
// disarms first, so one failure is made. For example, armed with sizeof(SavedPicture), the first
// such request gets null and later ones succeed. Any other size goes to the throwing new, and its
// bad_alloc is turned into null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (failing_object_size != 0 && size == failing_object_size) {
        failing_object_size = 0;
        return nullptr;
    }
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

// At least one byte is asked of malloc, because malloc(0) may return null, which would be taken
// for a failure. While watching, each block is recorded with its requested size.
void* operator new[](std::size_t size) {
    void* block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    if (watching_arrays) {
        if (watched_count < WATCH_CAPACITY)
            watched_arrays[watched_count++] = {block, size};
        else
            watch_overflowed = true;
    }
    return block;
}

// Drops the block from the table by a linear search. Blocks made before watching started are
// simply not found. The block is then released with std::free, which must match the malloc in
// new[].
void operator delete[](void* block) noexcept {
    if (watching_arrays) {
        for (int i = 0; i < watched_count; i++) {
            if (watched_arrays[i].block == block) {
                watched_arrays[i] = watched_arrays[--watched_count];
                break;
            }
        }
    }
    std::free(block);
}

// The sized form forwards to the plain one, so both ways of freeing remove the table entry and use
// free.
void operator delete[](void* block, std::size_t) noexcept {
    operator delete[](block);
}

namespace {

// Clears the table so that only arrays made from this point on are counted.
void watch_arrays() {
    watched_count = 0;
    watch_overflowed = false;
    watching_arrays = true;
}

// The arrays made since watch_arrays and still allocated that hold exactly this text.
int arrays_left_holding(const char* text) {
    // Recording stops first so that nothing allocated while checking is added to the table being
    // scanned.
    watching_arrays = false;
    EXPECT_FALSE(watch_overflowed);
    // The size includes the terminator, so a match must hold the text and its NUL exactly;
    // "one.bmp" matches only an 8-byte array.
    const std::size_t size = std::strlen(text) + 1;
    int found = 0;
    for (int i = 0; i < watched_count; i++)
        if (watched_arrays[i].size == size && std::memcmp(watched_arrays[i].block, text, size) == 0) found++;
    return found;
}

} // namespace

namespace {

using Lines = std::vector<std::string>;

// Scheme "s" sets paragraphs flush right; "c" centres them; "?default" justifies. The
// font style "big" is 20 pixels of "times new roman" in palette colour 2.
const char* const CONFIG = R"(<parameters width=320 height=240 main=main.txt>
<fontstyle name=?default>
<fontstyle name=big face="Times New Roman" height=20 color=2>
<theme name=day image=day.bmp><page x=0 y=0 height=200><status x=0 y=220 width=320 height=20>
<sounds save=save.wav></theme>
<scheme name=?default><background theme=day><p align=j></scheme>
<scheme name=s><background theme=day><p align=r></scheme>
<scheme name=c><background theme=day><p align=c></scheme>
<scheme name=framed><background theme=day><html header=top.htm footer=bottom.htm></scheme>
)";

// One golden case: an article member's text and the page body its save must produce.
struct PageCase {
    const char* name;
    const char* article;
    const char* body; // the page between the default frame's two lines
};

// Each case is saved as case.txt and compared with "<html><body>\r\n" + body +
// "</body></html>\r\n". Scheme s sets flush right. In the paragraph case, the expected text shows
// a bare <p> after align=Centre staying centred, align=l writing no attribute, and the unknown
// align=x falling back to justify.
const PageCase page_cases[] = {
    {"text_line_ends_and_entities_are_copied", "<article scheme=s>a &lt; b &emp; c\r\nline two\nend",
     "a &lt; b &emp; c\r\nline two\nend"},
    {"before_the_article_tag_everything_is_copied", "head <B>bold</B> <title x=1>\r\n<article scheme=s>body",
     "head <B>bold</B> <title x=1>\r\nbody"},
    {"without_an_article_tag_everything_is_copied", "<b>no article</b> <p align=r>",
     "<b>no article</b> <p align=r>"},
    {"formatting_tags_by_keyword",
     "<article scheme=s><B>b</b><I>i</i><u>u</U><CENTER>c</center><pre>p</pre><hr>",
     "<b>b</b><i>i</i><u>u</u><center>c</center><pre>p</pre><hr>"},
    {"line_breaks_rows_and_dropped_tags", "<article scheme=s>a<br>b<brs>c<space width=9>d<row><tr>",
     "a<br>b<br>cd<tr><tr>"},
    {"unknown_tags_pass_through_letter_for_letter", "<article scheme=s><Blink Rate=\"2\">x</Blink><article>",
     "<Blink Rate=\"2\">x</Blink><article>"},
    {"paragraphs_take_the_schemes_alignment",
     "<article scheme=s><p>a<p align=Centre>b<p>c<p align=l>d<p align=x>e",
     "<p align=\"right\">a<p align=\"center\">b<p align=\"center\">c<p>d<p align=\"justify\">e"},
    {"paragraphs_without_a_scheme_take_the_default", "<article scheme=nosuch><p>a", "<p align=\"justify\">a"},
    {"tables_and_cells", "<article scheme=s><table width=90% border><tr><td width=50%>a<cell>b</table>",
     "<table width=90% border=\"1\"><tr><td width=\"50%\">a<td>b</table>"},
    {"an_unquoted_width_that_would_split_is_quoted",
     "<article scheme=s><table width=\"1 onclick=x\"><td width='\"><script>'>",
     "<table width=\"1 onclick=x\"><td width=\"'&quot;&gt;&lt;script&gt;'&gt;\">"},
    {"fonts_from_a_style_with_a_palette_colour", "<article scheme=s><font style=big>a</font>",
     "<font face=\"times new roman\" size=\"5\" color=\"#123456\">a</font>"},
    {"font_attributes_replace_the_styles",
     "<article scheme=s><font style=big face=Arial size=12 color=0xff8000>a<font name=Mono height=3>b"
     "<font>c<font face=a&b>",
     "<font face=arial size=\"4\" color=\"#FF8000\">a<font face=mono size=\"1\">b<font>c<font face=a&amp;b>"},
    {"article_links_point_at_saved_pages",
     "<article scheme=s><link article=Sub/Page.TXT>a</link> <link article=readme nopush>b</link>"
     "<link command=r param=x.txt>c</link>",
     "<a href=\"page.htm\">a</a> <a href=\"readme\">b</a><a href=\"x.htm\">c</a>"},
    {"external_links_are_lower_cased_and_escaped",
     "<article scheme=s><link external=\"Http://Example.Org/A?b=1&c=<2>\">x</link><link command=e "
     "param=HTTP://Y>y",
     "<a href=\"http://example.org/a?b=1&amp;c=&lt;2&gt;\">x</a><a href=\"http://y\">y"},
    {"links_without_a_target_are_bare_text",
     "<article scheme=s><link command=q param=x.txt>q</link><link command=a>a</link><link desc=none>n</link>",
     "qan"},
    {"a_new_link_closes_the_open_anchor",
     "<article scheme=s><link article=a.txt>a<link article=b.txt>b</link></link>",
     "<a href=\"a.htm\">a</a><a href=\"b.htm\">b</a>"},
    {"pictures_with_their_alignment",
     "<article scheme=s><img file=Pics/One.BMP align=right><image file=two.bmp align=Left>"
     "<img file=one.bmp align=justify><img file=one.bmp align=top><img file=one.bmp align=c><img>",
     "<img src=\"one.bmp\" align=\"right\"><img src=\"two.bmp\" align=\"left\"><img src=\"one.bmp\" "
     "align=\"top\">"
     "<img src=\"one.bmp\" align=\"top\"><img src=\"one.bmp\">"},
    {"an_image_map_hides_its_hot_spots",
     "<article scheme=s>a<imagemap file=map.bmp>b<link article=x.txt x=1>c</link>d</imagemap>e"
     "<imap>f</IMAP>g",
     "a<img src=\"map.bmp\">eg"},
};

// Lets gtest print a parameter by its name instead of dumping the struct's bytes.
void PrintTo(const PageCase& c, std::ostream* out) {
    *out << c.name;
}

class SavedPage : public ::testing::TestWithParam<PageCase> {};

// The members every test starts from: the configuration, the theme's background picture, the save
// sound and the main article.
Members magazine_members() {
    return {
        {"config.txt", CONFIG},
        {"day.bmp", solid_bmp(320, 240, 0x102030)},
        {"save.wav", make_wav(1, 8000, 8, 2, "sv")},
        {"main.txt", "<article scheme=s>Main"},
    };
}

TEST_P(SavedPage, IsTheArticlesMarkupMapped) {
    const PageCase& c = GetParam();
    Members members = magazine_members();
    members.push_back({"case.txt", c.article});
    MagazineFixture magazine(members);
    ASSERT_TRUE(magazine.load());
    // The font sizes expected in the cases (20 pixels to size 5, 12 to 4, 3 to 1) are those at
    // this dpi.
    the_parameters.dpi = 96;
    // Palette entry 2 is the colour of style "big". Changing it makes that case expect #123456,
    // and the copy restores the palette afterwards for the other tests.
    Palette saved_palette = the_palette;
    the_palette.entries[2] = 0x123456;
    {
        // The article lives in its own scope, so its destructor has run before the saved bytes and
        // protocol errors are checked.
        Article article(the_container.find_member("case.txt"));
        article.save_as_html();
        // The list of pictures to copy must not outlive the save.
        EXPECT_EQ(article.saved_pictures, nullptr);
    }
    the_palette = saved_palette;
    EXPECT_EQ(magazine.fake.save["case.htm"],
              std::string("<html><body>\r\n") + c.body + "</body></html>\r\n");
    EXPECT_TRUE(magazine.fake.protocol_errors.empty());
}

// Each instance is named after its case, so a failure names the mapping that broke.
INSTANTIATE_TEST_SUITE_P(HtmlExport, SavedPage, ::testing::ValuesIn(page_cases),
                         [](const ::testing::TestParamInfo<PageCase>& info) {
                             return std::string(info.param.name);
                         });

// With the swap-colours flag set, the colour is still written exactly as the markup gave it:
// 0x112233 becomes #112233.
TEST(HtmlExport, SwappedColoursAreWrittenAsTheMarkupGaveThem) {
    Members members = magazine_members();
    members.push_back({"case.txt", "<article scheme=s><font color=0x112233>x"});
    MagazineFixture magazine(members);
    magazine.fake.user_flags[USER_FLAG_SWAP_COLOURS] = 1;
    ASSERT_TRUE(magazine.load());
    {
        Article article(the_container.find_member("case.txt"));
        article.save_as_html();
    }
    EXPECT_EQ(magazine.fake.save["case.htm"], "<html><body>\r\n<font color=\"#112233\">x</body></html>\r\n");
}

// Articles shown through the history, with a status bar and the save sound.
class SavingTest : public ::testing::Test {
protected:
    // Created by show and deleted in TearDown; it stays null if show was never called.
    MagazineFixture* magazine = nullptr;
    // Points into *magazine and is not valid once it has been deleted.
    FakeSystem* fake = nullptr;

    // The shown articles are forgotten before the magazine is deleted. The streamed front() runs
    // only when the expectation fails, that is, when the list is not empty.
    void TearDown() override {
        if (!magazine) return;
        forget_shown_articles();
        EXPECT_TRUE(fake->protocol_errors.empty()) << fake->protocol_errors.front();
        delete magazine;
    }
    // listed: members whose listed size has nothing behind it but a few bytes that do
    // not unpack, after the stored ones.
    void show(const Members& more, const char* name,
              const std::vector<std::pair<std::string, uint32_t>>& listed = {}) {
        Members members = magazine_members();
        members.insert(members.end(), more.begin(), more.end());
        magazine = new MagazineFixture(members);
        fake = &magazine->fake;
        // A rebuilt archive holds every member stored, then the listed entries. It replaces
        // magazine.dat before load, so those members claim their listed sizes without the data
        // behind them.
        if (!listed.empty()) {
            RarWriter writer;
            for (const auto& member : members)
                writer.stored(member.first, member.second);
            for (const auto& member : listed)
                writer.listed(member.first, member.second);
            fake->working["magazine.dat"] = writer.end().bytes;
        }
        // Sound and call logs are cleared after opening, so tests see only what the save itself
        // caused.
        ASSERT_TRUE(magazine->load());
        fake->init_display(320, 240);
        ASSERT_TRUE(the_history.open(name));
        the_music.pending_sound = nullptr;
        fake->calls.clear();
    }
    std::string status() const { return shown_status(); }
    // True only when the sound waiting to play is the theme's save sound, not merely any sound.
    bool save_sound_pending() const {
        return the_music.pending_sound != nullptr &&
               the_music.pending_sound == the_music.theme_sounds[SOUND_SAVE];
    }
    // The save map is ordered, so names come out sorted: "news.htm one.bmp two.bmp".
    std::string saved_names() const {
        std::string out;
        for (const auto& file : fake->save)
            out += (out.empty() ? "" : " ") + file.first;
        return out;
    }
};

// Copies are tried from the last <img>: pics/.. names no file, gone.bmp is missing, then
// pics/one.bmp, two.bmp, and one.bmp again, which is skipped. That gives the create order page,
// one.bmp, two.bmp.
TEST_F(SavingTest, PicturesAreCopiedAnewBesideThePage) {
    const std::string one = solid_bmp(2, 2, 0xff0000);
    const std::string two = solid_bmp(3, 3, 0x00ff00);
    show({{"news.txt", "<article scheme=s><img file=pics/one.bmp>x<img file=two.bmp><img file=pics/one.bmp>"
                       "<img file=gone.bmp><img file=pics/..>"},
          {"pics/one.bmp", one},
          {"two.bmp", two}},
         "news.txt");
    // An older, longer file must be replaced whole, with no tail of the earlier bytes left behind.
    fake->save["one.bmp"] = "older and longer bytes of an earlier save";
    current_article->save_as_html();
    EXPECT_EQ(saved_names(), "news.htm one.bmp two.bmp");
    EXPECT_EQ(fake->save["one.bmp"], one);
    EXPECT_EQ(fake->save["two.bmp"], two);
    EXPECT_EQ(status(), "Article saved in file news.htm");
    EXPECT_TRUE(save_sound_pending());
    // The page first, then the pictures from the one met last, each once; a missing one is
    // left out.
    EXPECT_EQ(fake->calls_of({"create_file"}),
              (Lines{"create_file news.htm 5", "create_file one.bmp 5", "create_file two.bmp 5"}));

    // Saving again writes the same files anew.
    const std::string page = fake->save["news.htm"];
    // A second save on the same article must give the same page and copies, so nothing from the
    // first save may linger in it.
    current_article->save_as_html();
    EXPECT_EQ(saved_names(), "news.htm one.bmp two.bmp");
    EXPECT_EQ(fake->save["news.htm"], page);
    EXPECT_EQ(fake->save["one.bmp"], one);
}

// The three SaveLimits values are, in the order the rows fill them, the bound for one picture, the
// bound for a header or footer, and the bound for everything one save writes.
TEST_F(SavingTest, WhatOneSaveWritesIsBounded) {
    const std::string a = solid_bmp(2, 2, 0xff0000);
    const std::string b = solid_bmp(5, 5, 0x00ff00);
    const std::string c = make_jpeg(16, 16, 3, gradient_rgb(16, 16));
    ASSERT_LT(a.size(), b.size());
    ASSERT_LT(b.size(), c.size());
    const std::string top = "<html><head><title>T</title></head><body>\n";
    const std::string bottom = "\n</body></html>";
    const std::string body = "x<img src=\"a.bmp\"><img src=\"c.jpg\"><img src=\"b.bmp\"><img src=\"c.jpg\">";
    const std::string page = top + body + bottom;
    const auto size = [](const std::string& bytes) { return static_cast<uint32_t>(bytes.size()); };
    const std::string saved = "Article saved in file framed.htm";
    using Files = std::map<std::string, std::string>;
    struct Row {
        const char* name;
        SaveLimits limits;
        Files files; // the save folder afterwards, byte for byte
        Lines reports;
        std::string status;
    };
    // The copies are tried from the picture met last: c, b, c again, a.
    const Row rows[] = {
        {"pictures_are_copied_byte_for_byte",
         {},
         {{"framed.htm", page}, {"a.bmp", a}, {"b.bmp", b}, {"c.jpg", c}},
         {},
         saved},
        {"a_picture_past_its_bound_is_not_copied_and_said_once",
         {size(b), SAVED_FRAME_SIZE_LIMIT, SAVE_TOTAL_LIMIT},
         {{"framed.htm", page}, {"a.bmp", a}, {"b.bmp", b}},
         {"Picture member 'pics/c.jpg' not copied: " + std::to_string(c.size()) + " bytes, more than the " +
          std::to_string(b.size()) + " a saved picture may have"},
         saved},
        // b would pass the total where a still fits; c, copied once, is not said missing.
        {"a_copy_that_would_pass_the_total_is_not_made",
         {PICTURE_SIZE_LIMIT, SAVED_FRAME_SIZE_LIMIT, size(page) + size(c) + size(a)},
         {{"framed.htm", page}, {"a.bmp", a}, {"c.jpg", c}},
         {"Picture member 'b.bmp' not copied: its " + std::to_string(b.size()) +
          " bytes would take the save past " + std::to_string(page.size() + c.size() + a.size())},
         saved},
        {"a_header_past_its_bound_is_left_out_as_a_missing_one",
         {PICTURE_SIZE_LIMIT, size(bottom), SAVE_TOTAL_LIMIT},
         {{"framed.htm", "<html><body>\r\n" + body + bottom}, {"a.bmp", a}, {"b.bmp", b}, {"c.jpg", c}},
         {"Page frame member 'top.htm' left out: " + std::to_string(top.size()) + " bytes, more than the " +
          std::to_string(bottom.size()) + " a page header or footer may have"},
         saved},
        // The page ends before the run that would pass the total, and is not counted saved.
        {"a_page_past_the_total_is_not_saved",
         {PICTURE_SIZE_LIMIT, SAVED_FRAME_SIZE_LIMIT, size(page) - 1},
         {{"framed.htm", top + body}},
         {"Article member 'framed.txt' not saved: its page reached " + std::to_string(page.size()) +
          " bytes, more than the " + std::to_string(page.size() - 1) + " a save may write"},
         "Could not save the article"},
    };
    // The framed scheme wraps the body in top.htm and bottom.htm, and c.jpg is named twice but
    // copied at most once.
    show({{"framed.txt", "<article scheme=framed>x<img file=a.bmp><img file=pics/c.jpg><img file=b.bmp>"
                         "<img file=pics/c.jpg>"},
          {"top.htm", top},
          {"bottom.htm", bottom},
          {"a.bmp", a},
          {"b.bmp", b},
          {"pics/c.jpg", c}},
         "framed.txt");
    // Each row resets the save folder, the reports and the pending sound, then saves the same
    // shown article with its own limits.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fake->save.clear();
        fake->reports.clear();
        the_music.pending_sound = nullptr;
        current_article->save_as_html(row.limits);
        EXPECT_EQ(fake->save, row.files);
        EXPECT_EQ(fake->reports, row.reports);
        EXPECT_EQ(status(), row.status);
        // The save sound is queued only when the status says saved.
        EXPECT_EQ(save_sound_pending(), row.status == saved);
        EXPECT_EQ(current_article->saved_pictures, nullptr);
    }
}

TEST_F(SavingTest, APictureNamedTwiceCountsOnceTowardTheTotal) {
    const std::string small = solid_bmp(2, 2, 0xff0000);
    const std::string large = solid_bmp(5, 5, 0x00ff00);
    // Tried from the one met last: small, small again, large.
    show({{"news.txt", "<article scheme=s><img file=large.bmp><img file=small.bmp><img file=small.bmp>"},
          {"small.bmp", small},
          {"large.bmp", large}},
         "news.txt");
    const std::string page = "<html><body>\r\n<img src=\"large.bmp\"><img src=\"small.bmp\"><img "
                             "src=\"small.bmp\"></body></html>\r\n";
    SaveLimits limits;
    limits.total = static_cast<uint32_t>(page.size() + small.size() + large.size());
    current_article->save_as_html(limits);
    EXPECT_EQ(fake->save, (std::map<std::string, std::string>{
                              {"news.htm", page}, {"small.bmp", small}, {"large.bmp", large}}));
    EXPECT_EQ(fake->reports, Lines{});
}

// A real picture beside members listed as hundreds of megabytes that hold a few bytes
// each, as in a small data file of packed zeros, and damaged members that fail to unpack.
TEST_F(SavingTest, PictureMembersPastTheBoundsAreNotUnpacked) {
    const std::string real = make_jpeg(16, 16, 3, gradient_rgb(16, 16));
    ASSERT_LT(real.size(), 1000u);
    std::vector<std::pair<std::string, uint32_t>> listed;
    for (int n = 1; n <= 3; n++) {
        // Three pairs of a huge zeros entry and a damaged 1000-byte entry, plus bad4, which exists
        // only to pass the total.
        listed.push_back({"zeros" + std::to_string(n) + ".jpg", 262144000});
        listed.push_back({"bad" + std::to_string(n) + ".bmp", 1000});
    }
    listed.push_back({"bad4.bmp", 1000});
    // The picture met last is tried first: zeros1, bad1, ..., zeros3, bad3, bad4, real.
    std::string article = "<article scheme=s><img file=real.jpg>";
    std::string page = "<html><body>\r\n<img src=\"real.jpg\">";
    // Reversed, so that the last <img> in the article is zeros1 and the copy order is the one in
    // the comment above.
    for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
        article += "<img file=" + it->first + ">";
        page += "<img src=\"" + it->first + "\">";
    }
    page += "</body></html>\r\n";
    // Shown, the page would unpack the members for its pictures; saved unshown, it does not.
    show({{"news.txt", article}, {"real.jpg", real}}, "main.txt", listed);
    Article news(the_container.find_member("news.txt"));
    // The article borrows the shown article's status bar so that its status text appears, and
    // gives it back at the end before its destructor runs.
    news.statusbar_area = current_article->statusbar_area;
    // The damaged ones count with their listed size though they give nothing: bad4 would
    // pass the total, the real picture just fits.
    SaveLimits limits;
    // bad1 to bad3 add their listed 1000 bytes each, which makes the 3000. bad4 would then exceed
    // the total, while real.jpg fills it exactly.
    limits.total = static_cast<uint32_t>(page.size() + 3000 + real.size());
    const std::string zeros = " not copied: 262144000 bytes, more than the 67174400 a saved picture may have";
    const Lines reports = {
        "Picture member 'zeros1.jpg'" + zeros,
        "Picture member 'zeros2.jpg'" + zeros,
        "Picture member 'zeros3.jpg'" + zeros,
        "Picture member 'bad4.bmp' not copied: its 1000 bytes would take the save past " +
            std::to_string(limits.total),
    };
    // Saving twice checks that the reports are repeated in every save.
    for (int save = 0; save < 2; save++) {
        SCOPED_TRACE(save == 0 ? "first save" : "second save");
        fake->reports.clear();
        fake->calls.clear();
        news.save_as_html(limits);
        EXPECT_EQ(fake->save, (std::map<std::string, std::string>{{"news.htm", page}, {"real.jpg", real}}));
        EXPECT_EQ(fake->reports, reports) << "a line for each member in each save";
        EXPECT_EQ(status(), "Article saved in file news.htm");
        // Nothing of the members past a bound was read: no load went to their data.
        for (const char* name : {"zeros1.jpg", "zeros2.jpg", "zeros3.jpg", "bad4.bmp"}) {
            // A seek to a member's data offset would mean its data was read; none may appear for
            // the members past a bound.
            std::string seek = "seek_file " + std::to_string(the_container.find_member(name)->data_offset);
            EXPECT_EQ(std::count(fake->calls.begin(), fake->calls.end(), seek), 0) << name;
        }
    }
    news.statusbar_area = nullptr;
}

// The header and footer take the place of the default frame lines, and no line ends are added
// around the body.
TEST_F(SavingTest, HeaderAndFooterMembersFrameThePage) {
    show({{"framed.txt", "<article scheme=framed>body"},
          {"top.htm", "<html><head><title>T</title></head><body>\n"},
          {"bottom.htm", "\n</body></html>"}},
         "framed.txt");
    current_article->save_as_html();
    EXPECT_EQ(fake->save["framed.htm"], "<html><head><title>T</title></head><body>\nbody\n</body></html>");
}

TEST_F(SavingTest, PageNamesComeFromTheMembersBaseName) {
    struct Row {
        const char* member;
        const char* page; // null: not saved
    } rows[] = {
        {"sub/news.txt", "news.htm"}, {"readme", "readme"},    {"a.text", "a.text"},
        {"a.txt.bak", "a.txt.bak"},   {"sub\\x.txt", "x.htm"}, {"sub/", nullptr},
        {"sub/..", nullptr},          {"..", nullptr},         {".", nullptr},
    };
    Members members;
    for (const Row& row : rows)
        members.push_back({row.member, "<article scheme=s>x"});
    show(members, "main.txt");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.member);
        fake->save.clear();
        File* member = the_container.find_member(row.member);
        ASSERT_NE(member, nullptr);
        Article article(member);
        // The borrowed status bar is released before the article is destroyed.
        article.statusbar_area = current_article->statusbar_area;
        article.save_as_html();
        article.statusbar_area = nullptr;
        if (row.page) {
            EXPECT_EQ(saved_names(), row.page);
            EXPECT_EQ(status(), std::string("Article saved in file ") + row.page);
        } else {
            EXPECT_EQ(saved_names(), "");
            EXPECT_EQ(status(), "Could not save the article");
        }
    }
}

TEST_F(SavingTest, FailuresAreShownAndMakeNoSound) {
    show({{"news.txt", "<article scheme=s>a<img file=one.bmp>"},
          {"one.bmp", solid_bmp(2, 2, 0xff0000)},
          {"locked.txt", "<article scheme=s nosave>x"}},
         "news.txt");

    // When the file cannot be created, no write is attempted.
    fake->fail_create_file = true;
    current_article->save_as_html();
    EXPECT_EQ(status(), "Could not save the article");
    EXPECT_FALSE(save_sound_pending());
    EXPECT_EQ(fake->count("write_file"), 0);
    fake->fail_create_file = false;

    // A write that fails: the page is not counted as saved and no picture is copied.
    for (int failing = 1; failing <= 3; failing++) {
        SCOPED_TRACE("write " + std::to_string(failing) + " fails");
        fake->save.clear();
        fake->write_calls = 0;
        fake->fail_write_number = failing;
        current_article->save_as_html();
        EXPECT_EQ(status(), "Could not save the article");
        EXPECT_FALSE(save_sound_pending());
        EXPECT_EQ(fake->save.count("one.bmp"), 0u);
        EXPECT_EQ(current_article->saved_pictures, nullptr);
    }
    fake->fail_write_number = 0;

    // A scheme marked nosave is refused before any file is written.
    ASSERT_TRUE(the_history.open("locked.txt"));
    the_music.pending_sound = nullptr;
    fake->save.clear();
    current_article->save_as_html();
    EXPECT_EQ(status(), "Article not saveable");
    EXPECT_FALSE(save_sound_pending());
    EXPECT_TRUE(fake->save.empty());
}

TEST_F(SavingTest, APictureWithoutMemoryForItsEntryIsNotCopiedAndItsNameIsFreed) {
    show({{"news.txt", "<article scheme=s><img file=One.bmp>x<img file=two.bmp>"},
          {"one.bmp", solid_bmp(2, 2, 0xff0000)},
          {"two.bmp", solid_bmp(3, 3, 0x00ff00)}},
         "news.txt");
    // One.bmp is met first; its entry fails, and the name it was given ("one.bmp", lower-cased)
    // must not be left allocated.
    failing_object_size = sizeof(SavedPicture); // the entry of the first picture met
    watch_arrays();
    current_article->save_as_html();
    EXPECT_EQ(arrays_left_holding("one.bmp"), 0);
    EXPECT_EQ(failing_object_size, 0u) << "no entry was asked for";
    failing_object_size = 0;
    // The page is whole; only the picture that found no entry is left without a copy.
    EXPECT_EQ(saved_names(), "news.htm two.bmp");
    EXPECT_EQ(fake->save["news.htm"],
              "<html><body>\r\n<img src=\"one.bmp\">x<img src=\"two.bmp\"></body></html>\r\n");
    EXPECT_EQ(status(), "Article saved in file news.htm");
}

TEST_F(SavingTest, TheSaveCommandSavesTheArticleShownWithItsSound) {
    show({{"news.txt", "<article scheme=s>a"}}, "news.txt");
    // The controller's save command works on the shown article and plays its sound.
    the_controller.handle_message(MSG_SAVE, 0);
    EXPECT_EQ(saved_names(), "news.htm");
    // The status text is shown and the save sound heard at once.
    EXPECT_EQ(fake->calls_of({"flip", "play_sound"}).size(), 2u);
    EXPECT_EQ(the_music.pending_sound, nullptr);
}

} // namespace
