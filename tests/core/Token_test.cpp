/*
 * Tests the token chain that lays out and draws text: how chains are owned and deleted, how
 * StringToken measures its text, and how each token kind turns a draw call into system calls. It
 * also covers link underline registration, image tokens that share a lazily decoded picture, and
 * search-hit highlighting. A FakeSystem installed as the_system logs every system call as a
 * string, and the drawn helper keeps only the calls made inside one begin_display/end_display
 * pass. Tests that change the_palette or link_frame rely on TearDown to restore them, and TearDown
 * also fails the test if the fake logged a protocol error.
 */
#include "Token.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FakeSystem.h"
#include "Image.h"
#include "LinkRecord.h"
#include "Palette.h"
#include "PictureMembers.h"
#include "PictureWriter.h"
#include "SearchHits.h"

namespace {

// The fake logs this handle value, so it shows up as the trailing "7" in every out_text and
// get_text_width string expected below.
const FontHandle font = reinterpret_cast<FontHandle>(7);

// Builds a heap copy with new[], because StringToken takes the pointer over and owns the text from
// then on.
char* text_of(const char* value) {
    char* out = new char[std::strlen(value) + 1];
    std::strcpy(out, value);
    return out;
}

class TokenTest : public ::testing::Test {
protected:
    FakeSystem fake;
    // Copied when the fixture is built, before any test edits the global palette, so TearDown can
    // put it back.
    Palette saved_palette = the_palette;

    void SetUp() override {
        // Every token call in these tests reaches the fake through this global, and TearDown
        // clears it so that no later code uses a fixture that is gone.
        the_system = &fake;
        fake.display_open = true; // tokens draw only after init_display
    }
    void TearDown() override {
        the_palette = saved_palette;
        link_frame = LinkFrame();
        // gtest streams the message only when the check fails, so front() is reached only when the
        // list has an entry.
        EXPECT_TRUE(fake.protocol_errors.empty()) << fake.protocol_errors.front();
        the_system = nullptr;
    }

    // The drawing calls fn makes inside one drawing pass.
    std::vector<std::string> drawn(const std::function<void()>& fn) {
        fake.begin_display();
        // Taken after begin_display, so that call's own log entry is left out. Copying before
        // end_display leaves out end_display's entry as well.
        const size_t from = fake.calls.size();
        fn();
        std::vector<std::string> calls(fake.calls.begin() + static_cast<long>(from), fake.calls.end());
        fake.end_display();
        return calls;
    }

