#include "History.h"

#include <new>

#include "Area.h"
#include "Article.h"
#include "File.h"
#include "Image.h"
#include "Music.h"
#include "StringHelpers.h"
#include "Theme.h"
#include "containr.h"

ArticleHistory the_history;

namespace {

const int32_t RING_MASK = RING_SLOTS - 1;

int32_t ring_next(int32_t slot) {
    return (slot + 1) & RING_MASK;
}

// The article is being left: a movie area closes its movie, and so on.
void stop_areas(Article* article) {
    for (Area* area = article->areas; area; area = area->next)
        area->stop();
}

void save_view(HistoryEntry* entry) {
    const Article* article = entry->article;
    entry->scroll_y = article->scroll_y;
    entry->column_shift = article->column_shift;
    entry->first_column = article->first_column;
    entry->first_line = article->first_line;
    entry->selected_link = article->selected_link;
}

void restore_view(const HistoryEntry* entry) {
    Article* article = entry->article;
    article->scroll_y = entry->scroll_y;
    article->column_shift = entry->column_shift;
    article->first_column = entry->first_column;
    article->first_line = entry->first_line;
    article->selected_link = entry->selected_link;
}

// A freshly opened article starts at its top, without a focused link.
void reset_view(Article* article) {
    article->first_line = 0;
    article->first_column = 0;
    article->column_shift = 0;
    // Newspaper columns start at the top of column 0; the table is there whenever the
    // mode is, but a missing one must not be read.
    bool columns = article->column_mode >= 2 && article->column_count > 0 && article->column_top;
    article->scroll_y = columns ? article->column_top[0] : 0;
    article->selected_link = nullptr;
}

} // namespace

bool ArticleHistory::open(const char* name) {
    if (back_list) {
        save_view(back_list);
        stop_areas(back_list->article);
    }
    HistoryEntry* entry = new (std::nothrow) HistoryEntry;

    if (current_article) {
        Image* busy = current_article->cursors[CURSOR_BUSY];
        if (busy) busy->use_as_cursor();
        if (current_article->statusbar_area) {
            current_article->show_status("Loading. Please wait...");
            the_system->flip(FLIP_COPY, 0, 0);
            current_article->needs_flip = false;
        }
    }

    // A new screen of pictures: the new article's theme need not wait for the page left
    // to make way.
    HeldTotal_new_screen(&pictures_total);
    // The lookup also makes the member the container's current one.
    File* member = entry ? the_container.find_member(name) : nullptr;
    Article* article = member ? member->get_article() : nullptr;
    if (!article) {
        delete entry;
        if (current_article) {
            current_article->show_status(nullptr);
            current_article->flip_if_drawn();
        }
        return false;
    }

    entry->article = article;
    entry->loaded = true;
    for (HistoryEntry* below = back_list; below; below = below->next) {
        if (below->article == article) {
            entry->shared = true;
            break;
        }
    }
    article->switch_theme(back_list ? back_list->article->current_theme : 1);
    entry->next = back_list;
    current_article = article;
    article->expire_highlights();
    reset_view(article);
    article->activate();
    the_music.pending_sound = the_music.theme_sounds[SOUND_ENTER];

    back_list = entry;
    if (!entry->shared) take_from_ring(article);
    return true;
}

bool ArticleHistory::back() {
    HistoryEntry* head = back_list;
    if (!head) return false;
    Article* left = head->article;
    uint32_t theme = left ? left->current_theme : 1;
    if (!head->shared && left) {
        stop_areas(left);
        close_into_ring(left);
    }
    back_list = head->next;
    if (back_list) {
        // The article shown again is a new screen: the pictures of the one left may make way.
        HeldTotal_new_screen(&pictures_total);
        restore_head(theme);
        current_article = back_list->article;
    }
    delete head;
    return back_list != nullptr;
}

bool ArticleHistory::reload() {
    HistoryEntry* head = back_list;
    if (!head) return false;
    Article* old = head->article;
    File* member = old->file;
    if (!member) return false;
    char* name = str_dup(member->name);
    uint32_t theme = old->current_theme;

    if (!head->shared) {
        // The new layout is made while the old article still stands, so that a member
        // that no longer lays out leaves the reader on a valid page. The File is made
        // to forget its cached article for the new layout, then takes it back on
        // failure or keeps the new one.
        member->article = nullptr;
        member->cached = false;
        Article* fresh = member->get_article();
        if (!fresh) {
            member->article = old;
            member->cached = true;
            delete[] name;
            return false;
        }
        stop_areas(old);
        current_article = nullptr;
        delete old; // clears its File's mark, which the new layout then sets again
        member->article = fresh;
        member->cached = true;
    }

    back_list = head->next;
    if (back_list) restore_head(theme);
    delete head;
    current_article = back_list && !back_list->shared ? back_list->article : nullptr;

    bool opened = open(name);
    delete[] name;
    return opened;
}

void ArticleHistory::clear() {
    while (back()) {
    }
    while (ring_first != ring_end) {
        delete ring[ring_first];
        ring[ring_first] = nullptr;
        ring_first = ring_next(ring_first);
    }
    // Every article the history showed is gone; nothing may reach one through here.
    current_article = nullptr;
}

void ArticleHistory::close_into_ring(Article* article) {
    ring[ring_end] = article;
    ring_end = ring_next(ring_end);
    if (ring_end == ring_first) {
        delete ring[ring_first];
        ring[ring_first] = nullptr;
        ring_first = ring_next(ring_first);
    }
}

void ArticleHistory::take_from_ring(Article* article) {
    for (int32_t slot = ring_first; slot != ring_end; slot = ring_next(slot)) {
        if (ring[slot] != article) continue;
        ring[slot] = nullptr;
        if (slot == ring_first) ring_first = ring_next(ring_first);
        return;
    }
}

void ArticleHistory::restore_head(uint32_t theme) {
    restore_view(back_list);
    Article* article = back_list->article;
    article->switch_theme(theme);
    article->collect_links();
}
