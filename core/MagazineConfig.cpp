/*
 * Reads the config.txt member into the Parameters and its four registries. load_configuration sets
 * the defaults, drops any earlier registries, seeds the "?default" font style and feeds every
 * scanned tag to handle_config_tag. That function keeps a small state machine: an imagelist,
 * scheme or theme tag opens a record, and the following tags go to that record until its closing
 * tag. The file-scope current_* pointers and Growth counters are shared by these calls;
 * destroy_registries resets them, and the trees are rebalanced once all tags are read.
 */
#include "MagazineConfig.h"

#include "File.h"
#include "Markup.h"
#include "Music.h"
#include "Scheme.h"
#include "StringHelpers.h"
#include "Theme.h"
#include "containr.h"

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

// The largest size in points and the largest extra spacing of a font style.
const uint32_t MAX_POINTS = 72;
const uint32_t MAX_SPACING = 128;

} // namespace

// The new record is not yet in the registry, so inherit cannot find the style itself. Inheriting
// comes first so that every attribute read afterwards overrides the inherited value.
FontStyle::FontStyle(char*& style_name, Tag* tag) : face(str_dup("arial")), charset(str_dup("d")) {
    str_move(name, style_name);
    char* other = nullptr;
    if (tag->get_lower(KW_INHERIT, other)) inherit(other);
    delete[] other;
    tag->get_lower(KW_FACE, face);
    uint32_t number = 0;
    const uint32_t dpi = static_cast<uint32_t>(the_parameters.dpi);
    // A size in points wins over a height in pixels. For example, size 12 at 96 dpi gives 12 * 96
    // / 72 = 16 pixels, and the 64-bit product keeps size * dpi from overflowing.
    if (tag->get_uint(KW_SIZE, &number, 1, MAX_POINTS)) {
        height = static_cast<int32_t>(uint64_t(number) * dpi / MAX_POINTS);
    } else if (tag->get_uint(KW_HEIGHT, &number, 1, dpi)) {
        height = static_cast<int32_t>(number);
    }
    tag->get_lower(KW_CHARSET, charset);
    tag->get_colour(KW_COLOR, &colour);
    // These three flags are always overwritten, so an inherited bold, italic or underline survives
    // only when the tag names it again.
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
        static_cast<const FontStyle*>(Tree::find_first(the_parameters.font_styles, other_name));
    // A missing style, or one without a face, leaves the defaults untouched.
    if (other == nullptr || other->face == nullptr || other->face[0] == 0) return;
    str_assign(face, other->face);
    str_assign(charset, other->charset);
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
    // The ascent and descent are asked for but not used.
    int descent = 0;
    return the_system->create_font(face, height, style, charset_code(charset), &ascent, &descent);
}

