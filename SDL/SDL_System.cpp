// SDLSystem: start-up, files, user settings, links and the error text, and the movie
// operations, which play no movie.
#include "SDL_System.h"

#include "Config.h"
#include "ConfigPanel.h"
#include "ConsoleLine.h"
#include "FontMapping.h"
#include "GUI/GUI.h"
#include "Map/MapArray.h"
#include "Platform.h"
#include "SDLTimer.h"
#include "TextCopy.h"
#include "Vector/Vector.h"
#include "WinAssert.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

namespace {

const char* const VERSION = "2.0.22";

const char* const BANNER = "\n"
                           "Lumivane 2, a reader for electronic magazines\n"
                           "Version %s\n"
                           "Reads the first *.dat magazine of the working folder.\n"
                           "\n";

const char* const USAGE = "\t-h, -help\t\tthis text\n"
                          "\t-c, -config\t\tforce showing of configuration window\n"
                          "\t-s X, -song X\t\tplay song X instead of default music\n"
                          "\t-a X, -article X\tshow article X instead of default\n";

const int FONT_CACHE_CAPACITY = 10;
const int FOLDER_PATH_SIZE = 1024;
// The configuration window looks for events and for a signal this often while idle.
const Uint32 CONFIG_WINDOW_IDLE_MS = 10;

// The answers of get_user_flag that do not come from the configuration.
const int32_t SCREEN_DPI = 96;
const int32_t ROW_ALIGN_PIXELS = 1;
const int32_t BYTES_PER_PIXEL = 4;

bool isOption(const char* argument, const char* shortName, const char* longName) {
    return strcasecmp(argument, shortName) == 0 || strcasecmp(argument, longName) == 0;
}

// Traces print texts the core may leave null.
const char* shown(const char* text) {
    return text ? text : "";
}

// True when a name would climb out of the folder it is put in ("..", "a/../..").
bool leavesFolder(const char* name) {
    const char* part = name;
    for (const char* p = name;; p++) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            if (p - part == 2 && part[0] == '.' && part[1] == '.') return true;
            if (*p == '\0') return false;
            part = p + 1;
        }
    }
}

// The last part of a path, behind its last separator of either kind.
const char* baseName(const char* name) {
    const char* base = name;
    for (const char* p = name; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

// True for the program's own fallback font in temp (written by FontMapping at start and
// mapped as "default:0"): a magazine font of that name, in any case, would overwrite it
// after it is mapped, and every text and dialog drawn with the fallback would lose it.
bool isFallbackFont(const char* name) {
    return strcasecmp(baseName(name), "default.ttf") == 0;
}

// True when Windows would take the name for a device ("con.ttf", "NUL.htm", "com1.jpg",
// "lpt2 .txt"): the base name up to its first '.' or ':', less trailing blanks, is CON,
// PRN, AUX, NUL or COM/LPT with a digit 1 to 9, in any case and with any extension. A
// magazine file of such a name would be written to the console, a printer or a port
// rather than into the folder; the Linux program refuses it too, so that a magazine
// behaves alike on both.
bool namesDevice(const char* name) {
    const char* base = baseName(name);
    size_t length = strcspn(base, ".:");
    while (length > 0 && base[length - 1] == ' ')
        length--;
    if (length == 3) {
        static const char* const devices[] = {"con", "prn", "aux", "nul"};
        for (const char* device : devices)
            if (strncasecmp(base, device, 3) == 0) return true;
    }
    return length == 4 && (strncasecmp(base, "com", 3) == 0 || strncasecmp(base, "lpt", 3) == 0) &&
           base[3] >= '1' && base[3] <= '9';
}

// The core sizes, writes and closes only the file it opened; the Windows program checks.
void requireOpenFile(FILE* openFile) {
    WIN_ASSERT(openFile != NULL);
    (void)openFile;
}

} // namespace

SDLSystem::SDLSystem(Platform* platform, int argc, char** argv) : _platform(platform) {
    _config = new (std::nothrow) Config(_platform->configPath(), _platform);
    if (!_config) {
        _startFailed = true;
        return;
    }
    if (!readOptions(argc, argv)) return;

    // No SDL timers (SDLTimer.h): classic SDL 1.2's timer thread would wake every millisecond.
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        fprintf(stderr, "Unable to init SDL: %s\n", SDL_GetError());
        _ready = false;
        _startFailed = true;
    } else {
        _ready = true;
        // Without SDL's filter the events still reach the reader's queue, at each pump.
        EventQueue_catch(&_events);
    }

    _queueMutex = SDL_CreateMutex();
    _queue = Queue_new();
    _fontCache = MapArray_new(FONT_CACHE_CAPACITY);
    _wordList = Vector_new();
    _articleList = Vector_new();
    _findSnapshot = Vector_new();
    if (!_queueMutex || !_queue || !_fontCache || !_wordList || !_articleList || !_findSnapshot) {
        _ready = false;
        _startFailed = true;
        return;
    }

    makeFolders();
    _startupListing = Vector_new();
    _platform->listDirectory(_platform->currentDirPrefix(), _startupListing);
    buildFontMap();

    _cursorSave = SDL_Rect{0, 0, 0, 0};
    if (verbose()) printf("SDLSystem constructor\n");

    if (_config->getShowConfig() && _ready) {
        if (!runConfigWindow()) return;
    }
    if (_config->getMusic() || _config->getSoundEffects()) startSoundSystem();
}

