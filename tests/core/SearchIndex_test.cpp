// The search index: which words of which articles it keeps, the entries of each article,
// its sizes, and a very long word built, found, listed and freed without recursion.
#include "SearchIndex.h"

#include "Article.h"
#include "Controller.h"
#include "File.h"
#include "History.h"
#include "Image.h"
#include "MagazineFixture.h"
#include "PictureWriter.h"
#include "RarWriter.h"
#include "Token.h"
#include "containr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define LUMIVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMIVANE_ASAN 1
#endif
#endif
#ifdef LUMIVANE_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

namespace {

// Bytes the program holds on the heap now, large blocks (which the allocator maps on
// their own) included.
size_t allocated_bytes() {
#ifdef LUMIVANE_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// A text in a new[] buffer of exactly its bytes, as add_article takes it over.
char* buffer_of(const std::string& text) {
    char* buffer = new char[text.size() ? text.size() : 1];
    std::memcpy(buffer, text.data(), text.size());
    return buffer;
}

// Hands the text to the index as an article of that member name.
void add(SearchIndex& index, const char* name, const std::string& text) {
    index.add_article(name, buffer_of(text), static_cast<uint32_t>(text.size()));
}

// Every word with its article numbers, one line each ("word: 0 2"), in tree order.
std::string words_of(const SearchIndex& index) {
    struct Context {
        const SearchIndex* index;
        std::string text;
    } context{&index, ""};
    EXPECT_TRUE(search_walk_words(
        index.root,
        [](const char* word, uint32_t length, const SearchNode* node, void* c) {
            Context* context = static_cast<Context*>(c);
            context->text += std::string(word, length) + ":";
            for (uint32_t n = 0; n < context->index->capacity; n++)
                if (node->has_bit(n, context->index->set_bytes())) context->text += " " + std::to_string(n);
            context->text += "\n";
        },
        &context));
    return context.text;
}

std::string text_or_null(const char* text) {
    return text ? text : "-";
}

// Every numbered article as "name|title|author", "-" for none.
std::vector<std::string> entries_of(const SearchIndex& index) {
    std::vector<std::string> entries;
    for (int32_t n = 0; n < index.count; n++)
        entries.push_back(text_or_null(index.names[n]) + "|" + text_or_null(index.titles[n]) + "|" +
                          text_or_null(index.authors[n]));
    return entries;
}

struct IndexRow {
    const char* name;
    std::vector<std::string> texts; // article n is "n.txt"
    std::string words;
    std::vector<std::string> entries;
};

TEST(SearchIndex, KeepsTheWordsAndEntriesOfEachArticle) {
    const IndexRow rows[] = {
        {"a word and its continuation, in both articles",
         {"<article title=One>Reader readers", "<article>READERS, reader."},
         "reader: 0 1\nreaders: 0 1\n",
         {"0.txt|one|-", "1.txt|-|-"}},
        {"the word m lives on the root; punctuation and blanks at the end add nothing",
         {"<article>m M.", "<article>mm  ..  "},
         "m: 0\nmm: 1\n",
         {"0.txt|-|-", "1.txt|-|-"}},
        {"noscan keeps the number but adds nothing",
         {"<article noscan title=Secret>hidden words", "<article title=Next author=\"Ann Bee\">shown"},
         "shown: 1\n",
         {"-|-|-", "1.txt|next|ann bee"}},
        {"without an article tag only the name", {"just text <b>bold</b>"}, "", {"0.txt|-|-"}},
        {"words inside tags are not indexed",
         {"<p align=c>before<article title=\"Big Title\">text <img file=pic.jpg> "
          "<link article=x.txt desc=\"hover words\">y</link>"},
         "text: 0\ny: 0\n",
         {"0.txt|big title|-"}},
        {"entities are decoded, a plain '&' splits",
         {"<article>rock&emp;roll fish&chips a&LT;b&gt;c &quot;q&quot;"},
         "\"q\": 0\na<b>c: 0\nchips: 0\nfish: 0\nrock&roll: 0\n",
         {"0.txt|-|-"}},
        {"a tag after a lone '<' is no word", {"<article>a<<i class=x>b</i>"}, "a: 0\nb: 0\n", {"0.txt|-|-"}},
        {"bytes above 127 are kept as they are",
         {"<article>\xC9t\xC9 \xC9T\xC9"},
         "\xC9t\xC9: 0\n",
         {"0.txt|-|-"}},
    };
    for (const IndexRow& row : rows) {
        SCOPED_TRACE(row.name);
        SearchIndex index(static_cast<uint32_t>(row.texts.size()));
        ASSERT_TRUE(index.valid);
        for (size_t n = 0; n < row.texts.size(); n++)
            index.add_article((std::to_string(n) + ".txt").c_str(), buffer_of(row.texts[n]),
                              static_cast<uint32_t>(row.texts[n].size()));
        EXPECT_EQ(index.count, static_cast<int32_t>(row.texts.size()));
        EXPECT_EQ(words_of(index), row.words);
        EXPECT_EQ(entries_of(index), row.entries);
    }
}

TEST(SearchIndex, TheRootIsTheWordMOnlyForArticlesThatHoldIt) {
    SearchIndex index(2);
    add(index, "a.txt", "<article>no such word here. ");
    EXPECT_FALSE(index.root->has_bits);
    add(index, "b.txt", "<article>m");
    EXPECT_EQ(search_find_word(index.root, "m"), index.root);
    EXPECT_FALSE(index.root->has_bit(0, index.set_bytes()));
    EXPECT_TRUE(index.root->has_bit(1, index.set_bytes()));
    // The second word continues the first one's node.
    const SearchNode* word = search_find_word(index.root, "word");
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->letter, 'd');
}

TEST(SearchIndex, BitSetsHoldEveryArticleNumber) {
    const struct {
        uint32_t articles;
        uint32_t bytes;
    } sizes[] = {{1, 1}, {8, 1}, {9, 2}, {16, 2}, {17, 3}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.articles);
        SearchIndex index(size.articles);
        EXPECT_EQ(index.set_bytes(), size.bytes);
        for (uint32_t n = 0; n < size.articles; n++)
            add(index, "a.txt", "<article>common");
        const SearchNode* node = search_find_word(index.root, "common");
        ASSERT_NE(node, nullptr);
        for (uint32_t n = 0; n < size.articles; n++)
            EXPECT_TRUE(node->has_bit(n, index.set_bytes())) << n;
        // Nothing beyond the last article is set.
        for (uint32_t n = size.articles; n < size.bytes * 8; n++)
            EXPECT_FALSE(node->has_bit(n, index.set_bytes())) << n;
    }
}

