// The configuration window: its panel driven directly with SDL_WarpMouse and events
// under the dummy driver, and the window loop of the SDLSystem constructor with a click
// already waiting in SDL's queue.
#include "ConfigPanel.h"

#include "Config.h"
#include "GUI/GUIFixture.h"
#include "LinuxPlatform.h"
#include "SDLTimer.h"
#include "SystemFixture.h"

#include <climits>
#include <cstdlib>
#include <memory>

namespace {

using guitest::GUITest;

const int CELL_WIDTH = 125;
const int CELL_HEIGHT = 25;

// The centre of a grid cell of the 250 x 207 panel at the origin.
int cellX(int column) {
    return column * CELL_WIDTH + CELL_WIDTH / 2;
}
int cellY(int row) {
    return row * CELL_HEIGHT + CELL_HEIGHT / 2;
}

class ConfigPanelTest : public GUITest {
protected:
    // A Config read from a file of these lines.
    Config* readConfig(const std::string& lines) {
        fronttest::writeFile(path, lines);
        std::string ignored =
            fronttest::captureStdout([&] { config.reset(new Config(path.c_str(), &platform)); });
        return config.get();
    }
    SDLGUI::ConfigPanel* makePanel() {
        panel.reset(new SDLGUI::ConfigPanel(&running, &start, config.get(), 250, 207));
        return panel.get();
    }
    // A left press and release at the centre of a cell.
    void click(int row, int column) {
        press(*panel, cellX(column), cellY(row));
        release(*panel, cellX(column), cellY(row));
    }
    // A press on the square of the check box in a cell.
    void tick(int row, int column) { press(*panel, column * CELL_WIDTH + 4 + lineHeight / 2, cellY(row)); }

    fronttest::TempDir dir;
    std::string path = dir / "config";
    LinuxPlatform platform;
    std::unique_ptr<Config> config;
    std::unique_ptr<SDLGUI::ConfigPanel> panel;
    bool running = true;
    bool start = true;
};

const char* const ALL_OFF = "fullscreen=false\nverbose=false\neffects=false\nshowConfig=false\n"
                            "music=false\nsoundEffects=false\nmixingFrequency=22050\n"
                            "mixOptions=44100;22050;11025\n";

TEST_F(ConfigPanelTest, EightRowsOfTwoCellsOf125By25) {
    readConfig(ALL_OFF);
    makePanel();
    ASSERT_EQ(panel->getComponentCount(), 16u);
    // Every cell is 125 x 25, filled row by row; the bottom 7 pixel rows stay empty.
    for (int i = 0; i < 16; i++) {
        SDL_Rect bounds;
        panel->getComponent(i)->getBounds(&bounds);
        EXPECT_EQ(guitest::describe(bounds),
                  std::to_string(i % 2 * CELL_WIDTH) + "," + std::to_string(i / 2 * CELL_HEIGHT) + ",125,25")
            << "cell " << i;
    }
    const char* texts[] = {"Fullscreen", "Music", "Effects", "Sound Effects", "Show config GUI", "Verbose"};
    for (int i = 0; i < 6; i++) {
        auto* box = dynamic_cast<SDLGUI::Checkbox*>(panel->getComponent(i));
        ASSERT_NE(box, nullptr) << texts[i];
        EXPECT_STREQ(box->getText(), texts[i]);
    }
    struct LabelCell {
        int index;
        const char* text;
        int alignment;
    };
    const LabelCell labels[] = {{6, "", 1},         {7, "", 1},  {8, "Mix frequency:", 0},
                                {10, "Module:", 0}, {12, "", 1}, {13, "", 1}};
    for (const LabelCell& cell : labels) {
        auto* label = dynamic_cast<SDLGUI::Label*>(panel->getComponent(cell.index));
        ASSERT_NE(label, nullptr) << "cell " << cell.index;
        EXPECT_STREQ(label->getText(), cell.text);
        EXPECT_EQ(label->getAlignment(), cell.alignment) << "cell " << cell.index;
    }
    EXPECT_NE(dynamic_cast<SDLGUI::OptionBox*>(panel->getComponent(9)), nullptr);
    EXPECT_NE(dynamic_cast<SDLGUI::Textfield*>(panel->getComponent(11)), nullptr);
    EXPECT_STREQ(dynamic_cast<SDLGUI::Button*>(panel->getComponent(14))->getText(), "Start");
    EXPECT_STREQ(dynamic_cast<SDLGUI::Button*>(panel->getComponent(15))->getText(), "Abort");

    // Painted whole within 250 x 207: the grid's rows and the empty strip below them.
    SDL_FillRect(screen, nullptr, colour(1, 2, 3));
    panel->paint(screen, 0, 0);
    EXPECT_EQ(count(SDL_Rect{0, 0, 250, 207}, colour(1, 2, 3)), 0);
    EXPECT_EQ(count(SDL_Rect{250, 0, 10, 207}, colour(1, 2, 3)), 10 * 207);
}

TEST_F(ConfigPanelTest, CheckBoxesShowAndSetTheirFlagsAtOnce) {
    struct Row {
        const char* name;
        int row, column;
        bool (Config::*get)() const;
    };
    const Row rows[] = {
        {"Fullscreen", 0, 0, &Config::getFullscreen},
        {"Music", 0, 1, &Config::getMusic},
        {"Effects", 1, 0, &Config::getEffects},
        {"Sound Effects", 1, 1, &Config::getSoundEffects},
        {"Show config GUI", 2, 0, &Config::getShowConfig},
        {"Verbose", 2, 1, &Config::getVerbose},
    };
    readConfig(ALL_OFF);
    makePanel();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* box = static_cast<SDLGUI::Checkbox*>(panel->getComponent(row.row * 2 + row.column));
        EXPECT_FALSE(box->isChecked());
        tick(row.row, row.column);
        EXPECT_TRUE(box->isChecked());
        EXPECT_TRUE((config.get()->*row.get)()) << "set the moment it is clicked";
    }
    // Made again over the changed settings, every box starts ticked; a click clears one flag.
    makePanel();
    for (int i = 0; i < 6; i++)
        EXPECT_TRUE(static_cast<SDLGUI::Checkbox*>(panel->getComponent(i))->isChecked()) << i;
    tick(2, 1);
    EXPECT_FALSE(config->getVerbose());
    EXPECT_TRUE(config->getShowConfig());
    EXPECT_TRUE(running) << "no check box ends the window";
}

