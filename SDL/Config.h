// The user's settings of the front end, read once from the per-user configuration file
// (lines of key=value) and written back only when the configuration window closes.
// Made by the SDLSystem constructor and never destroyed. Problems with the file are
// reported as messages on standard output; construction never fails.
#pragma once

#include "Map/MapArray.h"
#include "Vector/Vector.h"

class Platform;

class Config {
public:
    // Sets the defaults and reads the file at path (borrowed; it must live until exit).
    Config(const char* path, Platform* platform);

    // Writes every setting back to the path, ten lines of key=value.
    void write();

    // Appends the key's value split at every ';' as new texts (empty pieces included);
    // false, with the message, when the key is missing.
    bool getList(Vector* out, const char* key);
    // The entries joined with one ';' between neighbours, as a new text the caller frees
    // with delete[] (an empty text when the list is empty).
    static char* joinList(Vector* list);

    // One key each, with the messages of the file reader; the target keeps its value
    // when the key is missing or its value is invalid. True when the target was set.
    bool readBool(const char* key, bool* target);
    bool readInt(const char* key, int* target);
    bool readString(const char* key, const char** target);
    // A decimal integer as the file's numbers are read: leading blanks and a sign taken,
    // reading stops at the first non-digit, clamped to the int range. False, with out
    // unchanged, when the text begins with no number.
    static bool parseInt(const char* text, int* out);

    const char* getPath() const { return _path; }
    bool getFullscreen() const { return _fullscreen; }
    bool getVerbose() const { return _verbose; }
    bool getEffects() const { return _effects; }
    bool getShowConfig() const { return _showConfig; }
    bool getMusic() const { return _music; }
    bool getSoundEffects() const { return _soundEffects; }
    int getMixingFrequency() const { return _mixingFrequency; }
    // Font folders in scanning order; texts owned by the Config.
    Vector* getFontPaths() const { return _fontPaths; }
    // Choices of the mixing rate box; texts owned by the Config.
    Vector* getMixOptions() const { return _mixOptions; }
    // Null when there is no song or it is empty.
    const char* getSong() const { return (_song && _song[0]) ? _song : nullptr; }
    const char* getArticle() const { return _article; }
    const char* getExternalLink() const { return _externalLink; }

    void setFullscreen(bool value) { _fullscreen = value; }
    void setVerbose(bool value) { _verbose = value; }
    void setEffects(bool value) { _effects = value; }
    void setShowConfig(bool value) { _showConfig = value; }
    void setMusic(bool value) { _music = value; }
    void setSoundEffects(bool value) { _soundEffects = value; }
    void setMixingFrequency(int value) { _mixingFrequency = value; }
    // Borrowed: the text must outlive the Config's use of it.
    void setSong(const char* song) { _song = song; }
    void setArticle(const char* article) { _article = article; }
    void setExternalLink(const char* program) { _externalLink = program; }

    // Addresses the configuration window binds its check boxes to.
    bool* getFullscreenFlag() { return &_fullscreen; }
    bool* getVerboseFlag() { return &_verbose; }
    bool* getEffectsFlag() { return &_effects; }
    bool* getShowConfigFlag() { return &_showConfig; }
    bool* getMusicFlag() { return &_music; }
    bool* getSoundEffectsFlag() { return &_soundEffects; }

private:
    void readFile(Platform* platform);

    const char* _path;
    bool _fullscreen;
    bool _verbose;
    bool _effects;
    bool _showConfig;
    bool _music;
    bool _soundEffects;
    int _mixingFrequency;
    Vector* _fontPaths;
    Vector* _mixOptions;
    const char* _song;
    const char* _article;
    const char* _externalLink;
    MapArray* _keys; // every key of the file with its value (new texts), first occurrence only
};
