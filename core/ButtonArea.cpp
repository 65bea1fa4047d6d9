#include "ButtonArea.h"

#include "Article.h"
#include "Controller.h"
#include "File.h"
#include "Image.h"
#include "LinkRegion.h"
#include "Music.h"
#include "StringHelpers.h"
#include "Theme.h"

#include <initializer_list>
#include <new>

namespace {

// The fallback picture takes a reference of its own, so that every button releases its
// three pictures once each.
Image* another_reference(Image* picture) {
    if (picture) ++picture->ref_count;
    return picture;
}

} // namespace

ButtonArea::ButtonArea(const ButtonDef& definition, Image* hover, Image* press)
    : Area(coordinate(definition.x), coordinate(definition.y),
           coordinate(int64_t(definition.x) + definition.width - 1),
           coordinate(int64_t(definition.y) + definition.height - 1)),
      hover_cursor(hover), press_cursor(press), command(definition.command),
      effect(static_cast<int32_t>(definition.effect)), song(definition.song),
      parameter(str_dup(definition.param)), description(str_dup(definition.desc)),
      press_sample(member_sound(definition.sound_down)), release_sample(member_sound(definition.sound_up)) {
    normal_picture = member_picture(definition.normal);
    selected_picture = member_picture(definition.selected);
    if (!selected_picture) selected_picture = another_reference(normal_picture);
    pressed_picture = member_picture(definition.pressed);
    if (!pressed_picture) pressed_picture = another_reference(selected_picture);

    current_picture = normal_picture;
    current_frame = normal_picture ? normal_picture->frame(0) : nullptr;
    frame_delay = current_frame ? normal_picture->frame_delay(0) : STILL_FRAME_DELAY;
}

ButtonArea::~ButtonArea() {
    Image::release(normal_picture);
    Image::release(selected_picture);
    Image::release(pressed_picture);
    delete[] parameter;
    delete[] description;
}

void ButtonArea::show(Image* picture) {
    if (picture == current_picture) return;
    current_picture = picture;
    if (picture) {
        // The animation goes on where it was: the frame index stays when the new picture
        // has that frame.
        current_frame = picture->frame(static_cast<uint32_t>(frame_index));
        if (!current_frame) {
            frame_index = 0;
            current_frame = picture->frame(0);
        }
        if (current_frame) {
            frame_delay = picture->frame_delay(static_cast<uint32_t>(frame_index));
            if (tick_counter >= frame_delay) tick_counter = 0;
        }
    } else {
        current_frame = nullptr;
    }
    draw(true);
}

bool ButtonArea::mouse_over(int32_t x, int32_t y) {
    if (!contains(x, y)) {
        show(normal_picture);
        return false;
    }
    if (command != COMMAND_NONE && hover_cursor) hover_cursor->use_as_cursor();
    if (selected_picture) show(selected_picture);
    str_assign(hover_text, description);
    return true;
}

void ButtonArea::mouse_drag(int32_t x, int32_t y) {
    pressed = contains(x, y);
    Image* picture = pressed ? pressed_picture : selected_picture;
    if (picture) show(picture);
}

bool ButtonArea::mouse_down() {
    if (command == COMMAND_NONE) return false;
    if (press_cursor) press_cursor->use_as_cursor();
    if (pressed_picture) show(pressed_picture);
    pressed = true;
    the_music.pending_sound = press_sample ? press_sample : the_music.theme_sounds[SOUND_BUTTONDOWN];
    return true;
}

void ButtonArea::mouse_up() {
    the_music.pending_sound = release_sample ? release_sample : the_music.theme_sounds[SOUND_BUTTONUP];
    if (song != -1) the_music.select_song(song);
    if (!pressed || !current_article) return;
    // The command may replace the article and with it this button: what it needs is
    // copied first, and nothing of the button is touched afterwards.
    const int32_t code = command;
    const int32_t fade = effect;
    char* text = str_dup(parameter);
    Article* before = current_article;
    before->run_command(code, text, fade);
    delete[] text;
    // A new page is shown at once, inside the release.
    if ((code == LINK_COMMAND_ARTICLE || code == LINK_COMMAND_ARTICLE_NO_PUSH) && current_article != before)
        the_controller.flip_page();
}

void ButtonArea::tick() {
    if (++tick_counter != frame_delay) return;
    if (!current_picture) return;
    frame_index++;
    Image* frame = current_picture->frame(static_cast<uint32_t>(frame_index));
    if (!frame) {
        frame_index = 0;
        frame = current_picture->frame(0);
    }
    tick_counter = 0;
    // A still picture is its own only frame: nothing is redrawn and the delay stays.
    if (!frame || frame == current_frame) return;
    frame_delay = current_picture->frame_delay(static_cast<uint32_t>(frame_index));
    current_frame = frame;
    draw(true);
}

void ButtonArea::draw(bool alone) {
    if (!begin_draw(alone)) return;
    ImageHandle pixels = current_frame ? current_frame->drawn() : nullptr;
    if (pixels)
        the_system->blt(pixels, x1, y1, 0, 0, coordinate(current_frame->width),
                        coordinate(current_frame->height));
    end_draw(alone);
}

void ButtonArea::keep_pictures_shown() {
    for (Image* picture : {normal_picture, selected_picture, pressed_picture})
        if (picture) picture->keep_shown();
}

void build_buttons(const ButtonDef* buttons, Area* chain, Image* hover, Image* press) {
    // The chain is walked to its end once, not once per button: a theme may hold many.
    Area* last = chain;
    while (last && last->next)
        last = last->next;
    for (const ButtonDef* button = buttons; button && last; button = button->next) {
        Area* area = new (std::nothrow) ButtonArea(*button, hover, press);
        if (!area) continue;
        last->next = area;
        last = area;
    }
}