TEST(SearchIndex, ManyWordsKeepTheirArticles) {
    // Enough distinct words, short and long, to make the index grow its tables several
    // times; every word of article n is w<i> with i % 3 == n, and "all" is in every one.
    SearchIndex index(3);
    for (int n = 0; n < 3; n++) {
        std::string text = "<article>";
        for (int i = n; i < 30000; i += 3)
            text += "W" + std::to_string(i) + (i % 7 == 0 ? std::string(20, 'x') : "") + " all ";
        index.add_article("a.txt", buffer_of(text), static_cast<uint32_t>(text.size()));
    }
    struct Check {
        const SearchIndex* index;
        int words = 0;
        int wrong = 0;
    } check{&index};
    EXPECT_TRUE(search_walk_words(
        index.root,
        [](const char* word, uint32_t, const SearchNode* node, void* c) {
            Check* check = static_cast<Check*>(c);
            check->words++;
            for (uint32_t n = 0; n < 3; n++) {
                bool expected = word[0] == 'a' || static_cast<uint32_t>(std::atoi(word + 1) % 3) == n;
                if (node->has_bit(n, check->index->set_bytes()) != expected) check->wrong++;
            }
        },
        &check));
    EXPECT_EQ(check.words, 30001);
    EXPECT_EQ(check.wrong, 0);
}

