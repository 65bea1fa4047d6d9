// A magazine made in memory for core tests: a data file of stored members in the fake
// working folder, which load() opens with the container before reading its
// configuration. The destructor tears down what load() built, so tests stay apart.
#pragma once

#include "FakeSystem.h"

#include <string>
#include <utility>
#include <vector>

// Members in archive order: name, bytes.
using Members = std::vector<std::pair<std::string, std::string>>;

struct MagazineFixture {
    FakeSystem fake;

    explicit MagazineFixture(const Members& members, bool scrambled = false);
    // A magazine whose only member is config.txt with this text.
    explicit MagazineFixture(const std::string& config);
    ~MagazineFixture();
    MagazineFixture(const MagazineFixture&) = delete;
    MagazineFixture& operator=(const MagazineFixture&) = delete;

    // Opens the container and loads the configuration into the_parameters; answers
    // load_configuration's answer (false also when the container does not open).
    bool load();
};

// Puts the_music back as a program start finds it: no song names, flags or pending
// sound, no song playing, cyclic playback.
void reset_music();

// The status-bar text of the article shown ("" when it has none).
std::string shown_status();

// Closes every article shown through the history and drops what they leave in the core's
// globals (the hover text and the pending sound), so the next test starts clean.
void forget_shown_articles();
