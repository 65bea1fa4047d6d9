#include "MagazineConfig.h"

#include "Markup.h"
#include "StringHelpers.h"

Parameters the_parameters;

Parameters::~Parameters() {
    delete[] main;
    delete[] help;
    delete[] open;
    delete[] close;
    delete[] article_path;
    delete[] song_path;
}

namespace {

// A font style's size in points and its height in pixels.
const uint32_t MAX_POINTS = 72;
const uint32_t MAX_SPACING = 128;

} // namespace

FontStyle::FontStyle(char*& name, Tag* tag) : face(str_dup("arial")), charset(str_dup("d")) {
    str_move(this->name, name);
    char* other = nullptr;
    if (tag->get_lower(KW_INHERIT, other)) inherit(other);
    delete[] other;
    tag->get_lower(KW_FACE, face);
    uint32_t number = 0;
    const uint32_t dpi = static_cast<uint32_t>(the_parameters.dpi);
    if (tag->get_uint(KW_SIZE, &number, 1, MAX_POINTS)) {
        height = static_cast<int32_t>(uint64_t(number) * dpi / MAX_POINTS);
    } else if (tag->get_uint(KW_HEIGHT, &number, 1, dpi)) {
        height = static_cast<int32_t>(number);
    }
    tag->get_lower(KW_CHARSET, charset);
    tag->get_colour(KW_COLOR, &colour);
    bold = tag->has(KW_B);
    italic = tag->has(KW_I);
    underline = tag->has(KW_U);
    if (tag->get_uint(KW_SPACING, &number, 0, MAX_SPACING)) spacing = static_cast<int32_t>(number);
}

FontStyle::~FontStyle() {
    delete[] face;
    delete[] charset;
}

void FontStyle::inherit(const char* other_name) {
    const FontStyle* other =
        static_cast<const FontStyle*>(Tree::find(the_parameters.font_styles, other_name));
    if (other == nullptr || other->face == nullptr || other->face[0] == 0) return;
    delete[] face;
    face = str_dup(other->face);
    delete[] charset;
    charset = str_dup(other->charset);
    height = other->height;
    spacing = other->spacing;
    colour = other->colour;
    bold = other->bold;
    italic = other->italic;
    underline = other->underline;
}

FontHandle FontStyle::create_font() const {
    int style = (bold ? FONT_BOLD : 0) | (italic ? FONT_ITALIC : 0) | (underline ? FONT_UNDERLINE : 0);
    int ascent = 0;
    int descent = 0;
    return the_system->create_font(face, height, style, charset_code(charset), &ascent, &descent);
}
