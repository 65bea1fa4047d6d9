// A link while its article is laid out: what following it does, how it looks, and the
// tokens that make up its clickable area (line ends marked by EOLIndicatorTokens, cell
// changes by null entries). The formatter turns each record into link regions.
#pragma once

#include <cstdint>

class Token;
struct Tag;

class LinkRecord {
public:
    LinkRecord* next = nullptr; // the next link in tag order
    uint32_t flags = 0;         // 2 ns, 4 u, 8 nu, 0x10 nosound, 0x20 hot spot
    uint32_t command = 0;
    uint32_t token_count = 0;
    uint32_t token_capacity = 0;
    int32_t effect = 1;
    int32_t song = -1;
    int32_t hotspot_x = 0; // an image-map link's rectangle, relative to the picture
    int32_t hotspot_y = 0;
    int32_t hotspot_width = 0;
    int32_t hotspot_height = 0;
    char* description = nullptr; // owned texts
    char* target = nullptr;
    char* sound = nullptr;
    uint32_t selected_colour = 0;
    uint32_t visited_colour = 0;
    // The link's tokens in layout order. The article's lines own them, except the
    // EOLIndicatorTokens, which the record owns until its regions are built.
    Token** tokens = nullptr;

    LinkRecord() = default;
    // Reads a `link` tag; hot_spot: a link of an image map. Defined beside the
    // formatter's other link operations (FormatterTables.cpp).
    LinkRecord(Tag* tag, bool hot_spot);
    // Frees the token array and the texts (not the tokens).
    ~LinkRecord();
    LinkRecord(const LinkRecord&) = delete;
    LinkRecord& operator=(const LinkRecord&) = delete;

    // Appends an entry (null allowed); the array grows by 8 entries at first, then
    // doubles, and when it cannot grow, the entry is not added.
    void add_token(Token* token);
};
