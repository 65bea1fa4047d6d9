/*
 * Builds themes from the `theme` blocks of the configuration. A Theme starts from default names,
 * copies an earlier theme's fields when its tag names one to inherit, and then each sub-tag of its
 * block goes to apply_tag, which overwrites the matching fields. Texts are owned by each theme and
 * copied with str_assign. The button list is the exception: it is shared by counting holders, a
 * theme's new buttons go in front of the list it inherited, and release_button_list frees only
 * buttons that no holder is left on.
 */
#include "Theme.h"

#include "File.h"
#include "MagazineConfig.h"
#include "Markup.h"
#include "StringHelpers.h"
#include "containr.h"

namespace {

// The colour of every palette entry that no `pal` tag sets.
const uint32_t DEFAULT_PALETTE_COLOUR = 0xEFEFEF;
const uint32_t MAX_POSITION = 2048;
const uint32_t MAX_SIZE = 2048;
// Song numbers run 0 to 9; a button's song changes from -1 only when get_uint reports a number in
// that range.
const uint32_t MAX_BUTTON_SONG = 9;
// The external-link command keeps its parameter as written: addresses have case.
const int32_t COMMAND_EXTERNAL_LINK = 3;

// Indexed by ThemeCursor, so this order and CURSOR_KEYWORDS must both follow that enum. Each entry
// is the name a theme starts with.
const char* const DEFAULT_CURSOR_NAMES[THEME_CURSOR_COUNT] = {
    "normal.bmp",   "scrollup.bmp",   "scrolldown.bmp", "linkup.bmp", "linkdown.bmp",
    "buttonup.bmp", "buttondown.bmp", "back.bmp",       "busy.bmp",   "quit.bmp",
    "up.bmp",       "down.bmp",       "left.bmp",       "right.bmp",
};
const MarkupKeyword CURSOR_KEYWORDS[THEME_CURSOR_COUNT] = {
    KW_NORMAL, KW_SCROLLUP, KW_SCROLLDOWN, KW_LINKUP, KW_LINKDOWN, KW_BUTTONUP, KW_BUTTONDOWN,
    KW_BACK,   KW_BUSY,     KW_QUIT,       KW_UP,     KW_DOWN,     KW_LEFT,     KW_RIGHT,
};

// Paired by index with SOUND_KEYWORDS in apply_tag, so the two arrays must keep the same order.
const char* const DEFAULT_SOUND_NAMES[THEME_SOUND_COUNT] = {
    "enter.wav", "back.wav", "quit.wav",       "link.wav",     "save.wav",
    "line.wav",  "page.wav", "buttondown.wav", "buttonup.wav",
};
const MarkupKeyword SOUND_KEYWORDS[THEME_SOUND_COUNT] = {
    KW_ENTER, KW_BACK, KW_QUIT, KW_LINK, KW_SAVE, KW_LINE, KW_PAGE, KW_BUTTONDOWN, KW_BUTTONUP,
};

// Copies the region's text, not its pointer: each theme deletes its own font_style texts in its
// destructor, so a shared pointer would be freed twice.
void copy_region(AreaRect& target, const AreaRect& source) {
    target.x = source.x;
    target.y = source.y;
    target.width = source.width;
    target.height = source.height;
    str_assign(target.font_style, source.font_style);
}

// The position and size of a region sub-tag; the caller reads its text attribute.
void read_region(Tag* tag, AreaRect& region) {
    // Positions may be 0 but sizes start at 1, both capped at 2048.
    tag->get_uint(KW_X, &region.x, 0, MAX_POSITION);
    tag->get_uint(KW_Y, &region.y, 0, MAX_POSITION);
    tag->get_uint(KW_WIDTH, &region.width, 1, MAX_SIZE);
    tag->get_uint(KW_HEIGHT, &region.height, 1, MAX_SIZE);
}

} // namespace

// With next at 0, the first `pal` colour given without an index goes to entry 0.
void init_palette(Palette* palette) {
    for (uint32_t& entry : palette->entries)
        entry = DEFAULT_PALETTE_COLOUR;
    palette->defined = 0;
    palette->next = 0;
}

uint32_t resolve_colour(const Palette* palette, uint32_t colour) {
    // Plain colours pass through unchanged. Otherwise the bits other than COLOUR_PALETTE are the
    // index, so a reference to entry 5 returns entries[5] and one to entry 300 returns
    // COLOUR_NONE.
    if ((colour & COLOUR_PALETTE) == 0) return colour;
    uint32_t index = colour & ~COLOUR_PALETTE;
    return index < static_cast<uint32_t>(PALETTE_SIZE) ? palette->entries[index] : COLOUR_NONE;
}

