#include "FontMapping.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform.h"
#include "SDLFont.h"
#include "TextCopy.h"

#include FT_TRUETYPE_TABLES_H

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

// What FreeType says of a face that decides which key it takes and how well it suits it.
struct FaceInfo {
    char* key;        // "family:style", new[]; the style digit from the face's style flags
    int familyLength; // of the key's family, before the colon
    bool flagged;     // bold or italic by its flags: it stands in for no regular face
    long rank;        // lower suits the key better
};

const int NORMAL_WEIGHT = 400;
const int BOLD_WEIGHT = 700;
const int NORMAL_WIDTH = 5;
// The size a magazine's text is set in, points: of a family cut for several optical
// sizes ("08 Regular" for captions, "12 Regular" for text), the cut nearest it is taken.
const int TEXT_POINTS = 12;
const int MAX_NAMED_POINTS = 72;
const int OS2_OPTICAL_SIZES_VERSION = 5;
const unsigned int OS2_REGULAR = 1u << 6;
const int OS2_TWIPS_PER_POINT = 20;

// The point size a style name states as its first number ("08 Italic"), 0 when none or
// one past any text size.
int namedPoints(const char* styleName) {
    for (const char* c = styleName; c && *c; c++) {
        if (!isdigit(static_cast<unsigned char>(*c))) continue;
        int points = 0;
        for (; isdigit(static_cast<unsigned char>(*c)) && points <= MAX_NAMED_POINTS; c++)
            points = points * 10 + (*c - '0');
        return points <= MAX_NAMED_POINTS ? points : 0;
    }
    return 0;
}

// How far the face is cut from the text size: from its OS/2 optical size range when it
// states one, else from the size its style name states; 0 for a face that states none.
int opticalDistance(FT_Face face, const TT_OS2* os2) {
    if (os2 && os2->version >= OS2_OPTICAL_SIZES_VERSION &&
        os2->usLowerOpticalPointSize < os2->usUpperOpticalPointSize) {
        const int text = TEXT_POINTS * OS2_TWIPS_PER_POINT;
        if (text < os2->usLowerOpticalPointSize)
            return (os2->usLowerOpticalPointSize - text) / OS2_TWIPS_PER_POINT;
        if (text >= os2->usUpperOpticalPointSize)
            return (text - os2->usUpperOpticalPointSize) / OS2_TWIPS_PER_POINT + 1;
        return 0;
    }
    const int points = namedPoints(face->style_name);
    return points ? abs(points - TEXT_POINTS) : 0;
}

// Ranks a face for its key, nearest first: its weight to the style's (400, or 700 when
// bold), then its width to the normal one, then its optical size to the text size, then
// whether OS/2 calls it regular (the plain cut of its weight). A face without an OS/2
// table counts as normal in each.
long rankOf(FT_Face face, bool bold) {
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version == 0xFFFF) os2 = nullptr;
    const int weight = os2 && os2->usWeightClass ? os2->usWeightClass : (bold ? BOLD_WEIGHT : NORMAL_WEIGHT);
    const int width = os2 && os2->usWidthClass ? os2->usWidthClass : NORMAL_WIDTH;
    const long weightDistance = std::min(abs(weight - (bold ? BOLD_WEIGHT : NORMAL_WEIGHT)), 999);
    const long widthDistance = std::min(abs(width - NORMAL_WIDTH), 9);
    const long optical = std::min(opticalDistance(face, os2), 99);
    const long notRegular = os2 && (os2->fsSelection & OS2_REGULAR) ? 0 : 1;
    return ((weightDistance * 10 + widthDistance) * 100 + optical) * 2 + notRegular;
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

// The key and rank of the font file at path; a null key when the file is not a font or
// its face has no family name.
FaceInfo faceOf(FT_Library library, const char* path) {
    FaceInfo info = {nullptr, 0, false, 0};
    FT_Face face;
    if (!path || FT_New_Face(library, path, 0, &face) != 0) return info;
    if (face->family_name) {
        const bool bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
        const bool italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        const int style = bold && italic ? STYLE_BOLD_ITALIC
                          : bold         ? STYLE_BOLD
                          : italic       ? STYLE_ITALIC
                                         : STYLE_REGULAR;
        size_t length = strlen(face->family_name) + 16;
        info.key = new (std::nothrow) char[length];
        if (info.key) {
            int written = snprintf(info.key, length, "%s:%i", face->family_name, style);
            // Lower-case the family only: the style digit and colon are unchanged by it.
            for (int c = 0; c < written; c++)
                info.key[c] = static_cast<char>(tolower(static_cast<unsigned char>(info.key[c])));
            info.familyLength = static_cast<int>(strlen(face->family_name));
            info.flagged = style != STYLE_REGULAR;
            info.rank = rankOf(face, bold);
        }
    }
    FT_Done_Face(face);
    return info;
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
    // Every face first: the best of several faces of one key is known only at the end.
    struct Face {
        FaceInfo info;
        char* path;
    };
    std::vector<Face> faces;
    for (int i = 0; i < Vector_size(paths); i++) {
        char* path = static_cast<char*>(Vector_get(paths, i));
        FaceInfo info = faceOf(library, path);
        if (info.key) faces.push_back({info, path});
    }
    // Each key's best face, the first listed among equals; and the families with a face
    // that is regular by its flags.
    std::map<std::string, size_t> best;
    std::set<std::string> regularFamilies;
    for (size_t i = 0; i < faces.size(); i++) {
        const FaceInfo& info = faces[i].info;
        auto found = best.emplace(info.key, i);
        if (!found.second && info.rank < faces[found.first->second].info.rank) found.first->second = i;
        if (!info.flagged)
            regularFamilies.insert(std::string(info.key, static_cast<size_t>(info.familyLength)));
    }
    // A family none of whose faces is regular by its flags has its first listed face for
    // regular text, rather than the default font.
    std::vector<std::pair<char*, char*>> standIns;
    for (const Face& face : faces) {
        std::string family(face.info.key, static_cast<size_t>(face.info.familyLength));
        if (!regularFamilies.insert(family).second) continue;
        char* regular = newText((family + ":0").c_str());
        if (regular) standIns.emplace_back(regular, face.path);
    }
    // Keys in the order their first face was listed.
    for (size_t i = 0; i < faces.size(); i++) {
        if (best[faces[i].info.key] == i)
            putKey(map, faces[i].info.key, faces[i].path);
        else
            delete[] faces[i].info.key;
    }
    for (const std::pair<char*, char*>& standIn : standIns)
        putKey(map, standIn.first, standIn.second);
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