TEST_F(ConfigPanelTest, MixBoxShowsTheRateAndSetsItFromTheNextOption) {
    struct Row {
        const char* name;
        const char* options;
        int rate;
        const char* shown;      // the option the box starts on
        const char* afterClick; // the option after one click
        int rateAfterClick;
    };
    const Row rows[] = {
        {"the rate's own option", "44100;22050;11025", 22050, "22050", "11025", 11025},
        {"the last option wraps to the first", "44100;22050;11025", 11025, "11025", "44100", 44100},
        {"a rate among none shows the first", "44100;22050;11025", 48000, "44100", "22050", 22050},
        {"an option without digits gives 0", "44100;auto", 44100, "44100", "auto", 0},
        {"digits before letters count", "44100;8000hz", 44100, "44100", "8000hz", 8000},
        // The rate's text never comes out cut short, however long the number.
        {"the smallest int", "44100;-2147483648", INT_MIN, "-2147483648", "44100", 44100},
        {"ten digits", "1;1234567890", 1234567890, "1234567890", "1", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        readConfig(std::string("mixOptions=") + row.options +
                   "\nmixingFrequency=" + std::to_string(row.rate) + "\n");
        makePanel();
        auto* box = static_cast<SDLGUI::OptionBox*>(panel->getComponent(9));
        EXPECT_STREQ(box->getSelectedOption(), row.shown);
        EXPECT_EQ(config->getMixingFrequency(), row.rate) << "kept until the box is clicked";
        click(4, 1);
        EXPECT_STREQ(box->getSelectedOption(), row.afterClick);
        EXPECT_EQ(config->getMixingFrequency(), row.rateAfterClick);
    }
}

TEST_F(ConfigPanelTest, SongFieldStartsWithTheSongAndGivesWhatWasTyped) {
    readConfig(ALL_OFF);
    makePanel();
    EXPECT_EQ(panel->getModule(), nullptr) << "an empty field";

    config->setSong("intro.mod");
    makePanel();
    char* module = panel->getModule();
    ASSERT_NE(module, nullptr);
    EXPECT_STREQ(module, "intro.mod");
    free(module);

    // Focus, then Delete over the whole name (the cursor starts before it), then a new one.
    click(5, 1);
    for (int i = 0; i < 9; i++)
        key(*panel, SDLK_DELETE);
    EXPECT_EQ(panel->getModule(), nullptr) << "a cleared field";
    for (char c : std::string("song.ogg"))
        key(*panel, static_cast<SDLKey>(c), static_cast<Uint16>(c));
    module = panel->getModule();
    ASSERT_NE(module, nullptr);
    EXPECT_STREQ(module, "song.ogg");
    free(module);
    EXPECT_STREQ(config->getSong(), "intro.mod") << "the song changes only when the window closes";
}

TEST_F(ConfigPanelTest, OnlyAClickOnStartOrAbortEndsTheWindow) {
    readConfig(ALL_OFF);
    makePanel();
    // A press alone, or a press dragged off the button, ends nothing.
    press(*panel, cellX(0), cellY(7));
    EXPECT_TRUE(running);
    release(*panel, cellX(0), cellY(5));
    EXPECT_TRUE(running);
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    panel->handleEvent(&quit, 0, 0);
    EXPECT_TRUE(running) << "the close box";

    click(7, 1);
    EXPECT_FALSE(running);
    EXPECT_FALSE(start) << "Abort";

    running = true;
    click(7, 0);
    EXPECT_FALSE(running);
    EXPECT_TRUE(start) << "Start";
}

// The window loop inside the SDLSystem constructor, with the dummy driver. SDL's video
// part is started first so that the click can wait in the queue: the pointer is put on
// the button and its press and release are queued before the system is made.
class ConfigWindowTest : public SystemFixture {
protected:
    void TearDown() override {
        SystemFixture::TearDown();
        SDL_Quit();
    }
    void queueClick(int row, int column) {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        ASSERT_NE(SDL_SetVideoMode(250, 207, 32, 0), nullptr);
        SDL_WarpMouse(static_cast<Uint16>(cellX(column)), static_cast<Uint16>(cellY(row)));
        for (Uint8 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event event = {};
            event.type = type;
            event.button.button = SDL_BUTTON_LEFT;
            event.button.x = static_cast<Uint16>(cellX(column));
            event.button.y = static_cast<Uint16>(cellY(row));
            ASSERT_EQ(SDL_PushEvent(&event), 0);
        }
    }
    // The file as the window writes it, with the fixture's font folder.
    std::string written(bool showConfig) {
        return "fontPaths=" + (root / "fonts").string() +
               "/\nmixOptions=44100;22050;11025\nshowConfig=" + (showConfig ? "true" : "false") +
               "\neffects=true\nmixingFrequency=44100\nfullscreen=false\nverbose=false\nmusic=false\n"
               "soundEffects=false\nexternalLink=\n";
    }
};

TEST_F(ConfigWindowTest, DashCShowsTheWindowAndStartWritesTheConfiguration) {
    const std::vector<std::vector<std::string>> commandLines = {{"-c"}, {"-CONFIG"}};
    for (const auto& arguments : commandLines) {
        SCOPED_TRACE(arguments[0]);
        queueClick(7, 0);
        SDLSystem* system = makeSystem(arguments);
        EXPECT_TRUE(system->is_ready());
        // The show box started ticked: the file keeps the window for the next start.
        EXPECT_EQ(configText(), written(true));
        SDL_Surface* screen = SDL_GetVideoSurface();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->w, 250);
        EXPECT_EQ(screen->h, 207);
        EXPECT_EQ(system->get_user_flag(USER_FLAG_START_SONG), 1);
        destroy(system);
        writeConfig(ConfigValues());
    }
}

