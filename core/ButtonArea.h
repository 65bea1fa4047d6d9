// Picture buttons: one per `button` tag of a theme. A button shows its normal picture,
// its selected one while the pointer is over it and its pressed one while it is held
// down on it; animates the picture shown frame by frame on the animation tick; shows its
// description in the status bar; plays a press and a release sound; may start a song; and
// on a completed click runs its command. Main thread only.
#pragma once

#include <cstdint>

#include "Area.h"
#include "System.h"

class Image;
struct ButtonDef;

class ButtonArea : public Area {
public:
    // One reference each. A missing selected picture is the normal one and a missing
    // pressed picture the selected one, each with a reference of its own.
    Image* normal_picture;
    Image* selected_picture;
    Image* pressed_picture;
    Image* current_picture; // one of the three, or null; not counted
    Image* current_frame;   // the frame of the current picture drawn, or null; not counted
    Image* hover_cursor;    // borrowed from the article; either may be null
    Image* press_cursor;
    int32_t command; // a command code; 0: the button takes no press
    int32_t effect;  // 1: an article it opens may fade in
    int32_t song;    // song started on release, or -1
    int32_t frame_index = 0;
    uint32_t tick_counter = 0; // animation ticks since the current frame was shown
    uint32_t frame_delay;      // ticks the current frame stays
    char* parameter;           // owned; the command's parameter, or null
    char* description;         // owned; the status-bar text, or null
    bool pressed = false;      // the press was taken and the pointer is (still) on the button
    SampleHandle press_sample; // the members' samples, not owned; null: the theme's sound
    SampleHandle release_sample;

    // The button of a definition, with the article's button cursors.
    ButtonArea(const ButtonDef& definition, Image* hover, Image* press);
    // Releases the three pictures once each and frees the texts.
    ~ButtonArea() override;
    bool mouse_over(int32_t x, int32_t y) override;
    void mouse_drag(int32_t x, int32_t y) override;
    bool mouse_down() override;
    void mouse_up() override;
    void tick() override;
    void draw(bool alone) override;
    void keep_pictures_shown() override;

private:
    // Shows picture (it may be null) from the current frame index; nothing when it is the
    // current picture already.
    void show(Image* picture);
};

// Appends a ButtonArea for every definition of the list, in list order, to the chain.
void build_buttons(const ButtonDef* buttons, Area* chain, Image* hover, Image* press);
