// The front end's one door to the operating system: everything SDL does not give it
// (folder listings, per-user paths, folders, links, the clipboard, MO3 unpacking).
// `main` makes the one platform object with new and never destroys it, so every text it
// answers as "kept" lives until exit. Main thread only.
//
// A "new text" is a new[] array the receiver owns and frees with delete[].
#pragma once

#include "Vector/Vector.h"

class Platform {
public:
    // Appends a new text per entry of folder (files and folders, never "." or ".."), in
    // the system's order: the bare name when folder is byte for byte currentDirPrefix(),
    // else folder immediately followed by the name (no separator added). A folder that
    // cannot be opened appends nothing. The answer means nothing to callers.
    virtual int listDirectory(const char* folder, Vector* out) = 0;
    // The path separator; a constant.
    virtual const char* pathSeparator() = 0;
    // The prefix naming the working folder ("./" on Linux); a constant.
    virtual const char* currentDirPrefix() = 0;
    // Path of the per-user configuration file; built on first call, kept until exit.
    virtual const char* configPath() = 0;
    // Path of the per-user font override file; built on first call, kept until exit.
    virtual const char* fontOverridePath() = 0;
    // Path of the per-user font cache file; built on first call, kept until exit.
    virtual const char* fontCachePath() = 0;
    // Makes the folder (and missing parents); an existing folder is no error. Reports nothing.
    virtual void makeDirectory(const char* path) = 0;
    // Starts program with url as its one argument and waits for it; nothing when program
    // is null or empty, or when url would reach it as an option. Reports nothing.
    virtual void openLink(const char* url, const char* program) = 0;
    // Puts text on the clipboard; false when it is not there (no platform has a
    // clipboard yet, so every one answers false).
    virtual bool putToClipboard(const char* text) = 0;
    // Turns the MO3 module at path into a plain module with the external unmo3 tool;
    // answers the output path as a new text, or null when the tool failed.
    virtual char* unpackMo3(const char* path) = 0;
    // 0 on Linux, 2 on Windows.
    virtual int platformKind() = 0;
    // The font folder used when no configuration can be read; a constant, used literally.
    virtual const char* defaultFontPath() = 0;
    // Sleeps until the display has something for SDL to gather, or for at most
    // milliseconds; a signal may end it early. False at once when the display cannot be
    // watched (no window yet, or not on this system): the caller then polls.
    virtual bool waitForEvents(int milliseconds) = 0;
};
