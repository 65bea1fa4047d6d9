// Search index speed: indexes 2,000 and 8,000 generated articles of about 5 KB each
// (paragraphs of words drawn from a Zipf vocabulary of 50,000 words, some capitalised,
// some bold, some with punctuation), set beside the scanner's word scan plus lower-casing
// alone over the same texts, the floor any index has to pay. Targets: at most 3 times the
// floor, and 8,000 articles within 4.5 times the time of 2,000 (linear: 4). Also reports
// the heap the index holds and the process's peak memory. Then the same for six articles
// that are each one word of a single letter, just under the 8 MiB an article may have:
// at most 3 times the floor too.
//
// Run by hand: build/<x>/bench/bench_search_index
#include "Markup.h"
#include "SearchIndex.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

const uint32_t VOCABULARY = 50000;
const size_t ARTICLE_SIZE = 5000;
const uint32_t LONG_WORD_ARTICLES = 6;
const size_t LONG_WORD = (size_t(8) << 20) - 64;

struct Random {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state >> 11);
    }
    double unit() { return (next() & 0xFFFFFF) / double(0x1000000); }
};

// Distinct lower-case words of 2 to 11 letters, most frequent first, and the cumulative
// Zipf weights (exponent 1) to draw them by.
struct Vocabulary {
    std::vector<std::string> words;
    std::vector<double> cumulative;

    explicit Vocabulary(Random& random) {
        // Drawn in random order, not alphabetical: the frequent words are not sorted.
        std::unordered_set<std::string> seen;
        while (words.size() < VOCABULARY) {
            std::string word;
            uint32_t length = 2 + random.next() % 10;
            for (uint32_t i = 0; i < length; i++)
                word += static_cast<char>('a' + random.next() % 26);
            if (seen.insert(word).second) words.push_back(word);
        }
        double sum = 0;
        for (uint32_t rank = 1; rank <= words.size(); rank++) {
            sum += 1.0 / rank;
            cumulative.push_back(sum);
        }
        for (double& c : cumulative)
            c /= sum;
    }

    const std::string& draw(Random& random) const {
        double u = random.unit();
        size_t index = std::lower_bound(cumulative.begin(), cumulative.end(), u) - cumulative.begin();
        return words[std::min(index, words.size() - 1)];
    }
};

