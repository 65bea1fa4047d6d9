#include "SearchIndex.h"

#include <cstring>
#include <new>

#include "HeldTotal.h"
#include "Markup.h"
#include "StringHelpers.h"

namespace {

// The first level splits around the middle of the alphabet.
const uint8_t ROOT_LETTER = 'm';

// The bytes a block of that size takes from the allocator, by the rule every total of
// memory counts with.
size_t allocated_bytes(size_t bytes) {
    const uint64_t taken = HeldTotal_allocated_bytes(bytes);
    return taken > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(taken);
}

size_t text_bytes(const char* text) {
    return text ? std::strlen(text) + 1 : 0;
}

// Deletes a whole subtree without recursion: a child on the lower or equal side is
// rotated above its parent (the parent becomes its higher child), so the node in hand
// ends with no lower or equal child and can go; its higher child is next. Each node is
// rotated at most once into the higher spine, so the walk is linear and allocates nothing.
void destroy_nodes(SearchNode* node) {
    while (node != nullptr) {
        SearchNode* up = nullptr;
        if (node->lower != nullptr) {
            up = node->lower;
            node->lower = up->higher;
        } else if (node->equal != nullptr) {
            up = node->equal;
            node->equal = up->higher;
        }
        if (up != nullptr) {
            up->higher = node;
            node = up;
            continue;
        }
        SearchNode* next = node->higher;
        node->higher = nullptr;
        delete node; // no subtrees left: frees only its bit set
        node = next;
    }
}

// A growable array of plain records, allocated without throwing.
template <typename T>
bool grow(T*& items, uint32_t& capacity, uint32_t wanted) {
    if (wanted <= capacity) return true;
    uint32_t bigger = capacity < 16 ? 16 : capacity;
    while (bigger < wanted) {
        if (bigger > UINT32_MAX / 2) return false;
        bigger *= 2;
    }
    T* more = new (std::nothrow) T[bigger];
    if (more == nullptr) return false;
    if (capacity) std::memcpy(more, items, capacity * sizeof(T));
    delete[] items;
    items = more;
    capacity = bigger;
    return true;
}

uint8_t lower_byte(uint8_t c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + ('a' - 'A')) : c;
}

// The first SEARCH_WORD_LETTERS letters of the scanner's last token's word, decoded and
// lower-cased, as a terminated text in buffer (grown as needed); its length, 0 when there
// is none. Only the bytes those letters come from are read, so a word as long as the
// article costs no more than a short one. A token without '&' holds only word bytes (no
// NUL or TAB), which decode to themselves: it is lower-cased straight into the buffer
// instead of through a new decoded copy.
uint32_t decoded_word(const MarkupScanner& scanner, char*& buffer, uint32_t& capacity) {
    const uint32_t length = static_cast<uint32_t>(scanner.token_length);
    if (length == 0) return 0;
    const uint32_t kept = length < SEARCH_WORD_LETTERS ? length : SEARCH_WORD_LETTERS;
    if (std::memchr(scanner.token_start, '&', kept) != nullptr) {
        // Decoding a shorter source changes only letters past those kept: an entity that
        // the cut splits starts after at least SEARCH_WORD_LETTERS letters.
        const uint32_t source_bytes = SEARCH_WORD_LETTERS * MARKUP_ENTITY_BYTES;
        char* decoded = nullptr;
        int32_t decoded_length = 0;
        MarkupScanner::decode_text(decoded, &decoded_length, scanner.token_start,
                                   static_cast<int32_t>(length < source_bytes ? length : source_bytes),
                                   scanner.token_column);
        uint32_t size = decoded ? static_cast<uint32_t>(decoded_length) : 0;
        if (size > SEARCH_WORD_LETTERS) {
            size = SEARCH_WORD_LETTERS;
            decoded[size] = '\0';
        }
        if (size == 0 || !grow(buffer, capacity, size + 1)) {
            delete[] decoded;
            return 0;
        }
        std::memcpy(buffer, decoded, size + 1);
        delete[] decoded;
        str_lower(buffer);
        return size;
    }
    if (!grow(buffer, capacity, kept + 1)) return 0;
    const uint8_t* source = reinterpret_cast<const uint8_t*>(scanner.token_start);
    for (uint32_t i = 0; i < kept; i++)
        buffer[i] = static_cast<char>(lower_byte(source[i]));
    buffer[kept] = '\0';
    return kept;
}

} // namespace

// One slot of the known words: a word of up to KNOWN_WORD_BYTES bytes and the bit set of
// its node, which is all a word met again needs (one cache line less than the node).
struct KnownWord {
    uint8_t* bits; // null: an empty slot
    uint32_t hash;
    uint8_t length;
    char bytes[19];
};