SDLSystem::~SDLSystem() {
    if (verbose()) printf("~SDLSystem\n");
    Timers_clear(&_timers);
    EventQueue_release(&_events);
}

bool SDLSystem::is_ready() {
    if (verbose()) printf("is_ready()\n");
    return _ready;
}

const char* SDLSystem::getErrorMessage() {
    return _errorMessage;
}

bool SDLSystem::failed() {
    return _startFailed || _errorMessage != nullptr;
}

bool SDLSystem::verbose() {
    return _config && _config->getVerbose();
}

bool SDLSystem::readOptions(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        const char* argument = argv[i];
        if (isOption(argument, "-h", "-help")) {
            printf(BANNER, VERSION);
            printf("%s", USAGE);
            return false;
        }
        if (isOption(argument, "-c", "-config")) {
            _config->setShowConfig(true);
        } else if (isOption(argument, "-s", "-song")) {
            // The value is taken whatever it is, an option's name too.
            if (i + 1 < argc) _config->setSong(argv[++i]);
        } else if (isOption(argument, "-a", "-article")) {
            if (i + 1 < argc) _config->setArticle(argv[++i]);
        }
    }
    return true;
}

void SDLSystem::makeFolders() {
    char path[FOLDER_PATH_SIZE];
    snprintf(path, sizeof path, "%ssave", _platform->currentDirPrefix());
    _platform->makeDirectory(path);
    snprintf(path, sizeof path, "%stemp", _platform->currentDirPrefix());
    _platform->makeDirectory(path);
}

void SDLSystem::buildFontMap() {
    _fontMapping = new (std::nothrow) FontMapping(_platform);
    if (!_fontMapping) return;
    Vector* folders = _config->getFontPaths();
    for (int i = 0; i < Vector_size(folders); i++)
        _fontMapping->addFontPath(static_cast<const char*>(Vector_get(folders, i)));
    _fontMapping->writeCache();
    _fontMap = _fontMapping->getFontMap();
    setToolkitFontMap();
}

// The toolkit's look loads its default font, "default:0", from the same map.
void SDLSystem::setToolkitFontMap() {
    SDLGUI::setFontMap(_fontMap);
}

// The configuration window, in a window of its own until Start or Abort. Its widgets
// change the configuration as they are clicked; the song typed holds for this run only.
// False when the window cannot open: not ready, and nothing written. After Abort the
// configuration is written too, and the system is not ready.
bool SDLSystem::runConfigWindow() {
    bool running = true;
    bool start = true;
    SDLGUI::ConfigPanel* panel = new (std::nothrow) SDLGUI::ConfigPanel(
        &running, &start, _config, SDLGUI::ConfigPanel::WIDTH, SDLGUI::ConfigPanel::HEIGHT);
    _screen =
        panel ? SDL_SetVideoMode(SDLGUI::ConfigPanel::WIDTH, SDLGUI::ConfigPanel::HEIGHT, 32, 0) : nullptr;
    if (!_screen) {
        fprintf(stderr, "Unable to set %ix%i video: %s\n", SDLGUI::ConfigPanel::WIDTH,
                SDLGUI::ConfigPanel::HEIGHT, SDL_GetError());
        delete panel;
        _ready = false;
        _startFailed = true;
        return false;
    }
    set_window_title(WINDOW_TITLE);
    // Only the two buttons end the loop: the close box and every other event change
    // nothing. A signal asking the reader to end closes the window as Abort does, so
    // that the normal shutdown follows. The window is repainted after each event rather
    // than without pause, which shows the same.
    bool repaint = true;
    while (running) {
        if (shutdownRequested()) {
            running = false;
            start = false;
            break;
        }
        if (repaint) {
            panel->paint(_screen, 0, 0);
            SDL_Flip(_screen);
            repaint = false;
        }
        SDL_Event event;
        if (takeEvent(&event)) {
            panel->handleEvent(&event, 0, 0);
            repaint = true;
        } else {
            SDL_Delay(CONFIG_WINDOW_IDLE_MS);
        }
    }
    // Kept until exit: the configuration borrows the song.
    char* song = panel->getModule();
    if (song) _config->setSong(song);
    _config->write();
    delete panel;
    if (!start) _ready = false;
    return true;
}