TEST(SearchIndex, NumbersNeverPassTheArrays) {
    // No articles: no arrays and no bit sets of 512 MiB; an article offered anyway is
    // freed and gets no number.
    SearchIndex empty(0);
    EXPECT_FALSE(empty.valid);
    EXPECT_EQ(empty.names, nullptr);
    ASSERT_NE(empty.root, nullptr);
    add(empty, "a.txt", "<article>word");
    EXPECT_EQ(empty.count, 0);
    EXPECT_FALSE(empty.add_word(empty.root, "word", 0));

    // More articles than the index was sized for: the extra one gets no number.
    SearchIndex one(1);
    add(one, "a.txt", "<article>first");
    add(one, "b.txt", "<article>second");
    EXPECT_EQ(one.count, 1);
    EXPECT_EQ(words_of(one), "first: 0\n");

    // A null text gives no number either.
    SearchIndex two(2);
    two.add_article("a.txt", nullptr, 0);
    EXPECT_EQ(two.count, 0);
}

TEST(SearchIndex, EmptyAndNullWordsFindNothing) {
    SearchIndex index(1);
    EXPECT_FALSE(index.add_word(index.root, nullptr, 0));
    EXPECT_FALSE(index.add_word(index.root, "", 0));
    EXPECT_FALSE(index.root->has_bits);
    add(index, "a.txt", "<article>mad");
    EXPECT_EQ(search_find_word(index.root, nullptr), nullptr);
    EXPECT_EQ(search_find_word(index.root, ""), nullptr);
    EXPECT_EQ(search_find_word(index.root, "ma"), nullptr); // only a step on the way
    EXPECT_NE(search_find_word(index.root, "mad"), nullptr);
}

// Letters a, b, c... z, a... of that length.
std::string letters(size_t length) {
    std::string word;
    for (size_t i = 0; i < length; i++)
        word += static_cast<char>('a' + i % 26);
    return word;
}

std::string repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; i++)
        text += piece;
    return text;
}

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