namespace {

const uint32_t KNOWN_WORD_BYTES = sizeof(KnownWord::bytes);
const uint32_t KNOWN_FIRST_SLOTS = 1u << 12;
const uint32_t BATCH_WORDS = 64;

uint32_t hash_of(const char* word, uint32_t length) {
    uint32_t hash = 2166136261u; // FNV-1a
    for (uint32_t i = 0; i < length; i++)
        hash = (hash ^ static_cast<uint8_t>(word[i])) * 16777619u;
    return hash;
}

} // namespace

// Short words of one article waiting to be added together: the table slots and then the
// bit sets of a whole batch are fetched from memory side by side rather than one after
// another, which is where indexing spends its time.
struct WordBatch {
    char bytes[BATCH_WORDS][KNOWN_WORD_BYTES]; // not terminated
    uint8_t lengths[BATCH_WORDS];
    uint32_t hashes[BATCH_WORDS];
    uint32_t count = 0;
};

SearchNode::~SearchNode() {
    delete[] bits;
    SearchNode* rest = equal;
    equal = nullptr;
    destroy_nodes(rest);
    rest = lower;
    lower = nullptr;
    destroy_nodes(rest);
    rest = higher;
    higher = nullptr;
    destroy_nodes(rest);
}

bool SearchNode::set_bit(uint32_t n, uint32_t set_bytes) {
    if (n / 8 >= set_bytes) return false;
    if (!has_bits) {
        bits = new (std::nothrow) uint8_t[set_bytes];
        if (bits == nullptr) return false;
        std::memset(bits, 0, set_bytes);
        has_bits = 1;
    }
    bits[n / 8] = static_cast<uint8_t>(bits[n / 8] | (1u << (n & 7)));
    return true;
}

bool SearchNode::has_bit(uint32_t n, uint32_t set_bytes) const {
    return has_bits && n / 8 < set_bytes && (bits[n / 8] & (1u << (n & 7))) != 0;
}

SearchIndex::SearchIndex(uint32_t articles, size_t memory_limit)
    : capacity(articles), memory_limit(memory_limit) {
    root = new (std::nothrow) SearchNode(ROOT_LETTER);
    held = allocated_bytes(sizeof(SearchNode));
    if (articles == 0) return;
    names = new (std::nothrow) char*[articles]();
    titles = new (std::nothrow) char*[articles]();
    authors = new (std::nothrow) char*[articles]();
    valid = names != nullptr && titles != nullptr && authors != nullptr && root != nullptr;
    held += 3 * allocated_bytes(sizeof(char*) * articles);
    full = held > memory_limit;
}

SearchIndex::~SearchIndex() {
    for (int32_t n = 0; n < count; n++) {
        if (names) delete[] names[n];
        if (titles) delete[] titles[n];
        if (authors) delete[] authors[n];
    }
    delete[] names;
    delete[] titles;
    delete[] authors;
    delete[] known;
    delete root;
}

bool SearchIndex::room_for(size_t bytes) const {
    return !full && held <= memory_limit && allocated_bytes(bytes) <= memory_limit - held;
}

bool SearchIndex::take(size_t bytes) {
    if (!room_for(bytes)) {
        full = true;
        return false;
    }
    held += allocated_bytes(bytes);
    return true;
}

void SearchIndex::give_back(size_t bytes) {
    held -= allocated_bytes(bytes);
}

char* SearchIndex::held_copy(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t bytes = text_bytes(text);
    if (!take(bytes)) return nullptr;
    char* copy = new (std::nothrow) char[bytes];
    if (copy == nullptr) {
        give_back(bytes);
        return nullptr;
    }
    std::memcpy(copy, text, bytes);
    return copy;
}