// Each region owns its own copy of the default style text; the theme's destructor frees it.
AreaRect::AreaRect() : font_style(str_dup("?default")) {}

// The new button takes over the theme's hold on list, so the holders count of list does not change
// here.
ButtonDef::ButtonDef(Tag* tag, ButtonDef* list) : next(list) {
    tag->get_uint(KW_X, &x, 0, MAX_POSITION);
    tag->get_uint(KW_Y, &y, 0, MAX_POSITION);
    tag->get_uint(KW_WIDTH, &width, 1, MAX_SIZE);
    tag->get_uint(KW_HEIGHT, &height, 1, MAX_SIZE);
    tag->get_lower(KW_NORMAL, normal);
    tag->get_lower(KW_SELECTED, selected);
    tag->get_lower(KW_PRESSED, pressed);
    char* word = nullptr;
    // The command is read before param because it decides whether param is lowered. The lowered
    // word is only needed to get the code and is freed straight after.
    if (tag->get_lower(KW_COMMAND, word)) command = command_code(word);
    delete[] word;
    // External-link parameters keep their case; every other parameter is stored in lower case.
    if (tag->get_string(KW_PARAM, param) && command != COMMAND_EXTERNAL_LINK) str_lower(param);
    tag->get_string(KW_DESC, desc);
    tag->get_uint(KW_EFFECT, &effect, 0, 1);
    uint32_t number = 0;
    if (tag->get_uint(KW_SONG, &number, 0, MAX_BUTTON_SONG)) song = static_cast<int32_t>(number);
    tag->get_lower(KW_SOUNDDOWN, sound_down);
    tag->get_lower(KW_SOUNDUP, sound_up);
}

ButtonDef::~ButtonDef() {
    delete[] normal;
    delete[] selected;
    delete[] pressed;
    delete[] param;
    delete[] desc;
    delete[] sound_down;
    delete[] sound_up;
}

void release_button_list(ButtonDef* head) {
    // Each button deleted held one hold on the next, so the loop gives that hold up in turn. It
    // stops at the first button that something else still holds. Example: in a list A→B where B's
    // holders is 2 (A and an inheriting theme), A is deleted and B is left at 1.
    while (head != nullptr && --head->holders == 0) {
        ButtonDef* rest = head->next;
        delete head;
        head = rest;
    }
}

// Defaults are set first, so inherit and then the block's sub-tags overwrite them in that order.
Theme::Theme(char*& theme_name, Tag* tag) : background(str_dup("background.jpg")) {
    str_move(name, theme_name);
    init_palette(&palette);
    for (int32_t i = 0; i < THEME_CURSOR_COUNT; i++)
        cursor_names[i] = str_dup(DEFAULT_CURSOR_NAMES[i]);
    for (int32_t i = 0; i < THEME_SOUND_COUNT; i++)
        sound_names[i] = str_dup(DEFAULT_SOUND_NAMES[i]);

    char* text = nullptr;
    if (tag->get_lower(KW_INHERIT, text)) inherit(text);
    delete[] text;
    // Reset so the image read starts from null and the final delete frees only the new text.
    text = nullptr;
    // The background is taken only when it names a member; else the default stands.
    if (tag->get_lower(KW_IMAGE, text) && Tree::find_path(the_container.members, text) != nullptr) {
        str_move(background, text);
    }
    delete[] text;
    tag->get_colour(KW_FINDCOLOR, &find_colour);
}

Theme::~Theme() {
    // Gives up this theme's hold only; buttons still held by inheriting themes stay alive.
    release_button_list(buttons);
    for (char* sound : sound_names)
        delete[] sound;
    for (char* cursor : cursor_names)
        delete[] cursor;
    delete[] thumb_begin;
    delete[] thumb_middle;
    delete[] thumb_end;
    AreaRect* regions[] = {&page_region,   &title_region, &scroll_region,
                           &status_region, &clock_region, &movie_region};
    for (AreaRect* region : regions)
        delete[] region->font_style;
    delete[] overlay;
    delete[] background;
}

