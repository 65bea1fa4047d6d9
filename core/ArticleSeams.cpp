// Seams to the units that complete the article: search hits and the HTML export. Each
// answers "nothing there" and does nothing, so no behaviour is invented here; the unit
// named in its comment replaces the body when it lands.
#include "Article.h"

// Search hits: marks every occurrence of the word.
void Article::highlight_matches(const char*) {}

// HTML export: writes nothing yet.
void Article::save_as_html() {}
void Article::write_html_body(char* text, uint32_t) {
    delete[] text;
}
