// The configuration window's panel: six check boxes, the mixing rate, the start-up song
// and the buttons Start and Abort, in a grid of 8 rows by 2 columns. Every widget writes
// into the Config the moment it changes (a click on "Verbose" turns tracing on at once);
// only the song is read back at the end, through getModule, because it holds for this
// run alone and never reaches the file.
#pragma once

#include "GUI/BoxLayout.h"
#include "GUI/Button.h"
#include "GUI/ButtonListener.h"
#include "GUI/Checkbox.h"
#include "GUI/CheckboxListener.h"
#include "GUI/Label.h"
#include "GUI/OptionBox.h"
#include "GUI/OptionListener.h"
#include "GUI/Panel.h"
#include "GUI/Textfield.h"

class Config;

namespace SDLGUI {

// Keeps one Config flag equal to its check box.
class BoolOption : public CheckboxListener {
public:
    explicit BoolOption(bool* flag) : _flag(flag) {}
    void toggled(bool checked) override { *_flag = checked; }

private:
    bool* _flag; // a field of the Config, which outlives the window
};

// Sets the mixing rate from the option the box moved to; 0 when it holds no digits.
class MixChange : public OptionListener {
public:
    explicit MixChange(Config* config) : _config(config) {}
    void optionChanged(OptionBox* box) override;

private:
    Config* _config;
};

// Ends the window loop on a completed click: Start with start true, Abort with it false.
// The press alone does nothing, so a press dragged off the button ends nothing.
class StartListener : public ButtonListener {
public:
    StartListener(bool* running, bool* start) : _running(running), _start(start) {}
    void action(int code) override;

private:
    bool* _running;
    bool* _start;
};

class AbortListener : public ButtonListener {
public:
    AbortListener(bool* running, bool* start) : _running(running), _start(start) {}
    void action(int code) override;

private:
    bool* _running;
    bool* _start;
};

class ConfigPanel : public Panel {
public:
    static const int WIDTH = 250;
    static const int HEIGHT = 207;

    // running and start are the window loop's flags; they and the Config outlive the
    // panel. The song field turns on key repeat and Unicode translation for the rest of
    // the run. Lays the panel out at (0, 0, width, height).
    ConfigPanel(bool* running, bool* start, Config* config, int width, int height);
    // The widgets, listeners and layout are the panel's own fields and go with it.
    ConfigPanel(const ConfigPanel&) = delete;
    ConfigPanel& operator=(const ConfigPanel&) = delete;

    // A copy of the song field's text (malloc; the caller owns it), or null when the
    // field is empty.
    char* getModule();

private:
    Label _moduleLabel;
    Checkbox _fullscreenBox;
    Checkbox _effectsBox;
    Checkbox _showBox;
    Checkbox _verboseBox;
    Checkbox _musicBox;
    Checkbox _soundBox;
    OptionBox _mixBox;
    Textfield _songField;

    Label _mixLabel;
    Label _blanks[4];
    Button _startButton;
    Button _abortButton;
    BoxLayout _layout;
    BoolOption _fullscreenOption;
    BoolOption _effectsOption;
    BoolOption _showOption;
    BoolOption _verboseOption;
    BoolOption _musicOption;
    BoolOption _soundOption;
    MixChange _mixChange;
    StartListener _startListener;
    AbortListener _abortListener;
};

} // namespace SDLGUI
