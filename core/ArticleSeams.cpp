// Seams to the units that complete the article: the HTML export. Each answers "nothing
// there" and does nothing, so no behaviour is invented here; the unit named in its
// comment replaces the body when it lands.
#include "Article.h"

// HTML export: writes nothing yet.
void Article::save_as_html() {}
void Article::write_html_body(char* text, uint32_t) {
    delete[] text;
}
