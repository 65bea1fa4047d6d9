// The search index: every word of every article, each with the set of articles it occurs
// in, and per article its member name, title and author. Built once, on the first search
// request, by Controller::create_search_index through index_articles; the front end's
// search dialog then reads it in place and never changes it.
//
// Words live in a ternary search tree over their bytes (lower, equal, higher), rooted at
// the letter 'm'. A node whose `has_bits` is set ends a word; its `bits` hold one bit per
// article number: article n is bit (n & 7) of byte n / 8. Magazine texts are untrusted:
// add_article keeps only the first SEARCH_WORD_LETTERS letters of a word, but add_word
// takes a word of any length, so no walk of the tree recurses per letter.
#pragma once

#include <cstddef>
#include <cstdint>

// Letters (bytes: the reader draws one glyph a byte) kept of a word; a longer word is
// indexed, listed and found by its beginning. No real word comes near it.
const uint32_t SEARCH_WORD_LETTERS = 64;

// What the index may hold at most, counted as the allocator hands it out: its arrays,
// names, titles and authors, nodes, bit sets and, while it is built, the table of known
// words. Real magazines need a few tens of megabytes at most.
const size_t SEARCH_INDEX_MEMORY_LIMIT = size_t(256) << 20;

struct SearchNode {
    SearchNode* lower = nullptr;  // same position, smaller letter (unsigned); owned
    SearchNode* equal = nullptr;  // next position of the words with this letter here; owned
    SearchNode* higher = nullptr; // same position, greater letter; owned
    uint8_t letter;
    uint8_t has_bits = 0;    // a word ends here: bits is allocated
    uint8_t* bits = nullptr; // the articles of that word; owned

    explicit SearchNode(uint8_t letter) : letter(letter) {}
    // Frees the bit set, then the three subtrees, without recursion.
    ~SearchNode();
    SearchNode(const SearchNode&) = delete;
    SearchNode& operator=(const SearchNode&) = delete;

    // Allocates the bit set (set_bytes bytes, cleared) on first use and sets article n's
    // bit. False when the allocation fails, or when n lies beyond the set.
    bool set_bit(uint32_t n, uint32_t set_bytes);
    // Whether the word ending here occurs in article n.
    bool has_bit(uint32_t n, uint32_t set_bytes) const;
};

struct SearchIndex {
    char** names = nullptr;   // member name of article n; null when it asked not to be indexed
    char** titles = nullptr;  // lower-cased title of its first article tag, or null
    char** authors = nullptr; // lower-cased author, or null
    SearchNode* root = nullptr;
    uint8_t valid = 0; // the three arrays (and the root) could be allocated
    int32_t count = 0; // articles numbered so far; also the number the next one gets
    uint32_t capacity; // entries of each array and bits of each set
    // While the index is built: the node of every short word added so far, in a hash
    // table of their bytes, so that a word met again skips the walk down the tree. Owned;
    // freed by finish(). A table that cannot be allocated or grown only costs speed.
    struct KnownWord* known = nullptr;
    uint32_t known_slots = 0; // a power of two, or 0
    uint32_t known_count = 0;
    size_t memory_limit; // the most `held` may reach
    size_t held = 0;     // bytes of memory the index holds, as counted by take()
    // Something did not fit within memory_limit: the article being added keeps the words
    // added before it, and no later article or word is added.
    bool full = false;

    // Sized for `articles` articles: every text member the indexing walk can add, so no
    // article number ever lies past the arrays or the bit sets. With no articles nothing
    // is allocated and the index is not valid.
    explicit SearchIndex(uint32_t articles, size_t memory_limit = SEARCH_INDEX_MEMORY_LIMIT);
    // Frees the entries of every numbered article, the arrays, then the word tree.
    ~SearchIndex();
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    // Bytes of every bit set.
    uint32_t set_bytes() const { return capacity == 0 ? 0 : (capacity - 1) / 8 + 1; }
    // Indexes one article under number `count`, then raises `count` (also for an article
    // that asked not to be indexed or has no article tag). Takes text (length bytes, new[])
    // over and frees it; a null text does nothing and the article gets no number, nor does
    // an article offered once the index is full, or whose name, title or author does not
    // fit in it.
    void add_article(const char* name, char* text, uint32_t length);
    // Inserts the word below node and sets article n's bit at its last letter. False for
    // a null or empty word, when the index is full or the word's nodes or bit set do not
    // fit in it, or when they cannot be allocated.
    bool add_word(SearchNode* node, const char* word, int32_t n);
    // The index is complete: frees what only building it needed.
    void finish();

private:
    // Whether a block of that many bytes fits within memory_limit.
    bool room_for(size_t bytes) const;
    // Counts a block of that many bytes about to be allocated; false, with the index
    // full, when it does not fit.
    bool take(size_t bytes);
    // Uncounts a block counted by take and freed.
    void give_back(size_t bytes);
    // A counted copy of the text; null for none, or when it does not fit or cannot be
    // allocated.
    char* held_copy(const char* text);
    // The node that ends the word below node, made (with the nodes before it) when
    // missing; null for an empty word or when a node does not fit or cannot be allocated.
    SearchNode* word_node(SearchNode* node, const uint8_t* word);
    // Sets article n's bit at the node, allocating (and counting) its bit set first.
    bool set_bit(SearchNode* node, int32_t n);
    // Sets article n's bit for every word of the batch, through the known words.
    void add_batch(struct WordBatch& batch, int32_t n);
    // The bit set of a known word with that hash (it may lie anywhere in the set), or of
    // the word added now with article n's bit set; null when it cannot be added.
    uint8_t* known_bits(const char* word, uint32_t length, uint32_t hash, int32_t n);
    // Doubles the table of known words (or makes the first one); false when it cannot.
    bool grow_known();
};

// The node that ends the word, or null when the word is not in the tree; a null or empty
// word finds nothing.
const SearchNode* search_find_word(const SearchNode* root, const char* word);

// Hands every word of the tree to visit, in ascending byte order, with its length and the
// node that ends it; the word is only valid during the call. Iterative; false (having
// visited only part of the words) when its working memory cannot be allocated.
bool search_walk_words(const SearchNode* root,
                       void (*visit)(const char* word, uint32_t length, const SearchNode* node,
                                     void* context),
                       void* context);
