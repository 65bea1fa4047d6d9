#include "FontMapping.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <strings.h>
#include <utility>
#include <vector>

#include "Platform.h"
#include "SDLFont.h"
#include "TextCopy.h"

// The built-in fallback font, embedded from a TrueType file when the program is built.
extern "C" const unsigned char lumivane_fallback_font[];
extern "C" const unsigned int lumivane_fallback_font_size;

namespace {

const int LINE_BUFFER = 1024;
const int MAP_CAPACITY = 10;
const int STYLE_REGULAR = 0;
const int STYLE_BOLD = 1;
const int STYLE_ITALIC = 2;
const int STYLE_BOLD_ITALIC = 3;

// Keys of the fallback font; they stay in the merged map until exit.
char defaultKeys[4][sizeof "default:0"] = {"default:0", "default:1", "default:2", "default:3"};

// Drops the line end that fgets keeps.
void dropLineEnd(char* line) {
    size_t length = strlen(line);
    if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
}

int styleOf(const char* styleName) {
    if (!styleName) return STYLE_REGULAR;
    if (strcasecmp(styleName, "bold") == 0) return STYLE_BOLD;
    if (strcasecmp(styleName, "italic") == 0 || strcasecmp(styleName, "oblique") == 0) return STYLE_ITALIC;
    if (strcasecmp(styleName, "bold italic") == 0 || strcasecmp(styleName, "bold oblique") == 0)
        return STYLE_BOLD_ITALIC;
    return STYLE_REGULAR;
}

// Whether the style name plainly names one of the four faces a key stands for. Other
// names ("Condensed Bold", "ExtraLight", ...) are variants of the family: they count as
// regular only when the family has no plain regular face, so that which file the folder
// happens to list first cannot turn a family's regular text into a condensed bold one.
bool isPlainStyle(const char* styleName) {
    if (!styleName || styleOf(styleName) != STYLE_REGULAR) return true;
    for (const char* plain : {"regular", "book", "normal", "roman", "medium", "plain"})
        if (strcasecmp(styleName, plain) == 0) return true;
    return false;
}

// Sum over every name of byte x position: cheap, needs only the names, and does not
// depend on the listing's order. Wraps like a signed 32-bit sum.
int checksumOf(Vector* listing) {
    uint32_t sum = 0;
    for (int i = 0; i < Vector_size(listing); i++) {
        const unsigned char* name = static_cast<const unsigned char*>(Vector_get(listing, i));
        for (uint32_t j = 0; name[j]; j++)
            sum += name[j] * j;
    }
    return static_cast<int>(sum);
}

bool holdsValue(MapArray* map, const void* value) {
    for (int i = 0; map && i < Vector_size(map->pairs); i++) {
        if (static_cast<MapArrayEntry*>(Vector_get(map->pairs, i))->value == value) return true;
    }
    return false;
}

// The key "family:style" of the font file at path, a new[] text; null when the file is not
// a font or its face has no family name. plain tells whether its style name is plain.
char* fontKey(FT_Library library, const char* path, bool* plain) {
    FT_Face face;
    if (!path || FT_New_Face(library, path, 0, &face) != 0) return nullptr;
    char* key = nullptr;
    if (face->family_name) {
        size_t length = strlen(face->family_name) + 16;
        key = new (std::nothrow) char[length];
        if (key) {
            int written = snprintf(key, length, "%s:%i", face->family_name, styleOf(face->style_name));
            // Lower-case the family only: the style digit and colon are unchanged by it.
            for (int c = 0; c < written; c++)
                key[c] = static_cast<char>(tolower(static_cast<unsigned char>(key[c])));
            *plain = isPlainStyle(face->style_name);
        }
    }
    FT_Done_Face(face);
    return key;
}

void putKey(MapArray* map, char* key, char* path) {
    if (!MapArray_put(map, key, path)) delete[] key;
}

} // namespace

void FontMapping::releaseUnmapped(Vector* paths, MapArray* map) {
    for (int i = 0; i < Vector_size(paths); i++) {
        char* path = static_cast<char*>(Vector_get(paths, i));
        if (!holdsValue(map, path)) delete[] path;
    }
}

FontMapping::FontMapping(Platform* platform)
    : _platform(platform), _folders(Vector_new()), _merged(MapArray_new(MAP_CAPACITY)) {
    createFallbackFont();
    readOverrideFile();
}

void FontMapping::createFallbackFont() {
    char path[LINE_BUFFER];
    snprintf(path, sizeof path, "%stemp%sdefault.ttf", _platform->currentDirPrefix(),
             _platform->pathSeparator());
    FILE* file = fopen(path, "wb");
    bool written = false;
    if (file) {
        written = fwrite(lumivane_fallback_font, 1, lumivane_fallback_font_size, file) ==
                  lumivane_fallback_font_size;
        // A short file would be mapped as a font that never loads: count it as a failure.
        written = (fclose(file) == 0) && written;
    }
    if (!written) {
        printf("Could not create fallback font, default.ttf in temp dir\n");
        return;
    }
    char* kept = newText(path);
    if (!kept) return;
    for (char* key : defaultKeys)
        MapArray_put(_merged, key, kept);
}