// --- Files

bool SDLSystem::find_files(char** name) {
    if (!_findInProgress) {
        if (verbose()) printf("Attempting to find files: %s\n", shown(*name));
        if (*name && strcmp(*name, "*.*") == 0) {
            _findInProgress = true;
            Vector_clear(_findSnapshot);
            for (int i = 0; i < Vector_size(_startupListing); i++)
                Vector_add(_findSnapshot, Vector_get(_startupListing, i));
            _findIndex = 0;
        }
    }
    if (_findInProgress && _findIndex >= 0 && _findIndex < Vector_size(_findSnapshot)) {
        char* copy = newText(static_cast<const char*>(Vector_get(_findSnapshot, _findIndex)));
        if (copy) {
            *name = copy;
            _findIndex++;
            return true;
        }
    }
    _findIndex = -1;
    _findInProgress = false;
    return false;
}

bool SDLSystem::find_one_file(char** name) {
    if (verbose()) printf("find_one_file : %s\n", shown(*name));
    if (!*name) return false;
    if ((*name)[0] != '*') {
        FILE* file = fopen(*name, "rb");
        if (!file) return false;
        fclose(file);
        return true;
    }
    const char* suffix = *name + 1;
    size_t suffixLength = strlen(suffix);
    for (int i = 0; i < Vector_size(_startupListing); i++) {
        const char* entry = static_cast<const char*>(Vector_get(_startupListing, i));
        size_t length = strlen(entry);
        if (length >= suffixLength && strcasecmp(entry + length - suffixLength, suffix) == 0) {
            char* copy = newText(entry);
            if (!copy) return false;
            *name = copy;
            return true;
        }
    }
    return false;
}

bool SDLSystem::create_file(const char* name, int location) {
    if (verbose()) printf("create_file: %s, where: %i\n", shown(name), location);
    if (!name) return false;
    const char* format = (location & CREATE_TEMP) ? "temp/%s" : (location & CREATE_SAVE) ? "save/%s" : "%s";
    // Names come from the magazine: inside save or temp they must stay there.
    if (((location & (CREATE_TEMP | CREATE_SAVE)) && leavesFolder(name)) ||
        ((location & CREATE_TEMP) && isFallbackFont(name)) ||
        ((location & (CREATE_TEMP | CREATE_SAVE)) && namesDevice(name))) {
        _openFile = nullptr;
        return false;
    }
    size_t size = strlen(name) + 6; // "save/" or "temp/" and the end
    char* path = new (std::nothrow) char[size];
    if (!path) {
        _openFile = nullptr;
        return false;
    }
    snprintf(path, size, format, name);
    _openFile = fopen(path, (location & CREATE_TRUNCATE) ? "w+b" : "a+b");
    delete[] path;
    return _openFile != nullptr;
}

bool SDLSystem::open_file(const char* path) {
    if (verbose()) printf("open_file: %s\n", shown(path));
    if (!path) {
        _openFile = nullptr;
        return false;
    }
    _openFile = fopen(path, "rb");
    if (_openFile) return true;
    size_t size = strlen(path) + 6; // "temp/" and the end
    char* inTemp = new (std::nothrow) char[size];
    if (inTemp) {
        snprintf(inTemp, size, "temp/%s", path);
        _openFile = fopen(inTemp, "rb");
        delete[] inTemp;
        if (_openFile) return true;
    }
    consoleLine(stderr, "Could not open file '%s' for reading.\n", path);
    return false;
}