TEST_F(ConfigWindowTest, AbortWritesTheConfigurationAndLeavesTheSystemNotReady) {
    writeConfig(ConfigValues());
    queueClick(7, 1);
    SDLSystem* system = makeSystem({"-c", "-s", "given.ogg"});
    EXPECT_FALSE(system->is_ready());
    EXPECT_FALSE(system->failed()) << "the reader chose to end";
    EXPECT_EQ(configText(), written(true));
    // The song the field showed stays, and never reaches the file.
    EXPECT_STREQ(system->get_user_string(USER_STRING_SONG), "given.ogg");
}

// The song typed in the window is the start-up song of this run, which the core takes as
// song 0, and it never reaches the file. The field is clicked and typed in first; the
// click on Start is queued from a timer once those events are taken, since the pointer
// must be on the button only then. Should that click go astray, another timer ends the
// window as a signal would.
TEST_F(ConfigWindowTest, TheSongTypedBecomesTheStartUpSongOfThisRun) {
    queueClick(5, 1);
    for (char c : std::string("typed.ogg")) {
        SDL_Event event = {};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = static_cast<SDLKey>(c);
        event.key.keysym.unicode = static_cast<Uint16>(c);
        ASSERT_EQ(SDL_PushEvent(&event), 0);
    }
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0);
    SDL_TimerID start = SDL_AddTimer(
        20,
        [](Uint32 interval, void*) -> Uint32 {
            // The toolkit reads the pointer where it is when it takes a click, so the
            // pointer moves to Start only once the window has taken every event before:
            // those in SDL's queue and those the reader's queue took from it.
            SDL_Event waiting;
            if (SDL_PeepEvents(&waiting, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) != 0 || EventQueue_caughtSize() != 0)
                return interval;
            SDL_WarpMouse(static_cast<Uint16>(cellX(0)), static_cast<Uint16>(cellY(7)));
            for (Uint8 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
                SDL_Event event = {};
                event.type = type;
                event.button.button = SDL_BUTTON_LEFT;
                SDL_PushEvent(&event);
            }
            return 0;
        },
        nullptr);
    SDLSystem* system = nullptr;
    {
        ShutdownGuard guard;
        system = makeSystem({"-c"});
    }
    SDL_RemoveTimer(start);
    EXPECT_FALSE(shutdownRequested()) << "the click on Start went astray";
    clearShutdownRequest();
    EXPECT_TRUE(system->is_ready());
    EXPECT_STREQ(system->get_user_string(USER_STRING_SONG), "typed.ogg");
    EXPECT_EQ(system->get_user_flag(USER_FLAG_START_SONG), 0) << "song 0 starts";
    EXPECT_EQ(configText(), written(true));
}

// A signal while the window is open (a closing terminal, kill) ends it as Abort does,
// instead of leaving the reader waiting for a click.
TEST_F(ConfigWindowTest, ASignalClosesTheWindowAsAbort) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    requestShutdown();
    SDLSystem* system = makeSystem({"-c"});
    clearShutdownRequest();
    EXPECT_FALSE(system->is_ready());
    EXPECT_EQ(configText(), written(true));
}

} // namespace
