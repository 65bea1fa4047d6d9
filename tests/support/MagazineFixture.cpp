/*
 * Builds an in-memory magazine for core tests and puts the core back afterwards. The constructor
 * packs the members as stored RAR entries and adds them to the fake's working folder as
 * magazine.dat. It also installs the fake as the_system, which load() sets again before opening
 * the container and reading the configuration. The destructor frees what loading and a run left in
 * the_parameters and the_music. The free helpers reset or read core globals between steps of a
 * test.
 */
#include "MagazineFixture.h"

#include "Area.h"
#include "Article.h"
#include "History.h"
#include "MagazineConfig.h"
#include "Music.h"
#include "RarWriter.h"
#include "containr.h"

MagazineFixture::MagazineFixture(const Members& members, bool scrambled) {
    RarWriter writer;
    for (const auto& member : members)
        writer.stored(member.first, member.second);
    writer.end();
    // With scrambled set, the fake holds the writer's scrambled copy of the same archive instead
    // of the plain bytes.
    fake.add_file("magazine.dat", scrambled ? writer.scrambled() : writer.bytes);
    the_system = &fake;
}

MagazineFixture::MagazineFixture(const std::string& config)
    : MagazineFixture(Members{{"config.txt", config}}) {}

MagazineFixture::~MagazineFixture() {
    // A Controller::run under test clears the_system when it ends.
    the_system = &fake;
    destroy_registries(&the_parameters);
    the_container.close();
    // Back to the state of a program start, so that later tests see what a fresh run sees.
    Parameters& p = the_parameters;
    // Each text field is freed with delete[] and nulled, so a destructor after a load that failed,
    // with the fields still null, frees nothing.
    char** texts[] = {&p.main, &p.help, &p.open, &p.close, &p.article_path, &p.song_path};
    for (char** holder : texts) {
        delete[] * holder;
        *holder = nullptr;
    }
    p.width = p.height = p.fading = 0;
    p.immsong = p.dpi = p.effects = p.start_song = p.row_align = p.bytes_per_pixel = p.bgr = p.swap_colours =
        p.fast_dct = 0;
    reset_music();
    // Left null rather than pointing at the fake, which is destroyed with this fixture.
    the_system = nullptr;
}

void reset_music() {
    MusicState& music = the_music;
    for (int32_t n = 0; n < SONG_COUNT; n++) {
        delete[] music.song_names[n];
        music.song_names[n] = nullptr;
        music.loop_flags[n] = 0;
        music.noloop_flags[n] = 0;
    }
    music.pending_sound = nullptr;
    // The theme sound handles are only nulled, never unloaded through the System.
    for (SampleHandle& sound : music.theme_sounds)
        sound = nullptr;
    music.playing = 0;
    music.current_song = SONG_NONE;
    music.playback_mode = PLAY_CYCLIC;
}

bool MagazineFixture::load() {
    the_system = &fake;
    return the_container.open() && load_configuration(&the_parameters);
}

std::string shown_status() {
    // Expects an article to be shown and to have a status bar area, since neither pointer is
    // checked.
    const char* text = current_article->statusbar_area->left_text;
    return text ? text : "";
}

void forget_shown_articles() {
    the_history.clear();
    delete[] hover_text;
    hover_text = nullptr;
    the_music.pending_sound = nullptr;
}
