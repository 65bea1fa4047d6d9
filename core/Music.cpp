#include "Music.h"

MusicState the_music;

MusicState::~MusicState() {
    for (char*& name : song_names) {
        delete[] name;
        name = nullptr;
    }
}
