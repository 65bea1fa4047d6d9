// Writes arbitrary mark-up as the body of a saved page: whatever the text, the writer
// must not crash, read or write out of bounds, leak or loop, and a text without any tag
// comes out byte for byte.
//
// The configuration around the text is fixed: the recording fake System with one file
// open for writing, two font styles (one with a palette colour) and two schemes.
#include "Article.h"
#include "FakeSystem.h"
#include "MagazineConfig.h"
#include "Markup.h"
#include "Registries.h"
#include "Scheme.h"
#include "StringHelpers.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

FakeSystem* fake = nullptr;

void add_scheme(const char* text, const char* align) {
    Tag* tag = tag_of(text);
    char* name = nullptr;
    tag->get_lower(KW_NAME, name);
    Scheme* scheme = new Scheme(name, tag);
    delete tag;
    str_assign(scheme->align, align);
    insert_node(the_parameters.schemes, scheme);
}

void set_up() {
    fake = new FakeSystem();
    the_system = fake;
    the_parameters.dpi = 96;
    add_font_style("<fontstyle name=?default>");
    add_font_style("<fontstyle name=big face=\"Times New Roman\" height=20 color=2>");
    add_scheme("<scheme name=?default>", "c");
    add_scheme("<scheme name=s>", "r");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fake) set_up();
    if (size > UINT32_MAX - 2) return 0;
    // The writer takes over a buffer as a member load makes it: the bytes and two more.
    char* text = new char[size + 2];
    if (size) std::memcpy(text, data, size);
    text[size] = text[size + 1] = 0;

    Article article(nullptr);
    if (!fake->create_file("page.htm", CREATE_SAVE | CREATE_TRUNCATE)) std::abort();
    article.write_html_body(text, static_cast<uint32_t>(size));
    fake->close_file();

    const std::string& page = fake->save["page.htm"];
    if (!std::memchr(data, '<', size) && page != std::string(reinterpret_cast<const char*>(data), size))
        std::abort();
    if (!fake->protocol_errors.empty()) std::abort();
    fake->calls.clear();
    fake->save.clear();
    return 0;
}
