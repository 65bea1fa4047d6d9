/*
 * Builds the configuration panel from the Config's current values and joins each widget to a
 * listener. The listeners write changes straight back into the Config, or into the window loop's
 * running and start flags. The constructor fills the 8 by 2 grid in the order the children are
 * added and then sets the panel's bounds. getModule hands back a copy of the song field's text.
 */
#include "ConfigPanel.h"

#include "Config.h"

#include <cstdio>
#include <cstdlib>

namespace SDLGUI {

namespace {

const int GRID_ROWS = 8;
const int GRID_COLUMNS = 2;

// A rate written with "%i" for the mix box to find among its options. Twelve bytes
// hold any int, sign and end included, so the text is never cut short.
struct RateText {
    // snprintf always ends the text with a zero. The temporary made in ConfigPanel's constructor
    // lasts only until _mixBox's initializer ends, so the box may use the pointer only during its
    // construction.
    explicit RateText(int rate) { snprintf(text, sizeof text, "%i", rate); }
    char text[12];
};

} // namespace

void MixChange::optionChanged(OptionBox* box) {
    const char* option = box->getSelectedOption();
    int rate = 0; // stays 0 when the option holds no digits
    // "22050" gives 22050 and "44100 Hz" gives 44100. parseInt leaves rate at 0 when no number
    // starts the text, and clamps a number too large for an int.
    if (option) Config::parseInt(option, &rate);
    _config->setMixingFrequency(rate);
}

void StartListener::action(int code) {
    if (code != ButtonListener::CLICKED) return;
    *_running = false;
    *_start = true;
}

void AbortListener::action(int code) {
    if (code != ButtonListener::CLICKED) return;
    *_running = false;
    *_start = false;
}

// Each check box starts at the Config's value, so the listeners attached below only have to follow
// changes; no first sync is needed.
ConfigPanel::ConfigPanel(bool* running, bool* start, Config* config, int width, int height)
    : _moduleLabel("Module:", Label::LEFT), _fullscreenBox(config->getFullscreen(), "Fullscreen"),
      _effectsBox(config->getEffects(), "Effects"), _showBox(config->getShowConfig(), "Show config GUI"),
      _verboseBox(config->getVerbose(), "Verbose"), _musicBox(config->getMusic(), "Music"),
      _soundBox(config->getSoundEffects(), "Sound Effects"),
      _mixBox(config->getMixOptions(), RateText(config->getMixingFrequency()).text), _songField(""),
      _mixLabel("Mix frequency:", Label::LEFT), _blanks{{"", Label::RIGHT},
                                                        {"", Label::RIGHT},
                                                        {"", Label::RIGHT},
                                                        {"", Label::RIGHT}},
      _startButton("Start"), _abortButton("Abort"), _layout(GRID_ROWS, GRID_COLUMNS),
      _fullscreenOption(config->getFullscreenFlag()), _effectsOption(config->getEffectsFlag()),
      _showOption(config->getShowConfigFlag()), _verboseOption(config->getVerboseFlag()),
      _musicOption(config->getMusicFlag()), _soundOption(config->getSoundEffectsFlag()), _mixChange(config),
      _startListener(running, start), _abortListener(running, start) {
    // getSong answers null for an empty song, so in that case the field stays empty.
    if (config->getSong()) _songField.setText(config->getSong());

    _fullscreenBox.setCheckboxListener(&_fullscreenOption);
    _effectsBox.setCheckboxListener(&_effectsOption);
    _showBox.setCheckboxListener(&_showOption);
    _verboseBox.setCheckboxListener(&_verboseOption);
    _musicBox.setCheckboxListener(&_musicOption);
    _soundBox.setCheckboxListener(&_soundOption);
    _mixBox.setOptionListener(&_mixChange);

    // Row by row: the grid fills in the order the children are added.
    setLayout(&_layout);
    // The rows are fullscreen and music, effects and sound, show and verbose, two blanks, the rate
    // label and box, the module label and field, two blanks, then Start and Abort: sixteen
    // children for eight rows of two.
    add(&_fullscreenBox);
    add(&_musicBox);
    add(&_effectsBox);
    add(&_soundBox);
    add(&_showBox);
    add(&_verboseBox);
    add(&_blanks[0]);
    add(&_blanks[1]);
    add(&_mixLabel);
    add(&_mixBox);
    add(&_moduleLabel);
    add(&_songField);
    add(&_blanks[2]);
    add(&_blanks[3]);
    add(&_startButton);
    add(&_abortButton);

    _startButton.setButtonListener(&_startListener);
    _abortButton.setButtonListener(&_abortListener);
    setBounds(0, 0, width, height);
}

char* ConfigPanel::getModule() {
    char* text = _songField.getText();
    // An empty text is freed here and reported as null, the same way getSong reports an empty
    // song; a null text is passed through as it is.
    if (text && text[0] == '\0') {
        free(text);
        return nullptr;
    }
    return text;
}

} // namespace SDLGUI
