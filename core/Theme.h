// Themes: the visual frame around an article, declared by name in `theme` blocks of
// config.txt. A theme holds names only (pictures, cursors, sounds), never what they
// load to; an article loads them when it switches to the theme.
#pragma once

#include <cstdint>

#include "Music.h"
#include "Tree.h"

struct Tag;

// The cursors of a theme, in the order of its `cursors` tag.
enum ThemeCursor : int32_t {
    CURSOR_NORMAL = 0,
    CURSOR_SCROLL_UP = 1,
    CURSOR_SCROLL_DOWN = 2,
    CURSOR_LINK_UP = 3,
    CURSOR_LINK_DOWN = 4,
    CURSOR_BUTTON_UP = 5,
    CURSOR_BUTTON_DOWN = 6,
    CURSOR_BACK = 7,
    CURSOR_BUSY = 8,
    CURSOR_QUIT = 9,
    CURSOR_UP = 10,
    CURSOR_DOWN = 11,
    CURSOR_LEFT = 12,
    CURSOR_RIGHT = 13,
};
const int32_t THEME_CURSOR_COUNT = 14;

const int32_t PALETTE_SIZE = 256;

// A theme's colour table; copied whole over the shown palette when an article in the
// theme is activated. Entries hold plain 0x00RRGGBB values.
struct Palette {
    uint32_t entries[PALETTE_SIZE];
    uint32_t defined; // one more than the highest entry written
    uint32_t next;    // the entry the next `pal` colour goes to; PALETTE_SIZE when full
};

// Every entry 0xEFEFEF, both counters 0.
void init_palette(Palette* palette);

// The colour to draw for a mark-up colour: a palette reference becomes its entry; a
// reference beyond the palette is COLOUR_NONE, so its user applies its default.
// Every place that resolves a colour goes through here.
uint32_t resolve_colour(const Palette* palette, uint32_t colour);

// A screen region of a theme. Its text belongs to the theme that holds it.
struct AreaRect {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 1; // a title, scroll, status or clock region 1 wide is not shown
    uint32_t height = 1;
    char* font_style; // the FontStyle of its text; the movie region's file name instead

    AreaRect(); // font style "?default"
    AreaRect(const AreaRect&) = delete;
    AreaRect& operator=(const AreaRect&) = delete;
};

// One button of a theme; the list head is the theme's button declared last.
// A theme's buttons form a list, newest first, that themes inheriting it share rather
// than copy: a theme with many buttons inherited by many themes would otherwise multiply
// the configuration's size. A shared list is never changed; a theme's own buttons go in
// front of what it inherited.
struct ButtonDef {
    ButtonDef* next;
    uint32_t holders = 1; // the themes and buttons whose list goes on with this one
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 1;
    uint32_t height = 1;
    char* normal = nullptr;   // member names of its pictures
    char* selected = nullptr; // while the pointer is over it
    char* pressed = nullptr;  // while it is held
    char* param = nullptr;    // the command's parameter
    char* desc = nullptr;     // status-bar text while the pointer is over it
    char* sound_down = nullptr;
    char* sound_up = nullptr;
    int32_t command = 0; // a command code; 0 none
    uint32_t effect = 1; // 1: the page change it causes may fade
    int32_t song = -1;   // song 0 to 9 selected on release; -1 none

    // Reads the `button` tag's attributes; next becomes the given list head, whose hold
    // (the theme's) passes to this button.
    ButtonDef(Tag* tag, ButtonDef* list);
    // Frees the button's own texts, not the rest of its list.
    ~ButtonDef();
    ButtonDef(const ButtonDef&) = delete;
    ButtonDef& operator=(const ButtonDef&) = delete;
};
// Gives up one hold on the list at head: deletes the buttons that nothing else holds.
// Iterative: a hostile configuration may hold a list far longer than the stack is deep.
void release_button_list(ButtonDef* head);

class Theme : public Tree {
public:
    char* background;        // member name; the theme is usable only when it names a File
    char* overlay = nullptr; // member name of a picture over the background
    uint32_t overlay_x = 0;
    uint32_t overlay_y = 0;
    Palette palette;
    AreaRect page_region; // the page's width comes from the scheme
    AreaRect title_region;
    AreaRect scroll_region;
    AreaRect status_region;
    AreaRect clock_region;
    AreaRect movie_region; // its text holds the movie's file name
    uint32_t thumb_colour = 0xEFEFEF;
    uint32_t find_colour = 0xEF0000;
    uint8_t horizontal = 0; // the scroll bar runs horizontally
    char* thumb_begin = nullptr;
    char* thumb_middle = nullptr;
    char* thumb_end = nullptr;
    ButtonDef* buttons = nullptr;
    char* cursor_names[THEME_CURSOR_COUNT];
    char* sound_names[THEME_SOUND_COUNT];

    // Takes the name over from its holder (left null), sets the defaults, then reads the
    // `theme` tag's inherit, image and findcolor attributes.
    Theme(char*& name, Tag* tag);
    ~Theme() override;

    // Copies every field of the earlier theme of that name; nothing without one.
    void inherit(const char* name);
    // Applies one sub-tag of the theme's block; other tags are ignored.
    void apply_tag(Tag* tag);
};
