// Arbitrary bytes as mark-up: scanned in every mode, every token decoded, every tag
// parsed and read with every getter; then the same bytes as the config.txt of a
// magazine, read by load_configuration.
#include "Markup.h"
#include "MagazineConfig.h"

#include "MagazineFixture.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

void read_tag(Tag* tag, uint32_t round) {
    for (int32_t i = 0; i < tag->count; i++) {
        MarkupKeyword keyword = tag->attributes[i]->keyword;
        uint32_t u = 0;
        int32_t s = 0;
        char* text = nullptr;
        switch ((round + static_cast<uint32_t>(i)) % 6) {
        case 0:
            tag->get_uint(keyword, &u, 1, 2048);
            break;
        case 1:
            tag->get_int(keyword, &s, -2048, 2048);
            break;
        case 2:
            tag->get_size(keyword, &u, 0, 0xFFFFFFFFu, 0xFFFFFFFFu);
            break;
        case 3:
            tag->get_colour(keyword, &u);
            break;
        case 4:
            tag->get_lower(keyword, text);
            break;
        default:
            tag->has(keyword);
            tag->get_string(keyword, text);
            break;
        }
        delete[] text;
    }
}

void scan(const char* text, uint32_t length, bool pre, bool keep_line_ends, bool word_scan) {
    MarkupScanner scanner(text, length);
    scanner.pre = pre;
    scanner.keep_line_ends = keep_line_ends;
    scanner.word_scan = word_scan;
    uint32_t round = 0;
    for (ScanItem item = scanner.next(); item != SCAN_END; item = scanner.next()) {
        if (item == SCAN_TAG) {
            std::unique_ptr<Tag> tag(scanner.parse_tag());
            read_tag(tag.get(), round++);
        } else {
            char* decoded = nullptr;
            int32_t decoded_length = 0;
            MarkupScanner::decode_text(decoded, &decoded_length, scanner.token_start, scanner.token_length,
                                       scanner.token_column);
            delete[] decoded;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A buffer of exactly the input's bytes: the sanitizer sees any read past its end.
    std::unique_ptr<char[]> text(new char[size ? size : 1]);
    if (size) std::memcpy(text.get(), data, size);
    uint32_t length = static_cast<uint32_t>(size);
    scan(text.get(), length, false, false, false);
    scan(text.get(), length, true, false, false);
    scan(text.get(), length, true, true, false);
    scan(text.get(), length, false, false, true);

    MagazineFixture magazine(std::string(reinterpret_cast<const char*>(data), size));
    magazine.load();
    return 0;
}