std::string make_article(const Vocabulary& vocabulary, Random& random, uint32_t number) {
    std::string text = "<article scheme=s title=\"Article " + std::to_string(number) + "\" author=\"Writer " +
                       std::to_string(number % 37) + "\">\n";
    while (text.size() < ARTICLE_SIZE) {
        text += "<p>";
        uint32_t words = 20 + random.next() % 60;
        for (uint32_t w = 0; w < words; w++) {
            std::string word = vocabulary.draw(random);
            uint32_t pick = random.next() % 100;
            if (pick < 8) word[0] = static_cast<char>(word[0] - 'a' + 'A');
            if (pick >= 8 && pick < 11) word = "<b>" + word + "</b>";
            text += word;
            text += pick >= 90 ? ", " : pick >= 85 ? ". " : " ";
        }
        text += "\n";
    }
    return text;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The heap the finished index holds: its nodes, their bit sets and its three arrays (their
// size as the allocator rounds it is not counted).
size_t bytes_of(const SearchIndex& index) {
    size_t bytes = 3 * sizeof(char*) * index.capacity;
    std::vector<const SearchNode*> stack = {index.root};
    while (!stack.empty()) {
        const SearchNode* node = stack.back();
        stack.pop_back();
        bytes += sizeof(SearchNode) + (node->has_bits ? index.set_bytes() : 0);
        for (const SearchNode* child : {node->lower, node->equal, node->higher})
            if (child) stack.push_back(child);
    }
    return bytes;
}

// Best of five: the index over every text, each handed over in a copy made beforehand.
double time_index(const std::vector<std::string>& texts, size_t* index_bytes, uint32_t* words) {
    double best = 1e30;
    for (int run = 0; run < 5; run++) {
        std::vector<char*> copies;
        copies.reserve(texts.size());
        for (const std::string& text : texts) {
            char* copy = new char[text.size()];
            std::memcpy(copy, text.data(), text.size());
            copies.push_back(copy);
        }
        auto start = std::chrono::steady_clock::now();
        SearchIndex* index = new SearchIndex(static_cast<uint32_t>(texts.size()));
        for (size_t n = 0; n < texts.size(); n++)
            index->add_article("article.txt", copies[n], static_cast<uint32_t>(texts[n].size()));
        index->finish();
        double elapsed = seconds_since(start);
        *index_bytes = bytes_of(*index);
        *words = 0;
        search_walk_words(
            index->root,
            [](const char*, uint32_t, const SearchNode*, void* c) { ++*static_cast<uint32_t*>(c); }, words);
        if (index->count != static_cast<int32_t>(texts.size())) std::printf("articles lost?\n");
        delete index;
        best = std::min(best, elapsed);
    }
    return best;
}

// Best of five: the scanner's word scan and the lower-casing of every word, alone.
double time_floor(const std::vector<std::string>& texts) {
    double best = 1e30;
    char word[4096];
    for (int run = 0; run < 5; run++) {
        uint64_t letters = 0;
        auto start = std::chrono::steady_clock::now();
        for (const std::string& text : texts) {
            MarkupScanner scanner(text.data(), static_cast<uint32_t>(text.size()));
            scanner.word_scan = true;
            for (ScanItem item = scanner.next(); item != SCAN_END; item = scanner.next()) {
                if (item != SCAN_WORD) continue;
                int32_t length = std::min<int32_t>(scanner.token_length, sizeof word - 1);
                for (int32_t i = 0; i < length; i++) {
                    char c = scanner.token_start[i];
                    word[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
                }
                word[length] = '\0';
                letters += static_cast<uint64_t>(length) + static_cast<unsigned char>(word[0]);
            }
        }
        double elapsed = seconds_since(start);
        if (letters == 0) std::printf("no words?\n");
        best = std::min(best, elapsed);
    }
    return best;
}

long peak_kilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main() {
    Random random;
    Vocabulary vocabulary(random);
    const uint32_t counts[] = {2000, 8000};
    double index_seconds[2];
    std::printf("%-9s %8s %8s %10s %10s %12s %10s %12s\n", "articles", "MB", "words", "index s", "floor s",
                "index/floor", "index MB", "peak RSS MB");
    for (int i = 0; i < 2; i++) {
        std::vector<std::string> texts;
        size_t bytes = 0;
        for (uint32_t n = 0; n < counts[i]; n++) {
            texts.push_back(make_article(vocabulary, random, n));
            bytes += texts.back().size();
        }
        size_t index_bytes = 0;
        uint32_t words = 0;
        double index = time_index(texts, &index_bytes, &words);
        double floor = time_floor(texts);
        index_seconds[i] = index;
        std::printf("%-9u %8.1f %8u %10.3f %10.3f %12.2f %10.1f %12.1f\n", counts[i], bytes / 1048576.0,
                    words, index, floor, index / floor, index_bytes / 1048576.0, peak_kilobytes() / 1024.0);
    }
    std::printf("index/floor target: at most 3\n");
    std::printf("8,000 / 2,000 index time: %.2f (linear: 4, target at most 4.5)\n",
                index_seconds[1] / index_seconds[0]);

    std::vector<std::string> texts;
    size_t bytes = 0;
    for (uint32_t n = 0; n < LONG_WORD_ARTICLES; n++) {
        texts.push_back("<article>" + std::string(LONG_WORD, static_cast<char>('a' + n)));
        bytes += texts.back().size();
    }
    size_t index_bytes = 0;
    uint32_t words = 0;
    double index = time_index(texts, &index_bytes, &words);
    double floor = time_floor(texts);
    std::printf("\n%u articles of one word each:\n", LONG_WORD_ARTICLES);
    std::printf("%-9u %8.1f %8u %10.3f %10.3f %12.2f %10.3f %12.1f\n", LONG_WORD_ARTICLES, bytes / 1048576.0,
                words, index, floor, index / floor, index_bytes / 1048576.0, peak_kilobytes() / 1024.0);
    std::printf("index/floor target: at most 3\n");
    return 0;
}
