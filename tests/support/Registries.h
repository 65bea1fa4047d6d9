// Helpers for tests, fuzz targets and benchmarks that build the configuration registries
// and the member tree by hand instead of reading a magazine.
#pragma once

#include "Markup.h"
#include "Tree.h"

// The tag of a mark-up text such as "<theme name=t>", as the configuration reader would
// see it; null when the text does not start with a tag. The caller deletes it.
Tag* tag_of(const char* text);

// Adds node to the registry rooted at root (which may be empty).
template <typename Kind>
void insert_node(Kind*& root, Kind* node) {
    if (root == nullptr) {
        root = node;
    } else {
        Tree::insert(root, node);
    }
}

// Adds the font style of a `fontstyle` tag's text, such as "<fontstyle name=big size=20>",
// to the configuration's registry.
void add_font_style(const char* tag_text);

// Destroys the schemes, themes, font styles and members and leaves their roots empty.
void clear_registries();