TEST(SearchIndex, AnArticleWordIsKeptAsItsFirstLetters) {
    const std::string kept = letters(SEARCH_WORD_LETTERS);
    const struct {
        const char* name;
        std::string text;
        std::string words;
    } rows[] = {
        {"a word of the kept length stays whole", kept, kept + ": 0\n"},
        {"one letter more is cut, after lower-casing", upper(letters(SEARCH_WORD_LETTERS + 1)),
         kept + ": 0\n"},
        {"words alike in their kept letters are one word", kept + "x " + kept + "yz short",
         kept + ": 0\nshort: 0\n"},
        {"entities count as the letter they stand for, up to the cut",
         letters(SEARCH_WORD_LETTERS - 2) + "&lt;&QUOT;&gt;after",
         letters(SEARCH_WORD_LETTERS - 2) + "<\": 0\n"},
        {"a word of the longest entity alone", repeated("&quot;", SEARCH_WORD_LETTERS + 1),
         std::string(SEARCH_WORD_LETTERS, '"') + ": 0\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SearchIndex index(1);
        add(index, "a.txt", "<article>" + row.text);
        EXPECT_EQ(words_of(index), row.words);
    }
}

TEST(SearchIndex, AWordAsLongAsAnArticleTakesNoMoreThanItsKeptLetters) {
    // A node a letter would hold some 48 MiB for this one word.
    SearchIndex index(1);
    const std::string text = "<article>" + std::string(1u << 20, 'W');
    char* buffer = buffer_of(text);
    const size_t before = allocated_bytes();
    index.add_article("a.txt", buffer, static_cast<uint32_t>(text.size()));
    EXPECT_LT(allocated_bytes(), before + (64u << 10));
    EXPECT_EQ(words_of(index), std::string(SEARCH_WORD_LETTERS, 'w') + ": 0\n");
}

TEST(SearchIndex, AVeryLongWordIsBuiltFoundListedAndFreedWithoutRecursion) {
    // add_word takes a word of any length. Half a million letters, the same with one more
    // letter, and ten words that branch off deep inside it: a walk that recursed per
    // letter would run out of stack.
    const size_t length = 1u << 19;
    std::vector<std::string> words = {std::string(length, 'q'), std::string(length + 1, 'q')};
    for (int i = 0; i < 10; i++)
        words.push_back(std::string(length - 10 + static_cast<size_t>(i), 'q') + "z");
    SearchIndex* index = new SearchIndex(1);
    for (const std::string& added : words)
        EXPECT_TRUE(index->add_word(index->root, added.c_str(), 0));
    std::string word(length, 'q');
    EXPECT_NE(search_find_word(index->root, word.c_str()), nullptr);
    struct Count {
        uint32_t words = 0;
        uint32_t longest = 0;
    } count;
    EXPECT_TRUE(search_walk_words(
        index->root,
        [](const char*, uint32_t word_length, const SearchNode*, void* c) {
            Count* count = static_cast<Count*>(c);
            count->words++;
            if (word_length > count->longest) count->longest = word_length;
        },
        &count));
    EXPECT_EQ(count.words, 12u);
    EXPECT_EQ(count.longest, length + 1);
    delete index;
}

// An article of the words "<letter>w<i>" for i below count, in text order.
std::string many_words(char letter, int count, const std::string& tag = "<article>") {
    std::string text = tag;
    for (int i = 0; i < count; i++)
        text += std::string(1, letter) + "w" + std::to_string(i) + " ";
    return text;
}

TEST(SearchIndex, PastItsMemoryLimitAnArticleKeepsItsFirstWordsAndLaterOnesGetNoNumber) {
    // The first article's title and author count too. In the second, a word of the first
    // follows each new word: once the index is full, none of them gets the article.
    const struct {
        const char* name;
        size_t text_bytes; // of the first article's title, and of its author
        int words;         // of the first article; the second has twice as many new words
        size_t measured;   // the limit while measuring
    } rows[] = {
        {"the words met again go through the table of known words", 20000, 500, SEARCH_INDEX_MEMORY_LIMIT},
        {"a table of known words does not fit", 0, 200, 100u << 10},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string title(row.text_bytes, 't');
        const std::string author(row.text_bytes, 'u');
        const std::string tag =
            row.text_bytes ? "<article title=" + title + " author=" + author + ">" : "<article>";
        const int fresh = 2 * row.words;
        std::string mixed = "<article>";
        for (int i = 0; i < fresh; i++)
            mixed += "bw" + std::to_string(i) + " aw" + std::to_string(i % row.words) + " ";
        const std::string texts[] = {many_words('a', row.words, tag), mixed, "<article>late"};
        // What the index holds after the first article, and after the second; the limit
        // lets about half the first article's words into the second.
        size_t first = 0;
        size_t both = 0;
        {
            SearchIndex measured(3, row.measured);
            add(measured, "0.txt", texts[0]);
            first = measured.held;
            add(measured, "1.txt", texts[1]);
            both = measured.held;
            ASSERT_FALSE(measured.full);
        }
        const size_t limit = first + (both - first) / 4;
        const size_t before = allocated_bytes();
        SearchIndex index(3, limit);
        for (int n = 0; n < 3; n++)
            add(index, (std::to_string(n) + ".txt").c_str(), texts[n]);
        // What it counts is no less than what it takes from the heap.
        EXPECT_LE(allocated_bytes() - before, limit);
        EXPECT_LE(index.held, limit);
        EXPECT_TRUE(index.full);
        EXPECT_EQ(index.count, 2);
        const std::string entry = row.text_bytes ? "0.txt|" + title + "|" + author : "0.txt|-|-";
        EXPECT_EQ(entries_of(index), (std::vector<std::string>{entry, "1.txt|-|-"}));

        // The second article's words up to where the index filled, none after.
        int kept = 0;
        while (kept < fresh && search_find_word(index.root, ("bw" + std::to_string(kept)).c_str()))
            kept++;
        EXPECT_GT(kept, 0);
        EXPECT_LT(kept, row.words);
        for (int i = kept; i < fresh; i++)
            EXPECT_EQ(search_find_word(index.root, ("bw" + std::to_string(i)).c_str()), nullptr) << i;
        for (int i = 0; i < row.words; i++) {
            const SearchNode* known = search_find_word(index.root, ("aw" + std::to_string(i)).c_str());
            ASSERT_NE(known, nullptr) << i;
            EXPECT_EQ(known->has_bit(1, index.set_bytes()), i < kept) << i;
        }
        EXPECT_EQ(search_find_word(index.root, "late"), nullptr);
    }
}

// --- A packed magazine indexed on the first search request, and the search itself.

const char* const MAGAZINE_CONFIG = R"(<parameters width=320 height=200 main=a2.txt>
<theme name=day image=day.bmp><page x=10 y=10 height=150></theme>
<scheme name=s><background theme=day><page width=300></scheme>
)";

