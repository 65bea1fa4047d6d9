/*
 * Holds the front end's settings: the constructor sets the defaults, then readFile loads every
 * key=value line of the file into _keys and copies the known keys into the typed fields. Each read
 * leaves the field at its default when its key is missing or invalid. The list settings are split
 * at ';' on reading and joined again by joinList when write puts every setting back, one line
 * each. externalLink points into a text owned by _keys, not into a copy.
 */
#include "Config.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "Platform.h"
#include "TextCopy.h"

namespace {

const int LINE_BUFFER = 1024;
const int KEY_MAP_CAPACITY = 10;
const bool DEFAULT_FULLSCREEN = true;
const bool DEFAULT_VERBOSE = false;
const bool DEFAULT_EFFECTS = true;
const bool DEFAULT_SHOW_CONFIG = true;
const bool DEFAULT_MUSIC = true;
const bool DEFAULT_SOUND_EFFECTS = true;
const int DEFAULT_MIXING_FREQUENCY = 44100;
const char* const DEFAULT_MIX_OPTIONS[] = {"44100", "22050", "11025"};

// Hands text to the list; when the list refuses it, the text is freed here so it does not leak,
// and a null text is skipped.
void addText(Vector* list, char* text) {
    if (text && !Vector_add(list, text)) delete[] text;
}

void addDefaultMixOptions(Vector* list) {
    for (const char* rate : DEFAULT_MIX_OPTIONS)
        addText(list, newText(rate));
}

const char* boolText(bool value) {
    return value ? "true" : "false";
}

} // namespace

Config::Config(const char* path, Platform* platform)
    : _path(path), _fullscreen(DEFAULT_FULLSCREEN), _verbose(DEFAULT_VERBOSE), _effects(DEFAULT_EFFECTS),
      _showConfig(DEFAULT_SHOW_CONFIG), _music(DEFAULT_MUSIC), _soundEffects(DEFAULT_SOUND_EFFECTS),
      _mixingFrequency(DEFAULT_MIXING_FREQUENCY), _fontPaths(Vector_new()), _mixOptions(Vector_new()),
      _song(nullptr), _article(nullptr), _externalLink(nullptr), _keys(MapArray_new(KEY_MAP_CAPACITY)) {
    readFile(platform);
}

void Config::readFile(Platform* platform) {
    // A null path goes straight to the defaults, the same as a file that cannot be opened.
    FILE* file = _path ? fopen(_path, "rb") : nullptr;
    if (!file) {
        printf("Could not read config file at path : %s!\n", _path ? _path : "");
        // Without a file, the font list holds only the platform's default folder and the rates are
        // the three defaults; every other setting keeps its constructor value.
        addText(_fontPaths, newText(platform->defaultFontPath()));
        addDefaultMixOptions(_mixOptions);
        return;
    }

    // A line longer than the buffer is read in pieces, each taken as a line of its own.
    char line[LINE_BUFFER];
    while (fgets(line, sizeof line, file)) {
        // A comment must start in the first column: a line " #x" goes on to the key parser.
        if (line[0] == '#') continue;
        // Nothing is trimmed: blanks, and the CR of a CR LF line end, belong to the value.
        if (!putLineCopies(_keys, line))
            printf("Malformed line in config. No '=' character, and not a comment: %s\n", line);
    }
    fclose(file);

    // The reads run only after the whole file is in _keys, so where a key stands in the file does
    // not matter.
    readBool("fullscreen", &_fullscreen);
    readBool("verbose", &_verbose);
    readBool("effects", &_effects);
    readBool("showConfig", &_showConfig);
    readBool("music", &_music);
    readBool("soundEffects", &_soundEffects);
    readInt("mixingFrequency", &_mixingFrequency);
    // The pieces are appended to the vectors the constructor made empty, so at this point they
    // hold only what the file gives.
    getList(_fontPaths, "fontPaths");
    getList(_mixOptions, "mixOptions");
    readString("externalLink", &_externalLink);

    // Only a missing key leaves the list empty, because "fontPaths=" yields one empty piece. The
    // fallback is the current folder and then its fonts subfolder: with prefix ".\" and separator
    // "\", the entries are ".\" and ".\fonts\".
    if (Vector_size(_fontPaths) == 0) {
        const char* prefix = platform->currentDirPrefix();
        char fonts[LINE_BUFFER];
        snprintf(fonts, sizeof fonts, "%s%s%s", prefix, "fonts", platform->pathSeparator());
        addText(_fontPaths, newText(prefix));
        addText(_fontPaths, newText(fonts));
    }
    if (Vector_size(_mixOptions) == 0) addDefaultMixOptions(_mixOptions);
}