    // "Word" at (10, 20), 40 wide, ascent 12 (spacing 2 included), descent 3, in colour.
    std::unique_ptr<StringToken> word(uint32_t colour, const char* value = "Word") {
        // The constructor nulls the holder it is given, so the token is the text's only owner.
        // When drawn at (100, 200), the word logs "out_text Word 100 202": the y offset 2 is added
        // to the given y.
        char* holder = text_of(value);
        auto token = std::make_unique<StringToken>(holder, static_cast<int32_t>(std::strlen(value)), font, 12,
                                                   3, colour, 2);
        // Only the search uses this position. A hit then starts at x 10 plus 8 pixels per
        // character before it, at y 22, and is 15 high (ascent 12 + descent 3).
        token->x = 10;
        token->y = 20;
        return token;
    }
};

// Counts destructions, so chain ownership is observable.
int destroyed = 0;
// A minimal token of kind TOKEN_SPACE whose destructor bumps the global counter, so the tests can
// see how many tokens a delete frees.
struct CountedToken : Token {
    CountedToken() : Token(TOKEN_SPACE) {}
    ~CountedToken() override { ++destroyed; }
};

TEST_F(TokenTest, DeletingATokenDeletesTheRestOfItsChainOnly) {
    destroyed = 0;
    Token* head = new CountedToken;
    head->next = new CountedToken;
    head->next->next = new CountedToken;
    Token* middle = head->next;
    head->next = nullptr; // detached: deleting the head deletes only the head
    delete head;
    EXPECT_EQ(destroyed, 1);
    // Deleting the middle frees it and the third token still chained after it, which brings the
    // total to 3.
    delete middle;
    EXPECT_EQ(destroyed, 3);
}

// A destructor that recursed once per token would run out of stack on a million tokens. The test
// passing means deletion walks the chain.
TEST_F(TokenTest, AVeryLongChainIsDeletedWithoutRecursingPerToken) {
    destroyed = 0;
    const int count = 1000000;
    Token* head = new CountedToken;
    Token* tail = head;
    for (int i = 1; i < count; ++i)
        tail = tail->next = new CountedToken;
    delete head;
    EXPECT_EQ(destroyed, count);
}

TEST_F(TokenTest, StringTokenTakesItsTextOverAndMeasuresIt) {
    char* holder = text_of("Hello");
    StringToken token(holder, 5, font, 12, 3, 0x123456, 2);
    // The holder is taken by reference and cleared, which shows the token took the buffer over.
    EXPECT_EQ(holder, nullptr);
    EXPECT_STREQ(token.text, "Hello");
    EXPECT_EQ(token.kind, uint32_t(TOKEN_STRING));
    // The width comes from one fake measurement at char_width per byte.
    EXPECT_EQ(token.width, 5 * fake.char_width);
    EXPECT_EQ(token.ascent, 12);
    EXPECT_EQ(token.descent, 3);
    EXPECT_EQ(token.colour, 0x123456u);
    EXPECT_EQ(token.default_colour, 0x123456u);
    EXPECT_EQ(token.y_offset, 2);
    // Exactly one measurement, made with the text and the font.
    EXPECT_EQ(fake.calls_of({"get_text_width"}), std::vector<std::string>{"get_text_width Hello 7"});
}

// Table of cases for the three entry points. draw uses the given colour and draws nothing for
// COLOUR_NONE. draw_in_colour falls back to the token's default colour when given none. Colours
// with the top bit set refer to palette entries, and a reference past the palette's end draws
// nothing.
TEST_F(TokenTest, EachKindDrawsAsItsLogOfSystemCalls) {
    // Entry 5 is set so that the reference 0x80000005 resolves to 0x0000aa.
    the_palette.entries[5] = 0x0000AA;
    const uint32_t none = COLOUR_NONE;
    auto rule = [](uint32_t colour) {
        auto token = std::make_unique<HorizLineToken>();
        token->width = 30;
        token->colour = token->default_colour = colour;
        return token;
    };
    auto edge = [](uint32_t colour) {
        auto token = std::make_unique<VertLineToken>();
        token->ascent = 25;
        token->colour = token->default_colour = colour;
        return token;
    };
    // An underline has no colour of its own here, only the colour of its run, which draw_in_colour
    // uses when it is given none.
    auto underline = [](uint32_t run_colour) {
        auto token = std::make_unique<UnderlineToken>();
        token->width = 30;
        token->run_colour = run_colour;
        return token;
    };
    enum Method { DRAW, IN_COLOUR, PRINT };
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Token>()> make;
        Method method;
        uint32_t colour;
        std::vector<std::string> calls;
    };
    // Cases not named above: a link underline (colour left unset) draws nothing when printed. A
    // highlight fills at the drawing point with its own size, even when both colours are none, and
    // a marker never draws.
    const std::vector<Case> cases = {
        {"word", [&] { return word(0x123456); }, DRAW, 0x654321, {"out_text Word 100 202 0x654321 7"}},
        {"word in no colour", [&] { return word(0x123456); }, DRAW, none, {}},
        {"word in its default colour",
         [&] { return word(0x123456); },
         IN_COLOUR,
         none,
         {"out_text Word 100 202 0x123456 7"}},
        {"word without a default colour", [&] { return word(none); }, IN_COLOUR, none, {}},
        {"word in a palette colour",
         [&] { return word(0x80000005u); },
         IN_COLOUR,
         none,
         {"out_text Word 100 202 0x0000aa 7"}},
        {"palette reference beyond the palette",
         [&] { return word(0x123456); },
         IN_COLOUR,
         0x80000000u | 300,
         {}},
        {"word printed",
         [&] { return word(0x123456); },
         PRINT,
         0x010203,
         {"out_text Word 100 202 0x010203 7"}},
        {"rule", [&] { return rule(0x111111); }, DRAW, 0x222222, {"h_line 100 200 30 0x222222"}},
        {"rule in no colour", [&] { return rule(0x111111); }, DRAW, none, {}},
        {"rule in its default colour",
         [&] { return rule(0x111111); },
         IN_COLOUR,
         none,
         {"h_line 100 200 30 0x111111"}},
        {"rule printed", [&] { return rule(0x111111); }, PRINT, 0x333333, {"h_line 100 200 30 0x333333"}},
        {"frame edge", [&] { return edge(0x111111); }, DRAW, 0x222222, {"v_line 100 200 25 0x222222"}},
        {"frame edge in no colour", [&] { return edge(0x111111); }, DRAW, none, {}},
        {"underline takes its run colour",
         [&] { return underline(0x445566); },
         IN_COLOUR,
         none,
         {"h_line 100 200 30 0x445566"}},
        {"underline in a link state colour",
         [&] { return underline(0x445566); },
         IN_COLOUR,
         0x80000005u,
         {"h_line 100 200 30 0x0000aa"}},
        {"link underline printed", [&] { return underline(0x445566); }, PRINT, 0x445566, {}},
        {"text underline printed",
         [&] {
             auto token = underline(0x445566);
             // Giving the underline a colour of its own makes it a text underline, which does
             // print. Without one it prints nothing.
             token->colour = 0x445566;
             return std::unique_ptr<Token>(std::move(token));
         },
         PRINT,
         0x445566,
         {"h_line 100 200 30 0x445566"}},
        {"highlight",
         [] { return std::make_unique<HighlightToken>(1, 2, 30, 14, 0xEF0000); },
         DRAW,
         0xEF0000,
         {"fill_rect 100 200 30 14 0xef0000"}},
        {"highlight in no colour",
         [] { return std::make_unique<HighlightToken>(1, 2, 30, 14, COLOUR_NONE); },
         IN_COLOUR,
         none,
         {"fill_rect 100 200 30 14 0x7fffffff"}},
        {"marker", [] { return std::make_unique<SpaceToken>(); }, IN_COLOUR, 0x123456, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh token, so no colour change carries over from one case to the
        // next.
        std::unique_ptr<Token> token = c.make();
        const std::vector<std::string> calls = drawn([&] {
            switch (c.method) {
            case DRAW:
                token->draw(100, 200, c.colour);
                break;
            case IN_COLOUR:
                token->draw_in_colour(100, 200, c.colour);
                break;
            case PRINT:
                token->draw_for_print(100, 200, c.colour);
                break;
            }
        });
        EXPECT_EQ(calls, c.calls);
    }
}

TEST_F(TokenTest, UnderlineRunsAttachToTheirLink) {
    LinkRecord link;
    SUToken start;
    start.link = &link;
    // With a link and a set flag, attaching registers the underline in the link's token list.
    start.link_flag = 1;
    UnderlineToken underline;
    start.attach_underline(&underline);
    ASSERT_EQ(link.token_count, 1u);
    EXPECT_EQ(link.tokens[0], &underline);
    EXPECT_TRUE(start.is_link());

    SUToken plain; // a plain underline run: no link to join
    // Without a link, attaching adds nothing to any record and the run is not a link.
    plain.attach_underline(&underline);
    EXPECT_FALSE(plain.is_link());
    EXPECT_EQ(link.token_count, 1u);
}

TEST_F(TokenTest, LinkTokenListGrowsAndKeepsItsEntries) {
    LinkRecord link;
    // 21 entries push the capacity past 8 at the 9th entry and past 16 at the 17th, ending at 32.
    std::vector<EOLIndicatorToken> ends(20);
    for (EOLIndicatorToken& end : ends)
        link.add_token(&end);
    // A null entry is stored like any other and counted.
    link.add_token(nullptr); // a change of table cell
    ASSERT_EQ(link.token_count, 21u);
    EXPECT_EQ(link.token_capacity, 32u); // 8, 16, 32
    for (size_t i = 0; i < ends.size(); ++i)
        EXPECT_EQ(link.tokens[i], &ends[i]);
    EXPECT_EQ(link.tokens[20], nullptr);
}

// --- Pictures.

// A width x height BMP member for image tokens.
std::string picture(int32_t width, int32_t height) {
    // Serializes a BMP of the given size. Every pixel gets the same colour.
    BmpSpec spec;
    spec.width = width;
    spec.height = height;
    spec.pixels.assign(size_t(width) * size_t(height), 0x336699);
    return make_bmp(spec);
}

class ImageTokenTest : public TokenTest {
protected:
    // The picture members are registered through the same fake, so decoding and unloading show up
    // in its call log.
    PictureMembers members{fake};
    std::string handle; // of the 3 x 2 picture "a.bmp"

