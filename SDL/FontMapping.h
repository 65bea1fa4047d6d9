// The font map: family and style keys ("%s:%i", e.g. "arial:1") to TrueType file paths.
// Built once at start-up from, highest precedence first: the built-in fallback font
// (written to temp/default.ttf and mapped as "default:0" .. "default:3"), the user's
// font override file, and the configured font folders, each scanned with FreeType or
// taken from the font cache file while its listing's checksum is unchanged.
// Made with new by the SDLSystem constructor and never destroyed.
#pragma once

#include "Map/MapArray.h"
#include "Vector/Vector.h"

class Platform;

class FontMapping {
public:
    // Writes the fallback font and reads the override file.
    explicit FontMapping(Platform* platform);

    // Releases (delete[]) every text of paths that map does not hold as a value: after
    // scanFonts the map keeps the paths of the fonts it took, the rest stay the caller's.
    // A null map holds nothing.
    static void releaseUnmapped(Vector* paths, MapArray* map);

    // Writes the built-in font to temp/default.ttf and maps the four default keys to it.
    void createFallbackFont();
    // Puts the override file's key=path pairs into the merged map.
    void readOverrideFile();
    // One configured folder (borrowed, kept): its checksum, then its fonts from the cache
    // when the checksum matches, else from a scan.
    void addFontPath(const char* folder);
    // The checksum the cache file holds for folder; 0 when none.
    int readCachedChecksum(const char* folder);
    // Puts the cache file's key=path pairs of folder into map.
    void readCachedFonts(const char* folder, MapArray* map);
    // Opens each path (texts kept by the map, not copied) with FreeType and puts
    // "family:style" -> path into map, the style from the face's style flags and, of
    // several faces of one key, the one suited best to text; files that are no fonts are
    // skipped.
    void scanFonts(Vector* paths, MapArray* map);
    // Rewrites the font cache file from the folders added so far.
    void writeCache();
    // Merges every folder's map into the merged map and answers it (kept until exit).
    MapArray* getFontMap();

private:
    Platform* _platform;
    Vector* _folders; // per folder: folder text, checksum text (new), folder MapArray
    MapArray* _merged;
};
