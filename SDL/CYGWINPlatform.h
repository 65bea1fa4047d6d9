// The Windows platform layer: per-user files under the user's profile folder, folders
// made with _mkdir, and the browser and unmo3 started with CreateProcess on an argument
// string quoted by the C runtime's rules (never through cmd) and waited for.
#pragma once

#include "Platform.h"

class CYGWINPlatform : public Platform {
public:
    CYGWINPlatform() = default;
    ~CYGWINPlatform();
    CYGWINPlatform(const CYGWINPlatform&) = delete;
    CYGWINPlatform& operator=(const CYGWINPlatform&) = delete;

    int listDirectory(const char* folder, Vector* out) override;
    const char* pathSeparator() override;
    const char* currentDirPrefix() override;
    const char* configPath() override;
    const char* fontOverridePath() override;
    const char* fontCachePath() override;
    void makeDirectory(const char* path) override;
    void openLink(const char* url, const char* program) override;
    bool putToClipboard(const char* text) override;
    char* unpackMo3(const char* path) override;
    int platformKind() override;
    const char* defaultFontPath() override;
    // The display is not watched here: answers false.
    bool waitForEvents(int milliseconds) override;

    // Removes the private folder unpackMo3 made, with the module in it. main calls it at
    // exit, since it never destroys the platform; the destructor calls it too.
    void removeUnpackedModules();

private:
    // Built from USERPROFILE on first use and kept until exit (the object is never destroyed).
    char* _configPath = nullptr;
    char* _fontOverridePath = nullptr;
    char* _fontCachePath = nullptr;
    // The private folder under the temporary folder that every unpacking of the run writes
    // its "unpackedmod" into; made by the first one.
    char* _mo3Folder = nullptr;
};

// The command line that hands each of arguments to a program as one argument under the
// C runtime's parsing rules: every argument in quotes, a quote inside escaped with a
// backslash, and the backslashes before a quote (or before the closing quote) doubled.
// The program comes first, quoted as it is (a program name holds no quotes). Answers a
// new[] text, or null when memory runs out.
char* CYGWINPlatform_commandLine(const char* program, const char* const* arguments, int count);