void SearchIndex::add_article(const char* name, char* text, uint32_t length) {
    if (text == nullptr) return;
    // Numbers never pass the arrays: the index is sized for every article the walk adds.
    if (!valid || full || count < 0 || static_cast<uint32_t>(count) >= capacity) {
        delete[] text;
        return;
    }
    const int32_t n = count;
    names[n] = held_copy(name);

    MarkupScanner scanner(text, length);
    scanner.word_scan = true;
    bool index_words = false;
    for (ScanItem item = scanner.next(); item != SCAN_END; item = scanner.next()) {
        if (item != SCAN_TAG) continue;
        Tag* tag = scanner.parse_tag();
        if (tag->keyword != KW_ARTICLE) {
            delete tag;
            continue;
        }
        if (names[n] == nullptr || tag->has(KW_NOSCAN)) {
            if (names[n]) give_back(text_bytes(names[n]));
            delete[] names[n];
            names[n] = nullptr;
        } else {
            // Counted once made: the tag holds them already.
            if (tag->get_lower(KW_TITLE, titles[n])) take(text_bytes(titles[n]));
            if (tag->get_lower(KW_AUTHOR, authors[n])) take(text_bytes(authors[n]));
            index_words = true;
        }
        delete tag;
        break;
    }
    // What did not fit leaves the article out, with no number; the index takes nothing
    // more, so what it still counts of the article no longer matters.
    if (full) {
        delete[] names[n];
        delete[] titles[n];
        delete[] authors[n];
        names[n] = titles[n] = authors[n] = nullptr;
        delete[] text;
        return;
    }

    if (index_words) {
        char* word = nullptr;
        uint32_t word_capacity = 0;
        WordBatch batch;
        for (ScanItem item = scanner.next(); item != SCAN_END && !full; item = scanner.next()) {
            if (item != SCAN_WORD) continue;
            uint32_t word_length = decoded_word(scanner, word, word_capacity);
            if (word_length == 0) continue;
            if (word_length > KNOWN_WORD_BYTES) {
                add_word(root, word, n);
                continue;
            }
            std::memcpy(batch.bytes[batch.count], word, word_length);
            batch.lengths[batch.count] = static_cast<uint8_t>(word_length);
            batch.hashes[batch.count] = hash_of(word, word_length);
            if (++batch.count == BATCH_WORDS) add_batch(batch, n);
        }
        add_batch(batch, n);
        delete[] word;
    }
    count = n + 1;
    delete[] text;
}

bool SearchIndex::add_word(SearchNode* node, const char* word, int32_t n) {
    if (full || word == nullptr || word[0] == '\0' || node == nullptr || n < 0) return false;
    SearchNode* end = word_node(node, reinterpret_cast<const uint8_t*>(word));
    return end != nullptr && set_bit(end, n);
}

bool SearchIndex::set_bit(SearchNode* node, int32_t n) {
    if (!node->has_bits && !take(set_bytes())) return false;
    if (node->set_bit(static_cast<uint32_t>(n), set_bytes())) return true;
    if (!node->has_bits) give_back(set_bytes());
    return false;
}

SearchNode* SearchIndex::word_node(SearchNode* node, const uint8_t* letter) {
    if (*letter == '\0') return nullptr;
    // The link where the current letter's node is, or is to be made; the given node
    // itself is never replaced.
    SearchNode* start = node;
    SearchNode** link = &start;
    for (;;) {
        SearchNode* at = *link;
        if (at == nullptr) {
            if (!take(sizeof(SearchNode))) return nullptr;
            at = new (std::nothrow) SearchNode(*letter);
            if (at == nullptr) {
                give_back(sizeof(SearchNode));
                return nullptr;
            }
            *link = at;
        }
        if (*letter == at->letter) {
            if (letter[1] == '\0') return at;
            letter++;
            link = &at->equal;
        } else {
            link = *letter < at->letter ? &at->lower : &at->higher;
        }
    }
}

void SearchIndex::finish() {
    if (known) give_back(sizeof(KnownWord) * known_slots);
    delete[] known;
    known = nullptr;
    known_slots = 0;
    known_count = 0;
}

bool SearchIndex::grow_known() {
    if (known_slots > UINT32_MAX / 4) return false;
    uint32_t slots = known_slots == 0 ? KNOWN_FIRST_SLOTS : known_slots * 2;
    // A table that does not fit only costs speed: the index is not full for it.
    if (!room_for(sizeof(KnownWord) * slots)) return false;
    KnownWord* table = new (std::nothrow) KnownWord[slots];
    if (table == nullptr) return false;
    take(sizeof(KnownWord) * slots);
    if (known) give_back(sizeof(KnownWord) * known_slots);
    std::memset(table, 0, sizeof(KnownWord) * slots);
    for (uint32_t i = 0; i < known_slots; i++) {
        if (known[i].bits == nullptr) continue;
        uint32_t at = known[i].hash & (slots - 1);
        while (table[at].bits != nullptr)
            at = (at + 1) & (slots - 1);
        table[at] = known[i];
    }
    delete[] known;
    known = table;
    known_slots = slots;
    return true;
}

