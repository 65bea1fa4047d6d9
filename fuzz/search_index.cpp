// Arbitrary bytes as article texts for the search index: added as they are and behind an
// article tag (so every word after it is indexed), then every word listed and looked up
// again, and the whole index destroyed; the same again in an index that may hold only a
// few kilobytes.
#include "SearchIndex.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// A new[] copy of exactly the bytes, as add_article takes it over: the sanitizer sees any
// read past the end.
char* copy_of(const std::string& bytes) {
    char* text = new char[bytes.size() ? bytes.size() : 1];
    if (!bytes.empty()) std::memcpy(text, bytes.data(), bytes.size());
    return text;
}

void look_up(const char* word, uint32_t length, const SearchNode* node, void* context) {
    const SearchIndex* index = static_cast<const SearchIndex*>(context);
    if (length > SEARCH_WORD_LETTERS) __builtin_trap();
    if (std::strlen(word) != length || search_find_word(index->root, word) != node) __builtin_trap();
    for (uint32_t n = 0; n < index->capacity; n++)
        if (node->has_bit(n, index->set_bytes()) && index->names[n] == nullptr) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string tagged = "<article title=t>" + bytes;
    for (size_t limit : {SEARCH_INDEX_MEMORY_LIMIT, size_t(4096)}) {
        SearchIndex* index = new SearchIndex(3, limit);
        index->add_article("plain.txt", copy_of(bytes), static_cast<uint32_t>(bytes.size()));
        index->add_article("tagged.txt", copy_of(tagged), static_cast<uint32_t>(tagged.size()));
        index->add_article("again.txt", copy_of(tagged), static_cast<uint32_t>(tagged.size()));
        if (index->held > limit) __builtin_trap();
        search_walk_words(index->root, look_up, index);
        delete index;
    }
    return 0;
}