void FontMapping::readOverrideFile() {
    FILE* file = fopen(_platform->fontOverridePath(), "rb");
    if (!file) return;
    char line[LINE_BUFFER];
    while (fgets(line, sizeof line, file))
        putLineCopies(_merged, line);
    fclose(file);
}

void FontMapping::addFontPath(const char* folder) {
    Vector_add(_folders, const_cast<char*>(folder));
    Vector* listing = Vector_new();
    _platform->listDirectory(folder, listing);
    int checksum = checksumOf(listing);
    int cached = readCachedChecksum(folder);

    char number[16];
    snprintf(number, sizeof number, "%i", checksum);
    Vector_add(_folders, newText(number));
    MapArray* map = MapArray_new(MAP_CAPACITY);
    Vector_add(_folders, map);

    if (checksum == cached) {
        readCachedFonts(folder, map);
    } else {
        // The scan uses the very listing the checksum was taken from, so the cache can
        // never pair one folder state's checksum with another state's fonts.
        scanFonts(listing, map);
    }
    releaseUnmapped(listing, map);
    Vector_delete(listing);
}

int FontMapping::readCachedChecksum(const char* folder) {
    FILE* file = fopen(_platform->fontCachePath(), "rb");
    if (!file) return 0;
    int checksum = 0;
    char line[LINE_BUFFER];
    while (fgets(line, sizeof line, file)) {
        dropLineEnd(line);
        if (strcmp(line, folder) != 0) continue;
        if (fgets(line, sizeof line, file)) checksum = static_cast<int>(strtol(line, nullptr, 10));
        break;
    }
    fclose(file);
    return checksum;
}

void FontMapping::readCachedFonts(const char* folder, MapArray* map) {
    FILE* file = fopen(_platform->fontCachePath(), "rb");
    if (!file) return;
    char line[LINE_BUFFER];
    bool found = false;
    while (!found && fgets(line, sizeof line, file)) {
        dropLineEnd(line);
        found = strcmp(line, folder) == 0;
    }
    // The line after the folder is its checksum.
    if (found && fgets(line, sizeof line, file)) {
        // Up to the next folder's line, the first without '='.
        while (fgets(line, sizeof line, file)) {
            if (!putLineCopies(map, line)) break;
        }
    }
    fclose(file);
}

void FontMapping::scanFonts(Vector* paths, MapArray* map) {
    FT_Error error;
    FT_Library library = SDLFont_freeType(&error);
    if (!library) {
        fprintf(stderr, "FontMapping: Unable to initialize freetype library.\n");
        return;
    }
    // The plain faces go in as they are read; the variants wait for the end, where they
    // can only add the keys that no plain face gave.
    std::vector<std::pair<char*, char*>> variants;
    for (int i = 0; i < Vector_size(paths); i++) {
        char* path = static_cast<char*>(Vector_get(paths, i));
        bool plain = true;
        char* key = fontKey(library, path, &plain);
        if (!key) continue;
        if (plain)
            putKey(map, key, path);
        else
            variants.emplace_back(key, path);
    }
    for (const std::pair<char*, char*>& variant : variants)
        putKey(map, variant.first, variant.second);
}

void FontMapping::writeCache() {
    const char* path = _platform->fontCachePath();
    FILE* file = fopen(path, "wb");
    if (!file) {
        printf("Could not write font cache to : %s\n", path);
        return;
    }
    for (int i = 0; i + 2 < Vector_size(_folders); i += 3) {
        fprintf(file, "%s\n%s\n", static_cast<const char*>(Vector_get(_folders, i)),
                static_cast<const char*>(Vector_get(_folders, i + 1)));
        MapArray* map = static_cast<MapArray*>(Vector_get(_folders, i + 2));
        for (int p = 0; map && p < Vector_size(map->pairs); p++) {
            MapArrayEntry* entry = static_cast<MapArrayEntry*>(Vector_get(map->pairs, p));
            fprintf(file, "%s=%s\n", entry->key, static_cast<const char*>(entry->value));
        }
    }
    fclose(file);
}

MapArray* FontMapping::getFontMap() {
    for (int i = 0; i + 2 < Vector_size(_folders); i += 3) {
        MapArray* map = static_cast<MapArray*>(Vector_get(_folders, i + 2));
        for (int p = 0; map && p < Vector_size(map->pairs); p++) {
            MapArrayEntry* entry = static_cast<MapArrayEntry*>(Vector_get(map->pairs, p));
            MapArray_put(_merged, entry->key, entry->value);
        }
    }
    return _merged;
}
