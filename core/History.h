// The reader's navigation memory: the back list of articles shown, each with the view it
// was left at, and a ring of recently closed articles kept laid out so that returning to
// them is instant.
//
// Every change of the article on screen goes through `the_history`, which keeps the
// global current_article and begins a new screen of layouts_total for it: the articles
// it keeps but does not show may give their layout up when room is needed, and are laid
// out again when shown. An article on the back list is held by its File's cache and by
// the history together; the history alone destroys laid-out articles (ring overflow,
// reload, clear). Main thread only.
#pragma once

#include <cstdint>

class Article;
struct ShownLayout;

// One back-list entry: the article and the view it was left at.
struct HistoryEntry {
    HistoryEntry* next = nullptr; // the article opened before this one
    // The same Article is also held by an entry further down the list, so leaving this
    // entry must not put the article into the ring.
    bool shared = false;
    bool loaded = false; // the article could be laid out (set on every listed entry)
    Article* article = nullptr;
    int32_t scroll_y = 0;
    int32_t column_shift = 0;
    uint32_t first_column = 0;
    uint32_t first_line = 0;
    // The focused link by its place in the article's chain of links, -1 for none: a place
    // survives the article being laid out again, a pointer into its links would not.
    int32_t selected_link = -1;
};

// Slots of the ring of closed articles; one stays free to tell a full ring from an
// empty one, so at most RING_SLOTS - 1 closed articles are kept.
const int32_t RING_SLOTS = 16;

struct ArticleHistory {
    // Recently closed articles, owned; slots first .. end - 1 (modulo RING_SLOTS) are in
    // use and any of them may be null (an article taken back out).
    Article* ring[RING_SLOTS] = {};
    HistoryEntry* back_list = nullptr; // the entry of the article on screen; owned chain
    int32_t ring_first = 0;            // the oldest slot in use
    int32_t ring_end = 0;              // the slot the next closed article takes
    // The layout lay_out_shown has under way for the article shown, owned; null when none.
    // Any change of the article shown drops it.
    ShownLayout* shown_layout = nullptr;

    ArticleHistory() = default;
    ArticleHistory(const ArticleHistory&) = delete;
    ArticleHistory& operator=(const ArticleHistory&) = delete;

    // Opens the member of that name as the new current article, activated and with the
    // theme the previous one showed; its enter sound becomes pending. The caller flips.
    // False when there is no such member or it cannot be laid out: the previous article
    // stays current (its view saved and its areas stopped).
    bool open(const char* name);
    // Leaves the current entry for the one below, with its saved view and the theme just
    // shown. True when an entry remains; the caller activates and flips. False with one
    // entry left: that article has gone into the ring but stays current_article.
    bool back();
    // Lays the current article out anew and opens it again. False with an empty history,
    // or when the new layout fails: then nothing changes and the old article stays on
    // screen.
    bool reload();
    // Lays the article shown out again, for the pictures whose heads its layout left to a
    // later slice (Article::heads_deferred), as the work of the slice running: first every
    // head it left is read, then the article is laid out once more into an article of its
    // own, whose layout the one shown takes at its view (Article::take_layout). Each part
    // stops when the slice ends and goes on in a later one; the article shown stays as it
    // is meanwhile, and its pictures arrive together. True when the new layout was taken
    // (the caller draws it); false while it is under way, and with nothing done when the
    // article shown has no heads deferred.
    bool lay_out_shown();
    // Empties the back list and the ring, destroying every article they hold.
    void clear();
    // There is an entry below the current one to go back to.
    bool can_go_back() const { return back_list && back_list->next; }

private:
    // Drops the layout under way for the article shown, with what it holds.
    void drop_shown_layout();
    // Puts an article left by going back into the ring; a full ring destroys its oldest.
    void close_into_ring(Article* article);
    // Takes an article being shown again out of the ring, when it is there.
    void take_from_ring(Article* article);
    // Brings the new head's article back: its saved view and the theme of the article
    // just left. When shown is set it becomes the article shown, laid out again first
    // when its layout made way.
    void restore_head(uint32_t theme, bool shown);
};

extern ArticleHistory the_history;