bool Config::readBool(const char* key, bool* target) {
    const char* value = static_cast<const char*>(MapArray_get(_keys, key));
    if (value) {
        // Case is ignored, so "TRUE" and "False" both count. A CR LF file gives "true\r", which
        // matches neither, and the target keeps its value.
        if (strcasecmp(value, "true") == 0) {
            *target = true;
            return true;
        }
        if (strcasecmp(value, "false") == 0) {
            *target = false;
            return true;
        }
        printf("Error in config file, keyword %s should have a boolean value, but has: %s.\n", key, value);
    }
    printf("No entry for keyword %s in config file, should be boolean.\n", key);
    return false;
}

bool Config::readInt(const char* key, int* target) {
    const char* value = static_cast<const char*>(MapArray_get(_keys, key));
    if (value) {
        // parseInt takes the leading number, so "22050Hz" reads as 22050.
        if (parseInt(value, target)) return true;
        printf("Error in config file, keyword %s should have a positive integer value, but has: "
               "%s.\n",
               key, value);
    }
    printf("No entry for keyword %s in config file, should be a positive integer.\n", key);
    return false;
}

bool Config::parseInt(const char* text, int* out) {
    char* end;
    long number = strtol(text, &end, 10);
    if (end == text) return false;
    // Out-of-range values are clamped rather than left to overflow.
    if (number > INT_MAX) number = INT_MAX;
    if (number < INT_MIN) number = INT_MIN;
    *out = static_cast<int>(number);
    return true;
}

bool Config::readString(const char* key, const char** target) {
    const char* value = static_cast<const char*>(MapArray_get(_keys, key));
    if (!value) {
        printf("No entry for keyword %s in config file, should be a string.\n", key);
        return false;
    }
    *target = value;
    return true;
}

bool Config::getList(Vector* out, const char* key) {
    const char* value = static_cast<const char*>(MapArray_get(_keys, key));
    if (!value) {
        printf("No entry for keyword %s in config file, should be a collection of strings "
               "separated by ';' characters.\n",
               key);
        return false;
    }
    // Each piece runs up to the next ';', and the last runs to the end of the text. "a;;b" gives
    // "a", "" and "b"; "a;" gives "a" and "".
    for (;;) {
        const char* semicolon = strchr(value, ';');
        size_t length = semicolon ? static_cast<size_t>(semicolon - value) : strlen(value);
        addText(out, newText(value, length));
        if (!semicolon) return true;
        value = semicolon + 1;
    }
}

char* Config::joinList(Vector* list) {
    size_t length = 0;
    // Each entry counts one byte more for the ';' after it, so the sum plus one covers n-1
    // separators and the end, with a byte to spare. For "a" and "bc" the sum is 5, the buffer is 6
    // bytes, and it is filled with "a;bc" and its end.
    for (int i = 0; i < Vector_size(list); i++)
        length += strlen(static_cast<const char*>(Vector_get(list, i))) + 1;
    char* text = new (std::nothrow) char[length + 1];
    if (!text) return nullptr;
    text[0] = '\0';
    char* end = text;
    for (int i = 0; i < Vector_size(list); i++) {
        const char* entry = static_cast<const char*>(Vector_get(list, i));
        if (i > 0) *end++ = ';';
        size_t entryLength = strlen(entry);
        memcpy(end, entry, entryLength);
        end += entryLength;
    }
    *end = '\0';
    return text;
}

void Config::write() {
    FILE* file = _path ? fopen(_path, "wb") : nullptr;
    if (!file) {
        printf("Could not save config to path: %s\n", _path ? _path : "");
        return;
    }
    // A failed join still writes its key, with an empty value, rather than dropping the line.
    char* fontPaths = joinList(_fontPaths);
    char* mixOptions = joinList(_mixOptions);
    // The song and the article are never written: they hold for one run only.
    fprintf(file, "%s=%s\n", "fontPaths", fontPaths ? fontPaths : "");
    fprintf(file, "%s=%s\n", "mixOptions", mixOptions ? mixOptions : "");
    fprintf(file, "%s=%s\n", "showConfig", boolText(_showConfig));
    fprintf(file, "%s=%s\n", "effects", boolText(_effects));
    fprintf(file, "%s=%i\n", "mixingFrequency", _mixingFrequency);
    fprintf(file, "%s=%s\n", "fullscreen", boolText(_fullscreen));
    fprintf(file, "%s=%s\n", "verbose", boolText(_verbose));
    fprintf(file, "%s=%s\n", "music", boolText(_music));
    fprintf(file, "%s=%s\n", "soundEffects", boolText(_soundEffects));
    fprintf(file, "%s=%s\n", "externalLink", _externalLink ? _externalLink : "");
    delete[] fontPaths;
    delete[] mixOptions;
    // A full disk shows only here: report it as the failed save it is.
    bool failed = ferror(file) != 0;
    if (fclose(file) != 0 || failed) printf("Could not save config to path: %s\n", _path);
}
