#include "Music.h"

#include "Image.h"
#include "StringHelpers.h"

MusicState the_music;

MusicState::~MusicState() {
    for (char*& name : song_names) {
        delete[] name;
        name = nullptr;
    }
}

ImageList::ImageList(char*& list_name, int32_t list_song) : song(list_song) {
    str_move(name, list_name);
}

ImageList::~ImageList() {
    // Iterative: a hostile configuration may hold more slides than the stack is deep.
    SlideEntry* slide = first;
    while (slide != nullptr) {
        SlideEntry* rest = slide->next;
        if (slide->picture != nullptr) Image::release(slide->picture);
        delete[] slide->name;
        delete slide;
        slide = rest;
    }
    first = nullptr;
    last = nullptr;
}

void ImageList::append(char*& slide_name, int32_t time) {
    SlideEntry* slide = new SlideEntry;
    str_move(slide->name, slide_name);
    slide->time = time;
    if (last == nullptr) {
        first = slide;
    } else {
        last->next = slide;
    }
    last = slide;
}