namespace {

// The records the reader is filling; not owned.
ImageList* current_slide_show = nullptr;
Theme* current_theme = nullptr;
Scheme* current_scheme = nullptr;

const char* const CONFIG_MEMBER = "config.txt";
const char* const CONFIG_ERROR = "Cannot load configuration";

const uint32_t MIN_WIDTH = 320;
const uint32_t MIN_HEIGHT = 200;
const uint32_t MAX_DISPLAY = 2048;
const uint32_t MAX_FADING = 10000;
const uint32_t MAX_HOT_SPOT = 1024;
const uint32_t MAX_SLIDE_SONG = 9;
const uint32_t MAX_SLIDE_TIME = 60000;
// get_uint leaves its output alone when the attribute is absent, so an image without time shows
// for 7000 ms.
const int32_t DEFAULT_SLIDE_TIME = 7000;

// Records in each registry so far, for insert_bounded: a config.txt of many records in
// name order would otherwise chain the registry while it is read.
Tree::Growth font_style_growth;
Tree::Growth slide_show_growth;
Tree::Growth scheme_growth;
Tree::Growth theme_growth;

// Inserts a new record into the registry at root; the first one becomes the root.
template <typename Record>
void add_to_registry(Record*& root, Record* record, Tree::Growth& growth) {
    // insert_bounded may replace the root, so it works on a Tree* copy that is written back.
    Tree* tree = root;
    Tree::insert_bounded(tree, record, growth);
    root = static_cast<Record*>(tree);
}

void handle_top_level(Parameters* params, Tag* tag) {
    // The getters move each value into name, which is freed once at the end in every case;
    // FontStyle takes it over and leaves it null.
    char* name = nullptr;
    uint32_t number = 0;
    switch (tag->keyword) {
    case KW_PARAMETERS:
        tag->get_lower(KW_MAIN, params->main);
        tag->get_lower(KW_HELP, params->help);
        tag->get_lower(KW_OPEN, params->open);
        tag->get_lower(KW_CLOSE, params->close);
        // An attribute that is absent keeps the default set by load_configuration, and a present
        // one is clamped, for example a width of 100 becomes 320.
        tag->get_uint(KW_WIDTH, &params->width, MIN_WIDTH, MAX_DISPLAY);
        tag->get_uint(KW_HEIGHT, &params->height, MIN_HEIGHT, MAX_DISPLAY);
        tag->get_uint(KW_FADING, &params->fading, 0, MAX_FADING);
        params->immsong = tag->has(KW_IMMSONG) ? 1 : 0;
        break;
    case KW_FONTSTYLE:
        if (tag->get_lower(KW_NAME, name))
            add_to_registry(params->font_styles, new FontStyle(name, tag), font_style_growth);
        break;
    case KW_HOTSPOT:
        // A hotspot for a member that does not exist is ignored.
        if (tag->get_lower(KW_CURSOR, name)) {
            File* member = the_container.find_member(name);
            if (member != nullptr) {
                if (tag->get_uint(KW_X, &number, 0, MAX_HOT_SPOT)) {
                    member->hot_spot_x = static_cast<int32_t>(number);
                }
                if (tag->get_uint(KW_Y, &number, 0, MAX_HOT_SPOT)) {
                    member->hot_spot_y = static_cast<int32_t>(number);
                }
            }
        }
        break;
    case KW_IMAGELIST:
        if (tag->get_lower(KW_NAME, name)) {
            int32_t song = -1;
            if (tag->get_uint(KW_SONG, &number, 0, MAX_SLIDE_SONG)) song = static_cast<int32_t>(number);
            current_slide_show = new ImageList(name, song);
            add_to_registry(params->slide_shows, current_slide_show, slide_show_growth);
            // From here on, tags go to this slide show until the closing imagelist tag.
            params->parser_state = PARSE_IMAGELIST;
        }
        break;
    case KW_SCHEME:
        if (tag->get_lower(KW_NAME, name)) {
            current_scheme = new Scheme(name, tag);
            add_to_registry(params->schemes, current_scheme, scheme_growth);
            params->parser_state = PARSE_SCHEME;
        }
        break;
    case KW_THEME:
        if (tag->get_lower(KW_NAME, name)) {
            current_theme = new Theme(name, tag);
            add_to_registry(params->themes, current_theme, theme_growth);
            params->parser_state = PARSE_THEME;
        }
        break;
    default:
        break;
    }
    delete[] name;
}

} // namespace

void handle_config_tag(Parameters* params, Tag* tag) {
    // Inside a record, top-level tags are not recognised. A slide show takes only image tags,
    // while a theme or scheme receives every tag except its closing one.
    switch (params->parser_state) {
    case PARSE_IMAGELIST:
        if (tag->keyword == KW_CLOSE_IMAGELIST) {
            params->parser_state = PARSE_TOP;
        } else if (tag->keyword == KW_IMAGE) {
            char* file = nullptr;
            if (tag->get_lower(KW_FILE, file)) {
                uint32_t time = DEFAULT_SLIDE_TIME;
                tag->get_uint(KW_TIME, &time, 0, MAX_SLIDE_TIME);
                current_slide_show->append(file, static_cast<int32_t>(time));
            }
            delete[] file;
        }
        break;
    case PARSE_THEME:
        if (tag->keyword == KW_CLOSE_THEME) {
            params->parser_state = PARSE_TOP;
        } else {
            current_theme->apply_tag(tag);
        }
        break;
    case PARSE_SCHEME:
        if (tag->keyword == KW_CLOSE_SCHEME) {
            params->parser_state = PARSE_TOP;
        } else {
            current_scheme->apply_tag(tag);
        }
        break;
    default:
        handle_top_level(params, tag);
        break;
    }
    // The tag is deleted in every state, so the caller must not use it again.
    delete tag;
}

