#include "History.h"

#include <new>

#include "Area.h"
#include "Article.h"
#include "DecodeSlice.h"
#include "File.h"
#include "Formatter.h"
#include "Image.h"
#include "LinkRegion.h"
#include "Music.h"
#include "StringHelpers.h"
#include "Theme.h"
#include "Token.h"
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
    // An article without its layout has no view of its own (nothing to scroll, no links):
    // the entry keeps the one it was left with.
    if (article->layout_given_up) return;
    entry->scroll_y = article->scroll_y;
    entry->column_shift = article->column_shift;
    entry->first_column = article->first_column;
    entry->first_line = article->first_line;
    entry->selected_link = -1;
    int32_t place = 0;
    for (const LinkRegion* link = article->links; link && article->selected_link;
         link = link->next, ++place) {
        if (link == article->selected_link) {
            entry->selected_link = place;
            break;
        }
    }
}

void restore_view(const HistoryEntry* entry) {
    Article* article = entry->article;
    article->scroll_y = entry->scroll_y;
    article->column_shift = entry->column_shift;
    article->first_column = entry->first_column;
    article->first_line = entry->first_line;
    LinkRegion* link = entry->selected_link >= 0 ? article->links : nullptr;
    for (int32_t place = 0; link && place < entry->selected_link; ++place)
        link = link->next;
    article->selected_link = link;
}