int32_t SDLSystem::get_file_size() {
    if (verbose()) printf("get_file_size: ");
    requireOpenFile(_openFile);
    int32_t size = 0;
    if (_openFile) {
        off_t position = ftello(_openFile);
        if (position >= 0 && fseeko(_openFile, 0, SEEK_END) == 0) {
            off_t end = ftello(_openFile);
            // Sizes cross the interface as 32-bit numbers.
            size = end < 0 ? 0 : end > INT32_MAX ? INT32_MAX : static_cast<int32_t>(end);
            fseeko(_openFile, position, SEEK_SET);
        }
    }
    if (verbose()) printf("%i\n", size);
    return size;
}

bool SDLSystem::seek_file(int32_t position) {
    if (verbose()) printf("seek_file pos: %i\n", position);
    if (!_openFile || fseek(_openFile, position, SEEK_SET) != 0) {
        printf("Seek error!\n");
        return false;
    }
    return true;
}

bool SDLSystem::read_file(void* buffer, int32_t size) {
    if (verbose()) printf("read_file, size: %i - ", size);
    bool complete = _openFile && size >= 0 &&
                    fread(buffer, 1, static_cast<size_t>(size), _openFile) == static_cast<size_t>(size);
    if (verbose()) printf("\n");
    return complete;
}

bool SDLSystem::write_file(const void* buffer, int32_t size) {
    if (verbose()) printf("write_file, %i bytes\n", size);
    requireOpenFile(_openFile);
    return _openFile && size >= 0 &&
           fwrite(buffer, 1, static_cast<size_t>(size), _openFile) == static_cast<size_t>(size);
}

int SDLSystem::close_file() {
    if (verbose()) printf("close_file\n");
    requireOpenFile(_openFile);
    if (!_openFile) return 0;
    int result = fclose(_openFile);
    _openFile = nullptr;
    return result;
}

// --- Settings, links and the rest

int32_t SDLSystem::get_user_flag(int number) {
    if (verbose()) printf("get_user_flag, flag: %i\n", number);
    switch (number) {
    case USER_FLAG_DPI:
        return SCREEN_DPI;
    case USER_FLAG_EFFECTS:
        return _config->getEffects() ? 1 : 0;
    case USER_FLAG_START_SONG:
        return _config->getSong() ? 0 : 1;
    case USER_FLAG_ROW_ALIGN:
        return ROW_ALIGN_PIXELS;
    case USER_FLAG_BYTES_PER_PIXEL:
        return BYTES_PER_PIXEL;
    case USER_FLAG_BGR:
        return 1;
    case USER_FLAG_SWAP_COLOURS:
    case USER_FLAG_FAST_DCT:
        return 0;
    default:
        fprintf(stderr, "Invalid flag given in get_user_flag. Returning 0 and hopeing for the best.");
        return 0;
    }
}

const char* SDLSystem::get_user_string(int number) {
    if (verbose()) printf("get_user_string\n");
    switch (number) {
    case USER_STRING_ARTICLE:
        return _config->getArticle();
    case USER_STRING_SONG:
        return _config->getSong();
    default:
        fprintf(stderr, "Invalid flag given in get_user_string. Returning NULL and hopeing for the best.");
        return nullptr;
    }
}

void SDLSystem::open_link(const char* address) {
    if (verbose()) printf("open_link: %s\n", shown(address));
    _platform->openLink(address, _config->getExternalLink());
}

bool SDLSystem::put_to_clipboard(const char* text) {
    if (verbose()) printf("put_to_clipboard: %s\n", shown(text));
    return _platform->putToClipboard(text);
}

void SDLSystem::critical_check(int value) {
    if (verbose()) printf("critical_check, %x\n", static_cast<unsigned>(value));
    if (value != 0) return;
    fprintf(stderr, "critical_check failed! Shutting down ....\n");
    exit(1);
}

void SDLSystem::set_error_message(const char* text) {
    if (verbose()) printf("set_error_message : %s\n", shown(text));
    _errorMessage = text;
}

void SDLSystem::report(const char* line) {
    if (line) consoleLine(stderr, "%s\n", line);
}

void SDLSystem::reserved() {}

// The display, drawing, fonts, pictures and the cursor are SDL_Display.cpp.

// Sound and music are SDL_Sound.cpp.

// The SDL front end plays no movies: null opens nothing, and the core hands that
// null back to the other three.
MovieHandle SDLSystem::open_movie(const char*, int, int*) {
    return nullptr;
}
void SDLSystem::next_movie_frame(MovieHandle) {}
void SDLSystem::draw_movie(MovieHandle, int, int, int, int) {}
void SDLSystem::close_movie(MovieHandle) {}

// The search dialog and the building of the index are SDL_Search.cpp.