bool load_configuration(Parameters* params) {
    params->width = 640;
    params->height = 480;
    params->fading = 1024;
    params->immsong = 0;
    // The flags are read as consecutive numbers from USER_FLAG_DPI, so the order of this array
    // must match the numbering of the flags.
    int32_t* flags[] = {&params->dpi,          &params->effects,         &params->start_song,
                        &params->row_align,    &params->bytes_per_pixel, &params->bgr,
                        &params->swap_colours, &params->fast_dct};
    int number = USER_FLAG_DPI;
    for (int32_t* flag : flags)
        *flag = the_system->get_user_flag(number++);

    str_assign(params->main, "main.txt");
    str_assign(params->help, "help.txt");
    str_assign(params->open, "open.jpg");
    str_assign(params->close, "close.jpg");
    str_assign(params->article_path, the_system->get_user_string(USER_STRING_ARTICLE));
    str_assign(params->song_path, the_system->get_user_string(USER_STRING_SONG));

    // Song slot 0 holds the command line's music file and loops.
    str_assign(the_music.song_names[0], params->song_path);
    the_music.loop_flags[0] = 1;
    the_music.noloop_flags[0] = 0;

    // Only a second load meets registries here; they would otherwise be lost.
    destroy_registries(params);
    // A tag without attributes gives the default style its pure defaults: face arial, height 14
    // and colour 0xEFEFEF.
    Tag no_attributes;
    no_attributes.keyword = KW_FONTSTYLE;
    char* default_name = str_dup("?default");
    params->font_styles = new FontStyle(default_name, &no_attributes);
    // The default style is the root, so the counter starts at one node.
    font_style_growth.nodes = 1;

    // The error text is set before the lookup so that the false return below leaves it in place.
    the_system->set_error_message(CONFIG_ERROR);
    File* member = the_container.find_member(CONFIG_MEMBER);
    char* text = nullptr;
    uint32_t length = 0;
    // On failure, the defaults and the default font style stay in place.
    if (member == nullptr || !load_configuration_text(member, text, length)) return false;
    the_system->set_error_message(nullptr);

    MarkupScanner scanner(text, length);
    params->parser_state = PARSE_TOP;
    // Only tags matter, and words and blanks between them are skipped.
    for (ScanItem item = scanner.next(); item != SCAN_END; item = scanner.next()) {
        if (item == SCAN_TAG) handle_config_tag(params, scanner.parse_tag());
    }

    // The registries are rebalanced once, after all insertions.
    params->font_styles = static_cast<FontStyle*>(Tree::rebalance(params->font_styles));
    params->slide_shows = static_cast<ImageList*>(Tree::rebalance(params->slide_shows));
    params->themes = static_cast<Theme*>(Tree::rebalance(params->themes));
    params->schemes = static_cast<Scheme*>(Tree::rebalance(params->schemes));

    add_user_article();
    // The scanner reads from text directly, so text is freed only once scanning is over.
    delete[] text;
    return true;
}

void destroy_registries(Parameters* params) {
    // Clearing the current_* pointers keeps a later tag from reaching a deleted record, and the
    // zeroed counters let the next load count from scratch.
    params->parser_state = PARSE_TOP;
    current_slide_show = nullptr;
    current_theme = nullptr;
    current_scheme = nullptr;
    font_style_growth = slide_show_growth = scheme_growth = theme_growth = Tree::Growth();
    delete params->schemes;
    params->schemes = nullptr;
    delete params->themes;
    params->themes = nullptr;
    delete params->slide_shows;
    params->slide_shows = nullptr;
    delete params->font_styles;
    params->font_styles = nullptr;
}