// The article becomes the one shown: what the history keeps besides it may make way.
void show(Article* article) {
    HeldTotal_new_screen(&layouts_total);
    HeldTotal_use(&layouts_total, &article->layout_entry);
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

// The layout lay_out_shown makes for the article shown: the members whose heads its
// layout left, read first, with a reference to each picture they gave so that the layout
// made next takes it as it is; then the formatter laying the article out into one of its
// own, over the text it keeps.
struct ShownLayout {
    Article* shown = nullptr;
    File** heads = nullptr; // new[] of head_count
    uint32_t head_count = 0;
    uint32_t heads_read = 0;
    Image** held = nullptr; // new[] of head_count, held_count of them taken
    uint32_t held_count = 0;
    char* text = nullptr;
    Article* laid = nullptr;
    ArticleFormatter* formatter = nullptr;

    ShownLayout() = default;
    ShownLayout(const ShownLayout&) = delete;
    ShownLayout& operator=(const ShownLayout&) = delete;
    ~ShownLayout() {
        // The formatter's link records point into the laid article's lines.
        delete formatter;
        delete laid;
        delete[] text;
        for (uint32_t i = 0; i < held_count; ++i)
            Image::release(held[i]);
        delete[] held;
        delete[] heads;
    }

    // The members of the pictures the article's layout left out. False without memory.
    bool find_heads() {
        auto each_deferred = [this](auto&& act) {
            for (uint32_t i = 0; i <= shown->line_count; ++i) {
                const Token* chain = i < shown->line_count ? shown->lines[i].tokens : shown->dropped_tokens;
                for (const Token* token = chain; token; token = token->next) {
                    if (token->kind != TOKEN_IMAGE) continue;
                    const ImageToken* picture = static_cast<const ImageToken*>(token);
                    if (picture->head_deferred && picture->member) act(picture->member);
                }
            }
        };
        uint32_t count = 0;
        each_deferred([&count](File*) { ++count; });
        if (count == 0) return true;
        heads = new (std::nothrow) File*[count];
        held = new (std::nothrow) Image*[count];
        if (heads == nullptr || held == nullptr) return false;
        each_deferred([this](File* member) { heads[head_count++] = member; });
        return true;
    }

    // Reads the heads left, as far as the slice goes; true once all are read.
    bool read_heads() {
        while (heads_read < head_count) {
            if (!DecodeSlice_open(&decode_slice)) return false;
            bool deferred = false;
            Image* picture = heads[heads_read]->picture_for_page(deferred);
            // The slice ended before or within it: it is read in the next.
            if (deferred) return false;
            if (picture) held[held_count++] = picture;
            ++heads_read;
        }
        return true;
    }

    // The formatter over the article's text, laying out into an article of its own that
    // keeps the theme shown (finish_layout switches none). False when the text does not
    // load or memory runs out.
    bool start_layout() {
        uint32_t length = 0;
        if (!shown->file->load_article(text, length)) return false;
        laid = new (std::nothrow) Article(shown->file);
        if (laid == nullptr) return false;
        laid->current_theme = shown->current_theme;
        laid->page_height = shown->page_height;
        formatter = new (std::nothrow) ArticleFormatter(text, length, shown->file, laid);
        return formatter != nullptr && !formatter->failed;
    }
};

bool ArticleHistory::lay_out_shown() {
    Article* article = current_article;
    if (!article || !article->heads_deferred) return false;
    if (shown_layout && shown_layout->shown != article) drop_shown_layout();
    // An article shown without its history entry, or without its layout, has no view to
    // keep: it stays as it is laid out.
    if (!back_list || back_list->article != article || !article->file || article->layout_given_up) {
        article->heads_deferred = false;
        return false;
    }
    if (!shown_layout) {
        shown_layout = new (std::nothrow) ShownLayout;
        if (shown_layout) shown_layout->shown = article;
        if (!shown_layout || !shown_layout->find_heads()) {
            // Without memory it is not tried again slice after slice, but when next shown.
            drop_shown_layout();
            article->heads_deferred = false;
            return false;
        }
    }
    ShownLayout& layout = *shown_layout;
    if (!layout.read_heads()) return false;
    if (!DecodeSlice_open(&decode_slice)) return false;
    if (!layout.formatter && !layout.start_layout()) {
        // Only a loose file changed on disk, or memory, fails it: it is tried again when
        // the article is next shown.
        drop_shown_layout();
        article->heads_deferred = false;
        return false;
    }
    Article* made = nullptr;
    if (!layout.formatter->format_step(&decode_slice, made)) return false;
    article->file->report_layout_cut(*layout.formatter);
    if (made == nullptr || made->broken) {
        drop_shown_layout();
        article->heads_deferred = false;
        return false;
    }
    article->take_layout(*made);
    // Counted in anew with its new size, as a layout that made way and is laid out again.
    article->recount_layout();
    HeldTotal_use(&layouts_total, &article->layout_entry);
    drop_shown_layout();
    return true;
}

void ArticleHistory::drop_shown_layout() {
    delete shown_layout;
    shown_layout = nullptr;
}

bool ArticleHistory::open(const char* name) {
    drop_shown_layout();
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
    show(article);
    article->expire_highlights();
    reset_view(article);
    article->activate();
    the_music.pending_sound = the_music.theme_sounds[SOUND_ENTER];

    back_list = entry;
    if (!entry->shared) take_from_ring(article);
    return true;
}

bool ArticleHistory::back() {
    drop_shown_layout();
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
        restore_head(theme, true);
        current_article = back_list->article;
    }
    delete head;
    return back_list != nullptr;
}

bool ArticleHistory::reload() {
    drop_shown_layout();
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
    // Not shown: the reopened article takes its place at once.
    if (back_list) restore_head(theme, false);
    delete head;
    current_article = back_list && !back_list->shared ? back_list->article : nullptr;

    bool opened = open(name);
    delete[] name;
    return opened;
}

void ArticleHistory::clear() {
    drop_shown_layout();
    // Entry by entry, as going back would leave them, but without showing any: an article
    // whose layout made way would be laid out again only to be destroyed.
    while (back_list) {
        HistoryEntry* head = back_list;
        if (!head->shared && head->article) {
            stop_areas(head->article);
            close_into_ring(head->article);
        }
        back_list = head->next;
        delete head;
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

void ArticleHistory::restore_head(uint32_t theme, bool shown) {
    Article* article = back_list->article;
    // Laid out before the view goes back: the view names its focused link by place.
    if (shown && article->layout_given_up && article->file) article->file->get_article();
    restore_view(back_list);
    article->switch_theme(theme);
    article->collect_links();
    if (shown) show(article);
}