class SearchMagazineTest : public ::testing::Test {
protected:
    MagazineFixture fixture{Members{}};
    FakeSystem& fake = fixture.fake;
    Controller controller;

    void SetUp() override {
        current_cursor = nullptr;
        current_cursor_handle = nullptr;
        // Nine archive articles (two-byte bit sets), then the placeholder and the article
        // given on the command line, which the walk adds past the archive's count.
        Members members = {
            {"config.txt", MAGAZINE_CONFIG},
            {"day.bmp", solid_bmp(320, 200, 0x102030)},
            {"a0.txt", "<article scheme=s noscan title=Hidden>secret words"},
            {"a1.txt", "no article tag here"},
            {"a2.txt",
             "<article scheme=s title=\"Rock &emp; Roll\" author=Someone>Rock&emp;roll and rock&emp;ROLL"},
            {"a3.txt", "<article scheme=s>m"},
        };
        for (int n = 4; n <= 8; n++)
            members.push_back({"a" + std::to_string(n) + ".txt", "<article scheme=s>common"});
        std::string packed = pack_with_tool(members, false);
        ASSERT_FALSE(packed.empty()) << "the packing tool failed";
        fake.add_file("magazine.dat", packed);
        fake.working["?edit.txt"] = "<article scheme=s>common edit";
        fake.working["mine.txt"] = "<article scheme=s>common mine";
        fake.user_strings[USER_STRING_ARTICLE] = "mine.txt";
        ASSERT_TRUE(fixture.load());
        fake.init_display(320, 200);
        // As the front end does: its first progress call builds the index.
        fake.on_build_search_index = [this](int) {
            if (!built) {
                built = true;
                controller.create_search_index();
            }
        };
        fake.calls.clear();
    }
    void TearDown() override {
        the_history.clear();
        delete controller.search_index;
        controller.search_index = nullptr;
        EXPECT_TRUE(fake.protocol_errors.empty());
    }

    // After an index stopped early: the walk read no article past where it stopped but
    // went on counting to the end, and the search works over what was indexed.
    void expect_walk_ended_and_search_finds_a2() {
        const std::vector<std::string> opened = fake.calls_of({"open_file", "report"});
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(opened.back().substr(0, 7), "report ");
        fake.search_chooses = true;
        fake.search_word = "rock&roll";
        fake.search_article = "a2.txt";
        controller.handle_message(MSG_SEARCH, 0);
        ASSERT_NE(current_article, nullptr);
        EXPECT_STREQ(current_article->file->name, "a2.txt");
    }

    bool built = false;
};

TEST_F(SearchMagazineTest, TheFirstSearchIndexesEveryArticleAndOpensTheChoice) {
    fake.search_chooses = true;
    fake.search_word = "rock&roll";
    fake.search_article = "a2.txt";
    controller.handle_message(MSG_SEARCH, 0);

    ASSERT_NE(controller.search_index, nullptr);
    const SearchIndex& index = *controller.search_index;
    EXPECT_EQ(index.count, 11);
    EXPECT_EQ(words_of(index), "and: 3\ncommon: 0 5 6 7 8 9 10\nedit: 0\nm: 4\nmine: 10\nrock&roll: 3\n");
    EXPECT_EQ(entries_of(index),
              (std::vector<std::string>{"?edit.txt|-|-", "-|-|-", "a1.txt|-|-", "a2.txt|rock & roll|someone",
                                        "a3.txt|-|-", "a4.txt|-|-", "a5.txt|-|-", "a6.txt|-|-", "a7.txt|-|-",
                                        "a8.txt|-|-", "mine.txt|-|-"}));
    // The archive's article count first, then the progress after each article.
    std::vector<std::string> expected = {"build_search_index 9"};
    for (int n = 1; n <= 11; n++)
        expected.push_back("build_search_index " + std::to_string(n));
    expected.push_back("search");
    EXPECT_EQ(fake.calls_of({"build_search_index", "search"}), expected);

    // The chosen article is shown with both occurrences marked.
    ASSERT_NE(current_article, nullptr);
    EXPECT_STREQ(current_article->file->name, "a2.txt");
    EXPECT_EQ(current_article->highlight_state, 2);
    int hits = 0;
    for (uint32_t i = 0; i < current_article->line_count; i++)
        for (Token* t = current_article->lines[i].tokens; t && t->kind == TOKEN_HIGHLIGHT; t = t->next)
            hits++;
    EXPECT_EQ(hits, 2);
    EXPECT_GE(fake.count("flip"), 1);

    // The index is built once.
    fake.calls.clear();
    controller.handle_message(MSG_SEARCH, 0);
    EXPECT_EQ(fake.calls_of({"build_search_index", "search"}), (std::vector<std::string>{"search"}));
}

