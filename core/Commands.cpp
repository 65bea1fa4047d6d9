// Commands: what a link or a button does, by its command code. Most codes only post a
// message for the dispatcher's next turn; opening or replacing an article, opening an
// external link and starting a slide show happen at once.
#include "Article.h"

#include "Controller.h"
#include "File.h"
#include "History.h"
#include "Music.h"
#include "StringHelpers.h"
#include "containr.h"

namespace {

// The codes of the command words, as command_code answers them.
enum CommandCode : int32_t {
    COMMAND_ARTICLE = 1,
    COMMAND_BACK = 2,
    COMMAND_EXTERNAL = 3,
    COMMAND_SEARCH = 4,
    COMMAND_HELP = 5,
    COMMAND_SLIDESHOW = 6,
    COMMAND_LINE_DOWN = 7,
    COMMAND_LINE_UP = 8,
    COMMAND_PRINT = 9,
    COMMAND_PAGE_DOWN = 10,
    COMMAND_PAGE_UP = 11,
    COMMAND_NEXT_SONG = 12,
    COMMAND_PREVIOUS_SONG = 13,
    COMMAND_STOP_SONG = 14,
    COMMAND_QUIT = 15,
    COMMAND_REPLACE = 16,
    COMMAND_SAVE = 17,
    COMMAND_THEME_1 = 18,
    COMMAND_THEME_9 = 26,
    COMMAND_VOLUME_DOWN = 27,
    COMMAND_VOLUME_UP = 28,
};

// The message a posting command sends; false for a code that posts nothing.
bool message_of(int32_t code, int32_t& message, int32_t& parameter) {
    parameter = 0;
    if (code >= COMMAND_THEME_1 && code <= COMMAND_THEME_9) {
        message = MSG_THEME;
        parameter = code - COMMAND_THEME_1 + 1;
        return true;
    }
    if (code >= COMMAND_SONG_BASE && code <= COMMAND_SONG_BASE + COMMAND_SONG_LAST) {
        message = MSG_SONG;
        parameter = code - COMMAND_SONG_BASE;
        return true;
    }
    switch (code) {
    case COMMAND_BACK:
        message = MSG_BACK;
        return true;
    case COMMAND_SEARCH:
        message = MSG_SEARCH;
        return true;
    case COMMAND_HELP:
        message = MSG_HELP;
        return true;
    case COMMAND_LINE_DOWN:
        message = MSG_SCROLL, parameter = SCROLL_LINE_DOWN;
        return true;
    case COMMAND_LINE_UP:
        message = MSG_SCROLL, parameter = SCROLL_LINE_UP;
        return true;
    case COMMAND_PRINT:
        message = MSG_PRINT;
        return true;
    case COMMAND_PAGE_DOWN:
        message = MSG_SCROLL, parameter = SCROLL_PAGE_DOWN;
        return true;
    case COMMAND_PAGE_UP:
        message = MSG_SCROLL, parameter = SCROLL_PAGE_UP;
        return true;
    case COMMAND_NEXT_SONG:
        message = MSG_SONG, parameter = SONG_NEXT;
        return true;
    case COMMAND_PREVIOUS_SONG:
        message = MSG_SONG, parameter = SONG_PREVIOUS;
        return true;
    case COMMAND_STOP_SONG:
        message = MSG_STOP_SONG;
        return true;
    case COMMAND_QUIT:
        message = MSG_QUIT;
        return true;
    case COMMAND_SAVE:
        message = MSG_SAVE;
        return true;
    case COMMAND_VOLUME_DOWN:
        message = MSG_VOLUME, parameter = -1;
        return true;
    case COMMAND_VOLUME_UP:
        message = MSG_VOLUME, parameter = +1;
        return true;
    default:
        return false;
    }
}

// An article was opened: its enter sound, and a fade only when the command allows one.
void opened(int32_t effect) {
    the_music.pending_sound = the_music.theme_sounds[SOUND_ENTER];
    the_controller.transition_allowed = effect;
}

} // namespace

bool Article::run_command(int32_t code, const char* parameter, int32_t effect) {
    switch (code) {
    case COMMAND_ARTICLE: {
        // The parameter may belong to this article's link; the history may put this
        // article away, so a copy is what goes on.
        char* name = str_dup(parameter);
        bool done = the_history.open(name);
        delete[] name;
        if (done) {
            opened(effect);
            return true;
        }
        show_status("Article not found");
        return false;
    }
    case COMMAND_REPLACE: {
        char* name = str_dup(parameter);
        File* member = the_container.find_member(name);
        if (!member || !member->get_article()) {
            delete[] name;
            show_status("Article not found");
            return false;
        }
        // This article leaves the back list: the one opened takes its place. Nothing of
        // it is touched once it is gone.
        the_history.back();
        the_history.open(name);
        delete[] name;
        opened(effect);
        return true;
    }
    case COMMAND_EXTERNAL:
        if (parameter && parameter[0]) the_system->open_link(parameter);
        return false;
    case COMMAND_SLIDESHOW:
        the_controller.start_slideshow(parameter, MSG_RESTORE_VIEW);
        return false;
    default: {
        int32_t message, message_parameter;
        if (message_of(code, message, message_parameter))
            the_system->post_message(message, message_parameter);
        return false;
    }
    }
}
