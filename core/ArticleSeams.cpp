// Seams to the units that complete the article: links and search hits. Each
// answers "nothing there" and does nothing, so no behaviour is invented here; the unit
// named in its comment replaces the body when it lands.
#include "Article.h"

#include "LinkRegion.h"

// Links: the links in view, ordered for keyboard navigation.
void Article::collect_links() {}
// Links: the link at a page position, selected and drawn in its focus look.
LinkRegion* Article::hover_link(int32_t, int32_t) {
    return nullptr;
}
// Links: whether a page position lies in one of the link's rectangles.
bool Article::is_link_at(LinkRegion*, int32_t, int32_t) {
    return false;
}
// Links: the focused link in its focus look (or its normal one).
void Article::draw_selected_link(bool) {}
// Links: the focus given to a link in view; false when none is in view.
bool Article::select_link(LinkRegion*, bool) {
    return false;
}
// Links: the visited colour for links to visited articles.
void update_visited_links(LinkRegion*) {}

// Search hits: marks every occurrence of the word.
void Article::highlight_matches(const char*) {}