    void SetUp() override {
        TokenTest::SetUp();
        // Three sizes: a 3 x 2 picture for drawing, and 1 x 40 and 1 x 10 pictures for top
        // alignment against a line ascent of 12.
        members.add("a.bmp", picture(3, 2));
        members.add("tall.bmp", picture(1, 40));
        members.add("short.bmp", picture(1, 10));
    }
    std::string handle_of(const ImageToken& token) {
        // The handle printed as a number, the way the fake writes handles into blt and strech
        // lines.
        return std::to_string(reinterpret_cast<uintptr_t>(token.image->handle));
    }
};

TEST_F(ImageTokenTest, MarginsMakeTheTokenAndCommitLeavesTheDrawnPicture) {
    // The arguments after the name are the given width and height (0 keeps the picture's own), the
    // top-aligned flag, and margins 1, 2, 3 and 4. Width is 1 + 3 + 2 = 6, and ascent is 3 + 2 + 4
    // = 9.
    ImageToken token("a.bmp", 0, 0, false, 1, 2, 3, 4);
    ASSERT_NE(token.image, nullptr);
    EXPECT_EQ(token.width, 1 + 3 + 2);
    EXPECT_EQ(token.ascent, 3 + 2 + 4);
    EXPECT_EQ(token.full_height, 9);
    EXPECT_FALSE(token.scaled);
    token.x = 10;
    token.y = 20;
    // Committing moves the token by margins 1 and 3 (10 to 11, 20 to 23) and shrinks it to the
    // bare 3 x 2 picture.
    token.commit_position();
    EXPECT_EQ(token.x, 11);
    EXPECT_EQ(token.y, 23);
    EXPECT_EQ(token.width, 3);
    EXPECT_EQ(token.ascent, 2);
    EXPECT_EQ(token.descent, 0);
}

TEST_F(ImageTokenTest, APictureThatIsMissingTakesNoRoomAndDrawsNothing) {
    // An unknown name leaves the image null. The given size of 20 x 30 and the margins then add
    // nothing.
    ImageToken token("nothing.bmp", 20, 30, false, 1, 2, 3, 4);
    EXPECT_EQ(token.image, nullptr);
    EXPECT_EQ(token.width, 0);
    EXPECT_EQ(token.ascent, 0);
    EXPECT_EQ(token.full_height, 0);
    token.commit_position();
    EXPECT_EQ(token.width, 0);
    EXPECT_EQ(token.ascent, 0);
    EXPECT_TRUE(drawn([&] {
                    token.draw(5, 6, 0x123456);
                    token.draw_for_print(5, 6, 0x123456);
                }).empty());
}

// With a colour, a frame is drawn around the picture: top and bottom lines at y and y + height -
// 1, left and right lines at x and x + width - 1. For the frame {1, 1, 2, 1} that is y 201 twice
// and x 101 and 102. Printing always stretches the picture to its size and draws no frame.
TEST_F(ImageTokenTest, DrawsItsPictureAndAFrameWhenGivenAColour) {
    struct Case {
        const char* name;
        int32_t given_width, given_height;
        LinkFrame frame;
        uint32_t colour;
        bool print;
        std::vector<std::string> calls; // with H for the picture's handle
    };
    const std::vector<Case> cases = {
        {"copied", 0, 0, {}, COLOUR_NONE, false, {"blt H 100 200 0 0 3 2"}},
        {"copied with its own frame",
         0,
         0,
         {},
         0x00FF00,
         false,
         {"blt H 100 200 0 0 3 2", "h_line 100 200 3 0x00ff00", "h_line 100 201 3 0x00ff00",
          "v_line 100 200 2 0x00ff00", "v_line 102 200 2 0x00ff00"}},
        {"framed at a link's hot spot",
         0,
         0,
         {1, 1, 2, 1},
         0x00FF00,
         false,
         {"blt H 100 200 0 0 3 2", "h_line 101 201 2 0x00ff00", "h_line 101 201 2 0x00ff00",
          "v_line 101 201 1 0x00ff00", "v_line 102 201 1 0x00ff00"}},
        {"only a width: stretched to its own height",
         10,
         0,
         {},
         COLOUR_NONE,
         false,
         {"strech H 100 200 10 2"}},
        {"both sizes given", 10, 7, {}, COLOUR_NONE, false, {"strech H 100 200 10 7"}},
        {"printed", 0, 0, {}, 0x00FF00, true, {"strech H 100 200 3 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageToken token("a.bmp", c.given_width, c.given_height, false, 0, 0, 0, 0);
        token.commit_position();
        // Decoded at its first draw (see below), and from then on only drawn.
        ASSERT_NE(token.image->drawn(), nullptr);
        // The frame is a global, so it is reset after each case so that later cases and TearDown
        // see an empty one.
        link_frame = c.frame;
        std::vector<std::string> expected;
        // Substitutes the live handle for the H placeholder in each expected call.
        for (std::string call : c.calls) {
            const size_t at = call.find(" H ");
            if (at != std::string::npos) call.replace(at, 3, " " + handle_of(token) + " ");
            expected.push_back(call);
        }
        EXPECT_EQ(drawn([&] {
                      if (c.print)
                          token.draw_for_print(100, 200, c.colour);
                      else
                          token.draw(100, 200, c.colour);
                  }),
                  expected);
        link_frame = LinkFrame();
    }
}

TEST_F(ImageTokenTest, TopAlignedPicturesHangBelowTheBaseline) {
    ImageToken tall("tall.bmp", 0, 0, true, 0, 0, 0, 0);
    // A top-aligned picture gets no ascent until fit_descent is called.
    EXPECT_EQ(tall.ascent, 0); // given when its line is finished
    // The 40-high picture takes the line's ascent 12 and hangs 40 - 12 = 28 below the baseline.
    // The larger of 28 and the line's descent 5 is returned.
    EXPECT_EQ(tall.fit_descent(12, 5), 28);
    EXPECT_EQ(tall.ascent, 12);
    EXPECT_EQ(tall.descent, 28);
    EXPECT_EQ(tall.fit_descent(12, 30), 30);

    ImageToken low("short.bmp", 0, 0, true, 0, 0, 0, 0);
    // A 10-high picture fits inside ascent 12, so it adds no descent and the line keeps its
    // descent of 5.
    EXPECT_EQ(low.fit_descent(12, 5), 5);
    EXPECT_EQ(low.descent, 0);

    ImageToken inline_picture("tall.bmp", 0, 0, false, 0, 0, 0, 0);
    // A picture that is not top-aligned leaves the line's descent as it was and keeps its full
    // height as ascent.
    EXPECT_EQ(inline_picture.fit_descent(12, 5), 5);
    EXPECT_EQ(inline_picture.ascent, 40);
}

TEST_F(ImageTokenTest, TokensShareTheMembersPictureDecodedWhenFirstDrawnAndGiveItBack) {
    {
        // Laid out by the size in its header: nothing is decoded yet.
        ImageToken first("a.bmp", 0, 0, false, 0, 0, 0, 0);
        ImageToken second("a.bmp", 0, 0, false, 0, 0, 0, 0);
        EXPECT_EQ(first.image, second.image);
        EXPECT_EQ(first.width, 3);
        // The layout so far used only the header's size: no image has been created and the held
        // total is still zero.
        EXPECT_EQ(fake.count("create_image"), 0);
        EXPECT_EQ(pictures_total.held, 0u);
        drawn([&] {
            first.draw(0, 0, COLOUR_NONE);
            second.draw(10, 0, COLOUR_NONE);
        });
        // Two tokens drawing the same picture cause a single create_image, and both blits use the
        // same handle.
        EXPECT_EQ(
            fake.calls_of({"create_image", "blt"}),
            (std::vector<std::string>{"create_image 3 2 nomask", "blt " + handle_of(first) + " 0 0 0 0 3 2",
                                      "blt " + handle_of(first) + " 10 0 0 0 3 2"}));
    }
    // Once both tokens are gone, the shared picture is unloaded exactly once.
    EXPECT_EQ(fake.count("unload_image"), 1);
}

// --- Search hits.

std::vector<std::string> hits_of(Token* chain) {
    // Formats each hit as "x,y widthxheight", then deletes the chain the search returned, because
    // the caller owns it.
    std::vector<std::string> hits;
    for (Token* t = chain; t != nullptr; t = t->next)
        hits.push_back(std::to_string(t->x) + "," + std::to_string(t->y) + " " + std::to_string(t->width) +
                       "x" + std::to_string(t->ascent));
    delete chain;
    return hits;
}

// Matching ignores case only for ASCII letters, and hits may overlap. For example, "or" in "Word"
// starts at byte 1, giving x 10 + 8 = 18 and width 2 * 8 = 16. An empty pattern finds nothing.
TEST_F(TokenTest, SearchFindsEveryOccurrenceIgnoringCase) {
    const struct {
        const char* name;
        const char* pattern;
        const char* text;
        std::vector<std::string> hits; // x,y widthxheight, 8 pixels a character from x 10
    } cases[] = {
        {"overlapping", "aa", "aaa", {"10,22 16x15", "18,22 16x15"}},
        {"upper and mixed case text", "ab", "AB-Ab", {"10,22 16x15", "34,22 16x15"}},
        {"word inside", "or", "Word", {"18,22 16x15"}},
        {"no hit", "xyz", "Word", {}},
        {"pattern longer than the text", "words", "Word", {}},
        {"bytes above 127 only when equal", "\xe9t\xe9", "\xc9T\xc9 \xe9t\xe9", {"42,22 24x15"}},
        {"empty pattern", "", "Word", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SkipTable table;
        make_skip_table(&table, c.pattern);
        auto token = word(0x123456, c.text);
        EXPECT_EQ(hits_of(token->find_matches(table, 0xEF0000)), c.hits);
    }
}

// The hits against a plain search byte by byte, over random texts and words of a few
// letters (both cases, a byte above 127 in both cases, a hyphen), so that words recur,
// overlap and almost match. However many hits the text holds, the widths measured add up
// to at most twice its bytes: a blank-free run of 80 KB ("a-a-a-...") searched for "a"
// would otherwise measure from its first byte again for every hit.
TEST_F(TokenTest, SearchHitsAreThoseOfAPlainSearchAndEachByteIsMeasuredOnlyOnceOrTwice) {
    const char text_letters[] = "abAB-\xe9\xc9";
    const char word_letters[] = "ab-\xe9";
    // Lowers only ASCII letters, like the search under test, so the bytes \xc9 and \xe9 match only
    // themselves.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
    // A fixed seed makes every round the same on every run.
    std::mt19937 random(27);
    for (int round = 0; round < 3000; round++) {
        std::string text(random() % 48, ' ');
        for (char& c : text)
            c = text_letters[random() % (sizeof text_letters - 1)];
        std::string pattern(1 + random() % 4, ' ');
        for (char& c : pattern)
            c = word_letters[random() % (sizeof word_letters - 1)];
        SCOPED_TRACE("\"" + pattern + "\" in \"" + text + "\"");
        std::vector<std::string> expected;
        // The reference: a byte-by-byte comparison at every start position, with the text lowered
        // and the pattern used as it is, since its letters are already lowercase or hyphens.
        for (size_t start = 0; start + pattern.size() <= text.size(); start++) {
            size_t i = 0;
            while (i < pattern.size() && lower(text[start + i]) == pattern[i])
                i++;
            if (i == pattern.size())
                expected.push_back(std::to_string(10 + 8 * start) + ",22 " +
                                   std::to_string(8 * pattern.size()) + "x15");
        }
        SkipTable table;
        make_skip_table(&table, pattern.c_str());
        // Cleared so that only this search's measurements are counted.
        fake.calls.clear();
        EXPECT_EQ(hits_of(find_highlights(table, text.data(), static_cast<int32_t>(text.size()), 10, 22, 15,
                                          0xEF0000, font)),
                  expected);
        size_t measured = 0;
        // Each log entry is "get_text_width <text> 7", so removing the prefix and suffix leaves
        // the number of bytes measured.
        for (const std::string& call : fake.calls_of({"get_text_width"}))
            measured += call.size() - std::strlen("get_text_width ") - std::strlen(" 7");
        EXPECT_LE(measured, 2 * text.size());
    }
}

TEST_F(TokenTest, HighlightsGoInFrontOfTheLineAndLeaveAgain) {
    SkipTable table;
    make_skip_table(&table, "o");
    ArticleLine line;
    auto first = word(0x123456, "one");
    auto second = word(0x123456, "two");
    // Released because the line owns the chain from now on. It is deleted through its head at the
    // end.
    Token* a = first.release();
    Token* b = second.release();
    a->next = b;
    line.tokens = a;

    ArticleLine untouched;
    untouched.tokens = word(0x123456, "xyz").release();
    Token* before = untouched.tokens;
    // With no hit in "xyz", the head is the same before and after adding and removing highlights.
    add_highlights(untouched.tokens, &untouched, table, 0xEF0000);
    EXPECT_EQ(untouched.tokens, before);
    remove_highlights(&untouched);
    EXPECT_EQ(untouched.tokens, before);
    delete untouched.tokens;

    add_highlights(line.tokens, &line, table, 0xEF0000);
    std::vector<uint32_t> kinds;
    for (Token* t = line.tokens; t != nullptr; t = t->next)
        kinds.push_back(t->kind);
    // One highlight per "o" is put in front of the two words, and the words stay in their order.
    EXPECT_EQ(kinds, (std::vector<uint32_t>{TOKEN_HIGHLIGHT, TOKEN_HIGHLIGHT, TOKEN_STRING, TOKEN_STRING}));
    EXPECT_EQ(line.tokens->x, 10);               // "o" of "one"
    // Both words were placed at x 10, so the "o" of "two" starts 2 characters in, at 10 + 2 * 8.
    EXPECT_EQ(line.tokens->next->x, 10 + 2 * 8); // "o" of "two"
    EXPECT_EQ(line.tokens->default_colour, 0xEF0000u);

    remove_highlights(&line);
    // Removing the highlights leaves the first word at the head again.
    EXPECT_EQ(line.tokens, a);
    delete line.tokens;
}

} // namespace
