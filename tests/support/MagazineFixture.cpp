#include "MagazineFixture.h"

#include "MagazineConfig.h"
#include "Music.h"
#include "RarWriter.h"
#include "containr.h"

MagazineFixture::MagazineFixture(const Members& members, bool scrambled) {
    RarWriter writer;
    for (const auto& member : members)
        writer.stored(member.first, member.second);
    writer.end();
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
    char** texts[] = {&p.main, &p.help, &p.open, &p.close, &p.article_path, &p.song_path};
    for (char** holder : texts) {
        delete[] * holder;
        *holder = nullptr;
    }
    p.width = p.height = p.fading = 0;
    p.immsong = p.dpi = p.effects = p.start_song = p.row_align = p.bytes_per_pixel = p.bgr = p.swap_colours =
        p.fast_dct = 0;
    delete[] the_music.song_names[0];
    the_music.song_names[0] = nullptr;
    the_music.loop_flags[0] = 0;
    the_system = nullptr;
}

bool MagazineFixture::load() {
    the_system = &fake;
    return the_container.open() && load_configuration(&the_parameters);
}
