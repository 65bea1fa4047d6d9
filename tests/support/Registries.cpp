/*
 * Builds the configuration registries and the member tree for tests without reading a magazine.
 * The registries are globals in the_parameters and the_container. clear_registries deletes each
 * tree, and each root goes back to null so the next insert_node starts a new tree.
 */
#include "Registries.h"

#include "File.h"
#include "MagazineConfig.h"
#include "Scheme.h"
#include "Theme.h"
#include "containr.h"

#include <cstring>

Tag* tag_of(const char* text) {
    MarkupScanner scanner(text, static_cast<uint32_t>(std::strlen(text)));
    // Null unless the first item scanned is a tag.
    if (scanner.next() != SCAN_TAG) return nullptr;
    return scanner.parse_tag();
}

void add_font_style(const char* tag_text) {
    Tag* tag = tag_of(tag_text);
    char* name = nullptr;
    tag->get_lower(KW_NAME, name);
    insert_node(the_parameters.font_styles, new FontStyle(name, tag));
    delete[] name;
    delete tag;
}

void clear_registries() {
    delete the_parameters.schemes;
    the_parameters.schemes = nullptr;
    delete the_parameters.themes;
    the_parameters.themes = nullptr;
    delete the_parameters.font_styles;
    the_parameters.font_styles = nullptr;
    delete the_container.members;
    the_container.members = nullptr;
    the_container.last_found = nullptr;
}