TEST_F(SearchMagazineTest, TheMarksShowAgainWhenGoneBackToAnArticleWhoseLayoutMadeWay) {
    fake.search_chooses = true;
    fake.search_word = "rock&roll";
    fake.search_article = "a2.txt";
    for (bool made_way : {false, true}) {
        SCOPED_TRACE(made_way ? "its layout made way" : "kept laid out");
        controller.handle_message(MSG_SEARCH, 0);
        ASSERT_STREQ(current_article->file->name, "a2.txt");
        Article* searched = current_article;
        ASSERT_TRUE(the_history.open("a3.txt"));
        // As for a layout of the whole total: every one not shown makes way.
        if (made_way) make_layout_room(layouts_total.limit);
        EXPECT_EQ(searched->layout_given_up, made_way);
        ASSERT_TRUE(the_history.back());
        ASSERT_EQ(current_article, searched);
        EXPECT_EQ(current_article->highlight_state, 2);
        std::vector<int32_t> hits;
        for (uint32_t i = 0; i < current_article->line_count; i++)
            for (Token* t = current_article->lines[i].tokens; t && t->kind == TOKEN_HIGHLIGHT; t = t->next)
                hits.push_back(t->x);
        EXPECT_EQ(hits.size(), 2u);
    }
}

TEST_F(SearchMagazineTest, PastItsMemoryLimitTheArticlesLeftAreNotIndexedWithOneLine) {
    // What the index holds after each article, without a limit; then one that may hold
    // no more than after a2.txt, the fourth (the placeholder comes first).
    std::vector<size_t> held;
    {
        SearchIndex measured(count_articles(the_container.members));
        fake.on_build_search_index = [&](int) { held.push_back(measured.held); };
        int progress = 0;
        ASSERT_TRUE(index_articles(the_container.members, &measured, progress));
    }
    ASSERT_EQ(held.size(), 11u);
    ASSERT_LT(held[3], held[4]) << "a3.txt takes more";
    controller.search_index = new SearchIndex(count_articles(the_container.members), held[3]);
    fake.on_build_search_index = nullptr;
    fake.calls.clear();
    int progress = 0;
    EXPECT_TRUE(index_articles(the_container.members, controller.search_index, progress));

    const SearchIndex& index = *controller.search_index;
    EXPECT_TRUE(index.full);
    EXPECT_EQ(index.count, 4);
    EXPECT_EQ(words_of(index), "and: 3\ncommon: 0\nedit: 0\nrock&roll: 3\n");
    EXPECT_EQ(entries_of(index), (std::vector<std::string>{"?edit.txt|-|-", "-|-|-", "a1.txt|-|-",
                                                           "a2.txt|rock & roll|someone"}));
    EXPECT_EQ(fake.reports, (std::vector<std::string>{
                                "Search index full at article 'a3.txt' (" + std::to_string(index.held) +
                                " bytes held, at most " + std::to_string(held[3]) +
                                "): the rest of that article and the articles after it are not indexed"}));
    // The articles after it are not even read; the progress goes on to the end.
    EXPECT_EQ(progress, 11);
    ASSERT_NO_FATAL_FAILURE(expect_walk_ended_and_search_finds_a2());
    EXPECT_EQ(current_article->highlight_state, 2);
}

