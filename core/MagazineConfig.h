// The magazine configuration: the run's Parameters and the four name-keyed registries
// (font styles, slide shows, themes, schemes) read from the config.txt member, and the
// FontStyle record.
#pragma once

#include <cstdint>

#include "System.h"
#include "Tree.h"

struct Tag;
class ImageList;
class Scheme;
class Theme;

// Where the configuration reader stands.
enum ParserState : int32_t {
    PARSE_TOP = 0,
    PARSE_IMAGELIST = 2,
    PARSE_THEME = 3,
    PARSE_SCHEME = 4,
};

class FontStyle;

struct Parameters {
    int32_t parser_state = PARSE_TOP;
    uint32_t width = 0; // display size in pixels
    uint32_t height = 0;
    uint32_t fading = 0; // ms of a transition fade
    int32_t immsong = 0; // start the first song at once
    // The front end's user flags 4 to 11, asked once per load.
    int32_t dpi = 0;     // font sizes in points become size * dpi / 72 pixels
    int32_t effects = 0; // visual effects on; the reader toggles it during the run
    int32_t start_song = 0;
    int32_t row_align = 0;
    int32_t bytes_per_pixel = 0;
    int32_t bgr = 0;
    int32_t swap_colours = 0; // mark-up colours exchange red and blue
    int32_t fast_dct = 0;
    // Owned texts.
    char* main = nullptr;         // the main article
    char* help = nullptr;         // the help article
    char* open = nullptr;         // the slide show before the main article
    char* close = nullptr;        // the slide show at quit
    char* article_path = nullptr; // the command line's article, or null
    char* song_path = nullptr;    // the command line's music file, or null
    // Registry roots, owned; Controller::run destroys them after the run.
    FontStyle* font_styles = nullptr;
    ImageList* slide_shows = nullptr;
    Theme* themes = nullptr;
    Scheme* schemes = nullptr;

    Parameters() = default;
    ~Parameters(); // frees the six texts
    Parameters(const Parameters&) = delete;
    Parameters& operator=(const Parameters&) = delete;
};

extern Parameters the_parameters;

class FontStyle : public Tree {
public:
    char* face;          // lower-case family name
    char* charset;       // its first letter gives create_font's character set
    int32_t height = 14; // pixels
    int32_t spacing = 0; // extra space for the formatter
    uint32_t colour = 0xEFEFEF;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    // Takes the name over from its holder (left null) and reads a `fontstyle` tag.
    FontStyle(char*& name, Tag* tag);
    ~FontStyle() override;

    // Copies every field but the name from the earlier style of that name, when there
    // is one with a face.
    void inherit(const char* name);
    // The front end's font for this style; fonts live until exit.
    FontHandle create_font() const;
};

// Reads config.txt into params and its registries; false leaves the error text
// "Cannot load configuration". The defaults are set either way.
bool load_configuration(Parameters* params);
// Applies one tag of config.txt in the reader's current state, then deletes the tag.
void handle_config_tag(Parameters* params, Tag* tag);
// Deletes the scheme, theme, slide-show and font-style registries, in that order, and
// clears their roots.
void destroy_registries(Parameters* params);