void Theme::inherit(const char* other_name) {
    const Theme* other = static_cast<const Theme*>(Tree::find_first(the_parameters.themes, other_name));
    // An unknown name leaves the defaults set by the constructor.
    if (other == nullptr) return;
    str_assign(background, other->background);
    str_assign(overlay, other->overlay);
    overlay_x = other->overlay_x;
    overlay_y = other->overlay_y;
    // Copied whole, counters included, so `pal` tags in this theme's own block continue after the
    // inherited entries.
    palette = other->palette;
    copy_region(page_region, other->page_region);
    copy_region(title_region, other->title_region);
    copy_region(scroll_region, other->scroll_region);
    copy_region(status_region, other->status_region);
    copy_region(clock_region, other->clock_region);
    copy_region(movie_region, other->movie_region);
    thumb_colour = other->thumb_colour;
    find_colour = other->find_colour;
    horizontal = other->horizontal;
    str_assign(thumb_begin, other->thumb_begin);
    str_assign(thumb_middle, other->thumb_middle);
    str_assign(thumb_end, other->thumb_end);
    for (int32_t i = 0; i < THEME_CURSOR_COUNT; i++)
        str_assign(cursor_names[i], other->cursor_names[i]);
    for (int32_t i = 0; i < THEME_SOUND_COUNT; i++)
        str_assign(sound_names[i], other->sound_names[i]);
    // The theme's own list is released before the other's list is shared. One more holder is
    // counted so that the other theme's destructor cannot free buttons this theme still uses. With
    // no inherited buttons, the theme keeps its own list.
    if (other->buttons != nullptr) {
        release_button_list(buttons);
        buttons = other->buttons;
        ++buttons->holders;
    }
}

void Theme::apply_tag(Tag* tag) {
    switch (tag->keyword) {
    case KW_BUTTON:
        // Pushes the new button at the head, where it takes over the theme's hold on the old head;
        // the button declared last therefore comes first.
        buttons = new ButtonDef(tag, buttons);
        break;
    case KW_CLOCK:
        read_region(tag, clock_region);
        tag->get_lower(KW_FONT, clock_region.font_style);
        break;
    case KW_CURSORS:
        for (int32_t i = 0; i < THEME_CURSOR_COUNT; i++)
            tag->get_lower(CURSOR_KEYWORDS[i], cursor_names[i]);
        break;
    case KW_MOVIE:
        read_region(tag, movie_region);
        // The movie region's text is a file name, read with its case kept.
        tag->get_string(KW_FILE, movie_region.font_style);
        break;
    case KW_OVERLAY:
        tag->get_lower(KW_IMAGE, overlay);
        tag->get_uint(KW_X, &overlay_x, 0, MAX_POSITION);
        tag->get_uint(KW_Y, &overlay_y, 0, MAX_POSITION);
        break;
    case KW_PAGE:
        // The page region takes no width from the tag, only its position and height.
        tag->get_uint(KW_X, &page_region.x, 0, MAX_POSITION);
        tag->get_uint(KW_Y, &page_region.y, 0, MAX_POSITION);
        tag->get_uint(KW_HEIGHT, &page_region.height, 1, MAX_SIZE);
        break;
    case KW_PAL: {
        uint32_t index = 0;
        // Example: index 3 sends this colour to entries[3], next becomes 4 and defined rises to at
        // least 4. The index is capped at 255, so an explicit index always points inside the
        // palette.
        if (tag->get_uint(KW_INDEX, &index, 0, PALETTE_SIZE - 1)) palette.next = index;
        uint32_t colour = 0;
        // A full palette ignores further colours until an index moves back into it.
        if (tag->get_colour(KW_COLOR, &colour) && palette.next < static_cast<uint32_t>(PALETTE_SIZE)) {
            palette.entries[palette.next] = colour & 0xFFFFFFu;
            palette.next++;
            if (palette.defined < palette.next) palette.defined = palette.next;
        }
        break;
    }
    case KW_SCROLL:
        read_region(tag, scroll_region);
        tag->get_lower(KW_FONT, scroll_region.font_style);
        tag->get_colour(KW_THUMB, &thumb_colour);
        tag->get_lower(KW_BEGIN, thumb_begin);
        tag->get_lower(KW_MIDDLE, thumb_middle);
        tag->get_lower(KW_END, thumb_end);
        // When a tag carries both words, horizontal wins because it is tested last.
        if (tag->has(KW_VERTICAL)) horizontal = 0;
        if (tag->has(KW_HORIZONTAL)) horizontal = 1;
        break;
    case KW_SOUNDS:
        for (int32_t i = 0; i < THEME_SOUND_COUNT; i++)
            tag->get_lower(SOUND_KEYWORDS[i], sound_names[i]);
        break;
    case KW_STATUS:
        read_region(tag, status_region);
        tag->get_lower(KW_FONT, status_region.font_style);
        break;
    case KW_TITLE:
        read_region(tag, title_region);
        tag->get_lower(KW_FONT, title_region.font_style);
        break;
    default:
        break;
    }
}