TEST_F(SearchMagazineTest, PastItsTextLimitTheArticlesLeftAreNotReadWithOneLine) {
    // The texts in the walk's order up to a2.txt, then a limit one byte short of a3.txt.
    uint32_t before_a3 = static_cast<uint32_t>(fake.working["?edit.txt"].size()); // loose: its size
    for (const char* name : {"a0.txt", "a1.txt", "a2.txt"})
        before_a3 += the_container.find_member(name)->unpacked_size;
    const uint32_t a3 = the_container.find_member("a3.txt")->unpacked_size;
    controller.search_index = new SearchIndex(count_articles(the_container.members));
    fake.on_build_search_index = nullptr;
    fake.calls.clear();
    int progress = 0;
    EXPECT_TRUE(index_articles(the_container.members, controller.search_index, progress, before_a3 + a3 - 1));

    const SearchIndex& index = *controller.search_index;
    EXPECT_FALSE(index.full);
    EXPECT_EQ(words_of(index), "and: 3\ncommon: 0\nedit: 0\nrock&roll: 3\n");
    EXPECT_EQ(fake.reports,
              (std::vector<std::string>{"Search index stopped at article 'a3.txt': its " +
                                        std::to_string(a3) + " bytes would take the text indexed past " +
                                        std::to_string(before_a3 + a3 - 1) +
                                        "; it and the articles after it are not indexed"}));
    // Neither it nor the articles after it are read; the progress goes on to the end.
    EXPECT_EQ(progress, 11);
    ASSERT_NO_FATAL_FAILURE(expect_walk_ended_and_search_finds_a2());
}

TEST_F(SearchMagazineTest, TheAnsweredStringsAreFreedInEveryCase) {
    fake.search_chooses = false;
    controller.handle_message(MSG_SEARCH, 0); // builds the index; the reader cancels
    ASSERT_NE(controller.search_index, nullptr);
    EXPECT_EQ(current_article, nullptr);

    const size_t big = 1u << 20;
    const struct {
        const char* name;
        std::string word;
        std::string article;
        bool opens;
    } rows[] = {
        {"a long word on an article that opens", std::string(big, 'w'), "a3.txt", true},
        {"a long name that finds no article", "m", std::string(big, 'n'), false},
    };
    fake.search_chooses = true;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fake.search_word = row.word;
        fake.search_article = row.article;
        // The fake's copies are made inside the call; afterwards the heap holds no more
        // than what opening the article takes, far less than either string.
        Article* shown = current_article;
        size_t before = allocated_bytes();
        controller.handle_message(MSG_SEARCH, 0);
        size_t after = allocated_bytes();
        EXPECT_LT(after, before + big / 4);
        EXPECT_EQ(current_article != shown, row.opens);
    }
}

TEST_F(SearchMagazineTest, NoIndexWhenTheFrontEndStopsTheFilling) {
    fake.build_index_answer = false;
    fake.search_chooses = true;
    fake.search_word = "common";
    fake.search_article = "a4.txt";
    controller.handle_message(MSG_SEARCH, 0);
    EXPECT_EQ(controller.search_index, nullptr);
    EXPECT_EQ(fake.calls_of({"build_search_index", "search"}),
              (std::vector<std::string>{"build_search_index 9", "build_search_index 1"}));
    EXPECT_EQ(current_article, nullptr);
}

TEST(SearchWithoutMembers, ShowsNoDialog) {
    MagazineFixture fixture{Members{}};
    Controller controller;
    fixture.fake.on_build_search_index = [&controller](int) { controller.create_search_index(); };
    fixture.fake.search_chooses = true;
    controller.handle_message(MSG_SEARCH, 0);
    EXPECT_EQ(controller.search_index, nullptr);
    EXPECT_EQ(fixture.fake.calls_of({"build_search_index", "search"}),
              (std::vector<std::string>{"build_search_index 0"}));
}

} // namespace