void SearchIndex::add_batch(WordBatch& batch, int32_t n) {
    const uint32_t words = batch.count;
    batch.count = 0;
    if (words == 0) return;
    // The table stays at most three quarters full, so every probe ends at an empty slot.
    bool room = true;
    while (room && (known_count + words) * 4 > known_slots * 3)
        room = grow_known();
    if (!room) {
        for (uint32_t i = 0; i < words; i++) {
            char word[KNOWN_WORD_BYTES + 1];
            std::memcpy(word, batch.bytes[i], batch.lengths[i]);
            word[batch.lengths[i]] = '\0';
            add_word(root, word, n);
        }
        return;
    }
    for (uint32_t i = 0; i < words; i++)
        __builtin_prefetch(&known[batch.hashes[i] & (known_slots - 1)]);
    // add_article keeps n below the capacity, so the byte lies in every set.
    const uint32_t byte = static_cast<uint32_t>(n) / 8;
    const uint8_t bit = static_cast<uint8_t>(1u << (static_cast<uint32_t>(n) & 7));
    uint8_t* sets[BATCH_WORDS];
    for (uint32_t i = 0; i < words; i++) {
        sets[i] = known_bits(batch.bytes[i], batch.lengths[i], batch.hashes[i], n);
        if (sets[i]) __builtin_prefetch(sets[i] + byte, 1);
    }
    for (uint32_t i = 0; i < words; i++)
        if (sets[i]) sets[i][byte] = static_cast<uint8_t>(sets[i][byte] | bit);
}

uint8_t* SearchIndex::known_bits(const char* word, uint32_t length, uint32_t hash, int32_t n) {
    // Once full, no word after the one that did not fit is added, known or not.
    if (full) return nullptr;
    uint32_t at = hash & (known_slots - 1);
    for (;;) {
        KnownWord& slot = known[at];
        if (slot.bits == nullptr) break;
        if (slot.hash == hash && slot.length == length && std::memcmp(slot.bytes, word, length) == 0)
            return slot.bits;
        at = (at + 1) & (known_slots - 1);
    }
    char terminated[KNOWN_WORD_BYTES + 1];
    std::memcpy(terminated, word, length);
    terminated[length] = '\0';
    SearchNode* node = word_node(root, reinterpret_cast<const uint8_t*>(terminated));
    if (node == nullptr || !set_bit(node, n)) return nullptr;
    KnownWord& slot = known[at];
    slot.bits = node->bits;
    slot.hash = hash;
    slot.length = static_cast<uint8_t>(length);
    std::memcpy(slot.bytes, word, length);
    known_count++;
    return slot.bits;
}

const SearchNode* search_find_word(const SearchNode* root, const char* word) {
    if (word == nullptr || word[0] == '\0') return nullptr;
    const uint8_t* letter = reinterpret_cast<const uint8_t*>(word);
    const SearchNode* node = root;
    while (node != nullptr) {
        if (*letter == node->letter) {
            if (letter[1] == '\0') return node->has_bits ? node : nullptr;
            letter++;
            node = node->equal;
        } else {
            node = *letter < node->letter ? node->lower : node->higher;
        }
    }
    return nullptr;
}

namespace {

// One subtree of the walk: first its lower side, then its own letter and equal side, then
// (in the same frame) its higher side.
struct WalkFrame {
    const SearchNode* node;
    uint32_t depth; // letters before this position
    uint8_t stage;  // 0: lower next; 1: own letter and equal next; 2: higher next
};

} // namespace

bool search_walk_words(const SearchNode* root,
                       void (*visit)(const char* word, uint32_t length, const SearchNode* node,
                                     void* context),
                       void* context) {
    if (root == nullptr) return true;
    WalkFrame* stack = nullptr;
    uint32_t stack_capacity = 0;
    char* letters = nullptr;
    uint32_t letters_capacity = 0;
    bool complete = true;
    uint32_t size = 0;
    if (!grow(stack, stack_capacity, 1)) return false;
    stack[size++] = WalkFrame{root, 0, 0};
    while (size > 0) {
        WalkFrame frame = stack[size - 1];
        const SearchNode* node = frame.node;
        const SearchNode* child = nullptr;
        uint32_t child_depth = frame.depth;
        if (frame.stage == 0) {
            stack[size - 1].stage = 1;
            child = node->lower;
        } else if (frame.stage == 1) {
            stack[size - 1].stage = 2;
            if (!grow(letters, letters_capacity, frame.depth + 2)) {
                complete = false;
                break;
            }
            letters[frame.depth] = static_cast<char>(node->letter);
            if (node->has_bits) {
                letters[frame.depth + 1] = '\0';
                visit(letters, frame.depth + 1, node, context);
            }
            child = node->equal;
            child_depth = frame.depth + 1;
        } else if (node->higher != nullptr) {
            stack[size - 1] = WalkFrame{node->higher, frame.depth, 0};
        } else {
            size--;
        }
        if (child == nullptr) continue;
        if (!grow(stack, stack_capacity, size + 1)) {
            complete = false;
            break;
        }
        stack[size++] = WalkFrame{child, child_depth, 0};
    }
    delete[] stack;
    delete[] letters;
    return complete;
}
